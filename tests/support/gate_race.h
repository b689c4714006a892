#pragma once
// Another session renames the object a window stands for and makes its own under the old name,
// raced against a command of the program at one of the moments below: the one scaffold of the
// gate tests (grantees, the user list, tablespaces), each test running its table of moments.
#include "core/kdcatalogfollow.h"
#include "platform/db/dbconnection.h"
#include "support/session_wait.h"

#include <QObject>
#include <QString>

#include <memory>

namespace testdb {

// When the other session's change meets the command.
enum class TRaceMoment {
    // Committed before the command: the gate's check before the statements finds it.
    Committed,
    // In a block left open across the command and committed after it: the command sees the
    // object as it was (a statement that waits for the block would wait to the block's bound).
    HeldAcross,
    // In a block left open and committed once the program's session waits for a lock: the
    // statement that waited meets the change.
    AtWait,
    // In a block left open and committed as the program sends its first statement after the
    // gate's check before the statements: what the statements reach by name has moved after the
    // check passed, and only the check after them can catch it.
    AfterCheck,
};

struct TRaceCase {
    const char *Name;
    TRaceMoment Moment;
};

// The moments a test runs, by name for its trace.
inline const TRaceCase kCommitted{"committed", TRaceMoment::Committed};
inline const TRaceCase kHeldAcross{"held across", TRaceMoment::HeldAcross};
inline const TRaceCase kAtWait{"committed at the wait", TRaceMoment::AtWait};
inline const TRaceCase kAfterCheck{"committed after the check", TRaceMoment::AfterCheck};

// One race: the change and the newcomer (both naming their schema) run in another session of
// the test database at the case's moment against the program's connection `conn` (its
// session `conn->backendPid()`); `owner` holds the watch of the wait. Finish, after the
// command, commits what is still open and ends the other session.
class TGateRace
{
public:
    TGateRace(QObject *owner, db::Connection *conn, const TRaceCase &Case, const QString &change, const QString &newcomer)
        : FConn(conn), FMoment(Case.Moment)
    {
        if (FMoment == TRaceMoment::Committed) {
            ConnPtr other = connect();
            exec(other.get(), change);
            exec(other.get(), newcomer);
            *FCommitted = true;
            return;
        }
        FHeld = std::make_unique<HeldLock>(change);
        exec(FHeld->conn(), newcomer);
        PGconn *held = FHeld->conn();
        auto committed = FCommitted;
        if (FMoment == TRaceMoment::AtWait) {
            WhenSessionWaits(owner, conn->backendPid(), QStringLiteral("Lock"), [held, committed] {
                if (!*committed)
                    exec(held, QStringLiteral("COMMIT"));
                *committed = true;
            });
        } else if (FMoment == TRaceMoment::AfterCheck) {
            auto checked = std::make_shared<bool>(false);
            conn->setStatementObserver([held, committed, checked](const QString &sql) {
                if (IsFollowedCheckSQL(sql)) {
                    *checked = true;
                } else if (*checked && !*committed) {
                    exec(held, QStringLiteral("COMMIT"));
                    *committed = true;
                }
            });
        }
    }
    ~TGateRace() { Finish(); }
    TGateRace(const TGateRace &) = delete;
    TGateRace &operator=(const TGateRace &) = delete;

    // Whether the change was committed before the command ended (at once, at the wait, or
    // after the check).
    bool CommittedMeanwhile() const { return *FCommitted; }

    void Finish()
    {
        if (FMoment == TRaceMoment::AfterCheck)
            FConn->setStatementObserver({});
        if (!FHeld)
            return;
        if (!*FCommitted)
            exec(FHeld->conn(), QStringLiteral("COMMIT"));
        FHeld->Release();
        FHeld.reset();
    }

private:
    db::Connection *FConn;
    TRaceMoment FMoment;
    std::shared_ptr<bool> FCommitted = std::make_shared<bool>(false);
    std::unique_ptr<HeldLock> FHeld;
};

} // namespace testdb
