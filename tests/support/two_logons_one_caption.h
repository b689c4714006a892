#pragma once
// Two logons with one caption whose one address led to the sandbox when the first logged on and
// to a server of the test's own when the second did: a relay at that address, retargeted between
// the two, as a name, a moved address or a proxy may lead a later connection elsewhere. For the
// tests that judge a window's work by which server holds its results.
#include "browser/fobject.h"
#include "support/commit_cut_relay.h"
#include "support/private_server.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QString>

namespace testdb {

class TwoLogonsOneCaption {
public:
    TwoLogonsOneCaption() : Relay(params().port.toInt()) {}
    // The windows go before the relay and the server they reach.
    ~TwoLogonsOneCaption()
    {
        for (TfrmObject *f : {First, Other})
            if (f)
                f->close();
        Flush();
    }
    TwoLogonsOneCaption(const TwoLogonsOneCaption &) = delete;
    TwoLogonsOneCaption &operator=(const TwoLogonsOneCaption &) = delete;

    // Starts the second server, runs `SecondSql` in its test database (the schema is not made
    // there: the SQL makes what the test needs), and logs on First through the relay to the
    // sandbox, then Other to the second server, both with the sandbox's values and `Schema`. An
    // empty text, or what went wrong.
    QString Start(const QString &Schema, const QString &SecondSql)
    {
        if (const QString trouble = Second.Start(); !trouble.isEmpty())
            return trouble;
        if (!SecondSql.isEmpty()) {
            ConnPtr c = Second.Connect();
            exec(c.get(), SecondSql);
        }
        if (!Relay.listening())
            return QStringLiteral("the relay does not listen");
        First = Logon(Schema);
        Relay.retarget(Second.Port().toInt());
        Other = Logon(Schema);
        if (!First || !Other)
            return QStringLiteral("a logon failed");
        if (First->Identity() != Other->Identity())
            return QStringLiteral("the two logons do not share one caption");
        return QString();
    }
    // The message of a window's second session that reached the other server.
    QString ElsewhereText() const
    {
        const Params &p = params();
        return QStringLiteral("接続先 (127.0.0.1:%1) のサーバーは、データベース [ %2 @ %3 ] の接続のサーバーとは別のサーバーです（")
            .arg(Relay.port(), p.user, p.database);
    }

    PrivateServer Second;
    CommitCutRelay Relay;
    TfrmObject *First = nullptr; // logged on to the sandbox
    TfrmObject *Other = nullptr; // logged on to Second

private:
    static void Flush()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    TfrmObject *Logon(const QString &Schema)
    {
        const Params &p = params();
        TfrmObject *f = TfrmObject::Create({QStringLiteral("127.0.0.1"), Relay.port(), p.database, Schema, p.user, p.password});
        Flush();
        return f;
    }
};

} // namespace testdb
