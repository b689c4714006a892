// A logon is the session libpq made, on the routes the user takes (the logon switches of the
// command line and the logon dialog of ファイル → データベース接続) against the sandbox server,
// with the environment and service file set as a user sets them; psql with the same values is
// the judge. Without a chosen schema the session keeps its search path; the database, host and
// port that libpq supplied name the connection everywhere; every host of a list gets the
// whole time-out; the user's application name stays; blanks belong to names; a list of hosts
// or ports, a long password or host list reach libpq whole, and libpq walks a host list.
#include "app/fmain.h"
#include "browser/flogon.h"
#include "browser/fobject.h"
#include "controls/kdcomctrls.h"
#include "controls/kdhooks.h"
#include "controls/kdmemo.h"
#include "core/kdcallwait.h"
#include "core/kdopeners.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "editors/activity_list.h"
#include "main/program_windows.h"
#include "platform/db/dbconnection.h"
#include "platform/db/dbquery.h"
#include "sqltools/fsql.h"
#include "support/fake_server.h"
#include "support/private_server.h"
#include "support/qstring_printer.h"
#include "support/testdb.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString kDatabaseKey = QString::fromUtf16(kMainKey) + QStringLiteral("\\DATABASE");

// Variables of libpq set for one case, put back as they were when it ends.
class Environment
{
public:
    ~Environment()
    {
        for (auto it = FOld.rbegin(); it != FOld.rend(); ++it) {
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
        }
    }
    void Set(const char *name, const QString &value)
    {
        Remember(name);
        qputenv(name, value.toUtf8());
    }
    void Unset(const char *name)
    {
        Remember(name);
        qunsetenv(name);
    }

private:
    void Remember(const char *name)
    {
        FOld.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                                             : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> FOld;
};

// The logon values as the user gives them: what stays empty is left to libpq.
struct Logon {
    QString host, port, database, schema, user, password;
};

// What psql says to `sql` with the same values: the logon's user and password, the rest
// given by `args` or taken from the environment (a service file, PGHOST, …) as psql takes it.
QString PsqlSays(const QString &sql, const Logon &logon)
{
    QStringList args{QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-U"), logon.user};
    if (!logon.host.isEmpty())
        args << QStringLiteral("-h") << logon.host;
    if (!logon.port.isEmpty())
        args << QStringLiteral("-p") << logon.port;
    if (!logon.database.isEmpty())
        args << QStringLiteral("-d") << logon.database;
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), logon.password);
    psql.setProcessEnvironment(env);
    psql.start(QStringLiteral("psql"), args << QStringLiteral("-c") << sql);
    if (!psql.waitForFinished(120000) || psql.exitCode() != 0) {
        ADD_FAILURE() << "psql: " << sql.toStdString() << "\n" << psql.readAllStandardError().toStdString();
        return QString();
    }
    QString out = QString::fromUtf8(psql.readAllStandardOutput());
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

// What libpq's own blocking connect (PQconnectdbParams) reaches with the same values: the
// host and port it names and what the server says of itself, as "host:port server-port
// standby"; or its failure's words.
struct LibpqEnd {
    bool connected = false;
    QString reached, error;
};
LibpqEnd LibpqReaches(const Logon &logon)
{
    QList<QByteArray> keys, values;
    const std::pair<const char *, const QString *> given[] = {{"host", &logon.host},         {"port", &logon.port},
                                                              {"dbname", &logon.database},   {"user", &logon.user},
                                                              {"password", &logon.password}};
    for (const auto &[key, value] : given)
        if (!value->isEmpty()) {
            keys << key;
            values << value->toUtf8();
        }
    std::vector<const char *> k, v;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    testdb::ConnPtr c(PQconnectdbParams(k.data(), v.data(), 0));
    LibpqEnd end;
    if (PQstatus(c.get()) != CONNECTION_OK) {
        end.error = QString::fromUtf8(PQerrorMessage(c.get())).trimmed();
        return end;
    }
    end.connected = true;
    end.reached = QString::fromUtf8(PQhost(c.get())) + u':' + QString::fromUtf8(PQport(c.get())) + u' '
                  + testdb::scalar(c.get(), QStringLiteral("SELECT inet_server_port() || ' ' || pg_is_in_recovery()"));
    return end;
}

class LogonSessionTest : public testdb::SchemaTest
{
protected:
    void SetUp() override
    {
        testdb::SchemaTest::SetUp();
        SharedRegistry().DeleteKey(kDatabaseKey);
        FOldHook = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Boxes << r.text;
            return IDOK;
        });
        InstallControlHooks();
        InstallCallWaiter();
        RegisterProgramWindows();
        TkdOption &o = TkdOption::Global();
        o.UpdateToCommit = false;
        o.CharacterSet = QStringLiteral("UTF8");
        o.UseLowerName = false;
    }
    void TearDown() override
    {
        CloseProgram();
        UnregisterProgramWindows();
        kdopeners::Clear();
        RemoveControlHooks();
        SetMessageBoxHook(FOldHook);
        SharedRegistry().DeleteKey(kDatabaseKey);
        testdb::SchemaTest::TearDown();
    }

    static void Flush()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The logon the program makes at its start from these switches (only those given): the
    // connection window it opened, or nullptr when it failed (the dialog it offers again is
    // cancelled).
    TfrmObject *LogOnFromCommandLine(const Logon &l)
    {
        QStringList switches{QStringLiteral("/U=") + l.user, QStringLiteral("/PS=") + l.password};
        const std::pair<const char *, const QString *> given[] = {
            {"/D=", &l.database}, {"/H=", &l.host}, {"/P=", &l.port}, {"/S=", &l.schema}};
        for (const auto &[name, value] : given)
            if (!value->isEmpty())
                switches << QString::fromLatin1(name) + *value;
        StartProgram(switches);
        return AwaitLogon(false, {});
    }

    // The logon put into the dialog of ファイル → データベース接続 (every box as given, empty
    // ones left empty; pasted, or with `typed` typed key by key) and OK: the connection window
    // it opened, or nullptr.
    TfrmObject *LogOnInDialog(const Logon &l, bool typed = false)
    {
        StartProgram({});
        return AwaitLogon(true, [&](TfrmLogon *d) {
            const std::pair<QLineEdit *, const QString *> boxes[] = {
                {d->txtHost, &l.host},     {d->txtPort, &l.port},         {d->txtDatabase, &l.database},
                {d->txtSchema, &l.schema}, {d->txtUserID, &l.user},       {d->txtPassword, &l.password}};
            for (const auto &[box, value] : boxes) {
                box->clear();
                if (typed)
                    QTest::keyClicks(box, *value);
                else
                    box->setText(*value);
            }
        });
    }

    // The dialog of ファイル → データベース接続 as it opens (with the last logon), the password
    // typed, and OK: the connection window it opened, or nullptr.
    TfrmObject *LogOnInDialogAsShown(const QString &password)
    {
        StartProgram({});
        return AwaitLogon(true, [&](TfrmLogon *d) { QTest::keyClicks(d->txtPassword, password); });
    }

    void CloseProgram()
    {
        if (!Main)
            return;
        Main->SetCloseSteps({});
        Main->close();
        Flush();
        delete Main;
        Main = nullptr;
        Flush();
    }

    // A value read on the window's own connection.
    static QString Ask(TfrmObject *f, const QString &sql)
    {
        db::Query *q = f->OpenLookup(sql);
        const QString value = q->isEmpty() ? QString() : q->field(0).asString();
        q->close();
        return value;
    }

    QString Said() const { return Boxes.join(QStringLiteral("\n----\n")); }

    TfrmMain *Main = nullptr;
    QStringList Boxes;

private:
    void StartProgram(const QStringList &switches)
    {
        CloseProgram();
        Boxes.clear();
        Main = new TfrmMain(switches);
        Main->SetCloseSteps({});
    }

    // Shows the main window (the command-line logon starts after its first paint, the dialog's
    // from the menu command) and answers every logon dialog: the first one of the dialog route
    // is filled by `fill` and confirmed, any other (offered again after a failure) cancelled.
    // Waits for the logon's end however long the machine takes.
    TfrmObject *AwaitLogon(bool dialog, const std::function<void(TfrmLogon *)> &fill)
    {
        bool filled = !dialog, ended = false;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
            auto *d = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            if (filled) {
                d->btnCancel->click();
                return;
            }
            filled = true;
            fill(d);
            d->btnOk->click();
        });
        answer.start();
        Main->show();
        QApplication::setActiveWindow(Main);
        if (dialog) {
            Main->FindAction(QStringLiteral("actDBLogon"))->trigger();
            ended = true;
        }
        // The command-line logon ends with its window, or with its failure box and the
        // dialog offered again (cancelled above).
        QElapsedTimer t;
        t.start();
        while (!ended && Main->Connections().isEmpty() && t.elapsed() < 300000) {
            ended = !Boxes.isEmpty() && !QApplication::activeModalWidget();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        answer.stop();
        Flush();
        return Main->Connections().isEmpty() ? nullptr : dynamic_cast<TfrmObject *>(Main->Connections().first());
    }

    MessageBoxHook FOldHook;
};

} // namespace

// With no schema chosen, the session keeps the search path the server and libpq gave it
// (PGOPTIONS among them) and the windows start at its current schema. Before, the logon set
// the search path to the alphabetically first schema, information_schema.
TEST_F(LogonSessionTest, WithoutASchemaTheSessionKeepsItsSearchPathAndTheWindowsStartAtItsCurrentSchema)
{
    const testdb::Params &p = testdb::params();
    exec(QStringLiteral("CREATE TABLE %1.only_here (id int)").arg(schema()));
    struct Case {
        const char *what;
        bool dialog;
        bool pgoptions;
    };
    const Case cases[] = {
        {"command line", false, false},
        {"command line, PGOPTIONS", false, true},
        {"dialog", true, false},
        {"dialog, PGOPTIONS", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Environment env;
        if (c.pgoptions)
            env.Set("PGOPTIONS", QStringLiteral("-c search_path=") + schema());
        const Logon logon{p.host, p.port, p.database, QString(), p.user, p.password};
        TfrmObject *f = c.dialog ? LogOnInDialog(logon) : LogOnFromCommandLine(logon);
        ASSERT_NE(f, nullptr) << Said().toStdString();
        const QString path = PsqlSays(QStringLiteral("SHOW search_path"), logon);
        EXPECT_EQ(path, c.pgoptions ? schema() : QStringLiteral("\"$user\", public"));
        EXPECT_EQ(Ask(f, QStringLiteral("SHOW search_path")), path);
        const QString current = Ask(f, QStringLiteral("SELECT current_schema()"));
        EXPECT_EQ(current, c.pgoptions ? schema() : QStringLiteral("public"));
        EXPECT_EQ(f->CurrentSchema(), current);
        // A table of the schema the session is in is found by its bare name.
        if (c.pgoptions)
            EXPECT_EQ(Ask(f, QStringLiteral("SELECT count(*) FROM only_here")), QStringLiteral("0"));
        EXPECT_TRUE(Boxes.isEmpty()) << Said().toStdString();
        CloseProgram();
    }
}

// The database, host and port that libpq took from PGDATABASE, PGHOST and PGPORT or from a
// service file name the connection: in the window titles, in the データベース list, in the
// tree's database node and in what the windows ask the server (セッション情報 lists the
// session). The application name of the environment or the service file is the session's.
// Before, every place said "vantor @ /:" and セッション情報 asked for the database ''.
TEST_F(LogonSessionTest, WhatLibpqSuppliedNamesTheConnectionEverywhere)
{
    const testdb::Params &p = testdb::params();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString serviceFile = folder.filePath(QStringLiteral("pg_service.conf"));
    {
        QFile f(serviceFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[vantor_logon]\nhost=%1\nport=%2\ndbname=%3\napplication_name=from_service\n")
                    .arg(p.host, p.port, p.sampleDatabase)
                    .toUtf8());
    }
    struct Case {
        const char *what;
        bool dialog;
        bool service;
    };
    const Case cases[] = {
        {"command line, environment", false, false},
        {"command line, service file", false, true},
        {"dialog, environment", true, false},
        {"dialog, service file", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Environment env;
        if (c.service) {
            env.Unset("PGHOST");
            env.Unset("PGPORT");
            env.Unset("PGDATABASE");
            env.Unset("PGAPPNAME");
            env.Set("PGSERVICEFILE", serviceFile);
            env.Set("PGSERVICE", QStringLiteral("vantor_logon"));
        } else {
            env.Set("PGHOST", p.host);
            env.Set("PGPORT", p.port);
            env.Set("PGDATABASE", p.sampleDatabase);
            env.Set("PGAPPNAME", QStringLiteral("from_environment"));
        }
        const Logon logon{QString(), QString(), QString(), QString(), p.user, p.password};
        TfrmObject *f = c.dialog ? LogOnInDialog(logon) : LogOnFromCommandLine(logon);
        ASSERT_NE(f, nullptr) << Said().toStdString();
        // What the session is, as the server and psql with the same values say.
        const QString database = Ask(f, QStringLiteral("SELECT current_database()"));
        const QString port = Ask(f, QStringLiteral("SELECT inet_server_port()"));
        EXPECT_EQ(database, p.sampleDatabase);
        EXPECT_EQ(PsqlSays(QStringLiteral("SELECT current_database()"), logon), database);
        EXPECT_EQ(port, p.port);
        const QString application = c.service ? QStringLiteral("from_service") : QStringLiteral("from_environment");
        EXPECT_EQ(Ask(f, QStringLiteral("SHOW application_name")), application);
        EXPECT_EQ(PsqlSays(QStringLiteral("SHOW application_name"), logon), application);

        // Its names wherever the program shows them.
        const QString identity = p.user + QStringLiteral(" @ ") + database + u'/' + p.host + u':' + port;
        EXPECT_EQ(f->Identity(), identity);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("オブジェクトリスト - ") + identity);
        EXPECT_EQ(Main->cmbDBName->currentText(), identity);
        ASSERT_NE(f->trvObject->topLevelItem(0), nullptr);
        EXPECT_EQ(f->trvObject->topLevelItem(0)->text(0), database);

        // 管理 → セッション情報 lists the sessions of that database, this one among them.
        Main->UpdateEditActions();
        Main->FindAction(QStringLiteral("actAdminSession"))->trigger();
        Flush();
        TfrmSession *sessions = Main->findChild<TfrmSession *>();
        ASSERT_NE(sessions, nullptr) << Said().toStdString();
        EXPECT_EQ(sessions->windowTitle(), QStringLiteral("セッション情報 - ") + identity);
        EXPECT_EQ(sessions->lstSession->findItems(QString::number(f->MYSID), Qt::MatchExactly, 0).size(), 1);
        EXPECT_TRUE(Boxes.isEmpty()) << Said().toStdString();
        CloseProgram();
    }
}

// A list of hosts whose first accepts the connection and never answers: the logon moves to
// the next host once that host's own time-out has passed, as psql does, and the connection is
// named by the host it reached. Before, the first host took the whole time-out and the logon
// failed.
TEST_F(LogonSessionTest, EveryHostOfAListGetsItsOwnTimeOut)
{
    const testdb::Params &p = testdb::params();
    ASSERT_EQ(p.host, QStringLiteral("127.0.0.1"));
    std::unique_ptr<testdb::FakeServer> silent(testdb::FakeServer::SilentAt("127.0.0.2", p.port.toInt()));
    ASSERT_TRUE(silent->listening());
    const QString hosts = QStringLiteral("127.0.0.2,127.0.0.1");
    struct Case {
        const char *what;
        bool dialog;
        bool fromEnvironment;
    };
    const Case cases[] = {
        {"command line", false, false},
        {"command line, PGHOST", false, true},
        {"dialog", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Environment env;
        env.Set("PGCONNECT_TIMEOUT", QStringLiteral("2"));
        if (c.fromEnvironment)
            env.Set("PGHOST", hosts);
        const Logon logon{c.fromEnvironment ? QString() : hosts, p.port, p.database, schema(), p.user, p.password};
        TfrmObject *f = c.dialog ? LogOnInDialog(logon) : LogOnFromCommandLine(logon);
        ASSERT_NE(f, nullptr) << Said().toStdString();
        EXPECT_EQ(Ask(f, QStringLiteral("SELECT host(inet_server_addr())")), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(PsqlSays(QStringLiteral("SELECT host(inet_server_addr())"), logon), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(f->ConnectionParam(QStringLiteral("Server")), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(f->dbsMain()->loginTimeoutUsed(), 2);
        EXPECT_TRUE(Boxes.isEmpty()) << Said().toStdString();
        CloseProgram();
    }
}

// Blanks at either end of a database or user name belong to it, as they do for psql: "tb " is
// reached, not "tb". Before, the logon cut them and the server knew no such database.
TEST_F(LogonSessionTest, BlanksAtTheEndsOfDatabaseAndUserNamesAreKept)
{
    const testdb::Params &p = testdb::params();
    const QString database = testdb::uniqueName(QStringLiteral("vt_blank")) + u' ';
    const QString user = u' ' + testdb::uniqueName(QStringLiteral("vt_blank"));
    // The database and the role go again however the test ends.
    struct Made {
        QString database, role;
        ~Made()
        {
            testdb::dropDatabase(database);
            testdb::ConnPtr admin = testdb::connect(QStringLiteral("postgres"));
            testdb::exec(admin.get(), QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
        }
    } made{database, user};
    {
        testdb::ConnPtr admin = testdb::connect(QStringLiteral("postgres"));
        testdb::exec(admin.get(), QStringLiteral("CREATE DATABASE \"%1\"").arg(database));
        testdb::exec(admin.get(), QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(user, p.password));
    }
    struct Case {
        const char *what;
        bool dialog;
    };
    const Case cases[] = {{"command line", false}, {"dialog", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Logon logon{p.host, p.port, database, QString(), user, p.password};
        TfrmObject *f = c.dialog ? LogOnInDialog(logon) : LogOnFromCommandLine(logon);
        EXPECT_NE(f, nullptr) << Said().toStdString();
        if (f) {
            EXPECT_EQ(Ask(f, QStringLiteral("SELECT current_database()")), database);
            EXPECT_EQ(Ask(f, QStringLiteral("SELECT current_user")), user);
            EXPECT_EQ(PsqlSays(QStringLiteral("SELECT current_database() || '|' || current_user"), logon),
                      database + u'|' + user);
        }
        CloseProgram();
    }
}

// A connection cut without a word from the server (a server stopped at once, a network cut;
// here the relay the logon went through closes both ends) while the SQL window's statement
// runs: the box says the loss in the program's words and libpq's, without libpq's stray
// "invalid socket" line.
TEST_F(LogonSessionTest, ALossWithoutTheServersWordsIsSaidWithoutAStraySocketLine)
{
    const testdb::Params &p = testdb::params();
    auto relay = std::make_unique<testdb::FakeServer>(testdb::FakeServer::Mode::Slow, p.port.toInt(), 0);
    TfrmObject *f = LogOnFromCommandLine({p.host, relay->port(), p.database, schema(), p.user, p.password});
    ASSERT_NE(f, nullptr) << Said().toStdString();
    const int backend = f->dbsMain()->backendPid();
    QTest::keyClick(f->trvObject, Qt::Key_S, Qt::ControlModifier);
    Flush();
    TfrmSQL *sql = Main->findChild<TfrmSQL *>();
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setText(QStringLiteral("SELECT pg_sleep(600)"));
    sql->txtSQL->setFocus();
    // The relay closes once the server runs the statement. The statement's wait holds the
    // window thread, so a thread of the test's own watches the server and closes it.
    std::atomic<bool> closed{false};
    std::thread watcher([&] {
        testdb::ConnPtr watch = testdb::connect();
        const QString running = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND state = 'active' "
                                               "AND strpos(query, 'pg_sleep(600)') > 0")
                                    .arg(backend);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300000) {
            if (testdb::scalar(watch.get(), running) == QStringLiteral("1")) {
                relay.reset();
                closed = true;
                return;
            }
            QThread::msleep(20);
        }
    });
    QTest::keyClick(sql->txtSQL, Qt::Key_F9);
    Flush();
    watcher.join();
    exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
    EXPECT_TRUE(closed) << "the statement ended before the relay closed";
    ASSERT_EQ(Boxes.size(), 1) << Said().toStdString();
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("データベースとの接続が切断されています。再接続してください。\n")))
        << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("server closed the connection unexpectedly"))) << Boxes[0].toStdString();
    EXPECT_FALSE(Boxes[0].contains(QStringLiteral("invalid socket"))) << Boxes[0].toStdString();
    EXPECT_EQ(sql->txtSQL->text(), QStringLiteral("SELECT pg_sleep(600)"));
}

namespace {

// The last logon as the settings store holds it ("DATABASE"), the value `name`.
QString StoredLastLogon(const QString &name)
{
    TkdRegistry &reg = SharedRegistry();
    if (!reg.OpenKey(kDatabaseKey, false))
        return QStringLiteral("(no key)");
    const QString value = reg.GetString(name, QStringLiteral("(none)"));
    reg.CloseKey();
    return value;
}

} // namespace

// A list of ports, one per host, reaches libpq whole from the command line (/P=), from the
// dialog's ポート box (typed key by key) and from the last logon the dialog shows; the logon
// reaches the server libpq reaches with the same values, and the list is stored whole as the
// last logon. Before, the box kept digits only and five of them: every host was tried at the
// first port (here one nobody listens on) and the logon failed where psql connects, and the
// stored list was overwritten with the cut value.
TEST_F(LogonSessionTest, APortListReachesTheHostsItNamesWhereverItComesFrom)
{
    const testdb::Params &p = testdb::params();
    const QString down = QString::number(testdb::PrivateServer::FreePort());
    const Logon logon{QStringLiteral("127.0.0.1,127.0.0.1"), down + u',' + p.port, p.database, schema(), p.user, p.password};
    const LibpqEnd libpq = LibpqReaches(logon);
    ASSERT_TRUE(libpq.connected) << libpq.error.toStdString();
    EXPECT_EQ(libpq.reached, QStringLiteral("127.0.0.1:%1 %1 false").arg(p.port));
    enum class Route { CommandLine, DialogTyped, LastLogon };
    const std::pair<const char *, Route> routes[] = {
        {"command line", Route::CommandLine}, {"dialog, typed", Route::DialogTyped}, {"last logon", Route::LastLogon}};
    for (const auto &[what, route] : routes) {
        SCOPED_TRACE(what);
        SharedRegistry().DeleteKey(kDatabaseKey);
        TfrmObject *f = nullptr;
        if (route == Route::CommandLine) {
            f = LogOnFromCommandLine(logon);
        } else if (route == Route::DialogTyped) {
            f = LogOnInDialog(logon, true);
        } else {
            // The last logon as a logon of an earlier session stored it (no stored connection).
            SaveConnectionList(SharedRegistry(), {},
                               {logon.user, QString(), logon.host, logon.port, logon.database, logon.schema, QString()},
                               false, false);
            f = LogOnInDialogAsShown(logon.password);
        }
        EXPECT_NE(f, nullptr) << Said().toStdString();
        if (f) {
            EXPECT_EQ(f->ConnectionParam(QStringLiteral("Server")) + u':' + f->ConnectionParam(QStringLiteral("Port")) + u' '
                          + Ask(f, QStringLiteral("SELECT inet_server_port() || ' ' || pg_is_in_recovery()")),
                      libpq.reached);
        }
        EXPECT_EQ(StoredLastLogon(QStringLiteral("Port")), logon.port);
        EXPECT_EQ(StoredLastLogon(QStringLiteral("Host")), logon.host);
        EXPECT_TRUE(Boxes.isEmpty()) << Said().toStdString();
        CloseProgram();
    }
}

// A list of hosts with target_session_attrs (the environment's, as a user sets it) reaches the
// server libpq reaches with the same values, on the command line and through the dialog:
// prefer-standby over "primary,standby" the standby, read-write over "standby,primary" the
// primary; a first host that refuses the password ends the logon with the server's words, as
// libpq stops there. Before, the program tried the hosts one at a time: prefer-standby reached
// the primary, and the refused password was passed over for the next host.
TEST_F(LogonSessionTest, AHostListReachesTheServerLibpqReaches)
{
    const testdb::Params &p = testdb::params();
    ASSERT_EQ(p.host, QStringLiteral("127.0.0.1"));
    testdb::PrivateServer standby;
    const QString trouble = standby.StartStandby();
    ASSERT_TRUE(trouble.isEmpty()) << trouble.toStdString();
    testdb::FakeServer refusing(testdb::FakeServer::Mode::RefusePassword);
    struct Case {
        const char *target;
        QStringList ports;
    };
    const Case cases[] = {
        {"prefer-standby", {p.port, standby.Port()}},
        {"read-write", {standby.Port(), p.port}},
        {"any", {refusing.port(), p.port}},
    };
    for (const Case &k : cases)
        for (const bool dialog : {false, true}) {
            SCOPED_TRACE(std::string(k.target) + " " + k.ports.join(u',').toStdString() + (dialog ? ", dialog" : ", command line"));
            Environment env;
            env.Set("PGTARGETSESSIONATTRS", QString::fromLatin1(k.target));
            const Logon logon{QStringList(k.ports.size(), QStringLiteral("127.0.0.1")).join(u','), k.ports.join(u','),
                              p.database, QString(), p.user, p.password};
            const LibpqEnd libpq = LibpqReaches(logon);
            TfrmObject *f = dialog ? LogOnInDialog(logon) : LogOnFromCommandLine(logon);
            EXPECT_EQ(f != nullptr, libpq.connected) << Said().toStdString() << "\nlibpq: " << libpq.error.toStdString();
            if (f && libpq.connected) {
                EXPECT_EQ(f->ConnectionParam(QStringLiteral("Server")) + u':' + f->ConnectionParam(QStringLiteral("Port"))
                              + u' ' + Ask(f, QStringLiteral("SELECT inet_server_port() || ' ' || pg_is_in_recovery()")),
                          libpq.reached);
                EXPECT_TRUE(Boxes.isEmpty()) << Said().toStdString();
            } else if (!libpq.connected) {
                ASSERT_EQ(Boxes.size(), 1) << Said().toStdString();
                EXPECT_EQ(Boxes[0], QStringLiteral("データベースに接続できませんでした。\n") + libpq.error);
            }
            CloseProgram();
        }
}

// A password and a list of hosts longer than 255 characters reach libpq whole from the command
// line and from the dialog, and the host list is stored whole as the last logon. Before, the
// dialog's boxes (which the command line's values pass through) kept 255 characters: the
// server refused the password psql logs on with, and the list lost its last hosts.
TEST_F(LogonSessionTest, ALongPasswordAndHostListReachLibpqWhole)
{
    const testdb::Params &p = testdb::params();
    const QString role = testdb::uniqueName(QStringLiteral("vt_long"));
    QString password;
    while (password.size() < 300)
        password += QStringLiteral("Kelv4ne-%1.").arg(password.size());
    // The role goes again however the test ends.
    struct Made {
        QString role;
        ~Made()
        {
            testdb::ConnPtr admin = testdb::connect(QStringLiteral("postgres"));
            testdb::exec(admin.get(), QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
        }
    } made{role};
    {
        testdb::ConnPtr admin = testdb::connect(QStringLiteral("postgres"));
        testdb::exec(admin.get(), QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(role, password));
    }
    // Addresses of the loopback network nobody listens on refuse at once; the server is last.
    QStringList hosts;
    for (int i = 3; i <= 40; ++i)
        hosts << QStringLiteral("127.0.0.%1").arg(i);
    hosts << p.host;
    const Logon logon{hosts.join(u','), p.port, p.database, QString(), role, password};
    ASSERT_GT(logon.host.size(), 255);
    const LibpqEnd libpq = LibpqReaches(logon);
    ASSERT_TRUE(libpq.connected) << libpq.error.toStdString();
    for (const bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "dialog" : "command line");
        SharedRegistry().DeleteKey(kDatabaseKey);
        TfrmObject *f = dialog ? LogOnInDialog(logon) : LogOnFromCommandLine(logon);
        EXPECT_NE(f, nullptr) << Said().toStdString();
        if (f) {
            EXPECT_EQ(Ask(f, QStringLiteral("SELECT current_user")), role);
            EXPECT_EQ(f->ConnectionParam(QStringLiteral("Server")) + u':' + f->ConnectionParam(QStringLiteral("Port")) + u' '
                          + Ask(f, QStringLiteral("SELECT inet_server_port() || ' ' || pg_is_in_recovery()")),
                      libpq.reached);
            EXPECT_EQ(StoredLastLogon(QStringLiteral("Host")), logon.host);
        }
        EXPECT_TRUE(Boxes.isEmpty()) << Said().toStdString();
        CloseProgram();
    }
}
