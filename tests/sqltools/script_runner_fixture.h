#pragma once
// The script runner as the user reaches it: View → "スクリプト実行" on the real main window for
// the current connection window, files dropped onto it, its 実行 command with the question and
// its two check boxes answered through the message-box hook. Each run's own session is seen
// through the runner's session hook (its server process, the statements it sends).
#include "sqltools_fixture.h"
#include "support/testdb.h"

#include "core/kdsub_msg.h"
#include "core/kdsub_text.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "sqltools/script_runner.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace scriptrunner_test {

using namespace sqltools_test;

class ScriptRunnerTest : public ToolRouteTest
{
protected:
    void SetUp() override
    {
        ToolRouteTest::SetUp();
        // Each run's session, as it opens: its server process and, while a test watches, the
        // statements it sends.
        TfrmExecScript::SetSessionHook([this](db::Connection &c, bool ended) {
            if (ended) {
                SessionTrips = c.roundTrips() - SessionTrips;
                SessionInBlockAtEnd = c.inTransaction();
                if (OnRunEnd)
                    OnRunEnd();
                return;
            }
            SessionPid = c.backendPid();
            SessionTrips = c.roundTrips();
            if (Watch)
                c.setStatementObserver([this](const QString &sql) { Sent << sql; });
        });
    }
    void TearDown() override
    {
        TfrmExecScript::SetSessionHook({});
        ToolRouteTest::TearDown();
    }
    TfrmExecScript *OpenRunner()
    {
        const int before = int(Windows<TfrmExecScript>().size());
        Trigger("actViewScript");
        const QList<TfrmExecScript *> all = Windows<TfrmExecScript>();
        EXPECT_EQ(all.size(), before + 1);
        return all.isEmpty() ? nullptr : all.last();
    }
    QString File(const QString &name, const QString &text) { return FileBytes(name, text.toUtf8()); }
    QString FileBytes(const QString &name, const QByteArray &bytes)
    {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Drops files from the desktop onto the window.
    static void Drop(QWidget *w, const QStringList &paths)
    {
        auto *mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        mime->setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &drop);
        delete mime;
    }
    // Runs the list: the question answered Yes with the boxes as given, then the end box.
    void Run(TfrmExecScript *w, bool removeDone = false, bool stopOnError = false)
    {
        StartRun(w, removeDone, stopOnError);
        Flush();
    }
    // The run alone: it has ended when this returns; what follows it (the connection window's
    // catalog notice, which reads the object list again) has not run yet.
    void StartRun(TfrmExecScript *w, bool removeDone = false, bool stopOnError = false)
    {
        Answers().Answer(IDYES, [=](MessageBoxRequest &r) {
            r.items[0].Checked = removeDone;
            r.items[1].Checked = stopOnError;
        });
        Answers().Answer(IDOK);
        w->actExec->trigger();
    }
    // The first value of a statement run on the connection window's own session.
    static QString ValueOf(TfrmObject *conn, const QString &sql)
    {
        db::Query *q = conn->OpenSQL(sql, {});
        const QString s = q && !q->eof() ? q->valueString(0, 0) : QString();
        if (q)
            q->close();
        return s;
    }
    static QString CurrentSchemaOf(TfrmObject *conn) { return ValueOf(conn, QStringLiteral("SELECT current_schema()")); }
    // What a session carries beyond its statements: the settings it was given (pg_settings
    // whose source is the session), its user and role, its prepared statements, its temporary
    // relations and its transaction state.
    static QString SessionStateOf(TfrmObject *conn)
    {
        return ValueOf(conn, QStringLiteral(
            "SELECT coalesce((SELECT string_agg(name || '=' || setting, ',' ORDER BY name) FROM pg_settings "
            "WHERE source = 'session'), '') || ' | user ' || current_user || ' | session ' || session_user "
            "|| ' | prepared ' || (SELECT count(*) FROM pg_prepared_statements) "
            "|| ' | temporary ' || (SELECT count(*) FROM pg_class WHERE relnamespace = pg_my_temp_schema()) "
            "|| ' | search_path ' || current_setting('search_path')"))
            + (conn->dbsMain()->inTransaction() ? QStringLiteral(" | in a block") : QString());
    }
    // What a schema holds: its relations with their kinds, its routines, its sequences' values
    // and every table's rows (each row's text, sorted).
    QString ContentsOf(const QString &schemaName)
    {
        const QString nsp = QStringLiteral("%1::regnamespace").arg(QuoteLiteral(QuoteIdentifier(schemaName)));
        QString out = scalar(QStringLiteral("SELECT coalesce(string_agg(relname || '/' || relkind::text, ',' ORDER BY relname), '') "
                                            "FROM pg_class WHERE relnamespace = %1 AND relkind <> 'i'").arg(nsp));
        out += QStringLiteral("\nroutines: ")
               + scalar(QStringLiteral("SELECT coalesce(string_agg(proname, ',' ORDER BY proname), '') FROM pg_proc "
                                       "WHERE pronamespace = %1").arg(nsp));
        out += QStringLiteral("\nsequences: ")
               + scalar(QStringLiteral("SELECT coalesce(string_agg(sequencename || '=' || coalesce(last_value::text, 'null'), "
                                       "',' ORDER BY sequencename), '') FROM pg_sequences WHERE schemaname = %1")
                            .arg(QuoteLiteral(schemaName)));
        const QStringList tables =
            scalar(QStringLiteral("SELECT coalesce(string_agg(quote_ident(relname), ',' ORDER BY relname), '') FROM pg_class "
                                  "WHERE relnamespace = %1 AND relkind IN ('r', 'p')").arg(nsp))
                .split(u',', Qt::SkipEmptyParts);
        for (const QString &t : tables)
            out += QStringLiteral("\n") + t + QStringLiteral(": ")
                   + scalar(QStringLiteral("SELECT coalesce(string_agg(r::text, '|' ORDER BY r::text), '') FROM %1.%2 r")
                                .arg(QuoteIdentifier(schemaName), t));
        return out;
    }
    QTemporaryDir Dir;
    int SessionPid = 0;               // the server process of the last run's session
    qint64 SessionTrips = 0;          // its round trips from its first statement to the run's end
    bool SessionInBlockAtEnd = false; // a block stood open on it when the run ended
    bool Watch = false;               // record the statements of the runs' sessions into Sent
    QStringList Sent;
    std::function<void()> OnRunEnd;   // called as a run ends, before its session closes
};

} // namespace scriptrunner_test
