#pragma once
// The drop of many chosen rows of a list through the gate (core/kdobjectgate.h): the object
// list's 削除, the user list's, the tablespace list's and a tablespace's stored objects'. One
// piece for all of them, so that each checks a batch of rows as the others do.
//
// The rows go in batches, each in one transaction (BEGIN, or a savepoint inside the user's open
// block): one statement before the drops checks every row's names against its OID, and one
// after them checks that each drop took its own row's object (a DROP that waited for another
// session's rename wakes up on the newcomer made under the old name) and reads what became of
// the other chosen rows (a cascade, a table's own index, takes them along: they count as
// dropped). A row whose names lead elsewhere before is refused and the batch goes on without
// it; one found after its drop rolls the whole batch back, and the batch runs again without
// that row. The DROPs go bare at first, one round trip each; the first failure ends that
// attempt (rolled back whole) and the batch runs again without the failed row, each DROP under
// a savepoint of its own. Without a transaction (a statement the server runs only outside any
// block: DROP TABLESPACE) each row is a batch of its own, its names checked just before its
// statement.
//
// Passes: the rows that failed are tried again while the last pass dropped something (a row
// may depend on one dropped after it); a refused row, or one of a kind without a DROP, is not.
#include "core/kdcatalogfollow.h"

#include <QHash>
#include <QList>
#include <QString>
#include <exception>
#include <functional>

class TkdConnForm;
namespace db {
class Connection;
}

// What the drop asks of the caller's list. A row is known by a key the caller gives it.
struct TListDropRows {
    // The objects of Keys, in order, each by its OID. Of a batch's own rows (Acting) as their
    // statements name them, read in one go where something must be read (an index's table, a
    // routine's signature), in the batch's transaction; Statement is asked only after this. Of
    // the other chosen rows (not Acting) as the list knows them: only what became of them is
    // read (whether the batch took them along), nothing is written from them.
    std::function<QList<TkdCatalogObject>(const QList<int> &Keys, bool Acting)> Objects;
    // The DROP statement of the row (one statement, no ";"); empty: its kind has none.
    std::function<QString(int Key)> Statement;
    // Before the row's statement, the Count-th of the Total of the pass: the list shows the row
    // and the progress; true when Esc ends the command there.
    std::function<bool(int Key, int Count, int Total)> Escape;
    // After each batch: the rows that went (dropped, or taken along by another row's drop),
    // which leave the list.
    std::function<void(const QList<int> &Keys)> Gone;
};

struct TListDropOptions {
    // The drops run in a transaction (false: DROP TABLESPACE, each row checked just before it).
    bool Transaction = true;
    // The first failure (or refusal) ends the command: one row chosen, or errors not ignored.
    bool StopAtFirst = false;
    // The rows a transaction drops at most: a transaction holds the locks of everything it
    // dropped (a table's with its TOAST table, indexes and types; a schema's with all it holds)
    // until its end, and the server's lock table is shared by all sessions.
    int Batch = 250;
};

// Why a row stayed.
enum class TListDropLeft {
    NotTried,    // Esc or a failure ended the command before it
    Failed,      // the server refused its statement (Text: the server's message)
    Refused,     // its names led elsewhere (Text: the gate's finding, TkdObjectGate::TEnd::List)
    NoStatement, // its kind has no DROP
};

struct TListDropOutcome {
    int Dropped = 0;  // rows dropped or taken along
    QList<int> Left;  // the rows that stayed, in the order given
    QHash<int, TListDropLeft> Why;
    QHash<int, QString> Text;
    bool Interrupted = false; // Esc ended the command
    // A failure ended the command: its row (-1 when the batch as a whole failed: a lost
    // connection, after which nothing of that batch stays) and its text.
    bool Stopped = false;
    int StopKey = -1;
    QString StopText;
};

// Drops the rows Keys, in that order, on the connection window's connection.
TListDropOutcome DropListRows(TkdConnForm *Conn, const QList<int> &Keys, const TListDropOptions &Options,
                              const TListDropRows &Rows);

// Whether the failure e (or the state of the connection c) says the connection is lost: a
// command of many rows ends there.
bool ConnectionLostIn(const std::exception &e, db::Connection *c);
