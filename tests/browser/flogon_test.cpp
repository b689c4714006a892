// The logon dialog: the stored connections in the settings, the checks of OK, and the logon
// against the sandbox server with its retry after a failure.
#include "core/kdopeners.h"
#include "main/program_windows.h"
#include "app/fmain.h"
#include "browser/flogon.h"
#include "browser/fobject.h"
#include "controls/kdstdctl.h"
#include "core/kdreg.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_start.h"
#include "platform/settingsstore.h"
#include "support/fake_server.h"
#include "support/qstring_printer.h"
#include "support/testdb.h"
#include "support/unreadable_file.h"
#include "support/wm_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <optional>
#include <QProgressDialog>
#include <QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString kDatabase = QString::fromUtf16(kMainKey) + QStringLiteral("\\DATABASE");

TLogonFields Fields(const QString &user, const QString &host, const QString &port, const QString &db,
                    const QString &schema, const QString &password = QString())
{
    TLogonFields f;
    f.UserID = user;
    f.Host = host;
    f.Port = port;
    f.Database = db;
    f.Schema = schema;
    f.Password = password;
    return f;
}

void WriteEntry(const QString &key, const TLogonFields &f)
{
    TkdRegistry &reg = SharedRegistry();
    ASSERT_TRUE(reg.OpenKey(kDatabase + QLatin1Char('\\') + key, true));
    reg.WriteString(QStringLiteral("UserID"), f.UserID);
    reg.WriteString(QStringLiteral("Database"), f.Database);
    reg.WriteString(QStringLiteral("Password"), ScramblePassword(f.Password));
    reg.WriteString(QStringLiteral("Host"), f.Host);
    reg.WriteString(QStringLiteral("Port"), f.Port);
    reg.WriteString(QStringLiteral("Schema"), f.Schema);
    reg.CloseKey();
}

void WriteSort(const QString &sort)
{
    TkdRegistry &reg = SharedRegistry();
    ASSERT_TRUE(reg.OpenKey(kDatabase, true));
    reg.WriteString(QStringLiteral("Sort"), sort);
    reg.CloseKey();
}

QStringList Keys(const QList<TLogonFields> &rows)
{
    QStringList keys;
    for (const TLogonFields &r : rows)
        keys << r.Key;
    return keys;
}

class StoredConnectionsTest : public ::testing::Test
{
protected:
    void SetUp() override { SharedRegistry().DeleteKey(kDatabase); }
    void TearDown() override { SharedRegistry().DeleteKey(kDatabase); }
};

} // namespace

TEST(LogonMatching, HostAndPortIgnoreAsciiCaseOnly)
{
    const TLogonFields base = Fields("app", "DB.Example", "5432", "sales", "public");
    struct Case {
        const char *what;
        TLogonFields row;
        bool matches;
    };
    const Case cases[] = {
        {"same", base, true},
        {"host in other case", Fields("app", "db.example", "5432", "sales", "public"), true},
        {"user in other case", Fields("APP", "DB.Example", "5432", "sales", "public"), false},
        {"database in other case", Fields("app", "DB.Example", "5432", "Sales", "public"), false},
        {"schema differs", Fields("app", "DB.Example", "5432", "sales", "other"), false},
        {"port differs", Fields("app", "DB.Example", "5433", "sales", "public"), false},
        {"password does not count", Fields("app", "DB.Example", "5432", "sales", "public", "x"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesLogon(c.row, base), c.matches) << c.what;
}

// Only the user is required: the host, the port and the database may come from a service file
// or the environment, as they do for psql. A port may be a list (one per host of a list); each
// of its entries is in range or empty (libpq's default port).
TEST(LogonChecks, OnlyTheUserIsRequiredAndEveryPortOfAListIsInRange)
{
    struct Case {
        TLogonFields fields;
        QString message;
        int field;
    };
    const QString range = QStringLiteral("ポートの範囲は1～65535です。");
    const Case cases[] = {
        {Fields("", "", "", "", ""), QStringLiteral("ユーザー名を入力して下さい。"), 0},
        {Fields("", "h", "1", "d", ""), QStringLiteral("ユーザー名を入力して下さい。"), 0},
        {Fields("u", "", "", "", ""), QString(), -1}, // all from a service file or the environment
        {Fields("u", "", "", "d", ""), QString(), -1},
        {Fields("u", "h", "", "d", ""), QString(), -1},
        {Fields("u", "h", "0", "d", ""), range, 3},
        {Fields("u", "h", "-5", "d", ""), range, 3},
        {Fields("u", "h", "65536", "d", ""), range, 3},
        {Fields("u", "h", "65535", "d", ""), QString(), -1},
        {Fields("u", "h", "1", "d", "", ""), QString(), -1}, // schema and password are not checked
        {Fields("u", "h1,h2", "5432,5433", "d", ""), QString(), -1},
        {Fields("u", "h1,h2", "5432,", "d", ""), QString(), -1},
        {Fields("u", "h1,h2", "5432,0", "d", ""), range, 3},
        {Fields("u", "h1,h2", "5432,x", "d", ""), range, 3},
    };
    for (const Case &c : cases) {
        int field = -1;
        EXPECT_EQ(CheckLogonFields(c.fields, &field), c.message) << c.fields.UserID.toStdString() << " " << c.fields.Port.toStdString();
        EXPECT_EQ(field, c.field);
    }
}

TEST_F(StoredConnectionsTest, OrderFollowsSortWithUnknownNamesDroppedAndNewKeysAppended)
{
    WriteEntry("DB000", Fields("a", "h", "1", "d", "s"));
    WriteEntry("DB001", Fields("b", "h", "1", "d", "s"));
    WriteEntry("DB002", Fields("c", "h", "1", "d", "s"));
    // DB001 is named twice (the later place counts), DB009 does not exist, DB002 is not named.
    WriteSort(QStringLiteral("DB001\r\nDB009\r\nDB000\r\nDB001\r\n"));
    EXPECT_EQ(Keys(LoadConnectionList(SharedRegistry())), (QStringList{"DB000", "DB001", "DB002"}));
    WriteSort(QStringLiteral("DB002\r\nDB000\r\n"));
    const QList<TLogonFields> rows = LoadConnectionList(SharedRegistry());
    EXPECT_EQ(Keys(rows), (QStringList{"DB002", "DB000", "DB001"}));
    EXPECT_EQ(rows[0].UserID, QStringLiteral("c"));
}

TEST_F(StoredConnectionsTest, SavingStoresNewEntriesInTheFirstFreeKeyAndRewritesOnlyTheMatchingPassword)
{
    WriteEntry("DB000", Fields("a", "h", "1", "d", "s", "pa"));
    WriteEntry("DB002", Fields("c", "h", "1", "d", "s", "pc"));
    QList<TLogonFields> rows = LoadConnectionList(SharedRegistry());

    // A new connection takes DB001, with its password scrambled, and is listed after a reload.
    const TLogonFields fresh = Fields("new", "host", "5432", "db", "sc", "  spaced pw  ");
    SaveConnectionList(SharedRegistry(), rows, fresh, true, true);
    rows = LoadConnectionList(SharedRegistry());
    EXPECT_EQ(Keys(rows), (QStringList{"DB000", "DB002", "DB001"}));
    EXPECT_EQ(rows[2].Password, QStringLiteral("  spaced pw  "));
    ASSERT_TRUE(SharedRegistry().OpenKey(kDatabase + QStringLiteral("\\DB001"), false));
    EXPECT_NE(SharedRegistry().GetString(QStringLiteral("Password"), QString()), QStringLiteral("  spaced pw  "));
    SharedRegistry().CloseKey();

    // A matching connection (host in another case) only gets the new password.
    SaveConnectionList(SharedRegistry(), rows, Fields("a", "H", "1", "d", "s", "changed"), true, true);
    rows = LoadConnectionList(SharedRegistry());
    EXPECT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].Password, QStringLiteral("changed"));
    EXPECT_EQ(rows[0].Host, QStringLiteral("h"));

    // Stored without its password: the stored one is removed.
    SaveConnectionList(SharedRegistry(), rows, Fields("a", "h", "1", "d", "s", "secret"), true, false);
    rows = LoadConnectionList(SharedRegistry());
    EXPECT_EQ(rows[0].Password, QString());

    // The last values hold no password; without chkSave nothing new is stored.
    SaveConnectionList(SharedRegistry(), rows, Fields("z", "h", "1", "d", "s", "pz"), false, true);
    EXPECT_EQ(LoadConnectionList(SharedRegistry()).size(), 3);
    ASSERT_TRUE(SharedRegistry().OpenKey(kDatabase, false));
    EXPECT_EQ(SharedRegistry().GetString(QStringLiteral("UserID"), QString()), QStringLiteral("z"));
    EXPECT_FALSE(SharedRegistry().ValueExists(QStringLiteral("Password")));
    SharedRegistry().CloseKey();

    // The store keeps its private modes.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(settings::SettingsStore::userFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(settings::SettingsStore::userFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(StoredConnectionsTest, DialogFillsThePasswordOfTheLastMatchingRowAndEditsTheList)
{
    WriteEntry("DB000", Fields("a", "h", "1", "d", "s", "first"));
    WriteEntry("DB001", Fields("a", "H", "1", "d", "s", "second"));
    WriteEntry("DB002", Fields("b", "h", "1", "d", "s", "other"));
    TfrmLogon dialog;
    dialog.SetFields(Fields("a", "h", "1", "d", "s"));
    dialog.LoadConnections();
    EXPECT_EQ(dialog.txtPassword->text(), QStringLiteral("second"));
    ASSERT_EQ(dialog.lstUserID->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.lstUserID->topLevelItem(2)->text(0), QStringLiteral("b"));

    // Selecting a row fills the fields.
    dialog.lstUserID->setCurrentItem(dialog.lstUserID->topLevelItem(2));
    EXPECT_EQ(dialog.txtUserID->text(), QStringLiteral("b"));
    EXPECT_EQ(dialog.txtPassword->text(), QStringLiteral("other"));
    EXPECT_TRUE(dialog.actUp->isEnabled());
    EXPECT_FALSE(dialog.actDown->isEnabled());

    // Up moves the row and keeps it selected; the order is stored by the next save.
    dialog.actUpExecute();
    EXPECT_EQ(Keys(dialog.Rows()), (QStringList{"DB000", "DB002", "DB001"}));
    EXPECT_EQ(dialog.lstUserID->selectedItems().value(0), dialog.lstUserID->topLevelItem(1));
    EXPECT_EQ(Keys(LoadConnectionList(SharedRegistry())), (QStringList{"DB000", "DB001", "DB002"}));
    dialog.SaveConnections();
    EXPECT_EQ(Keys(LoadConnectionList(SharedRegistry())), (QStringList{"DB000", "DB002", "DB001"}));

    // Delete removes the key at once.
    dialog.actDelExecute();
    EXPECT_EQ(Keys(dialog.Rows()), (QStringList{"DB000", "DB001"}));
    EXPECT_FALSE(SharedRegistry().KeyExists(kDatabase + QStringLiteral("\\DB002")));
}

// The host, the port and the schema are trimmed; the password, the user and the database are
// taken as typed, blanks and all, as psql takes them (a database "db " is not "db").
TEST(LogonDialog, PasswordUserAndDatabaseAreNeverTrimmedAndThePasswordMayBeEmpty)
{
    QStringList boxes;
    const MessageBoxHook old = SetMessageBoxHook([&](MessageBoxRequest &r) {
        boxes << r.text;
        return IDOK;
    });
    TfrmLogon dialog;
    EXPECT_FALSE(dialog.btnOk->isEnabled());
    dialog.SetFields(Fields("  app ", " host\t", " 5432 ", " db ", " sc ", "  pw with blanks  "));
    EXPECT_TRUE(dialog.btnOk->isEnabled());
    dialog.actOkExecute();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const TLogonFields f = dialog.Fields();
    EXPECT_EQ(f.UserID, QStringLiteral("  app "));
    EXPECT_EQ(f.Host, QStringLiteral("host"));
    EXPECT_EQ(f.Port, QStringLiteral("5432"));
    EXPECT_EQ(f.Database, QStringLiteral(" db "));
    EXPECT_EQ(f.Schema, QStringLiteral("sc"));
    EXPECT_EQ(f.Password, QStringLiteral("  pw with blanks  "));
    EXPECT_TRUE(boxes.isEmpty());

    // An empty password still allows OK (the client may find one in ~/.pgpass).
    TfrmLogon second;
    second.SetFields(Fields("app", "host", "5432", "db", "", ""));
    EXPECT_TRUE(second.btnOk->isEnabled());

    // A failing check keeps the dialog open and says why.
    TfrmLogon third;
    third.SetFields(Fields("app", "host", "0", "db", ""));
    third.actOkExecute();
    EXPECT_NE(third.result(), QDialog::Accepted);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("ポートの範囲は1～65535です。")});
    SetMessageBoxHook(old);
}

namespace {

// Logon against the sandbox server through the dialog.
class LogonTest : public testdb::SchemaTest
{
protected:
    void SetUp() override
    {
        // The windows main() registers, as the program has them; the main window logs on to
        // nothing by itself.
        RegisterProgramWindows();
        SetLogonProc({});
        testdb::SchemaTest::SetUp();
        SharedRegistry().DeleteKey(kDatabase);
        FOld = SetMessageBoxHook([this](MessageBoxRequest &r) {
            Boxes << r.text;
            // A copy runs, so that the handler may clear or replace the hook.
            if (const auto onBox = OnBox)
                onBox();
            return IDOK;
        });
        Main = new TfrmMain;
        Main->SetCloseSteps({});
        TkdOption::Global().UpdateToCommit = false;
        TkdOption::Global().CharacterSet = QStringLiteral("UTF8");
    }
    void TearDown() override
    {
        Main->close();
        delete Main;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetMessageBoxHook(FOld);
        SharedRegistry().DeleteKey(kDatabase);
        testdb::SchemaTest::TearDown();
        UnregisterProgramWindows();
        kdopeners::Clear();
    }
    // Runs `fn` on the next modal logon dialog once it is shown.
    static void OnNextDialog(std::function<void(TfrmLogon *)> fn)
    {
        QTimer::singleShot(0, [fn] {
            auto *d = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
            if (!d) {
                OnNextDialog(fn);
                return;
            }
            fn(d);
        });
    }
    TfrmMain *Main = nullptr;
    QStringList Boxes;
    std::function<void()> OnBox;

private:
    MessageBoxHook FOld;
};

} // namespace

TEST_F(LogonTest, AutomaticLogonOpensTheConnectionWindowAndRemembersTheValues)
{
    const testdb::Params &p = testdb::params();
    EXPECT_TRUE(TfrmLogon::ShowWindow(p.host, p.port, p.database, schema(), p.user, p.password, true));
    ASSERT_EQ(Main->Connections().size(), 1);
    EXPECT_TRUE(Boxes.isEmpty());
    TkdRegistry &reg = SharedRegistry();
    ASSERT_TRUE(reg.OpenKey(kDatabase, false));
    EXPECT_EQ(reg.GetString(QStringLiteral("UserID"), QString()), p.user);
    EXPECT_EQ(reg.GetString(QStringLiteral("Schema"), QString()), schema());
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Password")));
    reg.CloseKey();
    EXPECT_TRUE(LoadConnectionList(reg).isEmpty()); // chkSave starts off
}

TEST_F(LogonTest, WrongPasswordShowsTheErrorAndOffersTheDialogAgain)
{
    const testdb::Params &p = testdb::params();
    // After the error box, the dialog comes back with what was entered; the user fixes the
    // password, asks to store the connection and connects.
    OnBox = [&] {
        OnBox = nullptr;
        OnNextDialog([&](TfrmLogon *d) {
            EXPECT_EQ(d->txtUserID->text(), p.user);
            EXPECT_EQ(d->txtPassword->text(), QStringLiteral("wrong"));
            d->txtPassword->setText(p.password);
            d->chkSave->setChecked(true);
            d->btnOk->click();
        });
    };
    EXPECT_TRUE(TfrmLogon::ShowWindow(p.host, p.port, p.database, schema(), p.user, QStringLiteral("wrong"), true));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("password"))) << Boxes[0].toStdString();
    EXPECT_EQ(Main->Connections().size(), 1);
    const QList<TLogonFields> rows = LoadConnectionList(SharedRegistry());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Password, p.password);

    // The next logon with the same values takes the stored password.
    EXPECT_TRUE(TfrmLogon::ShowWindow(p.host, p.port, p.database, schema(), p.user, QString(), true));
    EXPECT_EQ(Main->Connections().size(), 2);
}

TEST_F(LogonTest, UnreachableHostSaysSoAndLeavesNoWindow)
{
    const testdb::Params &p = testdb::params();
    OnBox = [&] {
        OnBox = nullptr;
        OnNextDialog([](TfrmLogon *d) { d->btnCancel->click(); });
    };
    EXPECT_FALSE(TfrmLogon::ShowWindow(QStringLiteral("127.0.0.1"), QStringLiteral("1"), p.database, schema(), p.user,
                                       p.password, true));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("データベースに接続できませんでした。"))) << Boxes[0].toStdString();
    EXPECT_TRUE(Main->ChildWindows().isEmpty());
    EXPECT_EQ(Main->cmbDBName->count(), 0);
}

// ---- connecting without freezing -----------------------------------------------------------

namespace {
const QString kConnectingText = QStringLiteral("データベースに接続中です．．．");

QProgressDialog *ConnectingBox(QWidget *main)
{
    return main->findChild<QProgressDialog *>(QStringLiteral("dlgConnecting"));
}

// Runs `act` once, at the first look (every 20 ms) that finds the connecting box of the main
// window `mainOf` gives shown (it may not be made yet): the attempt is then under way,
// however slowly the machine got there.
void WhenConnectingBoxShows(std::function<QWidget *()> mainOf, std::function<void()> act)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, mainOf, act] {
        QWidget *main = mainOf();
        QProgressDialog *box = main ? ConnectingBox(main) : nullptr;
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start();
}
} // namespace

TEST_F(LogonTest, SilentServerTimesOutWhileTheWindowsKeepRunning)
{
    testdb::FakeServer silent(testdb::FakeServer::Mode::Silent);
    const testdb::Params &p = testdb::params();
    TkdOption::Global().ConnectTimeout = 2;
    // The window thread keeps running while the attempt waits, to its end: once the attempt
    // is seen under way (its box shows), a chain of pings starts, each posting the next once
    // it has run, and each noting when it ran. The wait from the box to the attempt's end
    // (its failure box) is cut in four: a ping must have run in each quarter. A thread the
    // attempt blocks for a quarter of its wait or more, at its start, its middle or its end,
    // runs none in that quarter; a running one runs one about every 10 ms.
    bool ended = false;
    QElapsedTimer sinceBox;
    QList<qint64> pingTimes;
    qint64 endTime = -1;
    QObject pings;
    std::function<void()> ping = [&] {
        if (ended)
            return;
        pingTimes << sinceBox.elapsed();
        QTimer::singleShot(10, &pings, ping);
    };
    bool boxShown = false;
    WhenConnectingBoxShows([this] { return Main; }, [&] {
        QProgressDialog *box = ConnectingBox(Main);
        boxShown = box->labelText() == kConnectingText;
        box->grab().save(QStringLiteral("/tmp/vantor-connecting-box.png"));
        Main->grab().save(QStringLiteral("/tmp/vantor-connecting-main.png"));
        sinceBox.start();
        QTimer::singleShot(0, &pings, ping);
    });
    OnBox = [&] {
        ended = true;
        endTime = sinceBox.isValid() ? sinceBox.elapsed() : -1;
        OnBox = nullptr;
        OnNextDialog([](TfrmLogon *d) { d->btnCancel->click(); });
    };
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(TfrmLogon::ShowWindow(QStringLiteral("127.0.0.1"), silent.port(), p.database, schema(), p.user,
                                       p.password, true));
    ended = true;
    TkdOption::Global().ConnectTimeout = 30;
    EXPECT_GE(t.elapsed(), 1900);
    EXPECT_LT(t.elapsed(), 30000); // the option's 2 s, not the 30 s set back below
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("データベースに接続できませんでした。"))) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("2 秒以内に応答がなかった"))) << Boxes[0].toStdString();
    // The window thread went on through the whole wait: a ping ran in each quarter of it.
    EXPECT_TRUE(boxShown) << "the connecting box never showed while the attempt waited";
    ASSERT_GT(endTime, 0) << "the attempt's end was not seen after its box";
    for (int quarter = 0; quarter < 4; ++quarter) {
        const qint64 from = endTime * quarter / 4, to = endTime * (quarter + 1) / 4;
        EXPECT_TRUE(std::any_of(pingTimes.begin(), pingTimes.end(), [&](qint64 t) { return t >= from && t < to; }))
            << "the window thread was held from " << from << " to " << to << " ms of a " << endTime << " ms wait";
    }
    EXPECT_EQ(ConnectingBox(Main), nullptr);
    EXPECT_TRUE(Main->ChildWindows().isEmpty());
    EXPECT_EQ(Main->cmbDBName->count(), 0);
    EXPECT_EQ(Main->StatusText(2), QString());
    EXPECT_FALSE(SharedRegistry().KeyExists(kDatabase)); // nothing of the failed attempt kept
}

TEST_F(LogonTest, EscOrTheBoxsCancelEndTheAttemptAtOnceAndOfferTheDialogAgain)
{
    testdb::FakeServer silent(testdb::FakeServer::Mode::Silent);
    const testdb::Params &p = testdb::params();
    struct Case { const char *how; std::function<void(QWidget *main)> giveUp; };
    const Case cases[] = {
        {"Esc", [](QWidget *main) {
             QProgressDialog *box = ConnectingBox(main);
             QTest::keyClick(box ? static_cast<QWidget *>(box) : main, Qt::Key_Escape);
         }},
        {"Esc in the main window", [](QWidget *main) { QTest::keyClick(main, Qt::Key_Escape); }},
        {"キャンセル", [](QWidget *main) {
             QProgressDialog *box = ConnectingBox(main);
             ASSERT_NE(box, nullptr);
             QPushButton *cancel = box->findChild<QPushButton *>();
             ASSERT_NE(cancel, nullptr);
             EXPECT_EQ(cancel->text(), QStringLiteral("キャンセル"));
             // A mouse click as the user gives it: through the box's window, which sees it
             // before the button does.
             ASSERT_NE(box->windowHandle(), nullptr);
             QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, cancel->mapTo(box, cancel->rect().center()));
         }},
    };
    for (const Case &c : cases) {
        bool offeredAgain = false;
        WhenConnectingBoxShows([this] { return Main; }, [&] {
            c.giveUp(Main);
            OnNextDialog([&](TfrmLogon *d) {
                offeredAgain = d->txtPort->text() == silent.port();
                d->btnCancel->click();
            });
        });
        QElapsedTimer all;
        all.start();
        EXPECT_FALSE(TfrmLogon::ShowWindow(QStringLiteral("127.0.0.1"), silent.port(), p.database, schema(), p.user,
                                           p.password, true))
            << c.how;
        // The time-out never came into play (it would have said so in a box).
        EXPECT_LT(all.elapsed(), TkdOption::Global().ConnectTimeout * 1000) << c.how;
        EXPECT_TRUE(offeredAgain) << c.how;
        EXPECT_TRUE(Boxes.isEmpty()) << c.how << ": " << Boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ConnectingBox(Main), nullptr) << c.how;
        EXPECT_TRUE(Main->ChildWindows().isEmpty()) << c.how;
        EXPECT_EQ(Main->StatusText(2), QString()) << c.how;
    }
    // The program stays usable: a real logon afterwards works.
    EXPECT_TRUE(TfrmLogon::ShowWindow(p.host, p.port, p.database, schema(), p.user, p.password, true));
    EXPECT_EQ(Main->Connections().size(), 1);
}

TEST_F(LogonTest, FailedLogonsClearTheStatusTextAndLeaveNothingBehind)
{
    testdb::FakeServer hangUp(testdb::FakeServer::Mode::HangUp);
    const testdb::Params &p = testdb::params();
    struct Case { const char *what; QString host, port, password; };
    const Case cases[] = {
        {"refused port", QStringLiteral("127.0.0.1"), QStringLiteral("1"), p.password},
        {"unknown host", QStringLiteral("no-such-host.invalid"), p.port, p.password},
        {"wrong password", p.host, p.port, QStringLiteral("wrong")},
        {"server gone during the logon", QStringLiteral("127.0.0.1"), hangUp.port(), p.password},
    };
    for (const Case &c : cases) {
        Boxes.clear();
        OnBox = [&] {
            OnBox = nullptr;
            OnNextDialog([](TfrmLogon *d) { d->btnCancel->click(); });
        };
        EXPECT_FALSE(TfrmLogon::ShowWindow(c.host, c.port, p.database, schema(), p.user, c.password, true)) << c.what;
        ASSERT_EQ(Boxes.size(), 1) << c.what;
        EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("データベースに接続できませんでした。\n"))) << c.what;
        EXPECT_EQ(Main->StatusText(2), QString()) << c.what;
        EXPECT_TRUE(Main->ChildWindows().isEmpty()) << c.what;
        EXPECT_EQ(Main->cmbDBName->count(), 0) << c.what;
        EXPECT_FALSE(SharedRegistry().KeyExists(kDatabase)) << c.what;
    }
}

// ---- the logon given on the command line ---------------------------------------------------

namespace {

// The program's own start: a main window with the logon switches, the logon main() registers.
class CommandLineLogonTest : public LogonTest
{
protected:
    void SetUp() override
    {
        LogonTest::SetUp();
        delete Main;
        Main = nullptr;
        UnregisterProgramWindows();
        kdopeners::Clear();
        RegisterProgramWindows();
    }
    // The main window with the logon switches, shown unless `show` is false (the test shows it).
    void Start(const QString &host, const QString &port, const QString &password = testdb::params().password,
               bool show = true)
    {
        const testdb::Params &p = testdb::params();
        Main = new TfrmMain({QStringLiteral("/U=") + p.user, QStringLiteral("/PS=") + password,
                             QStringLiteral("/D=") + p.database, QStringLiteral("/H=") + host,
                             QStringLiteral("/P=") + port, QStringLiteral("/S=") + schema()});
        Main->SetCloseSteps({});
        if (show)
            Main->show();
    }
    // Local ports of this process's TCP sockets. Other tests of this binary run beside this
    // one with the same application name, so a session is ours only if its client port is.
    static QStringList OwnPorts()
    {
        QSet<QString> inodes;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            const QString name = QFileInfo(target).fileName();
            if (name.startsWith(QLatin1String("socket:[")))
                inodes.insert(name.mid(8, name.size() - 9));
        }
        QStringList ports;
        QFile tcp(QStringLiteral("/proc/self/net/tcp"));
        if (!tcp.open(QIODevice::ReadOnly))
            return ports;
        tcp.readLine(); // heading
        while (!tcp.atEnd()) {
            const QStringList f = QString::fromLatin1(tcp.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (f.size() > 9 && inodes.contains(f[9]))
                ports << QString::number(f[1].section(QLatin1Char(':'), 1).toInt(nullptr, 16));
        }
        return ports;
    }
    // This process's sessions of the program on the server (backend ids).
    QStringList Sessions()
    {
        const QStringList ports = OwnPorts();
        if (ports.isEmpty())
            return {};
        return scalar(QStringLiteral("SELECT coalesce(string_agg(pid::text, ',' ORDER BY pid), '') FROM pg_stat_activity "
                                     "WHERE application_name = '%1' AND client_port IN (%2)")
                          .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), ports.join(QLatin1Char(','))))
            .split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    // Starts the program and, before any event has run (so before the logon has started),
    // waits for sessions not in `before` to appear: those begun while the window is built and
    // paints. With `show` false the main window is only created, not shown.
    QStringList StartAndWatchSessions(const QString &password, bool show = true)
    {
        const testdb::Params &p = testdb::params();
        const QStringList before = Sessions();
        Start(p.host, p.port, password, show);
        QStringList begun;
        QElapsedTimer t;
        t.start();
        while (begun.isEmpty() && t.elapsed() < 10000) {
            begun = Sessions();
            for (const QString &pid : before)
                begun.removeAll(pid);
            if (begun.isEmpty())
                QThread::msleep(20);
        }
        return begun;
    }
    // The backend of the one connection window the logon opened, once it is there.
    int LoggedOnBackend()
    {
        if (!QTest::qWaitFor([&] { return !Main->Connections().isEmpty(); }, 10000))
            return -1;
        auto *form = dynamic_cast<TfrmObject *>(Main->Connections().first());
        EXPECT_EQ(Main->Connections().size(), 1);
        return form ? form->dbsMain()->backendPid() : -1;
    }
};

} // namespace

TEST_F(CommandLineLogonTest, TheConnectionBeginsWhenTheMainWindowIsCreatedAndTheLogonTakesItOver)
{
    // The session starts while the window is still being built, before it is shown.
    const QStringList begun = StartAndWatchSessions(testdb::params().password, false);
    ASSERT_EQ(begun.size(), 1) << begun.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(Main->Connections().isEmpty());
    Main->show();
    EXPECT_EQ(QString::number(LoggedOnBackend()), begun.first());
    EXPECT_EQ(dynamic_cast<TfrmObject *>(Main->Connections().first())->MYSID, begun.first().toInt());
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(CommandLineLogonTest, AStoredPasswordReplacesTheOneGivenAlsoForTheConnectionBegunAhead)
{
    // A stored connection with these values and the right password: the logon takes its
    // password in place of the one on the command line, and so does the connection begun
    // ahead (with the wrong one it would fail on the server, and the logon connect anew).
    const testdb::Params &p = testdb::params();
    SaveConnectionList(SharedRegistry(), {}, Fields(p.user, p.host, p.port, p.database, schema(), p.password), true, true);
    const QStringList begun = StartAndWatchSessions(QStringLiteral("wrong"));
    ASSERT_EQ(begun.size(), 1) << begun.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(QString::number(LoggedOnBackend()), begun.first());
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(CommandLineLogonTest, EscWhileTheConnectionBegunAheadWaitsOffersTheDialogAgain)
{
    testdb::FakeServer silent(testdb::FakeServer::Mode::Silent);
    bool offeredAgain = false, ended = false;
    QElapsedTimer sinceEsc;
    WhenConnectingBoxShows([this] { return Main; }, [&] {
        QTest::keyClick(Main, Qt::Key_Escape);
        sinceEsc.start();
        OnNextDialog([&](TfrmLogon *d) {
            offeredAgain = d->txtPort->text() == silent.port();
            d->btnCancel->click();
            ended = true;
        });
    });
    Start(QStringLiteral("127.0.0.1"), silent.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 120000));
    // The time-out never came into play (it would have said so in a box).
    EXPECT_LT(sinceEsc.elapsed(), TkdOption::Global().ConnectTimeout * 1000);
    EXPECT_TRUE(offeredAgain);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ConnectingBox(Main), nullptr);
    EXPECT_TRUE(Main->ChildWindows().isEmpty());
    EXPECT_EQ(Main->StatusText(2), QString());
}

// A logon slow enough for the box "データベースに接続中です．．．" to show (a loaded machine): when
// the box goes, the main window is the active window again, and the next key, Ctrl+S, opens an
// SQL window in front. Before, the box took the activation with it, no window was active
// afterwards and the key did nothing.
TEST_F(CommandLineLogonTest, AfterASlowLogonTheNextKeyGoesToTheMainWindow)
{
    const testdb::Params &p = testdb::params();
    testdb::FakeServer slow(testdb::FakeServer::Mode::Slow, p.port.toInt(), 1500);
    bool boxShown = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (QProgressDialog *box = ConnectingBox(Main); box && box->isVisible())
            boxShown = true;
    });
    look.start();
    Start(QStringLiteral("127.0.0.1"), slow.port(), p.password, false);
    Main->show();
    QApplication::setActiveWindow(Main);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Main->Connections().isEmpty(); }, 30000))
        << Boxes.join(QLatin1Char('|')).toStdString();
    look.stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(ConnectingBox(Main), nullptr);
    EXPECT_EQ(QApplication::activeWindow(), Main);
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : static_cast<QWidget *>(Main), Qt::Key_S, Qt::ControlModifier);
    QMdiSubWindow *front = Main->findChild<QMdiArea *>()->activeSubWindow();
    ASSERT_NE(front, nullptr);
    EXPECT_STREQ(front->widget()->metaObject()->className(), "TfrmSQL");
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('|')).toStdString();
}

TEST_F(CommandLineLogonTest, AWrongPasswordOnTheCommandLineIsReportedOnceAndTheDialogOffered)
{
    const testdb::Params &p = testdb::params();
    bool offeredAgain = false, ended = false;
    OnBox = [&] {
        OnBox = nullptr;
        OnNextDialog([&](TfrmLogon *d) {
            offeredAgain = d->txtPassword->text() == QStringLiteral("wrong");
            d->btnCancel->click();
            ended = true;
        });
    };
    Start(p.host, p.port, QStringLiteral("wrong"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    EXPECT_TRUE(offeredAgain);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("データベースに接続できませんでした。\n"))) << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("password"))) << Boxes[0].toStdString();
    EXPECT_TRUE(Main->ChildWindows().isEmpty());
}

TEST_F(LogonTest, UnknownSchemaIsNamedReplacedAndNeverRemembered)
{
    const testdb::Params &p = testdb::params();
    EXPECT_TRUE(TfrmLogon::ShowWindow(p.host, p.port, p.database, QStringLiteral("no_such_schema"), p.user, p.password,
                                      true));
    ASSERT_EQ(Main->Connections().size(), 1);
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("\"no_such_schema\""))) << Boxes[0].toStdString();
    TkdRegistry &reg = SharedRegistry();
    ASSERT_TRUE(reg.OpenKey(kDatabase, false));
    const QString remembered = reg.GetString(QStringLiteral("Schema"), QString());
    reg.CloseKey();
    EXPECT_NE(remembered, QStringLiteral("no_such_schema"));
    EXPECT_FALSE(remembered.isEmpty());
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("\"") + remembered + QStringLiteral("\""))) << Boxes[0].toStdString();
    // A schema that exists is taken without a word.
    Boxes.clear();
    EXPECT_TRUE(TfrmLogon::ShowWindow(p.host, p.port, p.database, schema(), p.user, p.password, true));
    EXPECT_TRUE(Boxes.isEmpty());
}

namespace {

// The program's own start without logon switches: the user opens the logon from the main
// window's ログオン command.
class MenuLogonTest : public CommandLineLogonTest
{
protected:
    void SetUp() override
    {
        CommandLineLogonTest::SetUp();
        Main = new TfrmMain;
        Main->SetCloseSteps({});
    }
    // The logon command as its menu item runs it (the dialogs are handled by OnNextDialog).
    void LogonCommand() { Main->FindAction(QStringLiteral("actDBLogon"))->trigger(); }
};

struct TDialogState {
    TLogonFields Fields;
    bool Save = false;
    bool SavePassword = false;
    QStringList Rows;
};

TDialogState StateOf(TfrmLogon *d)
{
    TDialogState s{d->Fields(), d->chkSave->isChecked(), d->chkSavePassword->isChecked(), {}};
    for (int i = 0; i < d->lstUserID->topLevelItemCount(); ++i)
        s.Rows << d->lstUserID->topLevelItem(i)->text(0);
    return s;
}

} // namespace

// At a first start (no stored connection, no last logon) the dialog opens with the focus in
// the user ID, and a logon typed with the keys alone, each value followed by Tab, lands each
// value in its field and connects. Before, the focus was in the empty connection list: the
// typed user ID went nowhere and every value landed one field off (the host in パスワード).
TEST_F(MenuLogonTest, AtAFirstStartALogonTypedWithTabFillsEachFieldInTurn)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    const testdb::Params &p = testdb::params();
    QString focusAtStart = QStringLiteral("-");
    std::optional<TLogonFields> typed;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *d = qobject_cast<TfrmLogon *>(QApplication::activeModalWidget());
        if (!d || !d->isActiveWindow())
            return;
        poll.stop();
        focusAtStart = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        auto type = [](const QString &text) {
            testwm::XdotoolNow({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
            testwm::XdotoolNow({QStringLiteral("key"), QStringLiteral("Tab")});
        };
        for (const QString &value : {p.user, p.password, p.host, p.port, p.database, schema()})
            type(value);
        const bool filled = QTest::qWaitFor([&] { return d->txtSchema->text() == schema(); }, 20000);
        typed = d->Fields();
        if (!filled)
            d->reject();
        else
            testwm::XdotoolNow({QStringLiteral("key"), QStringLiteral("Return")});
    });
    poll.start(20);
    // The program's first start: the dialog opens once the main window has painted.
    Main->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return typed.has_value(); }, 60000)) << "no logon dialog became active";
    poll.stop();
    EXPECT_EQ(focusAtStart, QStringLiteral("txtUserID"));
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->UserID, p.user);
    EXPECT_EQ(typed->Password, p.password);
    EXPECT_EQ(typed->Host, p.host);
    EXPECT_EQ(typed->Port, p.port);
    EXPECT_EQ(typed->Database, p.database);
    EXPECT_EQ(typed->Schema, schema());
    EXPECT_TRUE(QTest::qWaitFor([this] { return Main->Connections().size() == 1; }, 60000)) << Boxes.join(u'|').toStdString();
}

// The logon dialog of a first start opens before the window manager has placed the main
// window; it stands centred on the main window where the window manager put it, and follows
// the main window's moves only until the user moves the dialog. Before, it stayed centred on
// the main window's place before the window manager moved it (half off the main window on a
// large screen).
TEST_F(MenuLogonTest, TheFirstLogonDialogStandsCentredOnTheMainWindowTheWindowManagerPlaced)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    std::optional<QPoint> offCentre, afterUserMove;
    QString places;
    QPoint userPlace;
    OnNextDialog([&](TfrmLogon *d) {
        if (!QTest::qWaitFor([&] { return d->isActiveWindow(); }, 60000)) {
            d->reject();
            return;
        }
        // The window manager has placed both windows once the main window stands away from
        // the screen's corner (openbox centres a new window on the screen).
        const bool placed = QTest::qWaitFor([&] { return Main->frameGeometry().topLeft() != QPoint(0, 0); }, 20000);
        EXPECT_TRUE(placed) << "the window manager did not place the main window";
        auto off = [&] { return d->frameGeometry().center() - Main->frameGeometry().center(); };
        static_cast<void>(QTest::qWaitFor([&] { return off().manhattanLength() <= 2; }, 10000));
        offCentre = off();
        auto r = [](const QRect &x) { return QStringLiteral("%1,%2 %3x%4").arg(x.x()).arg(x.y()).arg(x.width()).arg(x.height()); };
        places = QStringLiteral("dialog %1 frame %2, main %3 frame %4")
                     .arg(r(d->geometry()), r(d->frameGeometry()), r(Main->geometry()), r(Main->frameGeometry()));
        // The user moves the dialog; a move of the main window afterwards leaves it there.
        const QRect to(d->geometry().translated(-120, -60));
        testwm::Place(d, to);
        userPlace = d->pos();
        testwm::Place(Main, Main->geometry().translated(80, 40));
        testwm::Settle(300);
        afterUserMove = d->pos();
        d->reject();
    });
    Main->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return afterUserMove.has_value(); }, 90000)) << "no logon dialog became active";
    ASSERT_TRUE(offCentre.has_value());
    EXPECT_LE(offCentre->manhattanLength(), 2) << offCentre->x() << "," << offCentre->y()
                                               << ": the dialog's centre away from the main window's ("
                                               << places.toStdString() << ")";
    ASSERT_TRUE(afterUserMove.has_value());
    EXPECT_EQ(*afterUserMove, userPlace) << "the dialog followed the main window after the user moved it";
}

TEST_F(MenuLogonTest, AFailedLogonOffersTheDialogAgainWithTheTickAndEverythingEntered)
{
    const testdb::Params &p = testdb::params();
    SaveConnectionList(SharedRegistry(), {}, Fields(QStringLiteral("alice"), QStringLiteral("h1"), QStringLiteral("1"),
                                                    QStringLiteral("d1"), QString(), QStringLiteral("a")),
                       true, true);
    SaveConnectionList(SharedRegistry(), LoadConnectionList(SharedRegistry()),
                       Fields(QStringLiteral("bob"), QStringLiteral("h2"), QStringLiteral("2"), QStringLiteral("d2"),
                              QString(), QStringLiteral("b")),
                       true, true);
    std::optional<TDialogState> first, again;
    OnNextDialog([&](TfrmLogon *d) {
        // The user moves bob's row up, types the values with a wrong password, asks to store
        // the connection without its password and connects.
        d->lstUserID->setCurrentItem(d->lstUserID->topLevelItem(1));
        d->findChild<QToolButton *>(QStringLiteral("btnUp"))->click();
        d->txtUserID->setText(p.user);
        d->txtPassword->setText(QStringLiteral("wrong"));
        d->txtHost->setText(p.host);
        d->txtPort->setText(p.port);
        d->txtDatabase->setText(p.database);
        d->txtSchema->setText(schema());
        d->chkSave->click();
        d->chkSavePassword->click();
        first = StateOf(d);
        OnBox = [&] {
            OnBox = nullptr;
            OnNextDialog([&](TfrmLogon *d2) {
                again = StateOf(d2);
                d2->txtPassword->setText(p.password);
                d2->btnOk->click();
            });
        };
        d->btnOk->click();
    });
    LogonCommand();
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("password"))) << Boxes[0].toStdString();
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->Rows, (QStringList{QStringLiteral("bob"), QStringLiteral("alice")}));
    EXPECT_TRUE(first->Save);
    EXPECT_FALSE(first->SavePassword);
    // The dialog offered again holds what was entered: the fields (the password typed), both
    // ticks and the order of the list.
    EXPECT_EQ(again->Fields.UserID, p.user);
    EXPECT_EQ(again->Fields.Password, QStringLiteral("wrong"));
    EXPECT_EQ(again->Fields.Host, p.host);
    EXPECT_EQ(again->Fields.Port, p.port);
    EXPECT_EQ(again->Fields.Database, p.database);
    EXPECT_EQ(again->Fields.Schema, schema());
    EXPECT_TRUE(again->Save);
    EXPECT_FALSE(again->SavePassword);
    EXPECT_EQ(again->Rows, first->Rows);
    // The logon that followed stored the connection, without its password, and the order.
    EXPECT_EQ(Main->Connections().size(), 1);
    const QList<TLogonFields> rows = LoadConnectionList(SharedRegistry());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].UserID, QStringLiteral("bob"));
    EXPECT_EQ(rows[1].UserID, QStringLiteral("alice"));
    EXPECT_EQ(rows[2].UserID, p.user);
    EXPECT_EQ(rows[2].Password, QString());
}

// The dialog after a logon: when the last logon is a stored connection, that row is selected
// (its password filled); when it is none of them, a line above the fields says that the last
// logon is shown and is not in the list, and the empty password box has the focus. Picking a
// row takes the line away. Before, the last logon stood in the fields with an empty password,
// and nothing said which entry it was.
TEST_F(MenuLogonTest, TheDialogSaysWhichLogonItShowsOrSelectsTheStoredOne)
{
    const TLogonFields alice = Fields(QStringLiteral("alice"), QStringLiteral("h1"), QStringLiteral("1"),
                                      QStringLiteral("d1"), QStringLiteral("s1"), QStringLiteral("a"));
    const TLogonFields bob = Fields(QStringLiteral("bob"), QStringLiteral("h2"), QStringLiteral("2"),
                                    QStringLiteral("d2"), QStringLiteral("s2"), QStringLiteral("b"));
    SaveConnectionList(SharedRegistry(), {}, alice, true, true);
    struct Seen {
        QString UserID, Password, Shown;
        QString UserLabel, UserHeader; // the box's label and the list's column: one spelling
        bool ShownVisible = false, PasswordFocused = false;
        int Selected = -2;
    };
    const auto look = [](TfrmLogon *d) {
        Seen s;
        s.UserID = d->txtUserID->text();
        for (QLabel *l : d->findChildren<QLabel *>())
            if (l->buddy() == d->txtUserID)
                s.UserLabel = l->text();
        s.UserHeader = d->lstUserID->headerItem()->text(0);
        s.Password = d->txtPassword->text();
        s.ShownVisible = d->lblShown->isVisible();
        s.Shown = d->lblShown->text();
        s.PasswordFocused = d->focusWidget() == d->txtPassword;
        const QList<QTreeWidgetItem *> sel = d->lstUserID->selectedItems();
        s.Selected = sel.isEmpty() ? -1 : d->lstUserID->indexOfTopLevelItem(sel.first());
        return s;
    };
    // The last logon was bob's, not stored.
    SaveConnectionList(SharedRegistry(), LoadConnectionList(SharedRegistry()), bob, false, true);
    std::optional<Seen> unstored, picked;
    OnNextDialog([&](TfrmLogon *d) {
        unstored = look(d);
        // The user picks alice's row instead.
        d->lstUserID->setCurrentItem(d->lstUserID->topLevelItem(0));
        picked = look(d);
        d->btnCancel->click();
    });
    LogonCommand();
    ASSERT_TRUE(unstored && picked);
    EXPECT_EQ(unstored->UserID, QStringLiteral("bob"));
    EXPECT_EQ(unstored->Password, QString());
    EXPECT_TRUE(unstored->ShownVisible);
    EXPECT_EQ(unstored->Shown, QStringLiteral("前回の接続先を表示しています（接続先リストに登録されていません）。"
                                              "パスワードを入力するか、接続先リストから選択して下さい。"));
    EXPECT_TRUE(unstored->PasswordFocused);
    EXPECT_EQ(unstored->Selected, -1);
    EXPECT_EQ(picked->UserID, QStringLiteral("alice"));
    EXPECT_EQ(picked->Password, QStringLiteral("a"));
    EXPECT_FALSE(picked->ShownVisible);

    // The last logon was alice's, stored: her row is selected, her password filled.
    SaveConnectionList(SharedRegistry(), LoadConnectionList(SharedRegistry()), alice, false, true);
    std::optional<Seen> stored;
    OnNextDialog([&](TfrmLogon *d) {
        stored = look(d);
        d->btnCancel->click();
    });
    LogonCommand();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->UserID, QStringLiteral("alice"));
    EXPECT_EQ(stored->Password, QStringLiteral("a"));
    EXPECT_EQ(stored->Selected, 0);
    EXPECT_FALSE(stored->ShownVisible);
    // "ID" in half-width letters beside the list's "ユーザーID": it read "ユーザーＩＤ".
    EXPECT_EQ(stored->UserLabel, QStringLiteral("ユーザーID"));
    EXPECT_EQ(stored->UserHeader, QStringLiteral("ユーザーID"));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

TEST_F(MenuLogonTest, AnUnreadableSettingsFileIsSaidAtStartAndLogonsStillWork)
{
    const testdb::Params &p = testdb::params();
    // The settings file belongs to another user (mode 0600), as after a run under sudo; it
    // holds a stored connection and a changed option.
    QTemporaryDir config;
    const QString file = config.path() + QStringLiteral("/settings.conf");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[\\Software\\Tarnwell\\ZUMAQ]\n\"RowSelect\"=dword:00000001\n"
                "[\\Software\\Tarnwell\\ZUMAQ\\DATABASE\\DB000]\n\"UserID\"=\"someone\"\n");
    }
    const QByteArray bytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QByteArray oldConfig = qgetenv("VANTOR_CONFIG_DIR");
    qputenv("VANTOR_CONFIG_DIR", config.path().toLocal8Bit());
    delete Main;
    Main = nullptr;
    struct Back {
        QByteArray Config;
        ~Back()
        {
            qputenv("VANTOR_CONFIG_DIR", Config);
            OpenSettingsStores();
        }
    } back{oldConfig};
    std::optional<testsupport::TUnreadableFile> unreadable(file);
    ASSERT_TRUE(unreadable->Ok()) << "the test could not make the file unreadable";
    const testsupport::TFileStat before = testsupport::TFileStat::Of(file);
    OpenSettingsStores();

    // The program starts with its logon switches: one message at start-up, then the logon.
    Start(p.host, p.port, p.password, false);
    Main->SetCloseSteps(Main->DefaultCloseSteps());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("設定ファイルを読み込めません。\n") + file + QStringLiteral("\n")))
        << Boxes[0].toStdString();
    EXPECT_TRUE(Boxes[0].contains(QStringLiteral("所有者: ")) && Boxes[0].contains(QStringLiteral("アクセス権: ")))
        << Boxes[0].toStdString();
    EXPECT_FALSE(TkdOption::Global().RowSelect); // defaults
    Main->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Main->Connections().size() == 1; }, 20000)) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(Boxes.size(), 1) << Boxes.join(u'|').toStdString();

    // A logon through the dialog that asks to store the connection: it connects, and says
    // once that the connection cannot be stored.
    OnNextDialog([&](TfrmLogon *d) {
        EXPECT_EQ(d->txtUserID->text(), p.user); // remembered for this run
        d->txtPassword->setText(p.password);
        d->chkSave->click();
        d->btnOk->click();
    });
    LogonCommand();
    EXPECT_EQ(Main->Connections().size(), 2);
    ASSERT_EQ(Boxes.size(), 2) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(Boxes[1].startsWith(QStringLiteral("接続先リストに登録しましたが、設定ファイルを読み込めないため保存できません。")))
        << Boxes[1].toStdString();
    EXPECT_TRUE(Boxes[1].contains(file));
    // In this run the stored connection is offered.
    EXPECT_EQ(LoadConnectionList(SharedRegistry()).size(), 1);

    // The program ends with its save steps: nothing more is said, and the file is untouched.
    Main->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Boxes.size(), 2) << Boxes.join(u'|').toStdString();
    EXPECT_EQ(testsupport::TFileStat::Of(file), before);
    unreadable.reset();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}
