// The backup and restore windows on the real main and connection windows against the sandbox
// server, with the installed pg_dump and pg_restore: every entry point with its method and
// preselection, the checks in order, the questions, the interlocks, options stored only at a
// confirmed run, real runs in all four formats, a round trip of the sample database through
// both windows that loses nothing, and failures that are reported as failures.
#include "browser/objcommands_fixture.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "editors/user_list.h"
#include "main/program_windows.h"
#include "support/combo_keys.h"
#include "support/modal.h"
#include "support/roundtrip.h"
#include "support/small_disk.h"
#include "support/title_bar.h"
#include "support/wm_session.h"
#include "support/testdb.h"
#include "support/typing.h"
#include "transfer/backup_window.h"
#include "transfer/copy_window.h"
#include "transfer/restore_window.h"

#include <QDateTime>
#include <QImage>
#include <functional>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace objcmds;

class BackupRestoreTest : public ObjectCommandsTest
{
protected:
    void SetUp() override
    {
        ObjectCommandsTest::SetUp();
        TExpOption::Global().Reset();
        TImpOption::Global().Reset();
        Answer = YesToAll;
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override
    {
        if (FPassFileSet) {
            if (FHadPassFile)
                qputenv("PGPASSFILE", FOldPassFile);
            else
                qunsetenv("PGPASSFILE");
        }
        for (const QString &db : Databases)
            testdb::exec(testdb::connect().get(), u("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(QuoteIdentifier(db, true)));
        ObjectCommandsTest::TearDown();
        for (const QString &role : Roles)
            testdb::exec(testdb::connect().get(), u("DROP ROLE IF EXISTS %1").arg(role));
    }
    // A logon of its own with a password found nowhere else, so that a search for the
    // password in logs and command lines cannot hit a user, database or folder name.
    const QString Secret = u("Pw") + QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + u("x");
    QString SecretRole()
    {
        const QString role = testdb::uniqueName(u("bk_owner"));
        testdb::exec(testdb::connect().get(), u("CREATE ROLE %1 LOGIN SUPERUSER PASSWORD '%2'").arg(role, Secret));
        Roles << role;
        return role;
    }
    // A login role whose entry in the password file (PGPASSFILE, until the test ends) holds a
    // wrong password: pg_dump run as it fails without asking. Dropped at the end.
    QString WrongPasswordRole(const QString &prefix)
    {
        const QString role = testdb::uniqueName(prefix);
        testdb::exec(testdb::connect().get(), u("CREATE ROLE %1 LOGIN PASSWORD 'right'").arg(role));
        Roles << role;
        QFile pass(Dir.path() + u("/pgpass"));
        EXPECT_TRUE(pass.open(QIODevice::WriteOnly));
        pass.write(QStringLiteral("*:*:*:%1:wrong\n").arg(role).toUtf8());
        pass.close();
        pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!FPassFileSet) {
            FOldPassFile = qgetenv("PGPASSFILE");
            FHadPassFile = qEnvironmentVariableIsSet("PGPASSFILE");
            FPassFileSet = true;
        }
        qputenv("PGPASSFILE", pass.fileName().toUtf8());
        return role;
    }
    // The backup window of 管理 → バックアップ, without a log file.
    TfrmExp *AdminBackupWithoutLog(TfrmObject *f)
    {
        Main->FindAction(u("actAdminExport"))->trigger();
        Flush();
        TfrmExp *w = Backup(f);
        if (w)
            w->chkLog->setChecked(false);
        return w;
    }
    // The same, run as the role typed in.
    TfrmExp *BackupAs(TfrmObject *f, const QString &role)
    {
        TfrmExp *w = AdminBackupWithoutLog(f);
        if (!w)
            return nullptr;
        w->rdoUserSpecified->click();
        w->txtUserID->setText(role);
        return w;
    }
    // The backup window of 管理 → バックアップ with the schemas `names` chosen from its list.
    TfrmExp *BackupOfSchemas(TfrmObject *f, const QStringList &names)
    {
        Main->FindAction(u("actAdminExport"))->trigger();
        Flush();
        TfrmExp *w = Backup(f);
        if (!w)
            return nullptr;
        for (int i = 0; i < w->lstAll->topLevelItemCount(); ++i)
            w->lstAll->topLevelItem(i)->setSelected(names.contains(CatalogNameOf(w->lstAll->topLevelItem(i), 0)));
        w->btnInsClick();
        return w;
    }
    // A backup of the schemas in the custom format into archive, without a log file: whether it
    // said it was done.
    bool CustomBackupOfSchemas(TfrmObject *f, const QStringList &names, const QString &archive)
    {
        TfrmExp *w = BackupOfSchemas(f, names);
        if (!w)
            return false;
        w->SetFormatIndex(1);
        w->chkLog->setChecked(false);
        w->txtExpFile->setText(archive);
        Exec(w);
        const bool done = Boxes.value(Boxes.size() - 1) == u("バックアップを完了しました。");
        EXPECT_TRUE(done) << Boxes.join(u("|")).toStdString() << "\n" << LogText(w).toStdString();
        return done;
    }
    // 管理 → バックアップ on `f`: the whole database in the custom format into `archive`,
    // without a log file; whether it said it was done.
    bool CustomBackupOfDatabase(TfrmObject *f, const QString &archive)
    {
        Main->FindAction(u("actAdminExport"))->trigger();
        Flush();
        TfrmExp *w = Backup(f);
        if (!w)
            return false;
        w->SetModeIndex(0);
        w->SetFormatIndex(1);
        w->chkLog->setChecked(false);
        w->txtExpFile->setText(archive);
        Exec(w);
        const bool done = Boxes.value(Boxes.size() - 1) == u("バックアップを完了しました。");
        EXPECT_TRUE(done) << Boxes.join(u("|")).toStdString() << "\n" << LogText(w).toStdString();
        return done;
    }
    TfrmExp *Backup(TfrmObject *f)
    {
        return Main->FindWindow<TfrmExp>(TfrmExp::CaptionFor(f), false);
    }
    TfrmImp *Restore(TfrmObject *f)
    {
        return Main->FindWindow<TfrmImp>(TfrmImp::CaptionFor(f), false);
    }
    static QStringList Items(TkdListView *l, int column = 0)
    {
        QStringList out;
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            out << l->topLevelItem(i)->text(column);
        return out;
    }
    // The catalog names the entries of a list stand for (their texts show them as SQL writes them).
    static QStringList Names(TkdListView *l, int column = 0)
    {
        QStringList out;
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            out << CatalogNameOf(l->topLevelItem(i), column);
        return out;
    }
    // A fresh database, dropped at the end of the test.
    QString NewDatabase()
    {
        const QString name = testdb::uniqueName(u("vantor_bk"));
        testdb::exec(testdb::connect().get(), u("CREATE DATABASE %1 TEMPLATE template0").arg(name));
        Databases << name;
        return name;
    }
    TfrmObject *OpenOn(const QString &database, const QString &schemaName = u("public"), const QString &role = QString())
    {
        const testdb::Params &p = testdb::params();
        TfrmObject *f = TfrmObject::Create({p.host, p.port, database, schemaName, role.isEmpty() ? p.user : role,
                                            role.isEmpty() ? p.password : Secret});
        Flush();
        return f;
    }
    // Runs the window's command, answering every question Yes.
    void Exec(TfrmClientTool *w)
    {
        Boxes.clear();
        w->actExec->trigger();
        Flush();
    }
    static QString LogText(TfrmClientTool *w) { return w->txtLog->text(); }
    // A plain-format backup of what the window has chosen into `target`, without a log file:
    // the file's text (empty, with a failure, when the backup does not end well).
    QString PlainBackup(TfrmExp *w, const QString &target)
    {
        w->SetFormatIndex(0);
        w->chkLog->setChecked(false);
        w->txtExpFile->setText(target);
        Exec(w);
        EXPECT_EQ(Boxes.value(Boxes.size() - 1), u("バックアップを完了しました。")) << LogText(w).toStdString();
        QFile dump(target);
        if (!dump.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no backup file " << target.toStdString();
            return QString();
        }
        return QString::fromUtf8(dump.readAll());
    }
    // 管理 → リストア on `target`: the whole archive (custom format) without a log file, with
    // or without its CREATE DATABASE, run with every question answered Yes.
    TfrmImp *RestoreArchive(TfrmObject *target, const QString &archive, bool createDatabase = false)
    {
        Main->FindAction(u("actAdminImport"))->trigger();
        Flush();
        TfrmImp *r = Restore(target);
        if (!r)
            return nullptr;
        r->SetModeIndex(0);
        r->SetFormatIndex(0);
        r->txtImpFile->setText(archive);
        r->chkLog->setChecked(false);
        r->chkCreateDataBase->setChecked(createDatabase);
        Exec(r);
        return r;
    }
    // One failed check of the run command: its only message, its page and its focus.
    struct CheckStep {
        std::function<void()> Set;
        const char *Message;
        QWidget *Page;
        QWidget *Focus;
    };
    void RunChecks(TfrmClientTool *w, const QList<CheckStep> &steps)
    {
        for (const CheckStep &s : steps) {
            s.Set();
            w->pagMain->setCurrentWidget(w->tabLog);
            Exec(w);
            ASSERT_EQ(Boxes.size(), 1) << s.Message;
            EXPECT_EQ(Boxes.first(), u(s.Message));
            EXPECT_EQ(w->pagMain->currentWidget(), s.Page) << s.Message;
            EXPECT_EQ(w->focusWidget(), s.Focus) << s.Message;
        }
    }
    QString DataDump(const QString &database)
    {
        const testdb::Params &p = testdb::params();
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u("PGPASSWORD"), p.password);
        proc.setProcessEnvironment(env);
        proc.start(u("pg_dump"), {u("--data-only"), u("-h"), p.host, u("-p"), p.port, u("-U"), p.user, database});
        EXPECT_TRUE(proc.waitForFinished(120000) && proc.exitCode() == 0) << proc.readAllStandardError().toStdString();
        QStringList kept;
        for (const QString &line : QString::fromUtf8(proc.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (!line.startsWith(u("--")) && !line.startsWith(u("\\restrict")) && !line.startsWith(u("\\unrestrict")))
                kept << line;
        return kept.join(QLatin1Char('\n'));
    }

    void StopARestoreByClicks(const std::function<void(QWidget *, const QPoint &)> &Click);
    // Yes to every question, OK to every message.
    static int YesToAll(MessageBoxRequest &r) { return (r.flags & 0xF) == MB_YESNO ? IDYES : IDOK; }

    QTemporaryDir Dir;
    QStringList Databases;
    QStringList Roles;
    QByteArray FOldPassFile;
    bool FHadPassFile = false;
    bool FPassFileSet = false;
};

// A schema whose name begins with "pg" and another letter is a user's schema: the backup's
// schema and table lists offer it (only "pg_" is the server's). Before, the lists' pattern
// 'pg_%' took its "x" for the wildcard and left it out.
TEST_F(BackupRestoreTest, ASchemaNamedPgAndALetterIsOfferedForBackup)
{
    const QString pgx = testdb::uniqueName(u("pgx"));
    ASSERT_TRUE(pgx.startsWith(u("pgx")));
    testdb::ExtraSchemas extra({pgx});
    exec(u("CREATE TABLE %1.tp (a int)").arg(QuoteIdentifier(pgx, true)));
    TfrmObject *f = Open();
    Main->FindAction(u("actAdminExport"))->trigger();
    Flush();
    TfrmExp *w = Backup(f);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->ModeIndex(), 1);
    EXPECT_TRUE(Items(w->lstAll).contains(pgx)) << Items(w->lstAll).join(u("|")).toStdString();
    QTest::mouseClick(w->rdoModeItems.at(2), Qt::LeftButton, Qt::NoModifier, QPoint(6, w->rdoModeItems.at(2)->height() / 2));
    Flush();
    ASSERT_EQ(w->ModeIndex(), 2);
    bool listed = false;
    for (int i = 0; i < w->lstAll->topLevelItemCount(); ++i)
        listed = listed || (w->lstAll->topLevelItem(i)->text(0) == pgx && w->lstAll->topLevelItem(i)->text(1) == u("tp"));
    EXPECT_TRUE(listed);
    w->CloseWindow();
    Flush();
}

TEST_F(BackupRestoreTest, EveryEntryPointOpensItsWindowWithItsMethodAndPreselection)
{
    exec(u("CREATE TABLE t1 (a int); CREATE TABLE t2 (a int)"));
    TfrmObject *f = Open();

    // Administration menu: schemas, the connection's schema chosen.
    Main->FindAction(u("actAdminExport"))->trigger();
    Flush();
    TfrmExp *w = Backup(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ModeIndex(), 1);
    EXPECT_EQ(Items(w->lstSelect), QStringList{schema()});
    EXPECT_FALSE(Items(w->lstAll).contains(schema()));
    EXPECT_TRUE(Items(w->lstAll).contains(u("public")));
    // One window per connection: a second command brings it to the front unchanged.
    w->btnDelAllClick();
    Main->FindAction(u("actAdminExport"))->trigger();
    Flush();
    EXPECT_EQ(Backup(f), w);
    EXPECT_TRUE(w->lstSelect->topLevelItemCount() == 0);
    w->CloseWindow();
    Flush();

    // The tree: the database node backs up the whole database, a schema node its schema.
    QTreeWidgetItem *root = f->trvObject->topLevelItem(0);
    Select(f, root);
    f->Action(u("actDBExport"))->trigger();
    Flush();
    w = Backup(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ModeIndex(), 0);
    EXPECT_TRUE(w->pnlSelect2->isHidden());
    EXPECT_EQ(w->lstSelect->topLevelItemCount(), 0);
    w->CloseWindow();
    Flush();
    Select(f, root->child(0)); // the login schema
    f->Action(u("actDBExport"))->trigger();
    Flush();
    w = Backup(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ModeIndex(), 1);
    EXPECT_EQ(Items(w->lstSelect), QStringList{schema()});
    w->CloseWindow();
    Flush();

    // The object list: the selected tables of their schemas.
    SelectType(f, 45);
    SelectRows(f, {u("t2"), u("t1")});
    f->Action(u("actExport"))->trigger();
    Flush();
    w = Backup(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ModeIndex(), 2);
    EXPECT_EQ(Items(w->lstSelect, 1).size(), 2);
    EXPECT_TRUE(Items(w->lstSelect, 1).contains(u("t1")));
    EXPECT_EQ(Items(w->lstSelect, 0), (QStringList{schema(), schema()}));
    for (int i = 0; i < w->lstAll->topLevelItemCount(); ++i)
        EXPECT_FALSE(w->lstAll->topLevelItem(i)->text(0) == schema() && w->lstAll->topLevelItem(i)->text(1) == u("t1"));
    w->CloseWindow();
    Flush();

    // Names the server no longer has drop out of the choice without a message.
    TOpenerArgs args;
    args.Owner = f;
    args.Values = {{u("Mode"), 2}, {u("Schemas"), QStringList{schema(), u("nosuch"), schema()}},
                   {u("Tables"), QStringList{u("t1"), u("t1"), u("t9")}}};
    Boxes.clear();
    kdopeners::Open(u("TfrmExp"), args);
    Flush();
    w = Backup(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Items(w->lstSelect, 1), QStringList{u("t1")});
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u("|")).toStdString();
    w->CloseWindow();
    Flush();

    // The user list's schema tab hands over its selected schemas.
    Main->FindAction(u("actAdminUser"))->trigger();
    Flush();
    auto *users = Main->FindWindow<TfrmUserList>(TfrmUserList::CaptionFor(f), false);
    ASSERT_NE(users, nullptr);
    users->SetTab(4);
    Flush();
    users->lstObject->clearSelection();
    for (QTreeWidgetItem *i : users->lstObject->findItems(schema(), Qt::MatchExactly, 0))
        i->setSelected(true);
    users->actExport->trigger();
    Flush();
    w = Backup(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ModeIndex(), 1);
    EXPECT_EQ(Items(w->lstSelect), QStringList{schema()});

    // The restore window of the administration menu.
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->windowTitle(), u("リストア - ") + f->Identity());
}

// 接続中のデータベース (a click on its button) hides the object lists of both windows; the boxes
// above keep their own height instead of spreading over the whole page, and come back as they
// were with the lists.
TEST_F(BackupRestoreTest, TheBoxesKeepTheirHeightWhenTheConnectedDatabaseIsChosen)
{
    TfrmObject *f = Open();
    for (const char *command : {"actAdminExport", "actAdminImport"}) {
        Main->FindAction(QLatin1String(command))->trigger();
        Flush();
    }
    TfrmExp *backup = Backup(f);
    TfrmImp *restore = Restore(f);
    ASSERT_TRUE(backup && restore);
    struct TCase {
        const char *Name;
        QWidget *Window;
        QList<QGroupBox *> Boxes;
        QList<TkdRadioButton *> Modes;
        QWidget *List;
    };
    for (const TCase &c : {TCase{"backup", backup, {backup->rdoFormat, backup->rdoMode}, backup->rdoModeItems, backup->pnlSelect2},
                           TCase{"restore", restore, {restore->rdoFormat, restore->rdoMode}, restore->rdoModeItems, restore->grpSchema}}) {
        SCOPED_TRACE(c.Name);
        if (auto *frame = qobject_cast<QMdiSubWindow *>(c.Window->parentWidget()))
            Main->mdiMain->setActiveSubWindow(frame);
        Flush();
        auto heights = [&c] {
            QList<int> h;
            for (QGroupBox *b : c.Boxes)
                h << b->height();
            return h;
        };
        const QList<int> before = heights();
        // A click on a method's button; its list shows for the other methods only.
        auto choose = [&c](int method) {
            TkdRadioButton *button = c.Modes.at(method);
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
            Flush();
            EXPECT_TRUE(button->isChecked());
            EXPECT_EQ(c.List->isHidden(), method == 0);
        };
        choose(0);
        EXPECT_EQ(heights(), before);
        for (QGroupBox *b : c.Boxes)
            EXPECT_LE(b->height(), b->sizeHint().height()) << b->objectName().toStdString();
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
            EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
                dir + QStringLiteral("/%1-connected-database.png").arg(QLatin1String(c.Name))));
        }
        choose(1);
        EXPECT_EQ(heights(), before);
    }
}

TEST_F(BackupRestoreTest, TheRunCommandChecksInOrderWithTheirPageAndFocus)
{
    TfrmObject *f = Open();
    Main->FindAction(u("actAdminExport"))->trigger();
    Flush();
    TfrmExp *w = Backup(f);
    ASSERT_NE(w, nullptr);
    const QString existing = Dir.path() + u("/exists");
    QDir().mkpath(existing);
    const QString pgm = w->txtPgm->text();
    ASSERT_FALSE(pgm.isEmpty()) << "pg_dump is found";
    const QList<CheckStep> steps = {
        {[&] { w->SetFormatIndex(3); w->txtExpFile->setText(u("  ")); }, "出力フォルダ名を入力して下さい。", w->tabSelect, w->txtExpFile},
        {[&] { w->txtExpFile->setText(Dir.path() + u("/out.dir")); }, "ディレクトリ形式はフォルダ名を入力して下さい。", w->tabSelect, w->txtExpFile},
        {[&] { w->txtExpFile->setText(existing + u("/")); }, "指定したフォルダは既に存在しています。", w->tabSelect, w->txtExpFile},
        {[&] { w->SetFormatIndex(0); w->txtExpFile->clear(); }, "出力ファイル名を入力して下さい。", w->tabSelect, w->txtExpFile},
        {[&] { w->txtExpFile->setText(Dir.path() + u("/a.sql")); w->btnDelAllClick(); }, "対象オブジェクトを選択して下さい。", w->tabSelect, w->txtExpFile},
        {[&] { w->btnInsAllClick(); w->chkLog->setChecked(true); w->txtLogFile->clear(); }, "ログ出力ファイルを入力して下さい。", w->tabOption, w->txtLogFile},
        {[&] { w->chkLog->setChecked(false); w->txtPgm->setText(u(" ")); }, "使用ツールを選択して下さい。", w->tabOption, w->txtPgm},
        {[&] { w->txtPgm->setText(Dir.path() + u("/no_pg_dump")); }, "使用ツールが存在しません。", w->tabOption, w->txtPgm},
    };
    RunChecks(w, steps);
    // The directory check looked at the folder's own name only; one trailing "/" went.
    EXPECT_EQ(w->txtExpFile->text(), Dir.path() + u("/a.sql"));
    w->SetFormatIndex(3);
    w->txtExpFile->setText(Dir.path() + u("/.hidden/db1/"));
    w->txtPgm->setText(pgm);
    Answer = [](MessageBoxRequest &) { return IDNO; };
    Exec(w);
    EXPECT_EQ(Boxes, QStringList{u("バックアップを開始します。よろしいですか？")});
    EXPECT_EQ(w->txtExpFile->text(), Dir.path() + u("/.hidden/db1"));
    // Declined: nothing stored, nothing run.
    EXPECT_EQ(TExpOption::Global().Format, 0);
    EXPECT_TRUE(LogText(w).isEmpty());
    // No method chosen (no caller opens the window so, but the check stands first).
    TOpenerArgs args;
    args.Owner = f;
    args.Values = {{u("Mode"), -1}};
    w->CloseWindow();
    Flush();
    kdopeners::Open(u("TfrmExp"), args);
    Flush();
    w = Backup(f);
    ASSERT_NE(w, nullptr);
    Answer = YesToAll;
    Exec(w);
    EXPECT_EQ(Boxes.value(0), u("エクスポート方法を選択して下さい。"));
    EXPECT_EQ(w->focusWidget(), w->rdoModeItems.first());
}

TEST_F(BackupRestoreTest, InterlocksOfFormatMethodAndSwitches)
{
    TfrmObject *f = Open();
    Main->FindAction(u("actAdminExport"))->trigger();
    Flush();
    TfrmExp *w = Backup(f);
    ASSERT_NE(w, nullptr);
    w->SetFormatIndex(0);
    for (TkdCheckBox *c : {w->chkOwner, w->chkDropDataBase, w->chkData, w->chkSchema, w->chkTablespaces})
        c->setChecked(true);
    w->SetFormatIndex(1);
    for (TkdCheckBox *c : {w->chkOwner, w->chkDropDataBase, w->chkData, w->chkSchema, w->chkTablespaces, w->chkTrigger}) {
        EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    }
    EXPECT_TRUE(w->txtCompres->isEnabled());
    EXPECT_TRUE(w->chkBlobs->isEnabled()); // a non-plain format in schema mode
    w->SetModeIndex(0);
    EXPECT_FALSE(w->chkBlobs->isEnabled());
    w->SetFormatIndex(2);
    EXPECT_FALSE(w->txtCompres->isEnabled());
    w->SetFormatIndex(3);
    EXPECT_EQ(w->lblExpFile->text(), u("フォルダ名"));
    w->SetFormatIndex(0);
    EXPECT_EQ(w->lblExpFile->text(), u("ファイル名"));
    EXPECT_FALSE(w->chkBlobs->isEnabled());
    // Data only: triggers may be switched off, schema only and the sections may not.
    w->chkData->click();
    EXPECT_TRUE(w->chkTrigger->isEnabled());
    EXPECT_FALSE(w->chkSchema->isEnabled());
    EXPECT_FALSE(w->chkPreData->isEnabled());
    w->chkData->click();
    w->chkSecData->click();
    EXPECT_FALSE(w->chkData->isEnabled());
    EXPECT_FALSE(w->chkSchema->isEnabled());
    w->chkSecData->click();
    EXPECT_TRUE(w->chkData->isEnabled());
    w->chkLog->setChecked(false);
    EXPECT_FALSE(w->txtLogFile->isEnabled());
    EXPECT_TRUE(w->txtLogFile->text().isEmpty());
    w->rdoUserSpecified->click();
    EXPECT_TRUE(w->txtUserID->isEnabled());
    w->txtUserID->setText(u("bob"));
    w->rdoUserCurrent->click();
    EXPECT_FALSE(w->txtUserID->isEnabled());
    EXPECT_TRUE(w->txtUserID->text().isEmpty());
    // PostgreSQL 15: table OIDs cannot be asked for.
    EXPECT_TRUE(w->chkOid->isHidden());

    // The restore window: a job count and one transaction exclude each other.
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(f);
    ASSERT_NE(r, nullptr);
    r->SetFormatIndex(0);
    r->txtJobNo->setText(u("4"));
    EXPECT_FALSE(r->chkTransaction->isEnabled());
    r->txtJobNo->clear();
    r->chkTransaction->click();
    EXPECT_FALSE(r->txtJobNo->isEnabled());
    r->chkTransaction->click();
    EXPECT_TRUE(r->txtJobNo->isEnabled());
    // pg_restore runs a directory archive in parallel: the job count stays offered.
    r->SetFormatIndex(1);
    EXPECT_TRUE(r->txtJobNo->isEnabled());
    EXPECT_EQ(r->lblImpFile->text(), u("フォルダ名"));
    // Targets: duplicates ignored, cleared by a new file, a new method and another connection.
    r->SetModeIndex(2);
    r->cmbSchema->setEditText(u(" sales "));
    Boxes.clear();
    r->txtFromTable->clear();
    r->btnAddSchemaClick();
    EXPECT_EQ(Boxes, QStringList{u("テーブル名を指定して下さい。")});
    r->txtFromTable->setText(u("orders"));
    r->btnAddSchemaClick();
    r->btnAddSchemaClick();
    EXPECT_EQ(Items(r->lstSchema), QStringList{u("sales")});
    EXPECT_EQ(Items(r->lstSchema, 1), QStringList{u("orders")});
    r->txtImpFile->setText(u("other.dmp"));
    EXPECT_EQ(r->lstSchema->topLevelItemCount(), 0);
    r->btnAddSchemaClick();
    r->SetModeIndex(1);
    EXPECT_EQ(r->lstSchema->topLevelItemCount(), 0);
    r->cmbSchema->setEditText(QString());
    Boxes.clear();
    r->btnAddSchemaClick();
    EXPECT_EQ(Boxes, QStringList{u("スキーマ名を指定して下さい。")});
}

TEST_F(BackupRestoreTest, RestoreChecksAndTheTargetListKeptOnlyByAConfirmedRun)
{
    TfrmObject *f = Open();
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(f);
    ASSERT_NE(r, nullptr);
    const QString existing = Dir.path() + u("/arch");
    QDir().mkpath(existing);
    const QList<CheckStep> steps = {
        {[&] { r->SetFormatIndex(1); r->txtImpFile->clear(); }, "入力フォルダ名を入力して下さい。", r->tabSelect, r->txtImpFile},
        // A file where a folder is wanted (a folder is told by what it is, not by a dot).
        {[&] { QFile(Dir.path() + u("/x.dmp")).open(QIODevice::WriteOnly); r->txtImpFile->setText(Dir.path() + u("/x.dmp")); },
         "ディレクトリ形式はフォルダ名を入力して下さい。", r->tabSelect, r->txtImpFile},
        {[&] { r->txtImpFile->setText(Dir.path() + u("/missing")); }, "指定したフォルダは存在しません。", r->tabSelect, r->txtImpFile},
        {[&] { r->SetFormatIndex(0); r->txtImpFile->clear(); }, "入力ファイル名を入力して下さい。", r->tabSelect, r->txtImpFile},
        {[&] { r->txtImpFile->setText(existing + u("/a.dmp")); r->SetModeIndex(1); }, "対象スキーマを選択して下さい。", r->tabSelect, r->cmbSchema},
        {[&] { r->SetModeIndex(2); }, "対象テーブルを選択して下さい。", r->tabSelect, r->txtFromTable},
        {[&] { r->cmbSchema->setEditText(u("s")); r->txtFromTable->setText(u("t")); r->btnAddSchemaClick();
               r->chkLog->setChecked(true); r->txtLogFile->clear(); },
         "ログ出力ファイルを入力して下さい。", r->tabOption, r->txtLogFile},
    };
    RunChecks(r, steps);
    // Declined at the question: nothing stored.
    r->txtLogFile->setText(Dir.path() + u("/r.log"));
    Answer = [](MessageBoxRequest &) { return IDNO; };
    Exec(r);
    EXPECT_EQ(Boxes, QStringList{u("リストアを開始します。よろしいですか？")});
    EXPECT_TRUE(TImpOption::Global().SchemaList.isEmpty());
    // Confirmed (the archive does not exist, so pg_restore fails): the list is stored first.
    Answer = YesToAll;
    Exec(r);
    EXPECT_EQ(TImpOption::Global().Mode, 2);
    EXPECT_EQ(TImpOption::Global().SchemaList, u("s\r\n"));
    EXPECT_EQ(TImpOption::Global().TableList, u("t\r\n"));
    EXPECT_TRUE(Boxes.last().startsWith(u("リストアに失敗しました。(終了コード 1)"))) << Boxes.join(u("|")).toStdString();
    r->CloseWindow();
    Flush();
    // The next opening shows the stored targets.
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    r = Restore(f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ModeIndex(), 2);
    EXPECT_EQ(Items(r->lstSchema), QStringList{u("s")});
    EXPECT_EQ(Items(r->lstSchema, 1), QStringList{u("t")});
}

TEST_F(BackupRestoreTest, FolderAndOverwriteQuestionsDecideWhetherAnythingRuns)
{
    exec(u("CREATE TABLE t1 (a int)"));
    TfrmObject *f = Open();
    TfrmExp *w = AdminBackupWithoutLog(f);
    ASSERT_NE(w, nullptr);
    const QString target = Dir.path() + u("/new/sub/a.sql");
    w->txtExpFile->setText(target);
    // Start: yes; create the folder: no. Nothing runs, no folder appears.
    QList<int> answers = {IDYES, IDNO};
    Answer = [&](MessageBoxRequest &) { return answers.isEmpty() ? IDOK : answers.takeFirst(); };
    Exec(w);
    EXPECT_EQ(Boxes.value(1), u("指定したフォルダが存在しないため、\r\nフォルダを作成しますがよろしいですか？"));
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + u("/new")));
    EXPECT_TRUE(LogText(w).isEmpty());
    // Yes to both: the folder is made and the backup runs.
    answers = {IDYES, IDYES};
    Exec(w);
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(Boxes.last(), u("バックアップを完了しました。"));
    // The file exists now: No to overwrite brings back the target box.
    answers = {IDYES, IDNO};
    const QDateTime before = QFileInfo(target).lastModified();
    w->pagMain->setCurrentWidget(w->tabOption);
    Exec(w);
    EXPECT_EQ(Boxes.value(1), u("指定したファイルは既に存在しています。上書きしますか？"));
    EXPECT_EQ(w->pagMain->currentWidget(), w->tabSelect);
    EXPECT_EQ(w->focusWidget(), w->txtExpFile);
    EXPECT_EQ(QFileInfo(target).lastModified(), before);
}

TEST_F(BackupRestoreTest, RealBackupsInEveryFormatWithALogThatIsWritten)
{
    exec(u("CREATE TABLE \"Order lines\" (id int PRIMARY KEY, \"名前\" text); INSERT INTO \"Order lines\" VALUES (1, '売上')"));
    TfrmObject *f = OpenOn(testdb::params().database, schema(), SecretRole());
    Main->FindAction(u("actAdminExport"))->trigger();
    Flush();
    TfrmExp *w = Backup(f);
    ASSERT_NE(w, nullptr);
    const QString log = Dir.path() + u("/bk.log");
    const char *exts[] = {"sql", "dmp", "tar", "dir"};
    for (int format = 0; format < 4; ++format) {
        w->SetFormatIndex(format);
        const QString target = Dir.path() + u("/f%1.").arg(format) + QLatin1String(exts[format]);
        w->txtExpFile->setText(format == 3 ? Dir.path() + u("/folder3") : target);
        w->chkLog->setChecked(true);
        w->txtLogFile->setText(log);
        Exec(w);
        EXPECT_EQ(Boxes.last(), u("バックアップを完了しました。")) << format << LogText(w).toStdString();
        const QString text = LogText(w);
        EXPECT_TRUE(text.startsWith(w->txtPgm->text() + u(" -h "))) << text.left(200).toStdString();
        EXPECT_TRUE(text.contains(u("-n \"\\\"") + schema() + u("\\\"\""))) << text.left(400).toStdString();
        EXPECT_TRUE(text.contains(u("Order lines"))) << format;
        EXPECT_FALSE(text.contains(Secret)) << "no password in the log";
        if (format == 3)
            EXPECT_TRUE(QFileInfo::exists(Dir.path() + u("/folder3/toc.dat")));
        else
            EXPECT_GT(QFileInfo(target).size(), 0);
        // The log file: the page's lines, CR LF.
        QFile lf(log);
        ASSERT_TRUE(lf.open(QIODevice::ReadOnly));
        const QByteArray bytes = lf.readAll();
        EXPECT_TRUE(bytes.contains("\r\n"));
        EXPECT_EQ(DecodeAnsiFileText(bytes).count(u("\r\n")), text.count(QLatin1Char('\n')));
    }
    // Tables of a schema, custom format: only that table is in the archive.
    w->SetModeIndex(2);
    for (int i = 0; i < w->lstAll->topLevelItemCount(); ++i)
        w->lstAll->topLevelItem(i)->setSelected(w->lstAll->topLevelItem(i)->text(0) == schema());
    w->btnInsClick();
    EXPECT_EQ(Items(w->lstSelect, 1), QStringList{u("\"Order lines\"")});
    EXPECT_EQ(Names(w->lstSelect, 1), QStringList{u("Order lines")});
    w->SetFormatIndex(1);
    w->txtExpFile->setText(Dir.path() + u("/table.dmp"));
    Exec(w);
    EXPECT_EQ(Boxes.last(), u("バックアップを完了しました。"));
    EXPECT_TRUE(LogText(w).contains(u("-t \"\\\"") + schema() + u("\\\".\\\"Order lines\\\"\"")));
    // Pictures of the window as the user sees it, when asked for ($VANTOR_SHOT_DIR).
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        w->resize(760, 600);
        for (QWidget *page : {w->tabSelect, w->tabOption, w->tabLog}) {
            w->pagMain->setCurrentWidget(page);
            Flush();
            EXPECT_TRUE(w->grab().save(dir + u("/backup_") + page->objectName() + u(".png")));
        }
        Main->FindAction(u("actAdminImport"))->trigger();
        Flush();
        if (TfrmImp *r = Restore(f)) {
            r->resize(700, 600);
            r->SetModeIndex(2);
            r->cmbSchema->setEditText(u("sales"));
            r->txtFromTable->setText(u("orders"));
            r->btnAddSchemaClick();
            for (QWidget *page : {r->tabSelect, r->tabOption}) {
                r->pagMain->setCurrentWidget(page);
                Flush();
                EXPECT_TRUE(r->grab().save(dir + u("/restore_") + page->objectName() + u(".png")));
            }
        }
    }
    // A later visit to the log page keeps this run's lines.
    const QString shown = LogText(w);
    w->pagMain->setCurrentWidget(w->tabSelect);
    w->pagMain->setCurrentWidget(w->tabLog);
    EXPECT_EQ(LogText(w), shown);
}

// A new user's plain backup: the backup window names it bkupdat.sql (the name follows the
// format the user picks), and the restore window, given that SQL script, says in Japanese
// what it is and where it runs (the script runner) without starting pg_restore. Before, the
// plain backup was bkupdat.dmp, the restore window's default, and pg_restore ended with its
// English "input file appears to be a text format dump. Please use psql.".
TEST_F(BackupRestoreTest, APlainBackupIsAnSqlScriptThatTheRestoreWindowSendsToTheScriptRunner)
{
    exec(u("CREATE TABLE t (a int); INSERT INTO t VALUES (1)"));
    TfrmObject *f = Open();
    TfrmExp *w = AdminBackupWithoutLog(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FormatIndex(), 0);
    const QString named = w->txtExpFile->text();
    EXPECT_EQ(QFileInfo(named).fileName(), u("bkupdat.sql"));
    const QStringList labels{u("テキスト形式 (SQL)"), u("カスタム形式"), u("tar 形式"), u("ディレクトリ形式")};
    const QStringList names{u("bkupdat.sql"), u("bkupdat.dmp"), u("bkupdat.tar"), u("bkupdat")};
    for (int format : {1, 2, 3, 0, 1, 0}) {
        w->rdoFormatItems.at(format)->click();
        Flush();
        EXPECT_EQ(w->rdoFormatItems.at(format)->text(), labels.at(format));
        EXPECT_EQ(QFileInfo(w->txtExpFile->text()).fileName(), names.at(format)) << format;
        EXPECT_EQ(QFileInfo(w->txtExpFile->text()).absolutePath(), QFileInfo(named).absolutePath());
    }
    const QString script = Dir.filePath(u("bkupdat.sql"));
    w->txtExpFile->setText(script);
    Exec(w);
    ASSERT_EQ(Boxes.last(), u("バックアップを完了しました。")) << LogText(w).toStdString();
    ASSERT_TRUE(IsPlainFormatDump(script));

    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rdoFormatItems.at(0)->text(), u("カスタム形式 / tar 形式"));
    EXPECT_EQ(r->rdoFormatItems.at(1)->text(), u("ディレクトリ形式"));
    EXPECT_NE(QFileInfo(r->txtImpFile->text()).fileName(), u("bkupdat.sql")) << "the restore window offers the script";
    r->SetModeIndex(0);
    r->SetFormatIndex(0);
    r->chkLog->setChecked(false);
    r->txtImpFile->setText(script);
    r->pagMain->setCurrentWidget(r->tabOption);
    Exec(r);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u("|")).toStdString();
    EXPECT_EQ(Boxes.first(),
              u("「%1」はテキスト形式のバックアップ (SQLスクリプト) です。\r\npg_restore ではリストアできません。\r\n"
                "表示 → スクリプト実行 で、このファイルを実行予定リストに追加して実行して下さい。")
                  .arg(script));
    EXPECT_TRUE(LogText(r).isEmpty()) << "pg_restore ran: " << LogText(r).toStdString();
    EXPECT_EQ(r->pagMain->currentWidget(), r->tabSelect);
    EXPECT_EQ(r->focusWidget(), r->txtImpFile);
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(w->grab().save(dir + u("/backup_plain_named.png")));
        EXPECT_TRUE(r->grab().save(dir + u("/restore_formats.png")));
    }
    // A custom archive of the same database still restores (into a fresh database).
    w->rdoFormatItems.at(1)->click();
    const QString archive = Dir.filePath(u("bkupdat.dmp"));
    w->txtExpFile->setText(archive);
    Exec(w);
    ASSERT_EQ(Boxes.last(), u("バックアップを完了しました。"));
    EXPECT_FALSE(IsPlainFormatDump(archive));
    TfrmObject *target = OpenOn(NewDatabase());
    ASSERT_NE(target, nullptr);
    ASSERT_NE(RestoreArchive(target, archive), nullptr);
    EXPECT_EQ(Boxes.last(), u("リストアを完了しました。")) << Boxes.join(u("|")).toStdString();
}

// 管理 → リストア into the database the connection window shows: the schemas the archive
// brings (rs1, rs2) show in the window's tree as soon as the completion message is answered,
// as those a script of the script runner makes do, without 最新の情報に更新 (F5). Before, the
// tree showed them only after F5. The restore window's words: its completion message says
// that it restored, and the job box is named as pg_restore's option is (a number of parallel
// jobs).
TEST_F(BackupRestoreTest, SchemasARestoreBringsShowInTheTreeWithoutF5)
{
    const QString source = NewDatabase();
    testdb::exec(testdb::connect(source).get(), u("CREATE SCHEMA rs1; CREATE TABLE rs1.a (x int); "
                                                  "CREATE SCHEMA rs2; CREATE TABLE rs2.b (y int)"));
    const QString archive = Dir.path() + u("/rs.dmp");
    {
        const testdb::Params &p = testdb::params();
        QProcess dump;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u("PGPASSWORD"), p.password);
        dump.setProcessEnvironment(env);
        dump.start(u("pg_dump"), {u("-Fc"), u("-n"), u("rs1"), u("-n"), u("rs2"), u("-f"), archive, u("-h"), p.host,
                                  u("-p"), p.port, u("-U"), p.user, source});
        ASSERT_TRUE(dump.waitForFinished(120000) && dump.exitCode() == 0) << dump.readAllStandardError().toStdString();
    }
    TfrmObject *target = OpenOn(NewDatabase());
    ASSERT_NE(target, nullptr);
    auto schemas = [target] {
        QStringList names;
        QTreeWidgetItem *root = target->trvObject->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            names << root->child(i)->text(0);
        return names;
    };
    ASSERT_FALSE(schemas().contains(u("rs1")));

    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(target);
    ASSERT_NE(r, nullptr);
    QStringList labels;
    for (QLabel *l : r->tabSelect->findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(u("並列ジョブ数"))) << labels.join(u("|")).toStdString();
    ASSERT_NE(RestoreArchive(target, archive), nullptr);
    ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << LogText(r).toStdString();
    // The catalog notice runs once the message has been answered and the command has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return schemas().contains(u("rs1")) && schemas().contains(u("rs2")); }, 20000))
        << schemas().join(u(",")).toStdString();
}

// Tables chosen in the object list by names that need quotes or hold them go to the backup
// window and into the dump as exactly those tables: "emp" in double quotes never brings emp,
// a name with blanks at its ends is not trimmed into another.
TEST_F(BackupRestoreTest, AwkwardTableNamesChosenInTheListAreTheTablesDumped)
{
    const QStringList chosen = {u("\"emp\""), u("\""), u("\"s\".\"t\""), u(" emp"), u("my table"), u("user"), u("Emp")};
    const QStringList others = {u("emp"), u("\"emp"), u("emp\""), u("\"\""), u("s.t"), u("a.b")};
    const QString s = QuoteIdentifier(schema(), true);
    for (const QString &n : chosen + others)
        exec(u("CREATE TABLE %1.%2 (id int)").arg(s, QuoteIdentifier(n, true)));
    TfrmObject *f = Open();
    SelectType(f, 45);
    SelectRows(f, chosen);
    f->Action(u("actExport"))->trigger();
    Flush();
    TfrmExp *w = Backup(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ModeIndex(), 2);
    QStringList listed = Names(w->lstSelect, 1);
    listed.sort();
    QStringList expected = chosen;
    expected.sort();
    EXPECT_EQ(listed, expected);
    w->SetFormatIndex(0);
    const QString target = Dir.path() + u("/awkward.sql");
    w->txtExpFile->setText(target);
    w->chkLog->setChecked(false);
    Exec(w);
    ASSERT_EQ(Boxes.last(), u("バックアップを完了しました。")) << LogText(w).toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList dumped;
    const QString prefix = u("CREATE TABLE ");
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (line.startsWith(prefix))
            dumped << line.mid(prefix.size()).section(u(" ("), 0, 0);
    dumped.sort();
    // pg_dump writes each name as the server quotes it.
    QStringList written;
    for (const QString &n : chosen)
        written << scalar(u("SELECT quote_ident(%1) || '.' || quote_ident(%2)").arg(QuoteLiteral(schema()), QuoteLiteral(n)));
    written.sort();
    EXPECT_EQ(dumped, written);
}

TEST_F(BackupRestoreTest, TheSampleDatabaseComesBackWhole)
{
    const testdb::Params &p = testdb::params();
    TfrmObject *sample = OpenOn(p.sampleDatabase, u("sales"), SecretRole());
    TOpenerArgs args;
    args.Owner = sample;
    args.Values = {{u("Mode"), 0}};
    kdopeners::Open(u("TfrmExp"), args);
    Flush();
    TfrmExp *w = Backup(sample);
    ASSERT_NE(w, nullptr);
    w->SetFormatIndex(1);
    w->chkLog->setChecked(false);
    const QString archive = Dir.path() + u("/sample.dmp");
    w->txtExpFile->setText(archive);

    // The password never shows in the child's command line.
    QStringList seen;
    QTimer spy;
    QObject::connect(&spy, &QTimer::timeout, [&] {
        QDirIterator it(u("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            QFile c(it.next() + u("/cmdline"));
            if (c.open(QIODevice::ReadOnly)) {
                const QByteArray cmd = c.readAll();
                if (cmd.contains(archive.toUtf8()))
                    seen << QString::fromUtf8(cmd).replace(QChar(0), QLatin1Char(' '));
            }
        }
    });
    spy.start(5);
    Exec(w);
    spy.stop();
    ASSERT_EQ(Boxes.last(), u("バックアップを完了しました。")) << LogText(w).right(2000).toStdString();
    EXPECT_FALSE(seen.isEmpty()) << "the child was seen while it ran";
    for (const QString &cmd : seen)
        EXPECT_FALSE(cmd.contains(Secret)) << cmd.toStdString();

    // Objects of several owners come back only for a superuser.
    const QString fresh = NewDatabase();
    TfrmObject *target = OpenOn(fresh, u("public"), Roles.first());
    TfrmImp *r = RestoreArchive(target, archive);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << LogText(r).right(3000).toStdString();
    EXPECT_EQ(roundtrip::SchemaDump({}, fresh), roundtrip::SchemaDump({}, p.sampleDatabase));
    EXPECT_EQ(DataDump(fresh), DataDump(p.sampleDatabase));
}

// A database's own settings and a role's settings in it, list settings among them with
// quotes, blanks and commas inside their items, come back as they were when the database is
// backed up with its CREATE DATABASE, dropped, and restored with it.
TEST_F(BackupRestoreTest, ADatabasesListAndPlainSettingsComeBackWithIt)
{
    const testdb::Params &p = testdb::params();
    const QString db = NewDatabase();
    const QString qdb = QuoteIdentifier(db, true);
    testdb::ConnPtr admin = testdb::connect();
    testdb::exec(admin.get(), u("ALTER DATABASE %1 SET search_path = a, \"B b\", \"it's\", \"x,y\", public;"
                                "ALTER DATABASE %1 SET DateStyle = 'SQL, DMY';"
                                "ALTER ROLE %2 IN DATABASE %1 SET temp_tablespaces = \"t x\", pg_default")
                                  .arg(qdb, QuoteIdentifier(p.user, true)));
    auto settings = [&] {
        return testdb::scalar(admin.get(), u("SELECT string_agg(coalesce(r.rolname, '*') || ' ' || s.setconfig::text, ' | '"
                                             " ORDER BY r.rolname NULLS FIRST) FROM pg_db_role_setting s"
                                             " JOIN pg_database d ON d.oid = s.setdatabase LEFT JOIN pg_roles r ON r.oid = s.setrole"
                                             " WHERE d.datname = %1").arg(QuoteLiteral(db)));
    };
    const QString before = settings();
    ASSERT_TRUE(before.contains(u("\\\"x,y\\\""))) << before.toStdString();
    // Without schema public, whose CREATE the restore would meet in the new database.
    {
        testdb::ConnPtr c = testdb::connect(db);
        testdb::exec(c.get(), u("DROP SCHEMA public; CREATE SCHEMA s"));
    }

    TfrmObject *source = OpenOn(db, u("s"));
    Main->FindAction(u("actAdminExport"))->trigger();
    Flush();
    TfrmExp *w = Backup(source);
    ASSERT_NE(w, nullptr);
    w->SetFormatIndex(1);
    w->chkLog->setChecked(false);
    w->chkCreateDataBase->setChecked(true);
    const QString archive = Dir.path() + u("/settings.dmp");
    w->txtExpFile->setText(archive);
    Exec(w);
    ASSERT_EQ(Boxes.last(), u("バックアップを完了しました。")) << LogText(w).right(2000).toStdString();
    w->close();
    source->close();
    Flush();
    testdb::exec(admin.get(), u("DROP DATABASE %1 WITH (FORCE)").arg(qdb));

    TfrmImp *r = RestoreArchive(OpenOn(p.database, schema()), archive, true);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << LogText(r).right(3000).toStdString();
    EXPECT_EQ(settings(), before);
}

TEST_F(BackupRestoreTest, ARestoreOfTwoSchemasRunsTwiceWithASeparator)
{
    exec(u("CREATE TABLE a (x int); INSERT INTO a VALUES (7)"));
    const QString other = schema() + u("_b");
    exec(u("CREATE SCHEMA %1; CREATE TABLE %1.b (y text); INSERT INTO %1.b VALUES ('b')").arg(other));
    TfrmObject *f = Open();
    TfrmExp *w = BackupOfSchemas(f, {other});
    ASSERT_NE(w, nullptr);
    w->SetFormatIndex(1);
    w->chkLog->setChecked(false);
    const QString archive = Dir.path() + u("/two.dmp");
    w->txtExpFile->setText(archive);
    Exec(w);
    ASSERT_EQ(Boxes.last(), u("バックアップを完了しました。"));

    // pg_restore -n restores what a schema holds, not the schema itself.
    const QString fresh = NewDatabase();
    testdb::exec(testdb::connect(fresh).get(), u("CREATE SCHEMA %1; CREATE SCHEMA %2").arg(schema(), other));
    TfrmObject *target = OpenOn(fresh);
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(target);
    ASSERT_NE(r, nullptr);
    r->SetModeIndex(1);
    r->txtImpFile->setText(archive);
    for (const QString &s : {schema(), other}) {
        r->cmbSchema->setEditText(s);
        r->btnAddSchemaClick();
    }
    r->chkLog->setChecked(false);
    Exec(r);
    ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << LogText(r).toStdString();
    const QStringList lines = LogText(r).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.count(QString(200, QLatin1Char('-'))), 1);
    int runs = 0;
    for (const QString &l : lines)
        runs += l.startsWith(r->txtPgm->text() + u(" ")) ? 1 : 0;
    EXPECT_EQ(runs, 2);
    auto conn = testdb::connect(fresh);
    EXPECT_EQ(testdb::scalar(conn.get(), u("SELECT x FROM %1.a").arg(schema())), u("7"));
    EXPECT_EQ(testdb::scalar(conn.get(), u("SELECT y FROM %1.b").arg(other)), u("b"));
}

// pg_restore restores what a schema holds, never the schema itself: restoring one schema into a
// database that does not hold it (dropped since the backup) fails, and the box says why and what
// to do, not only the exit code. Once the schema is made, the same restore succeeds.
TEST_F(BackupRestoreTest, ARestoreOfASchemaTheDatabaseLacksSaysTheSchemaIsMissing)
{
    const QString gone = schema() + u("_gone");
    exec(u("CREATE SCHEMA %1; CREATE TABLE %1.t (v int); INSERT INTO %1.t VALUES (5)").arg(gone));
    TfrmObject *f = Open();
    const QString archive = Dir.path() + u("/gone.dmp");
    ASSERT_TRUE(CustomBackupOfSchemas(f, {gone}, archive));

    const QString fresh = NewDatabase();
    TfrmObject *target = OpenOn(fresh);
    ASSERT_NE(target, nullptr);
    auto restore = [&] {
        Main->FindAction(u("actAdminImport"))->trigger();
        Flush();
        TfrmImp *r = Restore(target);
        if (!r)
            return false;
        r->SetModeIndex(1);
        r->txtImpFile->setText(archive);
        r->cmbSchema->setEditText(gone);
        r->btnAddSchemaClick();
        r->chkLog->setChecked(false);
        Exec(r);
        return true;
    };
    ASSERT_TRUE(restore());
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().contains(u("スキーマ「%1」がデータベースにありません。").arg(gone))) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(Boxes.last().contains(u("スキーマを作成してから、もう一度リストアして下さい。"))) << Boxes.join(u("|")).toStdString();

    testdb::exec(testdb::connect(fresh).get(), u("CREATE SCHEMA %1").arg(gone));
    ASSERT_TRUE(restore());
    ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << Boxes.join(u("|")).toStdString();
    EXPECT_EQ(testdb::scalar(testdb::connect(fresh).get(), u("SELECT v FROM %1.t").arg(gone)), u("5"));
}

// A schema chosen from the restore window's list is a catalog name and goes whole: one whose
// name ends with a blank restores itself, never the schema named without the blank. Typed
// text is still trimmed. Before, the list's names were trimmed and the other schema came back.
TEST_F(BackupRestoreTest, ASchemaChosenFromTheRestoreListIsRestoredByItsWholeName)
{
    const QString plain = schema() + u("_e");
    const QString edged = plain + u(" ");
    exec(u("CREATE SCHEMA %1; CREATE TABLE %1.t (v text); INSERT INTO %1.t VALUES ('plain');"
           "CREATE SCHEMA %2; CREATE TABLE %2.t (v text); INSERT INTO %2.t VALUES ('edged')")
             .arg(QuoteIdentifier(plain, true), QuoteIdentifier(edged, true)));
    TfrmObject *f = Open();
    const QString archive = Dir.path() + u("/edged.dmp");
    ASSERT_TRUE(CustomBackupOfSchemas(f, {plain, edged}, archive));

    const QString fresh = NewDatabase();
    testdb::exec(testdb::connect(fresh).get(),
                 u("CREATE SCHEMA %1; CREATE SCHEMA %2").arg(QuoteIdentifier(plain, true), QuoteIdentifier(edged, true)));
    // The restore window of a connection, the archive named and the edged schema chosen from
    // its list (read from that connection, which holds both schemas) and added.
    auto restoreEdged = [&](TfrmObject *Owner) -> TfrmImp * {
        Main->FindAction(u("actAdminImport"))->trigger();
        Flush();
        TfrmImp *r = Restore(Owner);
        if (!r)
            return nullptr;
        r->SetModeIndex(1);
        r->txtImpFile->setText(archive);
        r->cmbSchema->showPopup();
        const int at = r->cmbSchema->findText(edged, Qt::MatchExactly | Qt::MatchCaseSensitive);
        EXPECT_GE(at, 0) << "the list offers the schema whose name ends with a blank";
        r->cmbSchema->setCurrentIndex(at);
        r->cmbSchema->hidePopup();
        r->btnAddUser->click();
        return r;
    };
    TfrmImp *r = restoreEdged(f);
    ASSERT_NE(r, nullptr);
    // Typed text with blanks at its ends names the schema without them.
    r->cmbSchema->setEditText(u("  ") + plain + u(" x "));
    r->btnAddUser->click();
    EXPECT_EQ(Items(r->lstSchema), (QStringList{edged, plain + u(" x")}));
    r->lstSchema->topLevelItem(1)->setSelected(true);
    r->btnDelUser->click();
    ASSERT_EQ(Items(r->lstSchema), QStringList{edged});

    // Restored into the fresh database through a window of its own connection.
    TfrmImp *r2 = restoreEdged(OpenOn(fresh));
    ASSERT_NE(r2, nullptr);
    ASSERT_EQ(Items(r2->lstSchema), QStringList{edged});
    r2->chkLog->setChecked(false);
    Exec(r2);
    ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << LogText(r2).toStdString();
    auto conn = testdb::connect(fresh);
    EXPECT_EQ(testdb::scalar(conn.get(), u("SELECT v FROM %1.t").arg(QuoteIdentifier(edged, true))), u("edged"));
    EXPECT_EQ(testdb::scalar(conn.get(), u("SELECT count(*) FROM pg_tables WHERE schemaname = %1").arg(QuoteLiteral(plain))), u("0"));
}

// Look-alike names chosen from the lists of the boxes whose input is lower case (the
// lower-name option off): the backup window's role box keeps the role chosen, blanks at its
// end included, and pg_dump runs as that role; the restore window's schema box keeps the
// schema chosen, and so does the list of schemas it adds it to. Before, the boxes turned
// "…_Role" into "…_role" and "…_Cmp" into "…_cmp", and the role went trimmed: other roles
// and another schema.
TEST_F(BackupRestoreTest, LookAlikeNamesChosenFromTheListsStayThemselves)
{
    TkdOption::Global().UseLowerName = false;
    const QString upper = schema() + u("_Cmp");
    const QString lower = schema() + u("_cmp");
    const testdb::ExtraSchemas schemas({upper, lower});
    for (const QString &s : {upper, lower})
        exec(u("CREATE TABLE %1.t (v text)").arg(QuoteIdentifier(s, true)));
    // The chosen role, mixed-case and ending in a blank, may read everything (a superuser that
    // cannot log on); its look-alikes, the same name in lower case and without the blank, may
    // read nothing, so a dump run as either fails.
    const QString base = testdb::uniqueName(u("bk"));
    const QString upperRole = base + u("_Role ");
    testdb::exec(testdb::connect().get(), u("CREATE ROLE %1 NOLOGIN SUPERUSER").arg(QuoteIdentifier(upperRole, true)));
    Roles << QuoteIdentifier(upperRole, true);
    for (const QString &lookAlike : {base + u("_role "), base + u("_Role")}) {
        testdb::exec(testdb::connect().get(), u("CREATE ROLE %1 NOLOGIN").arg(QuoteIdentifier(lookAlike, true)));
        Roles << QuoteIdentifier(lookAlike, true);
    }

    TfrmObject *f = Open();
    TfrmExp *w = BackupOfSchemas(f, {upper});
    ASSERT_NE(w, nullptr);
    QString failed = combokeys::Choose(w->cmbRoleName, upperRole);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_EQ(w->cmbRoleName->currentText(), upperRole);
    EXPECT_TRUE(combokeys::DropDownAndEnter(w->cmbRoleName));
    EXPECT_EQ(w->cmbRoleName->currentText(), upperRole);
    const QString target = Dir.path() + u("/as_role.sql");
    EXPECT_TRUE(PlainBackup(w, target).contains(u("CREATE TABLE ") + QuoteIdentifier(upper, true) + u(".t ")));

    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(f);
    ASSERT_NE(r, nullptr);
    r->SetModeIndex(1);
    r->txtImpFile->setText(target);
    failed = combokeys::Choose(r->cmbSchema, upper);
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_EQ(r->cmbSchema->currentText(), upper);
    EXPECT_TRUE(combokeys::DropDownAndEnter(r->cmbSchema));
    EXPECT_EQ(r->cmbSchema->currentText(), upper);
    QTest::mouseClick(r->btnAddUser, Qt::LeftButton);
    Flush();
    EXPECT_EQ(Items(r->lstSchema), QStringList{upper});
}

// Twins by a trailing blank ("la" and "la ") look like twins in 選択可能オブジェクト: each schema
// and table is listed as SQL writes it, as the object tree does (`…_la`, `"…_la "`), and the
// line chosen by what it shows is the schema backed up. Before, both lines showed "…_la".
TEST_F(BackupRestoreTest, TwinsByATrailingBlankAreTwoLinesAndTheOneChosenIsBackedUp)
{
    TkdOption::Global().UseLowerName = false;
    const QString plain = schema() + u("_la");
    const QString blank = schema() + u("_la ");
    const testdb::ExtraSchemas schemas({plain, blank});
    exec(u("CREATE TABLE %1.only_plain (v text)").arg(QuoteIdentifier(plain, true)));
    exec(u("CREATE TABLE %1.\"t \" (v text)").arg(QuoteIdentifier(blank, true)));
    exec(u("CREATE TABLE %1.t (v text)").arg(QuoteIdentifier(blank, true)));
    TfrmExp *w = AdminBackupWithoutLog(Open());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->ModeIndex(), 1);
    const QString shownBlank = u("\"") + blank + u("\"");
    EXPECT_TRUE(Items(w->lstAll).contains(plain)) << Items(w->lstAll).join(u("|")).toStdString();
    EXPECT_TRUE(Items(w->lstAll).contains(shownBlank)) << Items(w->lstAll).join(u("|")).toStdString();
    // The table list: schema and table each as SQL writes them.
    QTest::mouseClick(w->rdoModeItems.at(2), Qt::LeftButton, Qt::NoModifier, QPoint(6, w->rdoModeItems.at(2)->height() / 2));
    Flush();
    ASSERT_EQ(w->ModeIndex(), 2);
    QStringList rows;
    for (int i = 0; i < w->lstAll->topLevelItemCount(); ++i)
        if (w->lstAll->topLevelItem(i)->text(0) == shownBlank)
            rows << w->lstAll->topLevelItem(i)->text(1);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{u("\"t \""), u("t")}));
    QTest::mouseClick(w->rdoModeItems.at(1), Qt::LeftButton, Qt::NoModifier, QPoint(6, w->rdoModeItems.at(1)->height() / 2));
    Flush();
    ASSERT_EQ(w->ModeIndex(), 1);
    for (int i = 0; i < w->lstAll->topLevelItemCount(); ++i)
        w->lstAll->topLevelItem(i)->setSelected(w->lstAll->topLevelItem(i)->text(0) == shownBlank);
    w->pnlSelect2->Add();
    EXPECT_EQ(Items(w->lstSelect), QStringList{shownBlank});
    const QString text = PlainBackup(w, Dir.path() + u("/twins.sql"));
    EXPECT_TRUE(text.contains(u("CREATE TABLE ") + QuoteIdentifier(blank, true) + u(".t "))) << text.toStdString();
    EXPECT_FALSE(text.contains(u("only_plain"))) << text.toStdString();
}

// The restore window's table box has no list: what is typed is the table, whole. Typed
// "pt " restores the table whose name ends in a blank, not pt; typed "ＰＴ" in the box that
// writes lower case stays ＰＴ (only A-Z fold), not ｐｔ. Each is checked in the restored database.
TEST_F(BackupRestoreTest, ATableTypedForTheRestoreIsThatTableWhole)
{
    TkdOption::Global().UseLowerName = false;
    const QString s = schema();
    const QStringList tables = {u("pt"), u("pt "), u("ＰＴ"), u("ｐｔ")};
    for (const QString &t : tables)
        exec(u("CREATE TABLE %1.%2 (v text); INSERT INTO %1.%2 VALUES (%3)").arg(s, QuoteIdentifier(t, true), QuoteLiteral(t)));
    TfrmObject *f = Open();
    const QString archive = Dir.path() + u("/typed.dmp");
    ASSERT_TRUE(CustomBackupOfSchemas(f, {s}, archive));

    const QString fresh = NewDatabase();
    testdb::exec(testdb::connect(fresh).get(), u("CREATE SCHEMA %1").arg(QuoteIdentifier(s, true)));
    TfrmObject *target = OpenOn(fresh, s);
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(target);
    ASSERT_NE(r, nullptr);
    r->SetModeIndex(2);
    r->txtImpFile->setText(archive);
    r->chkLog->setChecked(false);
    // Typed as the user types them, through the box's lower-case filter.
    for (const QString &typed : {u("pt "), u("ＰＴ")}) {
        r->cmbSchema->setEditText(s);
        r->txtFromTable->clear();
        r->txtFromTable->setFocus();
        typing::TypeText(r->txtFromTable, typed);
        EXPECT_EQ(r->txtFromTable->text(), typed);
        QTest::mouseClick(r->btnAddUser, Qt::LeftButton);
        Flush();
    }
    EXPECT_EQ(Items(r->lstSchema, 1), (QStringList{u("pt "), u("ＰＴ")}));
    Exec(r);
    ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << LogText(r).toStdString();
    auto conn = testdb::connect(fresh);
    EXPECT_EQ(testdb::scalar(conn.get(), u("SELECT string_agg(tablename, '|' ORDER BY tablename) FROM pg_tables WHERE schemaname = %1")
                                             .arg(QuoteLiteral(s))),
              u("pt |ＰＴ"));
    EXPECT_EQ(testdb::scalar(conn.get(), u("SELECT v FROM %1.\"pt \"").arg(QuoteIdentifier(s, true))), u("pt "));
}

// The object list hands the chosen tables to the backup and COPY windows as lists: a table
// whose name holds a line break stays one table (joined by CR LF it came apart into a and b,
// two other tables).
TEST_F(BackupRestoreTest, ChosenTablesReachTheBackupAndCopyWindowsAsAList)
{
    const QString broken = u("a\r\nb");
    for (const QString &t : {broken, u("a"), u("b"), u(" a")})
        exec(u("CREATE TABLE %1.%2 (v int)").arg(schema(), QuoteIdentifier(t, true)));
    TfrmObject *f = Open();
    SelectType(f, 45);
    SelectRows(f, {broken, u(" a")});
    f->Action(u("actExport"))->trigger();
    Flush();
    TfrmExp *w = Backup(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ModeIndex(), 2);
    QStringList chosen = Names(w->lstSelect, 1);
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{u(" a"), broken}));
    EXPECT_EQ(Items(w->lstSelect, 0), (QStringList{schema(), schema()}));
    w->CloseWindow();
    Flush();

    SelectRows(f, {broken});
    f->Action(u("actLoad"))->trigger();
    Flush();
    TfrmLoader *c = nullptr;
    for (QWidget *x : Main->ChildWindows())
        if (auto *l = qobject_cast<TfrmLoader *>(x))
            c = l;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->lstTo->Chosen->topLevelItemCount(), 1);
    EXPECT_EQ(CatalogNameOf(c->lstTo->Chosen->topLevelItem(0), 1), broken);
}

TEST_F(BackupRestoreTest, ARunningProgramStopsForEscAndForAClosedWindow)
{
    exec(u("CREATE TABLE locked (a int)"));
    // pg_dump waits for this lock until it is stopped (should the stop not come, the bound
    // takes the lock away and the test says so).
    testdb::HeldLock holder(u("LOCK TABLE %1.locked IN ACCESS EXCLUSIVE MODE").arg(schema()));
    TfrmObject *f = Open();
    TfrmExp *w = AdminBackupWithoutLog(f);
    ASSERT_NE(w, nullptr);
    w->txtExpFile->setText(Dir.path() + u("/locked.sql"));
    // Runs `act` once, as soon as the window's child program runs.
    auto whenRunning = [w](std::function<void()> act) {
        auto *poll = new QTimer(w);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [w, poll, act] {
            if (!w->IsRunning())
                return;
            poll->stop();
            poll->deleteLater();
            act();
        });
        poll->start();
    };
    bool running = false;
    // Input other than Esc does not reach the windows while the child runs.
    whenRunning([&] {
        running = true;
        QTest::keyClick(w->txtExpFile, Qt::Key_A);
        QTest::keyClick(w->txtExpFile, Qt::Key_Escape);
    });
    // The lock is held to the end of the test: the child ended only because it was stopped.
    Exec(w);
    EXPECT_TRUE(running);
    EXPECT_EQ(Boxes.last(), u("バックアップに失敗しました。(中止しました)"));
    EXPECT_EQ(w->txtExpFile->text(), Dir.path() + u("/locked.sql"));

    // Closing the window asks; Yes stops the child and the window goes once it has ended.
    whenRunning([&] { w->CloseWindow(); });
    Exec(w);
    EXPECT_TRUE(Boxes.contains(u("バックアップを実行中です。中止しますか？"))) << Boxes.join(u("|")).toStdString();
    Flush();
    EXPECT_EQ(Backup(f), nullptr);
    holder.Release();
}

TEST_F(BackupRestoreTest, FailuresAreReportedAsFailures)
{
    TfrmObject *f = Open();
    // A user whose password file entry is wrong: pg_dump fails without asking.
    const QString role = WrongPasswordRole(u("bk_user"));
    TExpOption::Global().Oid = true; // never reaches pg_dump 15
    TfrmExp *w = BackupAs(f, role);
    ASSERT_NE(w, nullptr);
    w->txtExpFile->setText(Dir.path() + u("/denied.sql"));
    Exec(w);
    EXPECT_TRUE(Boxes.last().startsWith(u("バックアップに失敗しました。(終了コード 1)"))) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(LogText(w).contains(u("password authentication failed"))) << LogText(w).toStdString();
    EXPECT_FALSE(LogText(w).split(QLatin1Char('\n')).first().contains(u(" -o ")));
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        EXPECT_TRUE(w->grab().save(dir + u("/backup_failed_log.png")));
    }

    // A database that went away after the logon.
    const QString gone = NewDatabase();
    TfrmObject *g = OpenOn(gone);
    TOpenerArgs args;
    args.Owner = g;
    args.Values = {{u("Mode"), 0}};
    kdopeners::Open(u("TfrmExp"), args);
    Flush();
    TfrmExp *w2 = Backup(g);
    ASSERT_NE(w2, nullptr);
    // The user typed in the first window was stored with its run and comes back here.
    EXPECT_EQ(w2->txtUserID->text(), role);
    w2->rdoUserCurrent->click();
    w2->txtExpFile->setText(Dir.path() + u("/gone.sql"));
    w2->chkLog->setChecked(false);
    testdb::exec(testdb::connect().get(), u("DROP DATABASE %1 WITH (FORCE)").arg(gone));
    Exec(w2);
    EXPECT_TRUE(Boxes.last().startsWith(u("バックアップに失敗しました。"))) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(LogText(w2).contains(u("does not exist"))) << LogText(w2).toStdString();

    // A program that cannot start: the warning, no log file.
    w->rdoUserCurrent->click();
    const QString notExecutable = Dir.path() + u("/pg_dump_text");
    QFile t(notExecutable);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("not a program");
    t.close();
    w->txtPgm->setText(notExecutable);
    w->chkLog->setChecked(true);
    w->txtLogFile->setText(Dir.path() + u("/never.log"));
    Exec(w);
    EXPECT_EQ(Boxes.last().section(u("\r\n"), 0, 0), notExecutable + u(" の実行に失敗しました。"));
    EXPECT_FALSE(QFileInfo::exists(Dir.path() + u("/never.log")));
}

// A backup that fails leaves nothing at its target that could be taken for a backup: with a
// wrong password pg_dump has already made an empty archive file (custom, tar) or the folder
// (directory) when it gives up. The file formats write beside the target, and what they wrote
// goes; the folder is removed and named. An existing file stays as it was, in every format.
// A folder without write permission gets nothing either.
TEST_F(BackupRestoreTest, AFailedBackupLeavesNoFileAtTheTarget)
{
    TfrmObject *f = Open();
    TfrmExp *w = BackupAs(f, WrongPasswordRole(u("bk_wrong")));
    ASSERT_NE(w, nullptr);
    const QString out = Dir.path() + u("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    // A backup in each of the four formats into `folder`: each fails and leaves nothing. In a
    // `writable` folder pg_dump runs and fails with exit code 1, and the message names the
    // folder the directory format had made; elsewhere the file formats do not run at all.
    auto everyFormatFails = [&](const QString &folder, bool writable) {
        const char *names[] = {"plain.sql", "custom.dmp", "archive.tar", "folder"};
        for (int format = 0; format < 4; ++format) {
            SCOPED_TRACE(format);
            const QString target = folder + u("/") + QLatin1String(names[format]);
            w->SetFormatIndex(format);
            w->txtExpFile->setText(target);
            Exec(w);
            ASSERT_FALSE(Boxes.isEmpty());
            const QString failed = u("バックアップに失敗しました。(終了コード 1)");
            if (!writable && format != 3) {
                // No file can be made beside the target: nothing runs.
                EXPECT_TRUE(Boxes.last().startsWith(u("出力ファイル「%1」を作成できません。\r\n").arg(target)))
                    << Boxes.last().toStdString();
            } else if (format == 3) {
                EXPECT_EQ(Boxes.last(), writable ? failed + u("\r\n不完全な出力フォルダ「%1」を削除しました。").arg(target) : failed);
            } else {
                EXPECT_EQ(Boxes.last(), failed);
            }
            EXPECT_FALSE(QFileInfo::exists(target)) << "nothing left at the target";
        }
        EXPECT_TRUE(QDir(folder).isEmpty()) << QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u(", ")).toStdString();
    };
    everyFormatFails(out, true);

    // Existing targets stay as they were in every file format, and the message says so.
    for (int format = 0; format < 3; ++format) {
        SCOPED_TRACE(format);
        const QString target = out + u("/existing.%1").arg(format);
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an older backup");
        file.close();
        w->SetFormatIndex(format);
        w->txtExpFile->setText(target);
        Exec(w);
        EXPECT_TRUE(Boxes.contains(u("指定したファイルは既に存在しています。上書きしますか？")));
        EXPECT_EQ(Boxes.last(), u("バックアップに失敗しました。(終了コード 1)\r\n既存のファイル「%1」は元のまま残っています。").arg(target));
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty() && format == 1)
            SaveMessageBoxPicture(dir + u("/backup_failed_kept.png"), [&] { ShowMessageBox(Boxes.last(), MB_OK | MB_ICONERROR); });
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("an older backup"));
        file.close();
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{u("existing.%1").arg(format)});
        QFile::remove(target);
    }

    // A folder without write permission, as the logon user with the right password. (Root
    // writes past the mode bits: then the folder is made immutable as well.)
    w->rdoUserCurrent->click();
    const QString locked = Dir.path() + u("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    bool immutable = false;
    const auto unlock = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(u("chattr"), {u("-i"), locked});
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    auto writable = [&] {
        QFile probe(locked + u("/probe"));
        const bool ok = probe.open(QIODevice::WriteOnly);
        probe.close();
        QFile::remove(probe.fileName());
        return ok;
    };
    if (writable()) {
        immutable = QProcess::execute(u("chattr"), {u("+i"), locked}) == 0;
        ASSERT_TRUE(immutable) << "no way to make a folder this user cannot write into";
    }
    ASSERT_FALSE(writable());
    everyFormatFails(locked, false);
    // The same backup into a folder it may write: done, and the archive is there.
    w->SetFormatIndex(1);
    w->txtExpFile->setText(out + u("/good.dmp"));
    Exec(w);
    EXPECT_EQ(Boxes.last(), u("バックアップを完了しました。"));
    EXPECT_GT(QFileInfo(out + u("/good.dmp")).size(), 0);
}

// A backup onto an older one that fails part way leaves the older backup byte for byte: the
// disk fills while pg_dump writes (every file format), or the run is stopped while pg_dump
// waits for a lock with its archive already open (before, pg_dump had emptied the older file
// by then, and a full disk left a part of the new one). A backup that ends well replaces the
// older one and keeps its permissions; nothing else is left beside it.
TEST_F(BackupRestoreTest, AFailedBackupLeavesTheOlderBackupByteForByte)
{
    // Rows that hardly compress: every format's backup is far larger than the disk's room.
    exec(u("CREATE TABLE big AS SELECT i, md5(i::text) || md5((-i)::text) AS t FROM generate_series(1, 60000) i"));
    exec(u("CREATE TABLE locked (a int)"));
    TfrmObject *f = Open();
    TfrmExp *w = AdminBackupWithoutLog(f);
    ASSERT_NE(w, nullptr);
    testsupport::TSmallDisk disk(Dir.path() + u("/disk"), 1 << 20);
    ASSERT_TRUE(disk.Ok()) << disk.Error().toStdString();

    QByteArray older(300 * 1024, '\0');
    for (int i = 0; i < older.size(); ++i)
        older[i] = char(i * 7 + i / 251);
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    auto placeOlder = [&](const QString &path) {
        QFile o(path);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        ASSERT_EQ(o.write(older), older.size());
        o.close();
        ASSERT_TRUE(o.setPermissions(mode));
    };
    auto contentOf = [](const QString &path) {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(cannot be read)");
    };
    auto entries = [](const QString &folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };

    // The disk fills part way.
    for (int format : {0, 1, 2}) {
        SCOPED_TRACE(format);
        const QString target = disk.Folder() + u("/older.%1").arg(format);
        placeOlder(target);
        w->SetFormatIndex(format);
        w->txtExpFile->setText(target);
        Exec(w);
        EXPECT_EQ(Boxes.last(), u("バックアップに失敗しました。(終了コード 1)\r\n既存のファイル「%1」は元のまま残っています。").arg(target));
        EXPECT_TRUE(LogText(w).contains(u("No space left on device"))) << LogText(w).toStdString();
        EXPECT_TRUE(contentOf(target) == older) << "the older backup is byte-identical";
        EXPECT_EQ(entries(disk.Folder()), QStringList{u("older.%1").arg(format)});
        QFile::remove(target);
    }

    // Stopped (Esc) while pg_dump waits for a lock another session holds (should Esc not stop
    // it, the bound takes the lock away and the test says so).
    auto holder = std::make_unique<testdb::HeldLock>(u("LOCK TABLE %1.locked IN ACCESS EXCLUSIVE MODE").arg(schema()));
    auto watcher = testdb::connect();
    for (int format : {1, 2}) {
        SCOPED_TRACE(format);
        const QString target = Dir.path() + u("/stopped.%1").arg(format);
        placeOlder(target);
        w->SetFormatIndex(format);
        w->txtExpFile->setText(target);
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // This test's pg_dump, waiting for this test's table: other tests' pg_dump may wait
            // for locks of their own meanwhile.
            if (testdb::scalar(watcher.get(), u("SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a USING (pid) "
                                                 "WHERE NOT l.granted AND a.application_name = 'pg_dump' "
                                                 "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                                                 "AND l.relation = '%1.locked'::regclass").arg(schema())) == u("0"))
                return;
            poll.stop();
            QTest::keyClick(w->txtExpFile, Qt::Key_Escape);
        });
        poll.start();
        Exec(w);
        EXPECT_EQ(Boxes.last(), u("バックアップに失敗しました。(中止しました)\r\n既存のファイル「%1」は元のまま残っています。").arg(target));
        EXPECT_TRUE(contentOf(target) == older) << "the older backup is byte-identical";
        EXPECT_EQ((QFile::permissions(target) & 0x7077).toInt(), mode.toInt()); // owner, group and others
    }
    holder.reset();

    // A backup that ends well takes the older one's place, with its permissions.
    const QString target = Dir.path() + u("/stopped.1");
    w->SetFormatIndex(1);
    w->txtExpFile->setText(target);
    Exec(w);
    EXPECT_EQ(Boxes.last(), u("バックアップを完了しました。"));
    EXPECT_TRUE(contentOf(target).startsWith("PGDMP"));
    EXPECT_GT(QFileInfo(target).size(), 1 << 20);
    EXPECT_EQ((QFile::permissions(target) & 0x7077).toInt(), mode.toInt()); // owner, group and others
    QStringList left = entries(Dir.path());
    left.removeAll(u("disk"));
    EXPECT_EQ(left, (QStringList{u("stopped.1"), u("stopped.2")}));
}

} // namespace

TEST_F(BackupRestoreTest, ALongRunsLogHoldsEveryLineInOrderOnThePageAndInTheFile)
{
    // A stand-in for pg_restore that answers --version and then writes 30,000 lines in three
    // bursts with pauses, and one line far longer than anything the log appends at once.
    const QString program = Dir.path() + u("/pg_restore");
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "if [ \"$1\" = \"--version\" ]; then echo 'pg_restore (PostgreSQL) 15.0'; exit 0; fi\n"
                     "for b in 0 1 2; do\n"
                     "  seq -f 'pg_restore: 表 %g を作成しています' $((b * 10000 + 1)) $((b * 10000 + 10000)) >&2\n"
                     "  if [ $b = 1 ]; then head -c 150000 /dev/zero | tr '\\0' 'z' >&2; echo >&2; fi\n"
                     "  sleep 0.3\n"
                     "done\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QStringList expected;
    for (int i = 1; i <= 30000; ++i) {
        expected << u("pg_restore: 表 %1 を作成しています").arg(i);
        if (i == 20000)
            expected << QString(150000, QLatin1Char('z'));
    }
    TfrmObject *f = Open();
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(f);
    ASSERT_NE(r, nullptr);
    r->SetModeIndex(0);
    r->txtImpFile->setText(Dir.path() + u("/whole.dmp"));
    r->txtPgm->setText(program);
    r->chkLog->setChecked(true);
    const QString logFile = Dir.path() + u("/restore.log");
    r->txtLogFile->setText(logFile);
    // What the page shows while the program runs is always the start of the final log.
    QStringList shown;
    QTimer watch;
    watch.setInterval(30);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (r->IsRunning())
            shown << LogText(r);
    });
    watch.start();
    Exec(r);
    watch.stop();
    ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << LogText(r).left(300).toStdString();
    const QString text = LogText(r);
    QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.first().contains(u("/pg_restore")) && lines.first().contains(u(" -v ")))
        << lines.first().toStdString();
    EXPECT_EQ(lines.at(1), QString());
    EXPECT_EQ(lines.last(), QString()) << "the log ends with a line break";
    EXPECT_TRUE(lines.mid(2, lines.size() - 3) == expected) << "every line once, whole and in order";
    EXPECT_FALSE(shown.isEmpty());
    for (const QString &s : shown)
        EXPECT_TRUE(text.startsWith(s)) << s.size();
    int line = -1, index = -1;
    r->txtLog->getCursorPosition(&line, &index);
    EXPECT_EQ(line, r->txtLog->lines() - 1);
    // The log file holds the same lines.
    QFile written(logFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList fileLines = DecodeAnsiFileText(written.readAll()).split(u("\r\n"));
    EXPECT_TRUE(fileLines.mid(2, fileLines.size() - 3) == expected);
}

// A schema or table the archive does not hold (a typo, another letter case) is a failed
// restore that names what the archive lacks, never 「リストアを完了しました。」 for a run that
// restored nothing; with one transaction over several targets nothing is restored. Judged by
// the catalog of the database and by pg_restore -l of the archive. Before, pg_restore (without
// --strict-names) ended well having restored nothing and the window said it was done.
TEST_F(BackupRestoreTest, ARestoreOfWhatTheArchiveLacksFailsNamingIt)
{
    exec(u("CREATE TABLE emp (v int); INSERT INTO emp VALUES (1)"));
    TfrmObject *f = Open();
    const QString archive = Dir.path() + u("/emp.dmp");
    ASSERT_TRUE(CustomBackupOfSchemas(f, {schema()}, archive));
    const QString fresh = NewDatabase();
    testdb::exec(testdb::connect(fresh).get(), u("CREATE SCHEMA %1").arg(schema()));
    TfrmObject *target = OpenOn(fresh);
    ASSERT_NE(target, nullptr);
    struct Case {
        const char *Name;
        int Mode;
        QList<QPair<QString, QString>> Targets;
        bool OneTransaction;
        QString Says;
    };
    const QList<Case> cases = {
        {"a table with a typo", 2, {{schema(), u("empp")}}, false, u("アーカイブにテーブル「empp」がありません。")},
        {"a schema with a typo", 1, {{schema() + u("x"), QString()}}, false,
         u("アーカイブにスキーマ「%1x」がありません。").arg(schema())},
        {"one of two tables, one transaction", 2, {{schema(), u("emp")}, {schema(), u("emq")}}, true,
         u("アーカイブに次の対象がないため、リストアしませんでした: %1.emq").arg(schema())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Main->FindAction(u("actAdminImport"))->trigger();
        Flush();
        TfrmImp *r = Restore(target);
        ASSERT_NE(r, nullptr);
        r->SetFormatIndex(0);
        r->SetModeIndex(c.Mode);
        r->txtImpFile->setText(archive);
        // Typed as the user types them.
        for (const auto &t : c.Targets) {
            r->cmbSchema->lineEdit()->clear();
            QTest::keyClicks(r->cmbSchema->lineEdit(), t.first);
            if (c.Mode == 2) {
                r->txtFromTable->clear();
                QTest::keyClicks(r->txtFromTable, t.second);
            }
            QTest::mouseClick(r->btnAddUser, Qt::LeftButton);
        }
        ASSERT_EQ(r->lstSchema->topLevelItemCount(), c.Targets.size());
        r->pagMain->setCurrentWidget(r->tabOption);
        r->chkLog->setChecked(false);
        if (r->chkTransaction->isChecked() != c.OneTransaction)
            r->chkTransaction->click();
        Exec(r);
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_NE(Boxes.last(), u("リストアを完了しました。"));
        EXPECT_TRUE(Boxes.last().startsWith(u("リストアに失敗しました。"))) << Boxes.last().toStdString();
        EXPECT_TRUE(Boxes.last().contains(c.Says)) << Boxes.last().toStdString();
        EXPECT_EQ(testdb::scalar(testdb::connect(fresh).get(),
                                 u("SELECT count(*) FROM pg_class WHERE relnamespace = %1::regnamespace").arg(QuoteLiteral(schema()))),
                  u("0"));
        r->CloseWindow();
        Flush();
    }
    // The archive holds nothing of empp (pg_restore's own listing).
    QProcess list;
    list.start(u("pg_restore"), {u("-l"), u("-n"), schema(), u("-t"), u("empp"), archive});
    ASSERT_TRUE(list.waitForFinished(60000));
    EXPECT_FALSE(QString::fromUtf8(list.readAllStandardOutput()).contains(u(" TABLE ")));
}

// "CREATE DATABASE 構文を含む" restores into the archive's database, not the window's: the
// question before the run names that database and the window's, and says that with クリア it
// is dropped and made again. Declined, nothing runs (a table made in it since the backup
// stays); accepted, the result is pg_restore -C -c's. Before, no question was asked.
TEST_F(BackupRestoreTest, ARestoreWithCreateDatabaseAsksNamingTheDatabaseItWrites)
{
    const QString bsrc = NewDatabase();
    testdb::exec(testdb::connect(bsrc).get(), u("CREATE TABLE t (a int); INSERT INTO t VALUES (1)"));
    TfrmObject *source = OpenOn(bsrc);
    const QString archive = Dir.path() + u("/bsrc.dmp");
    ASSERT_TRUE(CustomBackupOfDatabase(source, archive));
    if (TfrmExp *w = Backup(source))
        w->close();
    source->close();
    Flush();
    testdb::exec(testdb::connect(bsrc).get(), u("CREATE TABLE made_since (x int)"));
    auto tables = [](const QString &db) {
        return testdb::scalar(testdb::connect(db).get(),
                              u("SELECT coalesce(string_agg(relname, ',' ORDER BY relname), '') FROM pg_class "
                                "WHERE relnamespace = 'public'::regnamespace AND relkind = 'r'"));
    };
    ASSERT_EQ(tables(bsrc), u("made_since,t"));

    const QString rt1 = NewDatabase();
    TfrmObject *target = OpenOn(rt1);
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(target);
    ASSERT_NE(r, nullptr);
    r->SetModeIndex(0);
    r->SetFormatIndex(0);
    r->txtImpFile->setText(archive);
    r->chkLog->setChecked(false);
    r->chkCreateDataBase->click();
    r->chkClean->click();
    Answer = [](MessageBoxRequest &m) {
        return m.text.contains(u("CREATE DATABASE 構文を含む")) ? IDNO : (m.flags & 0xF) == MB_YESNO ? IDYES : IDOK;
    };
    Exec(r);
    ASSERT_EQ(Boxes.size(), 2) << Boxes.join(u("|")).toStdString();
    const QString question = Boxes.at(1);
    EXPECT_TRUE(question.contains(u("アーカイブのデータベース「%1」を作成して、そのデータベースにリストアします。").arg(bsrc)))
        << question.toStdString();
    EXPECT_TRUE(question.contains(u("このウィンドウの接続先のデータベース「%1」にはリストアしません。").arg(rt1))) << question.toStdString();
    EXPECT_TRUE(question.contains(u("データベース「%1」が既にあれば削除してから作成し直します。").arg(bsrc))) << question.toStdString();
    EXPECT_TRUE(LogText(r).isEmpty());
    EXPECT_EQ(tables(bsrc), u("made_since,t"));

    // Accepted: what pg_restore -C -c does, the window's database untouched.
    Answer = YesToAll;
    Exec(r);
    ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << LogText(r).right(2000).toStdString();
    EXPECT_TRUE(LogText(r).contains(u(" -C -c "))) << LogText(r).left(400).toStdString();
    EXPECT_EQ(tables(bsrc), u("t"));
    EXPECT_EQ(tables(rt1), QString());
}

// 単一トランザクション over several schemas is one pg_restore run in one transaction: when
// the second schema's objects fail (a table there already exists), the first schema's are not
// left restored, and the box gives the cause in Japanese beside the exit code. Before, each
// schema had a run of its own and the first stayed restored.
TEST_F(BackupRestoreTest, OneTransactionOverSeveralSchemasIsOneRun)
{
    const QString a = schema() + u("_a");
    const QString b = schema() + u("_b");
    testdb::ExtraSchemas extra({a, b});
    exec(u("CREATE TABLE %1.ta (x int); INSERT INTO %1.ta VALUES (1);"
           "CREATE TABLE %2.tb (y int); INSERT INTO %2.tb VALUES (2)").arg(a, b));
    TfrmObject *f = Open();
    const QString archive = Dir.path() + u("/ab.dmp");
    ASSERT_TRUE(CustomBackupOfSchemas(f, {a, b}, archive));
    const QString fresh = NewDatabase();
    testdb::exec(testdb::connect(fresh).get(), u("CREATE SCHEMA %1; CREATE SCHEMA %2; CREATE TABLE %2.tb (other text)").arg(a, b));
    TfrmObject *target = OpenOn(fresh);
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(target);
    ASSERT_NE(r, nullptr);
    r->SetFormatIndex(0);
    r->SetModeIndex(1);
    r->txtImpFile->setText(archive);
    for (const QString &s : {a, b}) {
        r->cmbSchema->setEditText(s);
        QTest::mouseClick(r->btnAddUser, Qt::LeftButton);
    }
    r->chkLog->setChecked(false);
    r->chkTransaction->click();
    ASSERT_TRUE(r->chkTransaction->isChecked());
    Exec(r);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith(u("リストアに失敗しました。(終了コード 1)"))) << Boxes.last().toStdString();
    EXPECT_TRUE(Boxes.last().contains(u("オブジェクト「tb」は既に存在します。"))) << Boxes.last().toStdString();
    int runs = 0;
    for (const QString &l : LogText(r).split(QLatin1Char('\n')))
        runs += l.startsWith(r->txtPgm->text() + u(" ")) ? 1 : 0;
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(LogText(r).contains(u(" -1 "))) << LogText(r).left(400).toStdString();
    auto conn = testdb::connect(fresh);
    EXPECT_EQ(testdb::scalar(conn.get(), u("SELECT count(*) FROM pg_class WHERE relname = 'ta'")), u("0"));

    // Without the table in the way the one run restores both schemas.
    testdb::exec(conn.get(), u("DROP TABLE %1.tb").arg(b));
    Exec(r);
    ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << LogText(r).right(2000).toStdString();
    EXPECT_EQ(testdb::scalar(conn.get(), u("SELECT x FROM %1.ta").arg(a)), u("1"));
    EXPECT_EQ(testdb::scalar(conn.get(), u("SELECT y FROM %1.tb").arg(b)), u("2"));
}

// A directory archive whose folder name holds a dot is a folder like any other; the
// tablespace exclusion and the job count the window offers for it reach pg_restore
// (--no-tablespaces, -j), and a job count for a tar archive, which pg_restore refuses, is
// refused before the run. Before, the dotted folder was refused, --no-tablespaces was never
// passed for a directory archive and the job count was grey there.
TEST_F(BackupRestoreTest, ADirectoryArchiveWithADotInItsNameRestoresWithItsSwitches)
{
    exec(u("CREATE TABLE d (v int); INSERT INTO d VALUES (3)"));
    TfrmObject *f = Open();
    TfrmExp *w = BackupOfSchemas(f, {schema()});
    ASSERT_NE(w, nullptr);
    w->SetFormatIndex(3);
    w->chkLog->setChecked(false);
    w->txtExpFile->setText(Dir.path() + u("/nightly"));
    Exec(w);
    ASSERT_EQ(Boxes.last(), u("バックアップを完了しました。")) << LogText(w).right(1000).toStdString();
    const QString dotted = Dir.path() + u("/nightly.20261216");
    ASSERT_TRUE(QDir().rename(Dir.path() + u("/nightly"), dotted));
    const QString tar = Dir.path() + u("/d.tar");
    w->SetFormatIndex(2);
    w->txtExpFile->setText(tar);
    Exec(w);
    ASSERT_EQ(Boxes.last(), u("バックアップを完了しました。"));

    const QString fresh = NewDatabase();
    testdb::exec(testdb::connect(fresh).get(), u("CREATE SCHEMA %1").arg(schema()));
    TfrmObject *target = OpenOn(fresh);
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(target);
    ASSERT_NE(r, nullptr);
    r->SetModeIndex(1);
    QTest::mouseClick(r->rdoFormatItems.at(1), Qt::LeftButton, Qt::NoModifier, QPoint(6, r->rdoFormatItems.at(1)->height() / 2));
    ASSERT_EQ(r->FormatIndex(), 1);
    r->txtImpFile->setText(dotted);
    r->cmbSchema->setEditText(schema());
    QTest::mouseClick(r->btnAddUser, Qt::LeftButton);
    ASSERT_TRUE(r->txtJobNo->isEnabled());
    r->txtJobNo->setText(u("2"));
    r->chkLog->setChecked(false);
    ASSERT_TRUE(r->chkTablespaces->isEnabled());
    r->chkTablespaces->click();
    Exec(r);
    ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << Boxes.join(u("|")).toStdString() << LogText(r).right(1000).toStdString();
    const QString command = LogText(r).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(command.contains(u(" -F d -j 2 "))) << command.toStdString();
    EXPECT_TRUE(command.contains(u(" --no-tablespaces "))) << command.toStdString();
    EXPECT_EQ(testdb::scalar(testdb::connect(fresh).get(), u("SELECT v FROM %1.d").arg(schema())), u("3"));

    // A tar archive with a job count: refused before pg_restore runs, the job box in focus.
    QTest::mouseClick(r->rdoFormatItems.at(0), Qt::LeftButton, Qt::NoModifier, QPoint(6, r->rdoFormatItems.at(0)->height() / 2));
    r->txtImpFile->setText(tar);
    r->cmbSchema->setEditText(schema());
    QTest::mouseClick(r->btnAddUser, Qt::LeftButton);
    r->txtJobNo->setText(u("2"));
    r->txtLog->clear();
    Exec(r);
    ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(Boxes.first().startsWith(u("並列ジョブ数は、カスタム形式とディレクトリ形式のアーカイブにのみ指定できます。")));
    EXPECT_EQ(r->focusWidget(), r->txtJobNo);
    EXPECT_TRUE(LogText(r).isEmpty());
}

// A restore that fails says the first cause the program gave, in Japanese beside the exit
// code: here an owner role the cluster does not have. Before, only 「(終了コード 1)」.
TEST_F(BackupRestoreTest, AFailedRestoreSaysItsFirstCauseInJapanese)
{
    const QString role = testdb::uniqueName(u("bk_gone"));
    testdb::exec(testdb::connect().get(), u("CREATE ROLE %1").arg(role));
    Roles << role;
    exec(u("CREATE TABLE owned (v int); ALTER TABLE owned OWNER TO %1").arg(role));
    TfrmObject *f = Open();
    const QString archive = Dir.path() + u("/owned.dmp");
    ASSERT_TRUE(CustomBackupOfSchemas(f, {schema()}, archive));
    exec(u("DROP TABLE owned"));
    testdb::exec(testdb::connect().get(), u("DROP ROLE %1").arg(role));
    const QString fresh = NewDatabase();
    testdb::exec(testdb::connect(fresh).get(), u("CREATE SCHEMA %1").arg(schema()));
    TfrmObject *target = OpenOn(fresh);
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(target);
    ASSERT_NE(r, nullptr);
    r->SetFormatIndex(0);
    r->SetModeIndex(1);
    r->txtImpFile->setText(archive);
    r->cmbSchema->setEditText(schema());
    QTest::mouseClick(r->btnAddUser, Qt::LeftButton);
    r->chkLog->setChecked(false);
    Exec(r);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith(u("リストアに失敗しました。(終了コード 1)\r\nロール「%1」が存在しません。").arg(role)))
        << Boxes.last().toStdString();
    EXPECT_TRUE(Boxes.last().contains(u("does not exist"))) << "the program's own words beside";
}

// Every order of clicks on the section, data-only and schema-only boxes, with format
// switches between them, leaves the boxes in step: never a section ticked beside data only
// or schema only, nor both of those (pg_dump refuses them or writes an empty backup), and a
// box grey only while a ticked box rules it out. Each combination reached is then run by the
// window and compared with pg_dump given the switches the docs name. Before, a section
// ticked across a format switch let data only be ticked beside it (an empty backup reported
// done), and data only followed by a switch to an archive format left the sections grey.
TEST_F(BackupRestoreTest, TheBackupBoxesStayInStepAcrossFormatSwitches)
{
    exec(u("CREATE TABLE k (id int PRIMARY KEY, v text); INSERT INTO k VALUES (1, 'one')"));
    TfrmObject *f = Open();
    TfrmExp *w = BackupOfSchemas(f, {schema()});
    ASSERT_NE(w, nullptr);
    w->chkLog->setChecked(false);
    const QList<TkdCheckBox *> boxes = {w->chkPreData, w->chkSecData, w->chkPostData, w->chkData, w->chkSchema};
    auto inStep = [&](const std::string &where) {
        const bool section = w->chkPreData->isChecked() || w->chkSecData->isChecked() || w->chkPostData->isChecked();
        const bool data = w->chkData->isChecked(), schemaOnly = w->chkSchema->isChecked();
        const bool plain = w->FormatIndex() == 0;
        EXPECT_FALSE(section && (data || schemaOnly)) << where;
        EXPECT_FALSE(data && schemaOnly) << where;
        EXPECT_EQ(w->chkData->isEnabled(), plain && !section && !schemaOnly) << where;
        EXPECT_EQ(w->chkSchema->isEnabled(), plain && !section && !data) << where;
        for (TkdCheckBox *c : {w->chkPreData, w->chkSecData, w->chkPostData})
            EXPECT_EQ(c->isEnabled(), !data && !schemaOnly) << where << c->objectName().toStdString();
        EXPECT_EQ(w->chkTrigger->isEnabled(), plain && data) << where;
    };
    auto clickFormat = [&](int format) {
        TkdRadioButton *b = w->rdoFormatItems.at(format);
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
    };
    // Each walk: boxes clicked (when enabled) with format switches between them.
    const QList<QList<int>> walks = {
        {0, 10 + 1, 10 + 0, 3},     // pre-data, custom, plain, data only
        {3, 10 + 1, 0},             // data only, custom, pre-data
        {4, 10 + 2, 10 + 0, 1, 3},  // schema only, tar, plain, data, data only
        {1, 2, 10 + 3, 10 + 0, 4},  // data, post-data, directory, plain, schema only
        {3, 4, 0, 10 + 1, 10 + 0},  // data only, schema only, pre-data, custom, plain
        {0, 0, 3, 10 + 1, 4},       // pre-data on and off, data only, custom, schema only
    };
    for (int n = 0; n < walks.size(); ++n) {
        for (TkdCheckBox *c : boxes)
            if (c->isChecked() && c->isEnabled())
                c->click();
        clickFormat(0);
        for (TkdCheckBox *c : boxes)
            if (c->isChecked())
                c->click();
        for (int step : walks.at(n)) {
            if (step >= 10)
                clickFormat(step - 10);
            else if (boxes.at(step)->isEnabled())
                boxes.at(step)->click();
            inStep("walk " + std::to_string(n) + " step " + std::to_string(step));
        }
        // The combination reached, run by the window and by pg_dump with the same switches.
        const QString target = Dir.path() + u("/walk%1.sql").arg(n);
        clickFormat(0);
        w->txtExpFile->setText(target);
        Exec(w);
        ASSERT_EQ(Boxes.last(), u("バックアップを完了しました。")) << LogText(w).left(600).toStdString();
        QStringList switches;
        const QList<QPair<TkdCheckBox *, QStringList>> named = {
            {w->chkPreData, {u("--section"), u("pre-data")}}, {w->chkSecData, {u("--section"), u("data")}},
            {w->chkPostData, {u("--section"), u("post-data")}}, {w->chkData, {u("-a")}}, {w->chkSchema, {u("-s")}}};
        for (const auto &s : named)
            if (s.first->isChecked())
                switches += s.second;
        const testdb::Params &p = testdb::params();
        QProcess dump;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u("PGPASSWORD"), p.password);
        dump.setProcessEnvironment(env);
        const QString judge = Dir.path() + u("/judge%1.sql").arg(n);
        dump.start(u("pg_dump"), QStringList{u("-h"), p.host, u("-p"), p.port, u("-U"), p.user, u("-n"), schema(), u("-f"), judge}
                                     + switches + QStringList{p.database});
        ASSERT_TRUE(dump.waitForFinished(120000) && dump.exitCode() == 0) << dump.readAllStandardError().toStdString();
        auto body = [](const QString &path) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            QStringList kept;
            // Without comments and blank lines: -v adds its start and end times between them.
            for (const QString &l : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
                if (!l.isEmpty() && !l.startsWith(u("--")) && !l.startsWith(u("\\restrict")) && !l.startsWith(u("\\unrestrict")))
                    kept << l;
            return kept;
        };
        const QStringList mine = body(target);
        EXPECT_EQ(mine, body(judge)) << "walk " << n;
        EXPECT_TRUE(mine.join(QLatin1Char('\n')).contains(u("CREATE TABLE")) || mine.join(QLatin1Char('\n')).contains(u("COPY "))
                    || mine.join(QLatin1Char('\n')).contains(u("ADD CONSTRAINT")))
            << "walk " << n << " wrote an empty backup";
    }
    // The DROP box says what it gives: drops of the objects (pg_dump -c).
    EXPECT_EQ(w->chkDropDataBase->text(), u("DROP 構文を含む"));
}

// Every choice of archive format, job count and single transaction the restore window lets
// the user make, through its boxes: the restore equals pg_restore's with the switches the docs
// name (-F d, -j, -1, --strict-names -n), judged by pg_dump -s and the rows of both results;
// a job count and one transaction never stand together, and a job count for a tar archive,
// which pg_restore refuses, is refused before the run.
TEST_F(BackupRestoreTest, EveryFormatJobAndTransactionChoiceOfTheRestoreGivesPgRestoresResult)
{
    exec(u("CREATE TABLE r (id int PRIMARY KEY, v text); CREATE INDEX r_v ON r (v);"
           "INSERT INTO r SELECT g, md5(g::text) FROM generate_series(1, 50) g"));
    TfrmObject *f = Open();
    TfrmExp *w = BackupOfSchemas(f, {schema()});
    ASSERT_NE(w, nullptr);
    w->chkLog->setChecked(false);
    const QStringList archives = {Dir.path() + u("/r.dmp"), Dir.path() + u("/r.tar"), Dir.path() + u("/r_dir")};
    for (int i = 0; i < 3; ++i) {
        w->SetFormatIndex(i + 1);
        w->txtExpFile->setText(archives.at(i));
        Exec(w);
        ASSERT_EQ(Boxes.last(), u("バックアップを完了しました。")) << i;
    }
    const testdb::Params &p = testdb::params();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u("PGPASSWORD"), p.password);
    auto run = [&](const QString &program, const QStringList &args) {
        QProcess proc;
        proc.setProcessEnvironment(env);
        proc.start(program, args);
        EXPECT_TRUE(proc.waitForFinished(120000));
        return QPair<int, QString>(proc.exitCode(), QString::fromUtf8(proc.readAllStandardOutput() + proc.readAllStandardError()));
    };
    auto freshWithSchema = [&] {
        const QString db = NewDatabase();
        testdb::exec(testdb::connect(db).get(), u("CREATE SCHEMA %1").arg(schema()));
        return db;
    };
    auto schemaAndRows = [&](const QString &db) {
        const auto dump = run(u("pg_dump"), {u("-h"), p.host, u("-p"), p.port, u("-U"), p.user, u("-s"), u("-n"), schema(), db});
        QStringList kept;
        for (const QString &l : dump.second.split(QLatin1Char('\n')))
            if (!l.startsWith(u("--")) && !l.startsWith(u("\\restrict")) && !l.startsWith(u("\\unrestrict")))
                kept << l;
        return kept.join(QLatin1Char('\n')) + u("\nrows ")
               + testdb::scalar(testdb::connect(db).get(), u("SELECT count(*) || ' ' || sum(length(v)) FROM %1.r").arg(schema()));
    };
    struct Case {
        int Archive; // 0 custom, 1 tar, 2 directory
        bool Jobs;
        bool Transaction;
    };
    QList<Case> cases;
    for (int a = 0; a < 3; ++a)
        for (bool jobs : {false, true})
            for (bool tx : {false, true})
                cases << Case{a, jobs, tx};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.Archive) + (c.Jobs ? " jobs" : "") + (c.Transaction ? " tx" : ""));
        const QString db = freshWithSchema();
        TfrmObject *target = OpenOn(db);
        Main->FindAction(u("actAdminImport"))->trigger();
        Flush();
        TfrmImp *r = Restore(target);
        ASSERT_NE(r, nullptr);
        TkdRadioButton *format = r->rdoFormatItems.at(c.Archive == 2 ? 1 : 0);
        QTest::mouseClick(format, Qt::LeftButton, Qt::NoModifier, QPoint(6, format->height() / 2));
        r->SetModeIndex(1);
        r->txtImpFile->setText(archives.at(c.Archive));
        r->cmbSchema->setEditText(schema());
        QTest::mouseClick(r->btnAddUser, Qt::LeftButton);
        r->chkLog->setChecked(false);
        r->txtJobNo->clear();
        if (r->chkTransaction->isChecked())
            r->chkTransaction->click();
        if (c.Jobs && r->txtJobNo->isEnabled())
            QTest::keyClicks(r->txtJobNo, u("2"));
        if (c.Transaction && r->chkTransaction->isEnabled())
            r->chkTransaction->click();
        const bool jobs = !r->txtJobNo->text().isEmpty();
        const bool tx = r->chkTransaction->isChecked();
        EXPECT_FALSE(jobs && tx) << "a job count beside one transaction";
        EXPECT_EQ(jobs, c.Jobs) << "the job count is offered for every format";
        Exec(r);
        if (jobs && c.Archive == 1) {
            ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u("|")).toStdString();
            EXPECT_TRUE(Boxes.first().startsWith(u("並列ジョブ数は、カスタム形式とディレクトリ形式のアーカイブにのみ指定できます。")));
            EXPECT_TRUE(LogText(r).isEmpty());
            r->CloseWindow();
            Flush();
            continue;
        }
        ASSERT_EQ(Boxes.last(), u("リストアを完了しました。")) << LogText(r).right(1500).toStdString();
        // pg_restore itself with the switches the docs name, into a database of its own.
        const QString judge = freshWithSchema();
        QStringList args{u("-h"), p.host, u("-p"), p.port, u("-U"), p.user, u("-d"), judge};
        if (c.Archive == 2)
            args << u("-F") << u("d");
        if (jobs)
            args << u("-j") << u("2");
        if (tx)
            args << u("-1");
        args << u("--strict-names") << u("-n") << schema() << archives.at(c.Archive);
        const auto restored = run(u("pg_restore"), args);
        ASSERT_EQ(restored.first, 0) << restored.second.toStdString();
        EXPECT_EQ(schemaAndRows(db), schemaAndRows(judge));
        r->CloseWindow();
        target->close();
        Flush();
    }
}

// Every option box of the backup window in every format, one at a time, clicked as the user
// clicks it: a box the format rules out is grey; an enabled one gives the backup pg_dump gives
// with the switch the docs name for it (each archive turned into its script by pg_restore, so
// that the formats compare by their contents).
TEST_F(BackupRestoreTest, EveryBackupBoxInEveryFormatGivesPgDumpsBackupWithItsSwitch)
{
    exec(u("CREATE TABLE \"Mixed\" (id int PRIMARY KEY, v text); INSERT INTO \"Mixed\" VALUES (1, 'a$b');"
           "CREATE UNLOGGED TABLE u (x int); INSERT INTO u VALUES (7);"
           "CREATE FUNCTION f() RETURNS int LANGUAGE sql AS 'SELECT 1'"));
    TfrmObject *f = Open();
    TfrmExp *w = BackupOfSchemas(f, {schema()});
    ASSERT_NE(w, nullptr);
    w->chkLog->setChecked(false);
    struct Box {
        TkdCheckBox *Check;
        QStringList Switch;
        QList<int> Formats; // the formats in which the box is enabled
    };
    const QList<int> all = {0, 1, 2, 3};
    const QList<Box> boxes = {
        {nullptr, {}, all},
        {w->chkOwner, {u("-O")}, {0}},
        {w->chkGrants, {u("-x")}, all},
        {w->chkTablespaces, {u("--no-tablespaces")}, {0}},
        {w->chkUnlogTbl, {u("--no-unlogged-table-data")}, all},
        {w->chkSecuritylbl, {u("--no-security-labels")}, all},
        {w->chkCreateDataBase, {u("-C")}, all},
        {w->chkDropDataBase, {u("-c")}, {0}},
        {w->chkColumnInserts, {u("--column-inserts")}, all},
        {w->chkInserts, {u("--inserts")}, all},
        {w->chkDollarQuoting, {u("--disable-dollar-quoting")}, all},
        {w->chkAuthorization, {u("--use-set-session-authorization")}, all},
        {w->chkQuote, {u("--quote-all-identifiers")}, all},
        {w->chkSerializable, {u("--serializable-deferrable")}, all},
        {w->chkBlobs, {u("-b")}, {1, 2, 3}},
    };
    const testdb::Params &p = testdb::params();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u("PGPASSWORD"), p.password);
    auto run = [&](const QString &program, const QStringList &args) {
        QProcess proc;
        proc.setProcessEnvironment(env);
        proc.start(program, args);
        EXPECT_TRUE(proc.waitForFinished(120000));
        EXPECT_EQ(proc.exitCode(), 0) << program.toStdString() << " " << proc.readAllStandardError().toStdString();
    };
    // The script of a backup without comments and blank lines (times and the archive's header).
    auto script = [&](const QString &path, int format) {
        QString sql = path;
        if (format != 0) {
            sql = path + u(".script.sql");
            run(u("pg_restore"), {u("-f"), sql, path});
        }
        QFile file(sql);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << sql.toStdString();
        QStringList kept;
        for (const QString &l : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (!l.isEmpty() && !l.startsWith(u("--")) && !l.startsWith(u("\\restrict")) && !l.startsWith(u("\\unrestrict")))
                kept << l;
        return kept;
    };
    static const char *const formatSwitch[] = {"p", "c", "t", "d"};
    int n = 0;
    for (int format = 0; format < 4; ++format) {
        TkdRadioButton *b = w->rdoFormatItems.at(format);
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(6, b->height() / 2));
        ASSERT_EQ(w->FormatIndex(), format);
        for (const Box &box : boxes) {
            SCOPED_TRACE(std::to_string(format) + " " + (box.Check ? box.Check->objectName().toStdString() : "none"));
            for (const Box &other : boxes)
                if (other.Check && other.Check->isChecked())
                    other.Check->click();
            if (box.Check) {
                EXPECT_EQ(box.Check->isEnabled(), box.Formats.contains(format));
                if (!box.Check->isEnabled())
                    continue;
                box.Check->click();
                ASSERT_TRUE(box.Check->isChecked());
            }
            ++n;
            const QString target = Dir.path() + u("/box%1").arg(n) + (format == 3 ? QString() : u(".out"));
            w->txtExpFile->setText(target);
            Exec(w);
            ASSERT_EQ(Boxes.last(), u("バックアップを完了しました。")) << LogText(w).left(800).toStdString();
            const QString judge = Dir.path() + u("/judge%1").arg(n) + (format == 3 ? QString() : u(".out"));
            run(u("pg_dump"), QStringList{u("-h"), p.host, u("-p"), p.port, u("-U"), p.user, u("-F"), QLatin1String(formatSwitch[format]),
                                          u("-f"), judge, u("-n"), schema()}
                                  + box.Switch + QStringList{p.database});
            EXPECT_EQ(script(target, format), script(judge, format));
        }
    }
}

namespace {

// A custom-format archive of `database` written by pg_dump itself into `archive`.
bool PgDumpCustom(const QString &database, const QString &archive)
{
    const testdb::Params &p = testdb::params();
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), p.password);
    proc.setProcessEnvironment(env);
    proc.start(QStringLiteral("pg_dump"), {QStringLiteral("-Fc"), QStringLiteral("-h"), p.host, QStringLiteral("-p"), p.port,
                                           QStringLiteral("-U"), p.user, QStringLiteral("-f"), archive, database});
    const bool done = proc.waitForFinished(300000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
    EXPECT_TRUE(done) << proc.readAllStandardError().toStdString();
    return done;
}

// pg_restore itself run into `database` with `switches`: its exit code.
int PgRestore(const QString &database, const QStringList &switches, const QString &archive)
{
    const testdb::Params &p = testdb::params();
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), p.password);
    proc.setProcessEnvironment(env);
    proc.start(QStringLiteral("pg_restore"), QStringList{QStringLiteral("-h"), p.host, QStringLiteral("-p"), p.port, QStringLiteral("-U"),
                                                         p.user, QStringLiteral("-d"), database}
                                                 + switches + QStringList{archive});
    if (!proc.waitForFinished(300000) || proc.exitStatus() != QProcess::NormalExit)
        return -1;
    return proc.exitCode();
}

// A left click at `At` (in Target's coordinates) as the window system gives it: to the
// top-level window, which hands it to the widget under the pointer.
void ClickThroughWindow(QWidget *Target, const QPoint &At)
{
    QWidget *top = Target->window();
    ASSERT_NE(top->windowHandle(), nullptr);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, Target->mapTo(top, At));
}

} // namespace

// While the restore window's pg_restore copies a table of a million rows, a click on 中止 or on
// the window's close box reaches the window: 中止 stops the program and the restore is reported
// as stopped; the close box asks whether to stop, はい stops it and the window goes once it has
// ended. The rows the program was copying are not in the database. `Click` clicks a point of a
// widget as the test's route gives it.
void BackupRestoreTest::StopARestoreByClicks(const std::function<void(QWidget *, const QPoint &)> &Click)
{
    const QString source = NewDatabase();
    testdb::exec(testdb::connect(source).get(),
                 u("CREATE TABLE big AS SELECT i, md5(i::text) AS t FROM generate_series(1, 1000000) i"));
    const QString archive = Dir.path() + u("/big.dmp");
    ASSERT_TRUE(PgDumpCustom(source, archive));
    // Maximised, the frame's close box is drawn by Qt in the corner of the main window's menu
    // bar, outside the window itself.
    const struct {
        const char *what;
        bool closeBox;
        bool maximised;
    } cases[] = {{"中止 clicked", false, false},
                 {"the close box clicked", true, false},
                 {"the close box of the maximised window clicked", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = NewDatabase();
        TfrmObject *f = OpenOn(target);
        ASSERT_NE(f, nullptr);
        Main->FindAction(u("actAdminImport"))->trigger();
        Flush();
        TfrmImp *r = Restore(f);
        ASSERT_NE(r, nullptr);
        auto *frame = qobject_cast<QMdiSubWindow *>(r->parentWidget());
        ASSERT_NE(frame, nullptr);
        QWidget *stop = r->findChild<QWidget *>(u("btnStop"));
        ASSERT_NE(stop, nullptr);
        if (c.maximised) {
            frame->showMaximized();
            Flush();
            ASSERT_TRUE(frame->isMaximized());
            ASSERT_NE(frame->maximizedButtonsWidget(), nullptr);
            ASSERT_TRUE(frame->maximizedButtonsWidget()->isVisible());
        }
        // The click, once the server shows pg_restore copying the rows into the target.
        auto watch = testdb::connect();
        bool clicked = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (clicked || !r->IsRunning()
                || testdb::scalar(watch.get(), u("SELECT count(*) FROM pg_stat_activity WHERE datname = %1 AND state = 'active' "
                                                 "AND query LIKE 'COPY %'").arg(QuoteLiteral(target))) == u("0"))
                return;
            clicked = true;
            if (c.maximised)
                Click(frame->maximizedButtonsWidget(), testsupport::MaximisedCloseBoxPoint(frame));
            else if (c.closeBox)
                Click(frame, testsupport::CloseBoxPoint(frame));
            else
                Click(stop, stop->rect().center());
        });
        poll.start();
        r->SetModeIndex(0);
        r->SetFormatIndex(0);
        r->txtImpFile->setText(archive);
        r->chkLog->setChecked(false);
        Exec(r);
        poll.stop();
        EXPECT_TRUE(clicked) << "the copy was never seen running";
        EXPECT_EQ(Boxes.value(Boxes.size() - 1), u("リストアに失敗しました。(中止しました)")) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(Boxes.contains(u("リストアを実行中です。中止しますか？")), c.closeBox) << Boxes.join(u("|")).toStdString();
        auto check = testdb::connect(target);
        if (testdb::scalar(check.get(), u("SELECT to_regclass('public.big') IS NOT NULL")) == u("t"))
            EXPECT_EQ(testdb::scalar(check.get(), u("SELECT count(*) FROM public.big")), u("0"));
        Flush();
        EXPECT_EQ(Restore(f) == nullptr, c.closeBox);
        if (Restore(f))
            Restore(f)->CloseWindow();
        f->close();
        Flush();
    }
}

// The clicks as the window system gives them: to the top-level window, which hands them to the
// widget under the pointer. Before, the application-wide filter of the run swallowed both on
// their way through the top-level window, the program went on and the window said
// 「リストアを完了しました。」.
TEST_F(BackupRestoreTest, ClicksOnStopAndOnTheCloseBoxReachTheWindowWhileARestoreRuns)
{
    StopARestoreByClicks(ClickThroughWindow);
}

// The same clicks made on the X server (xdotool) under a window manager.
TEST_F(BackupRestoreTest, RealClicksOnStopAndOnTheCloseBoxReachTheWindowWhileARestoreRunsUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    ASSERT_TRUE(testwm::Activate(Main));
    StopARestoreByClicks([](QWidget *w, const QPoint &at) {
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty())
            EXPECT_TRUE(testwm::GrabScreen().save(dir + u("/restore_running.png")));
        EXPECT_TRUE(testwm::Click(w, at));
    });
}

// クリア (リストア前にオブジェクトをクリア) of a whole archive into a database that lacks some of
// its objects, alone and in one transaction: every object and row comes back, the window says
// 「リストアを完了しました。」, and the database holds what pg_restore itself makes of the archive
// with -c --if-exists (and -1). A program without --if-exists reports the DROPs of the missing
// objects as errors: the window says that the restore is done and what those errors were.
// Before, -c went without --if-exists: the DROPs of the missing objects failed, the window said
// 「リストアに失敗しました。(終了コード 1) スキーマ「rs1」がデータベースにありません。」 though
// everything was restored, and in one transaction nothing was.
TEST_F(BackupRestoreTest, ACleanRestoreIntoADatabaseLackingSomeObjectsRestoresThemAndSaysItIsDone)
{
    const QString source = NewDatabase();
    testdb::exec(testdb::connect(source).get(),
                 u("CREATE SCHEMA rs1; CREATE TABLE rs1.t (a int PRIMARY KEY, b text); CREATE INDEX t_b ON rs1.t (b);"
                   "INSERT INTO rs1.t VALUES (1, 'x'), (2, 'y'); CREATE TABLE public.kept (x int); INSERT INTO public.kept VALUES (7);"
                   "CREATE VIEW rs1.v AS SELECT a FROM rs1.t"));
    const QString archive = Dir.path() + u("/clean.dmp");
    ASSERT_TRUE(PgDumpCustom(source, archive));
    // A pg_restore that does not know --if-exists (older than 9.4): the program given the
    // switches of the window without it.
    const QString older = Dir.path() + u("/pg_restore_without_if_exists");
    {
        QFile script(older);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/bash\na=(); for x in \"$@\"; do [[ $x == --if-exists ]] || a+=(\"$x\"); done\n"
                     "exec pg_restore \"${a[@]}\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const QString done = u("リストアを完了しました。");
    const QString doneDespiteDrops = done + u("\r\nクリアで削除しようとしたオブジェクトの一部がデータベースになかったため、"
                                              "pg_restore はその DROP 文をエラーとして報告しました。アーカイブのオブジェクトはリストアされています。");
    const struct {
        const char *what;
        bool transaction;
        bool olderProgram;
        QStringList judgeSwitches; // pg_restore's own run
        int judgeExit;
        QString end;
    } cases[] = {
        {"クリア", false, false, {u("-c"), u("--if-exists")}, 0, done},
        {"クリア in one transaction", true, false, {u("-c"), u("--if-exists"), u("-1")}, 0, done},
        {"クリア by a program without --if-exists", false, true, {u("-c")}, 1, doneDespiteDrops},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The target holds one of the archive's tables (with other rows), not the rest.
        const QString target = NewDatabase(), judge = NewDatabase();
        for (const QString &db : {target, judge})
            testdb::exec(testdb::connect(db).get(), u("CREATE TABLE public.kept (x int); INSERT INTO public.kept VALUES (1)"));
        EXPECT_EQ(PgRestore(judge, c.judgeSwitches, archive), c.judgeExit);
        TfrmObject *f = OpenOn(target);
        ASSERT_NE(f, nullptr);
        Main->FindAction(u("actAdminImport"))->trigger();
        Flush();
        TfrmImp *r = Restore(f);
        ASSERT_NE(r, nullptr);
        r->SetModeIndex(0);
        r->SetFormatIndex(0);
        r->txtImpFile->setText(archive);
        r->chkLog->setChecked(false);
        r->chkCreateDataBase->setChecked(false);
        r->chkClean->setChecked(true);
        if (r->chkTransaction->isChecked() != c.transaction)
            r->chkTransaction->click();
        const QString program = r->txtPgm->text();
        if (c.olderProgram)
            r->txtPgm->setText(older);
        Exec(r);
        r->txtPgm->setText(program);
        EXPECT_EQ(Boxes.value(Boxes.size() - 1), c.end) << Boxes.join(u("|")).toStdString() << "\n" << LogText(r).toStdString();
        EXPECT_EQ(testdb::scalar(testdb::connect(target).get(), u("SELECT string_agg(a || b, ',' ORDER BY a) FROM rs1.t")), u("1x,2y"));
        EXPECT_EQ(DataDump(target), DataDump(judge));
        r->CloseWindow();
        f->close();
        Flush();
    }
}

// CREATE DATABASE with 単一トランザクション, and データのみ with クリア, which pg_restore refuses
// together: the run says so in Japanese on the option page, the second box focused, before it
// asks anything (neither the start question nor the one about the database it creates).
// Before, both pairs were offered, and the refusal came after the questions in English only.
TEST_F(BackupRestoreTest, BoxesPgRestoreRefusesTogetherAreRefusedBeforeAnyQuestion)
{
    TfrmObject *f = Open();
    Main->FindAction(u("actAdminImport"))->trigger();
    Flush();
    TfrmImp *r = Restore(f);
    ASSERT_NE(r, nullptr);
    r->SetModeIndex(0);
    r->SetFormatIndex(0);
    r->txtImpFile->setText(Dir.path() + u("/any.dmp"));
    r->chkLog->setChecked(false);
    auto tick = [r](std::initializer_list<TkdCheckBox *> on) {
        for (TkdCheckBox *b : {r->chkCreateDataBase, r->chkTransaction, r->chkData, r->chkClean, r->chkSchema})
            b->setChecked(false);
        for (TkdCheckBox *b : on)
            b->setChecked(true);
    };
    RunChecks(r, {
                     {[&] { tick({r->chkCreateDataBase, r->chkTransaction}); },
                      "「CREATE DATABASE 構文を含む」と「単一トランザクション」は同時に指定できません。", r->tabOption, r->chkTransaction},
                     {[&] { tick({r->chkData, r->chkClean}); },
                      "「データのみ」と「リストア前にオブジェクトをクリア」は同時に指定できません。", r->tabOption, r->chkClean},
                 });
}

// A backup that went well while its log file could not be written (the log box names a folder)
// says both: the backup is done and its file written to the end, only the log is missing; the
// file is a whole archive (pg_restore lists it). Before, only the log's error was shown. That
// archive cut in half and restored whole into a database that holds its schema already fails
// naming the cut, not the first, harmless error before it ("schema … already exists"), which
// is all the box said before.
TEST_F(BackupRestoreTest, ABackupWhoseLogFailsSaysItIsCompleteAndACutArchiveIsSaidToBeCut)
{
    exec(u("CREATE TABLE big (id int PRIMARY KEY, v text); "
           "INSERT INTO big SELECT g, md5(g::text) || g FROM generate_series(1, 50000) g"));
    TfrmObject *f = Open();
    TfrmExp *w = BackupOfSchemas(f, {schema()});
    ASSERT_NE(w, nullptr);
    w->SetFormatIndex(1);
    const QString archive = Dir.path() + u("/big.dmp");
    w->txtExpFile->setText(archive);
    w->chkLog->setChecked(true);
    w->txtLogFile->setText(Dir.path());
    Exec(w);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith(u("バックアップを完了しました。\r\nバックアップファイル「%1」は最後まで書き込まれています。").arg(archive)))
        << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(Boxes.last().contains(u("ただし、ログファイル「%1」に書き込めませんでした。").arg(Dir.path()))) << Boxes.last().toStdString();
    QProcess list;
    list.start(u("pg_restore"), {u("--list"), archive});
    ASSERT_TRUE(list.waitForFinished(60000));
    EXPECT_EQ(list.exitCode(), 0) << list.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(list.readAllStandardOutput()).contains(u("TABLE DATA")));

    QFile whole(archive);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = Dir.path() + u("/cut.dmp");
    QFile half(cut);
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(bytes.left(bytes.size() / 2));
    half.close();
    const QString fresh = NewDatabase();
    testdb::exec(testdb::connect(fresh).get(), u("CREATE SCHEMA %1").arg(QuoteIdentifier(schema(), true)));
    TfrmImp *r = RestoreArchive(OpenOn(fresh), cut);
    ASSERT_NE(r, nullptr);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith(u("リストアに失敗しました。(終了コード 1)\r\nアーカイブが途中で切れているか壊れているため、"
                                          "最後まで読み込めませんでした。")))
        << Boxes.last().toStdString() << "\n" << LogText(r).toStdString();
    EXPECT_TRUE(LogText(r).contains(u("already exists"))) << "the harmless error came first";
}
