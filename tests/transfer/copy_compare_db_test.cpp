// The COPY window and the object comparison on the real main and connection windows against
// the sandbox server: entry points, checks in order, a round trip of awkward data through
// server files in three formats, the overwrite question, a refused unload counted as failed;
// the comparison of two schemas with known objects in both modes, filters and kinds, rows
// opened on either side, the script options untouched, and the outputs read back.
#include "browser/fddlexec.h"
#include "browser/objcommands_fixture.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kddialogsupport.h"
#include "core/kdsub_text.h"
#include "main/program_windows.h"
#include "support/combo_keys.h"
#include "support/modal.h"
#include "core/kdcallwait.h"
#include "support/options_guard.h"
#include "support/small_disk.h"
#include "support/testdb.h"
#include "support/two_logons_one_caption.h"
#include "platform/workbook_fixture.h"
#include "transfer/compare_window.h"
#include "transfer/copy_window.h"
#include "browser/fsoption.h"
#include "support/token_samples.h"
#include "transfer/transfer_controls.h"

#include <QApplication>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

using namespace objcmds;
using namespace wbtest;

class CopyCompareTest : public ObjectCommandsTest
{
protected:
    void SetUp() override
    {
        ObjectCommandsTest::SetUp();
        TLoadOption::Global().Reset();
        TCompOption::Global().Reset();
        TkdOption::Global().CloseDDL = true;
        TkdOption::Global().PasteDialog = false;
        Answer = [](MessageBoxRequest &r) { return (r.flags & 0xF) == MB_YESNO ? IDYES : IDOK; };
        // The server writes and reads the files: a folder its user may enter.
        ServerDir = std::make_unique<QTemporaryDir>(u("/tmp/vantor-copy-XXXXXX"));
        ASSERT_TRUE(ServerDir->isValid());
        QFile::setPermissions(ServerDir->path(), QFileDevice::Permissions(0x7777));
        // Run logs left open after a failed statement are closed as the user would.
        Closer.setInterval(20);
        QObject::connect(&Closer, &QTimer::timeout, [] {
            for (TfrmDDLExec *w : TfrmDDLExec::Windows()) {
                if (!w->Running())
                    w->close(); }
        });
        Closer.start();
    }
    void TearDown() override
    {
        Closer.stop();
        ObjectCommandsTest::TearDown();
        for (const QString &s : ExtraSchemas)
            testdb::exec(testdb::connect().get(), u("DROP SCHEMA IF EXISTS %1 CASCADE").arg(QuoteIdentifier(s, true)));
    }
    // The unload tab in whole-table mode with exactly these (schema, table) entries chosen
    // from its list, as the user adds them; false when any of them was not offered.
    static bool ChooseTables(TfrmLoader *w, const QList<QPair<QString, QString>> &tables)
    {
        w->pagLoader->setCurrentWidget(w->tabUnload);
        w->SetOutputMode(0);
        w->lstTo->RemoveAll();
        w->lstTo->Available->clearSelection();
        for (int r = 0; r < w->lstTo->Available->topLevelItemCount(); ++r) {
            QTreeWidgetItem *it = w->lstTo->Available->topLevelItem(r);
            it->setSelected(tables.contains({CatalogNameOf(it, 0), CatalogNameOf(it, 1)}));
        }
        w->lstTo->Add();
        return w->lstTo->Chosen->topLevelItemCount() == tables.size();
    }
    // A schema beside the test's own, made now and dropped after the test.
    QString ExtraSchema(const QString &name)
    {
        exec(u("CREATE SCHEMA %1").arg(QuoteIdentifier(name, true)));
        ExtraSchemas << name;
        return name;
    }
    QStringList ExtraSchemas;
    TfrmLoader *Loader(TfrmObject *f) { return Main->FindWindow<TfrmLoader>(TfrmLoader::CaptionFor(f), false); }
    // The COPY window of 管理 on `f`, writing its files to the server's folder of the test.
    TfrmLoader *OpenLoaderOnServerFolder(TfrmObject *f)
    {
        Main->FindAction(u("actAdminLoad"))->trigger();
        Flush();
        TfrmLoader *w = Loader(f);
        if (w)
            w->txtSaveDir->setText(ServerDir->path());
        return w;
    }
    // Runs the window's 実行 and closes the run log as the user does (the stop then
    // confirmed) once the first COPY has gone to the server; true when one went.
    bool RunClosingTheLogAtTheFirstCopy(TfrmObject *f, TfrmLoader *w)
    {
        bool closing = false;
        f->dbsMain()->setStatementObserver([&](const QString &sql) {
            if (closing || !sql.startsWith(u("COPY ")))
                return;
            closing = true;
            QTimer::singleShot(0, [] {
                for (TfrmDDLExec *log : TfrmDDLExec::Windows())
                    log->close();
            });
        });
        Exec([&] { w->actExec->trigger(); });
        f->dbsMain()->setStatementObserver({});
        return closing;
    }
    void Exec(const std::function<void()> &run)
    {
        Boxes.clear();
        run();
        Flush();
    }
    QString Dir() const { return ServerDir->path() + u("/"); }
    // A data file in the server's folder holding `content`, readable by the server's account.
    QString ServerFile(const QString &name, const QByteArray &content)
    {
        QFile data(Dir() + name);
        EXPECT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(content);
        data.close();
        QFile::setPermissions(data.fileName(), QFileDevice::Permissions(0x6666));
        return data.fileName();
    }
    // The ファイル→DB tab, set to read `file` into the whole of the test schema's `table`.
    void ChooseLoad(TfrmLoader *w, const QString &file, const QString &table)
    {
        w->pagLoader->setCurrentWidget(w->tabLoad);
        w->SetInputMode(0);
        w->txtDataFile->setText(file);
        w->cmbSchemaFrom->setEditText(schema());
        w->cmbTableFrom->setEditText(table);
    }

    std::unique_ptr<QTemporaryDir> ServerDir;
    QTimer Closer;
};

TEST_F(CopyCompareTest, TheLoaderOpensFromBothCommandsWithTablesChosen)
{
    exec(u("CREATE TABLE t1 (a int); CREATE TABLE t2 (a int); CREATE VIEW v AS SELECT 1 AS x"));
    TfrmObject *f = Open();
    SelectType(f, 45);
    SelectRows(f, {u("t2")});
    f->Action(u("actLoad"))->trigger();
    Flush();
    TfrmLoader *w = Loader(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ListColumn(w->lstTo->Chosen, 1), QStringList{u("t2")});
    EXPECT_EQ(w->OutputMode(), 0);
    EXPECT_EQ(w->pagLoader->currentWidget(), w->tabUnload);
    // A second command brings the window forward unchanged.
    Main->FindAction(u("actAdminLoad"))->trigger();
    Flush();
    EXPECT_EQ(Loader(f), w);
    EXPECT_EQ(ListColumn(w->lstTo->Chosen, 1), QStringList{u("t2")});
    w->CloseWindow();
    Flush();
    // A view among the selection drops out without a message.
    SelectType(f, 47);
    SelectRows(f, {u("v")});
    Boxes.clear();
    f->Action(u("actLoad"))->trigger();
    Flush();
    w = Loader(f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->lstTo->Chosen->topLevelItemCount(), 0);
    EXPECT_TRUE(Boxes.isEmpty());
    // PostgreSQL 15: no OID boxes.
    EXPECT_TRUE(w->chkOidTo->isHidden());
    EXPECT_TRUE(w->chkOidFrom->isHidden());
}

TEST_F(CopyCompareTest, ChecksOfBothTabsInOrderWithTheirFocus)
{
    TfrmObject *f = Open();
    Main->FindAction(u("actAdminLoad"))->trigger();
    Flush();
    TfrmLoader *w = Loader(f);
    ASSERT_NE(w, nullptr);
    struct Step {
        std::function<void()> Set;
        const char *Message;
        QWidget *Focus;
    };
    const QList<Step> unload = {
        {[&] { w->txtSaveDir->setText(u("  ")); }, "保存先ディレクトリ名を入力して下さい。", w->txtSaveDir},
        {[&] { w->txtSaveDir->setText(Dir()); }, "オブジェクトを選択して下さい。", w->lstTo->Available},
        {[&] { w->SetOutputMode(1); }, "スキーマを選択して下さい。", w->cmbSchemaTo},
        {[&] { w->cmbSchemaTo->setEditText(schema()); }, "テーブルを選択して下さい。", w->cmbTableTo},
        {[&] { w->cmbTableTo->setEditText(u("nosuch")); }, "カラムを選択して下さい。", w->lstTo->Available},
        {[&] { w->SetOutputMode(2); }, "クエリを入力して下さい。", w->txtQuery},
        {[&] { w->txtQuery->setText(u("SELECT 1")); w->txtDelimiterTo->setText(u("、")); },
         "列の区切り文字は1バイト文字を入力して下さい。", w->txtDelimiterTo},
        {[&] { w->txtDelimiterTo->setText(u("|")); w->SetFormatTo(1); w->txtQuoteTo->setText(u("”")); },
         "引用符用文字は1バイト文字を入力して下さい。", w->txtQuoteTo},
        {[&] { w->txtQuoteTo->clear(); w->txtEscapeTo->setText(u("￥")); }, "引用符の前の文字は1バイト文字を入力して下さい。", w->txtEscapeTo},
    };
    for (const Step &s : unload) {
        s.Set();
        Exec([&] { w->btnExecClick(); });
        ASSERT_EQ(Boxes.size(), 1) << s.Message;
        EXPECT_EQ(Boxes.first(), u(s.Message));
        EXPECT_EQ(w->focusWidget(), s.Focus) << s.Message;
    }
    w->pagLoader->setCurrentWidget(w->tabLoad);
    const QList<Step> load = {
        {[&] { w->txtDataFile->clear(); }, "データファイルを選択して下さい。", w->txtDataFile},
        {[&] { w->txtDataFile->setText(Dir() + u("x.dat")); }, "スキーマを選択して下さい。", w->cmbSchemaFrom},
        {[&] { w->cmbSchemaFrom->setEditText(schema()); }, "テーブルを選択して下さい。", w->cmbTableFrom},
        {[&] { w->SetInputMode(1); w->cmbSchemaFrom->setEditText(schema()); w->cmbTableFrom->setEditText(u("t")); },
         "カラムを選択して下さい。", w->lstFrom->Available},
        {[&] { w->SetInputMode(0); w->cmbSchemaFrom->setEditText(schema()); w->cmbTableFrom->setEditText(u("t"));
               w->txtDelimiterFrom->setText(u("，")); },
         "列の区切り文字は1バイト文字を入力して下さい。", w->txtDelimiterFrom},
    };
    for (const Step &s : load) {
        s.Set();
        Exec([&] { w->btnExecClick(); });
        ASSERT_EQ(Boxes.size(), 1) << s.Message;
        EXPECT_EQ(Boxes.first(), u(s.Message));
        EXPECT_EQ(w->pagLoader->currentWidget(), w->tabLoad);
        EXPECT_EQ(w->focusWidget(), s.Focus) << s.Message;
    }
    // Nothing stored by a refused run.
    EXPECT_TRUE(TLoadOption::Global().DataFile.isEmpty());
}

TEST_F(CopyCompareTest, AwkwardDataGoesOutAndComesBackInThreeFormats)
{
    exec(u("CREATE TABLE src (id int, t text, n numeric(12,3), ts timestamp);"
           "INSERT INTO src VALUES (1, NULL, 1.5, '2024-01-02 03:04:05'), (2, '', -0.001, NULL),"
           "(3, 'a,b \"q\" ''s''', 99999.999, '1999-12-31 23:59:59'), (4, E'line1\\nline2\\ttab\\\\back', 0, now()::timestamp(0)),"
           "(5, '売上データ ｱｲｳ', NULL, NULL);"
           "CREATE TABLE \"Src Two\" (LIKE src); INSERT INTO \"Src Two\" SELECT * FROM src;"
           "CREATE TABLE src3 (LIKE src); INSERT INTO src3 SELECT * FROM src;"
           "CREATE TABLE dst (LIKE src); CREATE TABLE \"Dst Two\" (LIKE src); CREATE TABLE dst3 (LIKE src)"));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);

    struct Case {
        const char *source;
        const char *target;
        int format;
        const char *delimiter;
        const char *null;
        bool header, force;
        const char *encoding;
    } cases[] = {
        {"src", "dst", 1, "", "", true, true, "sjis"},
        {"Src Two", "Dst Two", 0, "|", "<NULL>", false, false, ""},
        {"src3", "dst3", 2, "", "", false, false, ""},
    };
    for (const Case &c : cases) {
        w->pagLoader->setCurrentWidget(w->tabUnload);
        w->SetOutputMode(0);
        w->lstTo->Available->clearSelection();
        for (int i = 0; i < w->lstTo->Available->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = w->lstTo->Available->topLevelItem(i);
            it->setSelected(CatalogNameOf(it, 0) == schema() && CatalogNameOf(it, 1) == u(c.source));
        }
        w->lstTo->Add();
        ASSERT_EQ(w->lstTo->Chosen->topLevelItemCount(), 1) << c.source;
        w->SetFormatTo(c.format);
        w->txtDelimiterTo->setText(u(c.delimiter));
        w->txtNullTo->setText(u(c.null));
        w->chkHeaderTo->setChecked(c.header);
        w->chkForceQuote->setChecked(c.force);
        w->cmbEncodingTo->setEditText(u(c.encoding));
        Exec([&] { w->btnExecClick(); });
        ASSERT_EQ(Boxes.last(), u("処理を完了しました。")) << c.source << Boxes.join(u("|")).toStdString();
        const QString file = Dir() + schema() + u(".") + u(c.source) + u(".dat");
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();

        ChooseLoad(w, file, u(c.target));
        w->SetFormatFrom(c.format);
        w->txtDelimiterFrom->setText(u(c.delimiter));
        w->txtNullFrom->setText(u(c.null));
        w->chkHeaderFrom->setChecked(c.header);
        w->chkForceNotNull->setChecked(false);
        w->cmbEncodingFrom->setEditText(u(c.encoding));
        Exec([&] { w->btnExecClick(); });
        EXPECT_FALSE(Boxes.join(u("|")).contains(u("失敗"))) << Boxes.join(u("|")).toStdString();
        const QString s = QuoteIdentifier(schema(), true) + u(".") + QuoteIdentifier(u(c.source), true);
        const QString t = QuoteIdentifier(schema(), true) + u(".") + QuoteIdentifier(u(c.target), true);
        EXPECT_EQ(scalar(u("SELECT count(*) FROM (SELECT * FROM %1 EXCEPT SELECT * FROM %2) x").arg(s, t)), u("0")) << c.source;
        EXPECT_EQ(scalar(u("SELECT count(*) FROM (SELECT * FROM %2 EXCEPT SELECT * FROM %1) x").arg(s, t)), u("0")) << c.source;
        EXPECT_EQ(scalar(u("SELECT count(*) FROM %1").arg(t)), u("5")) << c.source;
        w->lstTo->RemoveAll();
    }
    // Pictures of the window as the user sees it, when asked for ($VANTOR_SHOT_DIR).
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        w->resize(720, 560);
        for (QWidget *page : {w->tabUnload, w->tabLoad}) {
            w->pagLoader->setCurrentWidget(page);
            Flush();
            EXPECT_TRUE(w->grab().save(dir + u("/copy_") + page->objectName() + u(".png")));
        }
    }
    // The stored choices are those of the last confirmed run of each tab.
    EXPECT_EQ(TLoadOption::Global().FormatTo, 2);
    EXPECT_EQ(TLoadOption::Global().SaveDir, Dir());

    // The same unload again: the files exist on the server and the user is asked.
    w->pagLoader->setCurrentWidget(w->tabUnload);
    for (int i = 0; i < w->lstTo->Available->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = w->lstTo->Available->topLevelItem(i);
        it->setSelected(it->text(0) == schema() && it->text(1) == u("src"));
    }
    w->lstTo->Add();
    Answer = [](MessageBoxRequest &r) {
        return r.text.startsWith(u("次のファイルは既に存在します。")) ? IDNO : (r.flags & 0xF) == MB_YESNO ? IDYES : IDOK;
    };
    Exec([&] { w->btnExecClick(); });
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Boxes.at(1).contains(Dir() + schema() + u(".src.dat"))) << Boxes.at(1).toStdString();
    EXPECT_TRUE(Boxes.at(1).endsWith(u("上書きしますか？\r\n(サーバーがファイルに直接書き込むため、COPY が途中で失敗すると元の内容は失われます。)")))
        << Boxes.at(1).toStdString();
}

// A query unloaded through the COPY window runs as typed: for every value whose token holds a
// line break (LF, CR LF, a lone CR; escape and Unicode literals, continued too, dollar
// bodies), the rows its WHERE chooses are those that hold the value, whatever the other line
// ends of the query. Before, the query was cut at every LF and run joined by CR LF, inside
// literals too: 'x<LF>y' chose the row of 'x<CR><LF>y', and 'x<CR><LF>y' none.
TEST_F(CopyCompareTest, AnUnloadedQueryChoosesTheRowsOfTheValuesTyped)
{
    const QList<tokensamples::TSample> samples = tokensamples::ValueSamples();
    exec(u("CREATE TABLE vals (n int, v text)"));
    for (int i = 0; i < samples.size(); ++i)
        exec(u("INSERT INTO vals VALUES (%1, %2)").arg(i + 1).arg(samples.at(i).Text));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    w->pagLoader->setCurrentWidget(w->tabUnload);
    w->SetOutputMode(2);
    w->SetFormatTo(0);
    const QString file = Dir() + u("query.dat");
    for (int i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(samples.at(i).Name);
        const QString expected = scalar(u("SELECT string_agg(n::text, ',' ORDER BY n) FROM vals WHERE v = %1").arg(samples.at(i).Text));
        w->txtQuery->setText(u("SELECT string_agg(n::text, ',' ORDER BY n)\n  FROM %1.vals\n  WHERE v = %2")
                                 .arg(QuoteIdentifier(schema(), true), samples.at(i).Text));
        Exec([&] { w->btnExecClick(); });
        ASSERT_EQ(Boxes.last(), u("処理を完了しました。")) << Boxes.join(u("|")).toStdString();
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(out.readAll()), expected + u("\n"));
        out.close();
        ASSERT_TRUE(QFile::remove(file));
    }
}

// The server writes its files in place: an unload onto an existing file that fails part way
// (the server's disk fills) has spoiled that file, and the failure names it, not a file whose
// statement never went out. The question before said so.
TEST_F(CopyCompareTest, AnUnloadThatFailsPartWayNamesTheExistingFilesItMayHaveSpoiled)
{
    exec(u("CREATE TABLE big AS SELECT i, md5(i::text) AS t FROM generate_series(1, 40000) i; CREATE TABLE small (a int)"));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    testsupport::TSmallDisk disk(Dir() + u("disk"), 256 * 1024);
    ASSERT_TRUE(disk.Ok()) << disk.Error().toStdString();
    QFile::setPermissions(disk.Folder(), QFileDevice::Permissions(0x7777)); // the server's user writes there
    w->txtSaveDir->setText(disk.Folder() + u("/"));
    const QString big = disk.Folder() + u("/") + schema() + u(".big.dat");
    const QString small = disk.Folder() + u("/") + schema() + u(".small.dat");
    for (const QString &path : {big, small}) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older unload\n");
        old.close();
        QFile::setPermissions(path, QFileDevice::Permissions(0x7666));
    }
    for (int i = 0; i < w->lstTo->Available->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = w->lstTo->Available->topLevelItem(i);
        it->setSelected(it->text(0) == schema() && (it->text(1) == u("big") || it->text(1) == u("small")));
    }
    w->lstTo->Add();
    Exec([&] { w->btnExecClick(); });
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.join(u("|")).contains(u("上書きしますか？\r\n(サーバーがファイルに直接書き込むため、COPY が途中で失敗すると元の内容は失われます。)")))
        << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(Boxes.last().contains(u(" 件の COPY 文が失敗しました。\r\n次の既存のファイルは、失敗した COPY 文のものが不完全になっている可能性があります。\r\n")))
        << Boxes.last().toStdString();
    EXPECT_TRUE(Boxes.last().contains(big)) << Boxes.last().toStdString();
    // The run stopped at big's failure: small's statement never went out, and its file,
    // untouched, is not named.
    EXPECT_TRUE(Boxes.last().startsWith(u("2 件の COPY 文が失敗しました。"))) << Boxes.last().toStdString();
    EXPECT_FALSE(Boxes.last().contains(small)) << Boxes.last().toStdString();
    QFile untouched(small);
    ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
    EXPECT_EQ(untouched.readAll(), QByteArray("an older unload\n"));
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        for (const QString &text : Boxes)
            if (text.startsWith(u("次のファイルは既に存在します。")))
                SaveMessageBoxPicture(dir + u("/copy_overwrite_question.png"), [&] { ShowMessageBox(text, MB_YESNO | MB_ICONQUESTION); });
        SaveMessageBoxPicture(dir + u("/copy_failed_existing.png"), [&] { ShowMessageBox(Boxes.last(), MB_OK | MB_ICONWARNING); });
    }
}

// Tables named as the catalog may name them ("emp" in double quotes beside emp, names that
// begin or end with a quote or are made of quotes, dots in quotes, blanks, a keyword, mixed
// case) go out from the table chosen in the window's list and come back into the table typed
// in its box: each file holds exactly the chosen table's rows, each load fills exactly the
// typed table, and emp keeps its own rows.
TEST_F(CopyCompareTest, AwkwardTableNamesGoOutAndComeBackAsThemselves)
{
    const QStringList names = {u("\"emp\""), u("\"emp"), u("emp\""), u("\""), u("\"s\".\"t\""),
                               u("a.b"),       u("my table"), u(" emp"), u("user"), u("Emp")};
    const QString s = QuoteIdentifier(schema(), true);
    exec(u("CREATE TABLE %1.emp (id int); INSERT INTO %1.emp VALUES (-1), (-2)").arg(s));
    for (int i = 0; i < names.size(); ++i) {
        const QString q = s + u(".") + QuoteIdentifier(names.at(i), true);
        exec(u("CREATE TABLE %1 (id int); INSERT INTO %1 SELECT %2 * 100 + generate_series(1, %2 + 1);"
               "CREATE TABLE %3 (id int)")
                 .arg(q).arg(i).arg(s + u(".") + QuoteIdentifier(names.at(i) + u("_in"), true)));
    }
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names.at(i);
        SCOPED_TRACE(name.toStdString());
        ChooseTables(w, {{schema(), name}});
        ASSERT_EQ(ListColumn(w->lstTo->Chosen, 1), QStringList{name});
        w->SetFormatTo(0);
        Exec([&] { w->btnExecClick(); });
        ASSERT_EQ(Boxes.last(), u("処理を完了しました。")) << Boxes.join(u("|")).toStdString();
        const QString file = Dir() + schema() + u(".") + name + u(".dat");
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();

        ChooseLoad(w, file, name + u("_in"));
        w->SetFormatFrom(0);
        Exec([&] { w->btnExecClick(); });
        EXPECT_FALSE(Boxes.join(u("|")).contains(u("失敗"))) << Boxes.join(u("|")).toStdString();
        const QString target = s + u(".") + QuoteIdentifier(name + u("_in"), true);
        EXPECT_EQ(scalar(u("SELECT string_agg(id::text, ',' ORDER BY id) FROM %1").arg(target)),
                  scalar(u("SELECT string_agg((%1 * 100 + g)::text, ',' ORDER BY g) FROM generate_series(1, %1 + 1) g").arg(i)));
        EXPECT_EQ(scalar(u("SELECT string_agg(id::text, ',' ORDER BY id) FROM %1.emp").arg(s)), u("-2,-1"));
    }
}

// Names that differ by a trailing blank look alike when shown bare: the unload's table list
// and its column list show each name as SQL writes it (`"t "` beside `t`), and the line the
// user picks by what it shows is the table or the column unloaded.
TEST_F(CopyCompareTest, TwinsByATrailingBlankAreTwoLinesAndTheOneChosenIsUnloaded)
{
    const QString s = schema();
    const QString q = QuoteIdentifier(s, true);
    exec(u("CREATE TABLE %1.t (c text, \"c \" text); INSERT INTO %1.t VALUES ('plain table c', 'plain table c blank')").arg(q));
    exec(u("CREATE TABLE %1.\"t \" (c text); INSERT INTO %1.\"t \" VALUES ('blank table')").arg(q));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    w->pagLoader->setCurrentWidget(w->tabUnload);
    w->SetOutputMode(0);
    QStringList shown;
    for (int i = 0; i < w->lstTo->Available->topLevelItemCount(); ++i)
        if (w->lstTo->Available->topLevelItem(i)->text(0) == s)
            shown << w->lstTo->Available->topLevelItem(i)->text(1);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{u("\"t \""), u("t")}));
    // The user picks the line that shows "t " and unloads it.
    w->lstTo->Available->clearSelection();
    for (int i = 0; i < w->lstTo->Available->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = w->lstTo->Available->topLevelItem(i);
        it->setSelected(it->text(0) == s && it->text(1) == u("\"t \""));
    }
    w->lstTo->Add();
    ASSERT_EQ(w->lstTo->Chosen->topLevelItemCount(), 1);
    EXPECT_EQ(w->lstTo->Chosen->topLevelItem(0)->text(1), u("\"t \""));
    w->SetFormatTo(0);
    Exec([&] { w->btnExecClick(); });
    ASSERT_TRUE(Boxes.last().startsWith(u("処理を完了しました。"))) << Boxes.join(u("|")).toStdString();
    QFile blankTable(Dir() + s + u(".t .dat"));
    ASSERT_TRUE(blankTable.open(QIODevice::ReadOnly)) << blankTable.fileName().toStdString();
    EXPECT_EQ(blankTable.readAll(), QByteArray("blank table\n"));

    // The column list of table t: c and "c ", and the one picked is the column unloaded.
    w->SetOutputMode(1);
    w->cmbSchemaTo->setEditText(s);
    w->cmbTableTo->setEditText(u("t"));
    Flush();
    QStringList columns;
    for (int i = 0; i < w->lstTo->Available->topLevelItemCount(); ++i)
        columns << w->lstTo->Available->topLevelItem(i)->text(0);
    columns.sort();
    EXPECT_EQ(columns, (QStringList{u("\"c \""), u("c")}));
    for (int i = 0; i < w->lstTo->Available->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = w->lstTo->Available->topLevelItem(i);
        it->setSelected(it->text(0) == u("\"c \""));
    }
    w->lstTo->Add();
    ASSERT_EQ(w->lstTo->Chosen->topLevelItemCount(), 1);
    Boxes.clear();
    Exec([&] { w->btnExecClick(); });
    ASSERT_FALSE(Boxes.isEmpty());
    ASSERT_TRUE(Boxes.last().startsWith(u("処理を完了しました。"))) << Boxes.join(u("|")).toStdString();
    QFile plainTable(Dir() + s + u(".t.dat"));
    ASSERT_TRUE(plainTable.open(QIODevice::ReadOnly)) << plainTable.fileName().toStdString();
    EXPECT_EQ(plainTable.readAll(), QByteArray("plain table c blank\n"));
}

TEST_F(CopyCompareTest, AnUnloadTheServerRefusesIsReportedAsFailed)
{
    exec(u("CREATE TABLE t (a int); INSERT INTO t VALUES (1)"));
    exec(u("GRANT USAGE ON SCHEMA %1 TO sample_clerk; GRANT SELECT ON t TO sample_clerk").arg(schema()));
    const testdb::Params &p = testdb::params();
    TfrmObject *f = TfrmObject::Create({p.host, p.port, p.database, schema(), u("sample_clerk"), u("sample_clerk")});
    Flush();
    Main->FindAction(u("actAdminLoad"))->trigger();
    Flush();
    TfrmLoader *w = Loader(f);
    ASSERT_NE(w, nullptr);
    w->txtSaveDir->setText(Dir());
    for (int i = 0; i < w->lstTo->Available->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = w->lstTo->Available->topLevelItem(i);
        it->setSelected(it->text(0) == schema() && it->text(1) == u("t"));
    }
    w->lstTo->Add();
    Exec([&] { w->btnExecClick(); });
    // The file check is not allowed either: one question says files may be overwritten.
    EXPECT_TRUE(Boxes.contains(u("出力先のファイルが存在するかどうか確認できません。既にあるファイルは上書きされます。よろしいですか？"
                                 "\r\n(サーバーがファイルに直接書き込むため、COPY が途中で失敗すると元の内容は失われます。)")))
        << Boxes.join(u("|")).toStdString();
    // The role may not write server files: nothing was opened, no file is spoken of.
    EXPECT_EQ(Boxes.last(), u("1 件の COPY 文が失敗しました。\r\n") + CopyFileFaultText(TCopyFileFault::NotAllowed, true));
    EXPECT_FALSE(QFileInfo::exists(Dir() + schema() + u(".t.dat")));
    exec(u("REVOKE ALL ON t FROM sample_clerk; REVOKE USAGE ON SCHEMA %1 FROM sample_clerk").arg(schema()));
}

// The server opens a COPY's file itself, as its own account: a folder that account cannot write
// into (the user's own, of 0700, as the default 保存先 in the user's Documents is) fails the
// unload, and the box says so in Japanese and never speaks of a file that was not there; a data
// file it cannot read fails the load, said the same way. Before, the run log showed the
// server's English message, then a box said that existing files might be incomplete.
TEST_F(CopyCompareTest, AFileTheServersAccountCannotReachIsSaidInJapaneseAndNoFileIsSpokenOf)
{
    exec(u("CREATE TABLE t (a int); INSERT INTO t VALUES (1)"));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    QTemporaryDir own(u("/tmp/vantor-private-XXXXXX"));
    ASSERT_TRUE(own.isValid());
    ASSERT_TRUE(QFile::setPermissions(own.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The file a load names, in the same folder: there, but closed to the server's account.
    QFile data(own.path() + u("/in.dat"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("1\n");
    data.close();

    w->txtSaveDir->setText(own.path());
    ASSERT_TRUE(ChooseTables(w, {{schema(), u("t")}}));
    Exec([&] { w->btnExecClick(); });
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_EQ(Boxes.last(), u("1 件の COPY 文が失敗しました。\r\n") + CopyFileFaultText(TCopyFileFault::FileAccess, true))
        << Boxes.join(u("|")).toStdString();
    EXPECT_FALSE(Boxes.join(u("|")).contains(u("不完全"))) << Boxes.join(u("|")).toStdString();

    ChooseLoad(w, data.fileName(), u("t"));
    Exec([&] { w->btnExecClick(); });
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_EQ(Boxes.last(), u("1 件の COPY 文が失敗しました。\r\n") + CopyFileFaultText(TCopyFileFault::FileAccess, false))
        << Boxes.join(u("|")).toStdString();
    EXPECT_EQ(scalar(u("SELECT count(*) FROM t")), u("1"));
}

// A load that succeeds says so, with the rows the server read in: two of a CSV file's three
// lines, the first skipped as its header (先頭行を無視, ticked by default). Before, it said
// nothing at all.
TEST_F(CopyCompareTest, ALoadThatSucceedsSaysSoWithTheRowsItRead)
{
    exec(u("CREATE TABLE t (a int, b text)"));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    ChooseLoad(w, ServerFile(u("in.csv"), "a,b\n1,one\n2,two\n"), u("t"));
    w->SetFormatFrom(1);
    ASSERT_TRUE(w->chkHeaderFrom->isChecked());
    Exec([&] { w->btnExecClick(); });
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_EQ(Boxes.last(), u("処理を完了しました。\r\n2 行を読み込みました。")) << Boxes.join(u("|")).toStdString();
    EXPECT_EQ(scalar(u("SELECT string_agg(a || ':' || b, ',' ORDER BY a) FROM t")), u("1:one,2:two"));
}

// A load reads into the table chosen or into nothing. Another session renames that table and
// makes a newcomer under its name, committed after the choice, or held open while the COPY
// waits for it: no row reaches the newcomer or the renamed table, and the box says what became
// of the table instead of "処理を完了しました。".
TEST_F(CopyCompareTest, ALoadReachesTheTableChosenOrNothing)
{
    InstallCallWaiter(); // as the program does: a call that waits lets the events run
    struct Case { const char *What; bool HeldOpen; };
    for (const Case &c : {Case{"committed", false}, Case{"held open", true}}) {
        SCOPED_TRACE(c.What);
        const QString table = QStringLiteral("ld_%1").arg(c.HeldOpen ? 2 : 1);
        exec(u("CREATE TABLE %1 (a int, b text)").arg(table));
        TfrmObject *f = Open();
        TfrmLoader *w = OpenLoaderOnServerFolder(f);
        ASSERT_NE(w, nullptr);
        QFile data(Dir() + table + u(".csv"));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write("a,b\n1,one\n2,two\n");
        data.close();
        QFile::setPermissions(data.fileName(), QFileDevice::Permissions(0x6666));
        ChooseLoad(w, data.fileName(), table);
        w->SetFormatFrom(1);
        auto other = testdb::connect();
        testdb::exec(other.get(), u("SET search_path TO ") + schema());
        if (c.HeldOpen)
            testdb::exec(other.get(), u("BEGIN"));
        testdb::exec(other.get(), u("ALTER TABLE %1 RENAME TO %1_keep").arg(table));
        testdb::exec(other.get(), u("CREATE TABLE %1 (a int, b text)").arg(table));
        bool released = !c.HeldOpen;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (released)
                return;
            if (scalar(u("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                         " AND %1 = ANY (pg_blocking_pids(pid))").arg(PQbackendPID(other.get())))
                != u("0")) {
                released = true;
                testdb::exec(other.get(), u("COMMIT"));
            }
        });
        watch.start();
        Exec([&] { w->btnExecClick(); });
        watch.stop();
        EXPECT_TRUE(released);
        EXPECT_EQ(scalar(u("SELECT count(*) FROM %1").arg(table)), u("0"));
        EXPECT_EQ(scalar(u("SELECT count(*) FROM %1_keep").arg(table)), u("0"));
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_FALSE(Boxes.last().startsWith(u("処理を完了しました。"))) << Boxes.join(u("|")).toStdString();
        EXPECT_TRUE(Boxes.last().contains(table)) << Boxes.join(u("|")).toStdString();
        w->close();
        Flush();
    }
}

// At the main window's first size (1024 × 720) the ロード window opens inside the work area
// with every control of both tabs at least as large as it needs, CSV chosen (its parameter
// group shown). Before, the CSV parameters were squeezed to about 20 pixels, their boxes drawn
// over each other.
TEST_F(CopyCompareTest, AtTheFirstSizeEveryControlOfBothTabsGetsItsRoomWithCsvChosen)
{
    ASSERT_EQ(Main->size(), QSize(1024, 720));
    TfrmObject *f = Open();
    Main->FindAction(u("actAdminLoad"))->trigger();
    Flush();
    TfrmLoader *w = Loader(f);
    ASSERT_NE(w, nullptr);
    w->SetFormatTo(1);
    w->SetFormatFrom(1);
    for (QWidget *page : {w->tabUnload, w->tabLoad}) {
        SCOPED_TRACE(page->objectName().toStdString());
        w->pagLoader->setCurrentWidget(page);
        Flush();
        EXPECT_TRUE(QRect(QPoint(0, 0), Main->mdiMain->viewport()->size()).contains(w->parentWidget()->geometry()));
        for (QWidget *c : page->findChildren<QWidget *>()) {
            // The parts of a list or an editable drop-down list are sized by it.
            if (!c->isVisible() || c->isWindow() || qobject_cast<QAbstractScrollArea *>(c->parentWidget())
                || qobject_cast<QAbstractScrollArea *>(c->parentWidget() ? c->parentWidget()->parentWidget() : nullptr)
                || qobject_cast<QComboBox *>(c->parentWidget()))
                continue;
            EXPECT_GE(c->height(), c->minimumSizeHint().height())
                << c->metaObject()->className() << " " << c->objectName().toStdString() << " squeezed to " << c->height();
        }
    }
}

// Tables whose file names would meet in the unload folder ("a/b" beside a_b, a dot in a table
// name beside the same dot between schema and table) are refused before anything is asked,
// sent or written, with a message naming the tables and their file; tables that differ by
// letter case keep files of their own on this (Linux) server and each holds its own rows.
TEST_F(CopyCompareTest, TablesWhoseFilesWouldMeetAreRefusedBeforeAnythingIsWritten)
{
    const QString other = ExtraSchema(schema() + u(".x"));
    exec(u("CREATE TABLE \"a/b\" (id int); INSERT INTO \"a/b\" VALUES (1);"
           "CREATE TABLE a_b (id int); INSERT INTO a_b VALUES (2), (2);"
           "CREATE TABLE \"x.y\" (id int); INSERT INTO \"x.y\" VALUES (3);"
           "CREATE TABLE t (id int); INSERT INTO t VALUES (4);"
           "CREATE TABLE \"T\" (id int); INSERT INTO \"T\" VALUES (5), (5), (5)"));
    exec(u("CREATE TABLE %1.y (id int); INSERT INTO %1.y VALUES (6)").arg(QuoteIdentifier(other, true)));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    QStringList sent;
    f->dbsMain()->setStatementObserver([&](const QString &sql) { sent << sql; });
    const QString s = schema();
    struct Case {
        QList<QPair<QString, QString>> tables;
        QStringList lines; // the message after its first line
    } cases[] = {
        {{{s, u("a/b")}, {s, u("t")}, {s, u("a_b")}},
         {s + u(".a_b.dat:"), u("　") + s + u(".\"a/b\""), u("　") + s + u(".a_b")}},
        {{{s, u("x.y")}, {other, u("y")}, {s, u("a/b")}, {s, u("a_b")}},
         {s + u(".a_b.dat:"), u("　") + s + u(".\"a/b\""), u("　") + s + u(".a_b"),
          s + u(".x.y.dat:"), u("　") + s + u(".\"x.y\""), u("　\"") + other + u("\".y")}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(ChooseTables(w, c.tables));
        sent.clear();
        Exec([&] { w->actExec->trigger(); });
        ASSERT_EQ(Boxes.size(), 1) << Boxes.join(u("|")).toStdString();
        const QStringList lines = Boxes.first().split(u("\r\n"));
        EXPECT_EQ(lines.first(), u("次のテーブルは出力先のファイル名が同じになるため、一度に出力できません。"));
        EXPECT_EQ(lines.mid(1), c.lines);
        EXPECT_EQ(w->pagLoader->currentWidget(), w->tabUnload);
        EXPECT_EQ(w->focusWidget(), w->lstTo->Chosen);
        // Nothing is asked of the server's files and no COPY is sent.
        for (const QString &sql : sent)
            EXPECT_FALSE(sql.contains(u("COPY"), Qt::CaseInsensitive) || sql.contains(u("pg_stat_file"))) << sql.toStdString();
        EXPECT_TRUE(QDir(Dir()).entryList(QDir::Files).isEmpty()) << QDir(Dir()).entryList(QDir::Files).join(u(" ")).toStdString();
    }
    f->dbsMain()->setStatementObserver({});
    // Letter case tells t and "T" apart on this server: one run, a file for each.
    ASSERT_TRUE(ChooseTables(w, {{s, u("t")}, {s, u("T")}, {s, u("a/b")}}));
    Exec([&] { w->actExec->trigger(); });
    ASSERT_EQ(Boxes.last(), u("処理を完了しました。")) << Boxes.join(u("|")).toStdString();
    auto fileText = [&](const QString &table) {
        QFile file(Dir() + s + u(".") + table + u(".dat"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : u("(missing)");
    };
    EXPECT_EQ(fileText(u("t")), u("4\n"));
    EXPECT_EQ(fileText(u("T")), u("5\n5\n5\n"));
    EXPECT_EQ(fileText(u("a_b")), u("1\n"));
}

// A run the user stops in the run log after its first statement is not reported as done: the
// second table was never unloaded, and the window says so.
TEST_F(CopyCompareTest, AnUnloadStoppedInTheRunLogIsNotReportedAsDone)
{
    exec(u("CREATE TABLE t1 (id int); INSERT INTO t1 VALUES (1); CREATE TABLE t2 (id int); INSERT INTO t2 VALUES (2)"));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ChooseTables(w, {{schema(), u("t1")}, {schema(), u("t2")}}));
    // The user closes the run log while the first COPY runs and confirms the stop.
    EXPECT_TRUE(RunClosingTheLogAtTheFirstCopy(f, w));
    EXPECT_TRUE(Boxes.contains(u("処理を中断しますか？"))) << Boxes.join(u("|")).toStdString();
    EXPECT_TRUE(QFileInfo::exists(Dir() + schema() + u(".t1.dat")));
    EXPECT_FALSE(QFileInfo::exists(Dir() + schema() + u(".t2.dat")));
    EXPECT_FALSE(Boxes.contains(u("処理を完了しました。"))) << Boxes.join(u("|")).toStdString();
    EXPECT_EQ(Boxes.last(), u("1 件の COPY 文が失敗しました。"));
}

// What psql's \copy writes for the same statement: the judge of an unload's bytes. The
// command is one psql line ("\copy … TO 'file' …"); the file's bytes, empty on a failure.
QByteArray PsqlCopyBytes(const QString &command, const QString &file, const QString &searchPath)
{
    QTemporaryDir dir;
    QFile script(dir.path() + u("/copy.sql"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(command.toUtf8() + "\n");
    script.close();
    const QString errors = testdb::psqlFile(script.fileName(), searchPath, QString(), {u("-v"), u("ON_ERROR_STOP=1")});
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    QFile out(file);
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An unload into a folder that already holds the table's file asks before it writes over it,
// for every table whose name SQL quotes (capitals, blanks, a keyword) as for a plain one: the
// check looks for the file COPY writes, named by the table's catalog name. Declined, the older
// file stays byte for byte. Before, the check looked for the file of the name as the list
// shows it ("\"Emp\"") and the older file was replaced without a question.
TEST_F(CopyCompareTest, AnUnloadAsksBeforeOverwritingTheFileOfEveryTableWhoseNameSqlQuotes)
{
    const QStringList names = {u("Emp"), u("order"), u("my table"), u("plain")};
    for (const QString &name : names)
        exec(u("CREATE TABLE %1 (id int); INSERT INTO %1 VALUES (1)").arg(QuoteIdentifier(name, true)));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(ChooseTables(w, {{schema(), name}}));
        const QString file = Dir() + schema() + u(".") + name + u(".dat");
        Answer = [](MessageBoxRequest &r) { return (r.flags & 0xF) == MB_YESNO ? IDYES : IDOK; };
        Exec([&] { w->actExec->trigger(); });
        ASSERT_EQ(Boxes.last(), u("処理を完了しました。")) << Boxes.join(u("|")).toStdString();
        ASSERT_EQ(FileBytes(file), QByteArray("1\n"));
        // An older unload stands in the folder now.
        {
            QFile old(file);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("older\n");
        }
        Answer = [](MessageBoxRequest &r) {
            return r.text.startsWith(u("次のファイルは既に存在します。")) ? IDNO : (r.flags & 0xF) == MB_YESNO ? IDYES : IDOK;
        };
        ASSERT_TRUE(ChooseTables(w, {{schema(), name}}));
        Exec([&] { w->actExec->trigger(); });
        ASSERT_EQ(Boxes.size(), 2) << Boxes.join(u("|")).toStdString();
        EXPECT_TRUE(Boxes.at(1).startsWith(u("次のファイルは既に存在します。\r\n") + file + u("\r\n上書きしますか？")))
            << Boxes.at(1).toStdString();
        EXPECT_EQ(FileBytes(file), QByteArray("older\n"));
    }
}

// The statements the window sends against what psql's \copy writes for the same choice, byte
// for byte: a partitioned table (the server copies no rows out of a partitioned table by its
// name, so it goes out through a query), whole and by chosen columns; a delimiter typed as a
// blank and a tab pasted into the box (each is that delimiter, not the default); a query
// typed as a statement, ending in ";". Before, the partitioned table was refused by the
// server, the blank and the tab gave the default delimiter and the ";" a syntax error.
TEST_F(CopyCompareTest, UnloadsWriteTheBytesPsqlsCopyWritesForTheSameChoice)
{
    exec(u("CREATE TABLE parted (id int, name text, note text) PARTITION BY RANGE (id);"
           "CREATE TABLE parted_1 PARTITION OF parted FOR VALUES FROM (0) TO (10);"
           "CREATE TABLE parted_2 PARTITION OF parted FOR VALUES FROM (10) TO (20);"
           "INSERT INTO parted VALUES (1, 'a b', NULL), (12, 'c', 'x,y'), (5, 'd\"e', '');"
           "CREATE TABLE plain (id int, name text); INSERT INTO plain VALUES (1, 'a b'), (2, NULL)"));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    const QString s = QuoteIdentifier(schema(), true);
    struct Case {
        const char *Name;
        std::function<void()> Choose; // the boxes as the user sets them
        QString File;                 // the file the window writes
        QString Copy;                 // psql's \copy of the same choice (%1 the file)
    };
    const QList<Case> cases = {
        {"partitioned, whole", [&] { ChooseTables(w, {{schema(), u("parted")}}); w->SetFormatTo(0); },
         Dir() + schema() + u(".parted.dat"), u("\\copy (SELECT * FROM %1.parted) TO '%2'").arg(s)},
        {"partitioned, csv",
         [&] {
             ChooseTables(w, {{schema(), u("parted")}});
             w->SetFormatTo(1);
             w->chkHeaderTo->setChecked(false);
             w->chkForceQuote->setChecked(false);
         },
         Dir() + schema() + u(".parted.dat"), u("\\copy (SELECT * FROM %1.parted) TO '%2' CSV").arg(s)},
        {"partitioned, two columns",
         [&] {
             w->SetFormatTo(0);
             w->SetOutputMode(1);
             w->cmbSchemaTo->setEditText(schema());
             w->cmbTableTo->setEditText(u("parted"));
             Flush();
             // note, then id: the columns in the order the user adds them.
             for (const char *column : {"note", "id"}) {
                 for (int i = 0; i < w->lstTo->Available->topLevelItemCount(); ++i) {
                     QTreeWidgetItem *it = w->lstTo->Available->topLevelItem(i);
                     it->setSelected(it->text(0) == u(column));
                 }
                 w->lstTo->Add();
             }
         },
         Dir() + schema() + u(".parted.dat"), u("\\copy (SELECT note, id FROM %1.parted) TO '%2'").arg(s)},
        {"a blank delimiter", [&] { ChooseTables(w, {{schema(), u("plain")}}); w->SetFormatTo(0); w->txtDelimiterTo->setText(u(" ")); },
         Dir() + schema() + u(".plain.dat"), u("\\copy %1.plain TO '%2' DELIMITER ' '").arg(s)},
        {"a pasted tab in csv",
         [&] {
             ChooseTables(w, {{schema(), u("plain")}});
             w->SetFormatTo(1);
             w->chkHeaderTo->setChecked(false);
             w->chkForceQuote->setChecked(false);
             w->txtDelimiterTo->clear();
             QApplication::clipboard()->setText(u("\t"));
             w->txtDelimiterTo->setFocus();
             w->txtDelimiterTo->paste();
         },
         Dir() + schema() + u(".plain.dat"), u("\\copy %1.plain TO '%2' CSV DELIMITER E'\\t'").arg(s)},
        {"a query ending in a semicolon",
         [&] {
             w->txtDelimiterTo->clear();
             w->SetFormatTo(0);
             w->SetOutputMode(2);
             w->txtQuery->setText(u("SELECT id, name\nFROM %1.plain ORDER BY id;\n").arg(s));
         },
         Dir() + u("query.dat"), u("\\copy (SELECT id, name FROM %1.plain ORDER BY id) TO '%2'").arg(s)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(c.File);
        c.Choose();
        Exec([&] { w->actExec->trigger(); });
        ASSERT_EQ(Boxes.last(), u("処理を完了しました。")) << Boxes.join(u("|")).toStdString();
        const QByteArray written = FileBytes(c.File);
        const QString judge = ServerDir->path() + u("/judge.dat");
        QFile::remove(judge);
        EXPECT_EQ(written, PsqlCopyBytes(c.Copy.arg(judge), judge, schema()));
        EXPECT_FALSE(written.isEmpty());
        QFile::remove(c.File);
    }
}

// A CSV load of a whole table with "NULL値を空文字として読み込む" names in FORCE NOT NULL the
// columns COPY reads, never a generated one: the rows come in, empty fields as empty strings,
// as psql's \copy with the same columns named loads them. Before, the generated column was
// named and the server refused the load.
TEST_F(CopyCompareTest, ForceNotNullOfAWholeTableLeavesGeneratedColumnsOut)
{
    exec(u("CREATE TABLE g (a int, b text, twice int GENERATED ALWAYS AS (a * 2) STORED, c text);"
           "CREATE TABLE judge (a int, b text, twice int GENERATED ALWAYS AS (a * 2) STORED, c text)"));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    QFile data(Dir() + u("g.csv"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("1,,x\n2,y,\n");
    data.close();
    QFile::setPermissions(data.fileName(), QFileDevice::Permissions(0x6666));
    ChooseLoad(w, data.fileName(), u("g"));
    w->SetFormatFrom(1);
    w->chkHeaderFrom->setChecked(false);
    if (!w->chkForceNotNull->isChecked())
        w->chkForceNotNull->click();
    ASSERT_TRUE(w->chkForceNotNull->isChecked());
    Exec([&] { w->actExec->trigger(); });
    ASSERT_EQ(Boxes.last(), u("処理を完了しました。\r\n2 行を読み込みました。")) << Boxes.join(u("|")).toStdString();
    QTemporaryDir dir;
    QFile script(dir.path() + u("/load.sql"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(u("\\copy judge FROM '%1' CSV FORCE NOT NULL a, b, c\n").arg(data.fileName()).toUtf8());
    script.close();
    EXPECT_TRUE(testdb::psqlFile(script.fileName(), schema(), QString(), {u("-v"), u("ON_ERROR_STOP=1")}).isEmpty());
    const QString rows = u("SELECT string_agg(format('%s|%s|%s|%s', a, coalesce(b, '<null>'), twice, coalesce(c, '<null>')), ';' ORDER BY a) FROM %1");
    EXPECT_EQ(scalar(rows.arg(u("g"))), u("1||2|x;2|y|4|"));
    EXPECT_EQ(scalar(rows.arg(u("g"))), scalar(rows.arg(u("judge"))));
}

// A table with a generated column, partitioned or not, unloaded whole by DB→ファイル in each
// format and loaded back whole by ファイル→DB into an empty twin: every row comes back, the
// generated column computed anew. The column lists of カラム指定 on both tabs offer the columns
// COPY may name, never a generated one. Before, a partitioned table went out as
// COPY (SELECT * …) with its generated column, and the window's own load of the file failed
// ("extra data after last expected column"); the column lists offered the generated column,
// which the server then refused.
TEST_F(CopyCompareTest, AWholeTableWithAGeneratedColumnGoesOutAndComesBackThroughTheWindow)
{
    exec(u("CREATE TABLE part (id int, \"a b\" text, twice int GENERATED ALWAYS AS (id * 2) STORED, c text) PARTITION BY RANGE (id);"
           "CREATE TABLE part_1 PARTITION OF part FOR VALUES FROM (0) TO (100);"
           "CREATE TABLE part_2 PARTITION OF part FOR VALUES FROM (100) TO (1000);"
           "INSERT INTO part (id, \"a b\", c) VALUES (1, 'x', NULL), (150, NULL, 'y|z'), (2, '', 'w');"
           "CREATE TABLE plain (id int, \"a b\" text, twice int GENERATED ALWAYS AS (id * 2) STORED, c text);"
           "INSERT INTO plain (id, \"a b\", c) SELECT id, \"a b\", c FROM part;"
           "CREATE TABLE part_back (LIKE part INCLUDING GENERATED) PARTITION BY RANGE (id);"
           "CREATE TABLE part_back_1 PARTITION OF part_back FOR VALUES FROM (0) TO (1000);"
           "CREATE TABLE plain_back (LIKE plain INCLUDING GENERATED)"));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    const QString rows = u("SELECT string_agg(concat_ws('|', id, coalesce(\"a b\", '<null>'), twice, coalesce(c, '<null>')), ';' "
                           "ORDER BY id) FROM %1");
    const struct {
        const char *table, *back;
        int format;
    } cases[] = {
        {"part", "part_back", 0}, {"part", "part_back", 1}, {"part", "part_back", 2}, {"plain", "plain_back", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " format " + std::to_string(c.format));
        exec(u("TRUNCATE %1").arg(u(c.back)));
        ASSERT_TRUE(ChooseTables(w, {{schema(), u(c.table)}}));
        w->SetFormatTo(c.format);
        Exec([&] { w->btnExecClick(); });
        ASSERT_EQ(Boxes.last(), u("処理を完了しました。")) << Boxes.join(u("|")).toStdString();
        ChooseLoad(w, Dir() + schema() + u(".") + u(c.table) + u(".dat"), u(c.back));
        w->SetFormatFrom(c.format);
        w->chkForceNotNull->setChecked(false);
        Exec([&] { w->btnExecClick(); });
        EXPECT_FALSE(Boxes.join(u("|")).contains(u("失敗"))) << Boxes.join(u("|")).toStdString();
        EXPECT_EQ(scalar(rows.arg(u(c.back))), scalar(rows.arg(u(c.table))));
        EXPECT_EQ(scalar(u("SELECT count(*) FROM %1").arg(u(c.back))), u("3"));
        w->lstTo->RemoveAll();
    }
    // カラム指定 on either tab: the columns COPY may name.
    for (const char *table : {"part", "plain"}) {
        SCOPED_TRACE(table);
        w->pagLoader->setCurrentWidget(w->tabUnload);
        w->SetOutputMode(1);
        w->cmbSchemaTo->setEditText(schema());
        w->cmbTableTo->setEditText(u(table));
        Flush();
        EXPECT_EQ(ListColumn(w->lstTo->Available), (QStringList{u("id"), u("a b"), u("c")}));
        w->pagLoader->setCurrentWidget(w->tabLoad);
        w->SetInputMode(1);
        w->cmbSchemaFrom->setEditText(schema());
        w->cmbTableFrom->setEditText(u(table));
        Flush();
        EXPECT_EQ(ListColumn(w->lstFrom->Available), (QStringList{u("id"), u("a b"), u("c")}));
    }
}

// A load that fails at a bad line stores nothing and says which line of the data file it
// was, with the server's own words and their context. Before, the line was never named.
TEST_F(CopyCompareTest, ALoadThatFailsAtABadLineNamesTheLine)
{
    exec(u("CREATE TABLE n (a int)"));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    QFile data(Dir() + u("n.dat"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("1\n2\nthree\n4\n");
    data.close();
    QFile::setPermissions(data.fileName(), QFileDevice::Permissions(0x6666));
    ChooseLoad(w, data.fileName(), u("n"));
    w->SetFormatFrom(0);
    Exec([&] { w->actExec->trigger(); });
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith(u("1 件の COPY 文が失敗しました。")));
    EXPECT_TRUE(Boxes.last().contains(u("データファイルの 3 行目でエラーが発生したため、データは読み込まれていません。")))
        << Boxes.last().toStdString();
    EXPECT_TRUE(Boxes.last().contains(u("three"))) << Boxes.last().toStdString();
    EXPECT_EQ(scalar(u("SELECT count(*) FROM n")), u("0"));
}

// A load the user stops with Esc while the server reads the file (the call's wait cancels the
// COPY) says that it was stopped and that nothing was read in; psql counts no row. Before, the
// server's cancel was reported as an error at the line of the file it had come to.
TEST_F(CopyCompareTest, ALoadStoppedByTheUserSaysSoAndNamesNoLine)
{
    // Each row takes the server a millisecond (a row trigger that sleeps): the COPY of 3,000
    // lines runs long enough for the Esc whatever the machine's load.
    exec(u("CREATE TABLE big (a int, b text);"
           "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN PERFORM pg_sleep(0.001); RETURN NEW; END';"
           "CREATE TRIGGER slow BEFORE INSERT ON big FOR EACH ROW EXECUTE FUNCTION slow()"));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    QByteArray lines;
    for (int i = 1; i <= 3000; ++i)
        lines += QByteArray::number(i) + "\tsome text of the row\n";
    ChooseLoad(w, ServerFile(u("big.dat"), lines), u("big"));
    w->SetFormatFrom(0);
    // Esc to the window in front once the COPY has gone to the server (while its answer is
    // waited for).
    bool sent = false;
    f->dbsMain()->setStatementObserver([&](const QString &sql) {
        if (sent || !sql.startsWith(u("COPY ")))
            return;
        sent = true;
        QTimer::singleShot(0, [] {
            // The run log stands in front of the main window while it runs.
            QWidget *front = TfrmDDLExec::Windows().isEmpty() ? QApplication::activeWindow() : TfrmDDLExec::Windows().first();
            QApplication::setActiveWindow(front);
            QCoreApplication::postEvent(front, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(front, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
        });
    });
    Exec([&] { w->actExec->trigger(); });
    f->dbsMain()->setStatementObserver({});
    EXPECT_TRUE(sent);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_EQ(Boxes.last(), u("ロードを中断しました。データは読み込まれていません。")) << Boxes.join(u("|")).toStdString();
    EXPECT_EQ(scalar(u("SELECT count(*) FROM big")), u("0"));
}

// An unload that fails part way into a file that was not there before (the server's disk
// fills) leaves that file written in part: the failure names it. Before, only the count of
// failed statements was said.
TEST_F(CopyCompareTest, AnUnloadThatFailsPartWayIntoANewFileNamesIt)
{
    exec(u("CREATE TABLE big AS SELECT i, md5(i::text) AS t FROM generate_series(1, 40000) i"));
    TfrmObject *f = Open();
    TfrmLoader *w = OpenLoaderOnServerFolder(f);
    ASSERT_NE(w, nullptr);
    testsupport::TSmallDisk disk(Dir() + u("disk"), 256 * 1024);
    ASSERT_TRUE(disk.Ok()) << disk.Error().toStdString();
    QFile::setPermissions(disk.Folder(), QFileDevice::Permissions(0x7777));
    w->txtSaveDir->setText(disk.Folder() + u("/"));
    const QString big = disk.Folder() + u("/") + schema() + u(".big.dat");
    ASSERT_TRUE(ChooseTables(w, {{schema(), u("big")}}));
    Exec([&] { w->actExec->trigger(); });
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith(u("1 件の COPY 文が失敗しました。"))) << Boxes.last().toStdString();
    EXPECT_TRUE(QFileInfo::exists(big));
    EXPECT_TRUE(Boxes.last().contains(u("次のファイルが作成されています。失敗した COPY 文のファイルは途中までしか書き込まれていない可能性があります。\r\n")
                                      + big))
        << Boxes.last().toStdString();
}

// ---- comparison ----

class CompareTest : public CopyCompareTest
{
protected:
    // Schemas A (the test's) and B, each with the objects of `common` (%1 the schema).
    void MakeTwins(const QString &common)
    {
        A = schema();
        B = schema() + u("_b");
        exec(common.arg(A));
        exec(u("CREATE SCHEMA %1").arg(B));
        exec(common.arg(B));
    }
    void MakeSchemas()
    {
        const QString common = u("CREATE TABLE %1.same (id int PRIMARY KEY, name text);"
                                 "CREATE TABLE %1.\"Mixed Case\" (x int);"
                                 "CREATE INDEX same_name ON %1.same (name);"
                                 "CREATE VIEW %1.last_orders AS SELECT id FROM %1.same;"
                                 "CREATE FUNCTION %1.f(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a';"
                                 "CREATE FUNCTION %1.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
                                 "CREATE TRIGGER tr BEFORE INSERT ON %1.same FOR EACH ROW EXECUTE FUNCTION %1.trg();"
                                 "CREATE TRIGGER tr BEFORE INSERT ON %1.\"Mixed Case\" FOR EACH ROW EXECUTE FUNCTION %1.trg();"
                                 "CREATE SEQUENCE %1.s START 5;"
                                 "CREATE TYPE %1.mood AS ENUM ('a', 'b');"
                                 "CREATE RULE r AS ON UPDATE TO %1.same DO INSTEAD NOTHING;");
        MakeTwins(common);
        // Differences: a column, a function overload, a procedure's parameter name, one-side objects.
        exec(u("ALTER TABLE %1.\"Mixed Case\" ADD COLUMN y text;"
               "CREATE FUNCTION %1.f(a text) RETURNS integer LANGUAGE sql AS 'SELECT 1';"
               "CREATE PROCEDURE %1.p(x integer) LANGUAGE sql AS 'SELECT 1';"
               "CREATE TABLE %1.only_a (x int)").arg(A));
        exec(u("CREATE PROCEDURE %1.p(y integer) LANGUAGE sql AS 'SELECT 1';"
               "CREATE SEQUENCE %1.only_b").arg(B));
    }
    TfrmComp *OpenComparison()
    {
        Main->FindAction(u("actViewComp"))->trigger();
        Flush();
        for (QWidget *w : Main->ChildWindows())
            if (auto *c = qobject_cast<TfrmComp *>(w); c && !Seen.contains(c)) {
                Seen << c;
                return c;
            }
        return nullptr;
    }
    // The comparison window of the test's connection on two named schemas, with only the
    // kind button `kind` (0 tables … 7 rules) down when given.
    TfrmComp *CompareSchemas(const QString &one, const QString &two, int kind = -1)
    {
        Open();
        TfrmComp *w = OpenComparison();
        if (!w)
            return nullptr;
        w->cmbSchema1->setEditText(one);
        w->cmbSchema2->setEditText(two);
        if (kind >= 0)
            w->KindButtons.at(kind)->setChecked(true);
        return w;
    }
    // Schemas A and B compared for the kind of button `kind` through the 実行 button; the
    // results, with the window in `w`.
    QMap<QString, QString> CompareAB(int kind, TfrmComp *&w)
    {
        w = CompareSchemas(A, B, kind);
        if (!w) {
            ADD_FAILURE() << "no comparison window";
            return {};
        }
        ClickExec(w);
        Flush();
        return Results(w);
    }
    static QMap<QString, QString> Results(TfrmComp *w)
    {
        QMap<QString, QString> m;
        for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = w->lstComp->topLevelItem(i);
            m.insert(it->text(2) + u(" ") + it->text(0) + (it->text(3).isEmpty() ? QString() : u("(") + it->text(3) + u(")")), it->text(5));
        }
        return m;
    }
    // 125 objects of each of the eight kinds in a schema of `conn` (made when missing) (tables t1…, indexes
    // i1…, views v1…, functions f1…, types y1…, triggers g1…, sequences q1…, rules r1…, and the
    // trigger function trg). With `changed`, every tenth object of each kind differs from the
    // same schema made without it: a column, the indexed column, the view's condition, the
    // function's body (`SELECT a + 1` against `SELECT a`), an attribute's type, the trigger's
    // event, the sequence's start, the rule's action.
    static void MakeThousandObjects(PGconn *conn, const QString &schemaName, bool changed)
    {
        testdb::exec(conn, u("CREATE SCHEMA IF NOT EXISTS %1;"
                             "CREATE FUNCTION %1.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
                             "DO $$DECLARE d boolean; BEGIN FOR i IN 1..125 LOOP"
                             " d := %2 AND i % 10 = 0;"
                             " EXECUTE format('CREATE TABLE %1.t%s (id int PRIMARY KEY, name text, made date%s)', i,"
                             "   CASE WHEN d THEN ', extra text' ELSE '' END);"
                             " EXECUTE format('CREATE INDEX i%s ON %1.t%s (%s)', i, i, CASE WHEN d THEN 'made' ELSE 'name' END);"
                             " EXECUTE format('CREATE VIEW %1.v%s AS SELECT id, name FROM %1.t%s WHERE id > %s', i, i,"
                             "   CASE WHEN d THEN 1 ELSE 0 END);"
                             " EXECUTE format('CREATE FUNCTION %1.f%s(a integer) RETURNS integer LANGUAGE sql AS %L', i,"
                             "   CASE WHEN d THEN 'SELECT a + 1' ELSE 'SELECT a' END);"
                             " EXECUTE format('CREATE TYPE %1.y%s AS (x int, y %s)', i, CASE WHEN d THEN 'bigint' ELSE 'text' END);"
                             " EXECUTE format('CREATE TRIGGER g%s BEFORE %s ON %1.t%s FOR EACH ROW EXECUTE FUNCTION %1.trg()', i,"
                             "   CASE WHEN d THEN 'UPDATE' ELSE 'INSERT' END, i);"
                             " EXECUTE format('CREATE SEQUENCE %1.q%s START %s', i, CASE WHEN d THEN 5 ELSE 1 END);"
                             " EXECUTE format('CREATE RULE r%s AS ON DELETE TO %1.t%s DO INSTEAD %s', i, i,"
                             "   CASE WHEN d THEN 'SELECT 1' ELSE 'NOTHING' END);"
                             " END LOOP; END$$")
                               .arg(QuoteIdentifier(schemaName, true), changed ? u("true") : u("false")));
    }
    // The comparison's 実行 button clicked as the user clicks it.
    static void ClickExec(TfrmComp *w)
    {
        for (QToolBar *bar : w->findChildren<QToolBar *>())
            if (QWidget *button = bar->widgetForAction(w->actExec)) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no 実行 button";
    }
    // A side's connection chosen in its box as the user chooses it (the keyboard on the box).
    static void ChooseConnection(QComboBox *box, TfrmObject *f)
    {
        int target = -1;
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i).value<void *>() == static_cast<void *>(static_cast<TkdConnForm *>(f)))
                target = i;
        ASSERT_GE(target, 0);
        box->setFocus();
        while (box->currentIndex() < target)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > target)
            QTest::keyClick(box, Qt::Key_Up);
    }
    // The rows "内容不一致" of each kind, and every other outcome that is not "内容一致".
    static QMap<QString, QStringList> Differences(TfrmComp *w, QStringList &others)
    {
        QMap<QString, QStringList> byKind;
        for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *it = w->lstComp->topLevelItem(i);
            if (it->text(5) == u("内容不一致"))
                byKind[it->text(2)] << it->text(0);
            else if (it->text(5) != u("内容一致"))
                others << it->text(1) + u(".") + it->text(0) + u(" ") + it->text(5);
        }
        for (QStringList &names : byKind)
            names.sort();
        return byKind;
    }
    // Every tenth object of the kind's letter: t10, t100, t110, t120, t20 … (sorted as text).
    static QStringList EveryTenth(const char *letter)
    {
        QStringList names;
        for (int i = 10; i <= 120; i += 10)
            names << QString::fromLatin1(letter) + QString::number(i);
        names.sort();
        return names;
    }
    // The twelve changed objects of each kind and nothing else.
    static void ExpectTwelveOfEachKind(TfrmComp *w)
    {
        QStringList others;
        const QMap<QString, QStringList> found = Differences(w, others);
        EXPECT_TRUE(others.isEmpty()) << others.size() << ": " << others.mid(0, 20).join(u(", ")).toStdString();
        const QList<QPair<const char *, const char *>> kinds = {{"TABLE", "t"}, {"INDEX", "i"}, {"VIEW", "v"},
                                                                {"FUNCTION", "f"}, {"TYPE", "y"}, {"TRIGGER", "g"},
                                                                {"SEQUENCE", "q"}, {"RULE", "r"}};
        int total = 0;
        for (const auto &[kind, letter] : kinds) {
            EXPECT_EQ(found.value(u(kind)), EveryTenth(letter)) << kind;
            total += int(found.value(u(kind)).size());
        }
        EXPECT_EQ(total, 96);
    }
    QString A, B;
    QList<TfrmComp *> Seen;
};

// The comparison's schema lists hold the catalog's names whole: a schema whose name differs
// from another only by a trailing blank is offered as itself, and chosen it is the schema
// compared.
TEST_F(CompareTest, ASchemaThatDiffersByABlankIsOfferedAndComparedAsItself)
{
    const QString twin = ExtraSchema(schema() + u(" "));
    exec(u("CREATE TABLE only_here (x int); CREATE TABLE same (x int)"));
    exec(u("CREATE TABLE %1.only_twin (x int); CREATE TABLE %1.same (x int)").arg(QuoteIdentifier(twin, true)));
    Open();
    TfrmComp *w = OpenComparison();
    ASSERT_NE(w, nullptr);
    auto choose = [&](TDropDownComboBox *box, const QString &name) {
        box->showPopup();
        Flush();
        const int i = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        box->hidePopup();
        if (i < 0)
            return false;
        box->setCurrentIndex(i);
        return box->currentText() == name;
    };
    ASSERT_TRUE(choose(w->cmbSchema1, schema()));
    // shown as SQL writes it, so that it does not look like its twin
    ASSERT_TRUE(choose(w->cmbSchema2, u("\"") + twin + u("\""))) << "the twin is offered as itself";
    Exec([&] { w->btnExecClick(); });
    EXPECT_EQ(Boxes.last(), u("オブジェクト比較を終了しました。"));
    const QMap<QString, QString> r = Results(w);
    EXPECT_EQ(r.value(u("TABLE only_here")), u("比較先１にのみ存在"));
    EXPECT_EQ(r.value(u("TABLE only_twin")), u("比較先２にのみ存在"));
    EXPECT_EQ(r.value(u("TABLE same")), u("内容一致"));
}

// Two logons with one caption, the address of both leading to the sandbox when the first logged
// on and to a second server when the second did (a relay at one address, retargeted between
// them). オブジェクト比較 opened with either in front takes that window for both places, by the
// window and not by the caption, and compares what that window's server holds: the table only the
// sandbox has from the first, the one only the second server has from the second. The comparison
// runs in the connection windows' own sessions and opens none of its own.
TEST_F(CompareTest, AComparisonOpenedFromEitherOfTwoLogonsWithOneCaptionComparesThatWindowsServer)
{
    const QString b = ExtraSchema(schema() + u("_b"));
    exec(u("CREATE TABLE only_first (x int)"));
    testdb::TwoLogonsOneCaption two;
    const QString trouble = two.Start(schema(), u("CREATE SCHEMA %1; CREATE SCHEMA %2; CREATE TABLE %1.only_second (x int)").arg(schema(), b));
    ASSERT_TRUE(trouble.isEmpty()) << trouble.toStdString();
    const struct {
        TfrmObject *window;
        const char *table;
    } cases[] = {{two.First, "only_first"}, {two.Other, "only_second"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        c.window->FormActivate();
        Flush();
        TfrmComp *w = OpenComparison();
        ASSERT_NE(w, nullptr);
        for (QComboBox *box : {w->cmbDBName1, w->cmbDBName2})
            EXPECT_EQ(box->currentData().value<void *>(), static_cast<void *>(static_cast<TkdConnForm *>(c.window)));
        w->cmbSchema1->setEditText(schema());
        w->cmbSchema2->setEditText(b);
        ClickExec(w);
        Flush();
        const QStringList tables = Results(w).keys().filter(u("TABLE "));
        EXPECT_EQ(tables, QStringList{u("TABLE ") + QLatin1String(c.table)});
    }
}

TEST_F(CompareTest, TwoSchemasComparedByTheirScripts)
{
    MakeSchemas();
    TfrmObject *f = Open();
    TfrmComp *w = OpenComparison();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), u("オブジェクト比較"));
    // Both places start on the same connection with every schema: refused.
    Exec([&] { w->btnExecClick(); });
    EXPECT_EQ(Boxes, QStringList{u("比較先が同一の場所を示しています。")});

    const TScriptOption before = TScriptOption::Global();
    w->cmbSchema1->setEditText(A);
    w->cmbSchema2->setEditText(B);
    Exec([&] { w->btnExecClick(); });
    EXPECT_EQ(Boxes.last(), u("オブジェクト比較を終了しました。"));
    const QMap<QString, QString> r = Results(w);
    EXPECT_EQ(r.value(u("TABLE same")), u("内容一致"));
    EXPECT_EQ(r.value(u("TABLE Mixed Case")), u("内容不一致"));
    EXPECT_EQ(r.value(u("INDEX same_name")), u("内容一致"));
    EXPECT_EQ(r.value(u("VIEW last_orders")), u("内容一致"));
    EXPECT_EQ(r.value(u("FUNCTION f(integer)")), u("内容一致"));
    EXPECT_EQ(r.value(u("FUNCTION f(pg_catalog.text)")), u("比較先１にのみ存在"));
    EXPECT_EQ(r.value(u("FUNCTION p(integer)")), u("内容不一致")) << "a parameter name differs";
    EXPECT_EQ(r.value(u("TRIGGER tr(same)")), u("内容一致"));
    EXPECT_EQ(r.value(u("TRIGGER tr(Mixed Case)")), u("内容一致"));
    EXPECT_EQ(r.value(u("SEQUENCE s")), u("内容一致"));
    EXPECT_EQ(r.value(u("TYPE mood")), u("内容一致"));
    EXPECT_EQ(r.value(u("RULE r(same)")), u("内容一致"));
    EXPECT_EQ(r.value(u("TABLE only_a")), u("比較先１にのみ存在"));
    EXPECT_EQ(r.value(u("SEQUENCE only_b")), u("比較先２にのみ存在"));
    EXPECT_FALSE(r.values().contains(u("比較できません")));
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        w->resize(900, 560);
        Flush();
        EXPECT_TRUE(w->grab().save(dir + u("/compare.png")));
    }
    // The user's script options are as they were.
    EXPECT_EQ(TScriptOption::Global().Owner, before.Owner);
    EXPECT_EQ(TScriptOption::Global().Index, before.Index);
    EXPECT_EQ(TScriptOption::Global().Insert, before.Insert);

    // Filters and one kind.
    w->chkEqurl->setChecked(false);
    w->KindButtons.at(0)->setChecked(true); // tables only
    Exec([&] { w->btnExecClick(); });
    const QMap<QString, QString> tables = Results(w);
    EXPECT_EQ(tables.keys(), (QStringList{u("TABLE Mixed Case"), u("TABLE only_a")}));
    EXPECT_TRUE(TCompOption::Global().NotEqurl);
    EXPECT_FALSE(TCompOption::Global().Equrl);

    // All schemas of side 1 against schema B: the schema takes part in pairing.
    w->chkEqurl->setChecked(true);
    w->cmbSchema1->setEditText(u("(全て)"));
    Exec([&] { w->btnExecClick(); });
    int onlyOne = 0;
    for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i)
        onlyOne += w->lstComp->topLevelItem(i)->text(5) == u("比較先１にのみ存在") ? 1 : 0;
    EXPECT_GT(onlyOne, 0);

    // Opening a row opens the object on both sides.
    w->cmbSchema1->setEditText(A);
    Exec([&] { w->btnExecClick(); });
    for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i)
        w->lstComp->topLevelItem(i)->setSelected(w->lstComp->topLevelItem(i)->text(0) == u("Mixed Case"));
    const int before2 = Main->ChildWindows().size();
    w->mnuOpen->trigger();
    Flush();
    EXPECT_EQ(Main->ChildWindows().size(), before2 + 2);
    Q_UNUSED(f);
}

// Two identical schemas holding range types (one with a multirange type of a name of its
// own) and a table and a function that use them: nothing differs, and nothing is reported as
// not comparable. The types' constructors come with their types and are not compared on their
// own. Before, each constructor was listed as "比較できません" and the end message counted them.
TEST_F(CompareTest, RangeTypesOfIdenticalSchemasCompareWithoutTheirConstructors)
{
    MakeTwins(u("CREATE FUNCTION %1.f8_diff(a double precision, b double precision) RETURNS double precision "
                "LANGUAGE sql IMMUTABLE AS 'SELECT a - b';"
                "CREATE TYPE %1.floatrange AS RANGE (subtype = double precision, subtype_diff = %1.f8_diff);"
                "CREATE TYPE %1.textrange AS RANGE (subtype = text, collation = \"C\", "
                "multirange_type_name = %1.\"Text Ranges\");"
                "CREATE TABLE %1.booking (id integer PRIMARY KEY, during %1.floatrange);"
                "CREATE FUNCTION %1.span(r %1.floatrange) RETURNS double precision LANGUAGE sql "
                "AS 'SELECT upper(r) - lower(r)';"));
    ASSERT_EQ(scalar(u("SELECT count(*) FROM pg_depend WHERE classid = 'pg_proc'::regclass AND deptype = 'i' "
                       "AND refclassid = 'pg_type'::regclass AND refobjid IN (SELECT oid FROM pg_type "
                       "WHERE typnamespace = '%1'::regnamespace)").arg(A)),
              u("10"))
        << "the server made two constructors of each range type and three of each multirange type";
    TfrmComp *w = CompareSchemas(A, B);
    ASSERT_NE(w, nullptr);
    Boxes.clear();
    ClickExec(w);
    Flush();
    EXPECT_EQ(Boxes, QStringList{u("オブジェクト比較を終了しました。")});
    const QMap<QString, QString> r = Results(w);
    EXPECT_EQ(r.value(u("TYPE floatrange")), u("内容一致"));
    EXPECT_EQ(r.value(u("TYPE textrange")), u("内容一致"));
    EXPECT_EQ(r.value(u("FUNCTION span(floatrange)")), u("内容一致"));
    EXPECT_EQ(r.value(u("TABLE booking")), u("内容一致"));
    QStringList others;
    for (auto it = r.begin(); it != r.end(); ++it)
        if (it.value() != u("内容一致"))
            others << it.key() + u(" ") + it.value();
    EXPECT_TRUE(others.isEmpty()) << others.join(u(", ")).toStdString();
    for (const QString &key : r.keys())
        EXPECT_FALSE(key.startsWith(u("FUNCTION floatrange(")) || key.startsWith(u("FUNCTION floatmultirange("))
                     || key.startsWith(u("FUNCTION textrange(")) || key.startsWith(u("FUNCTION Text Ranges(")))
            << key.toStdString();
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        w->resize(900, 560);
        Flush();
        EXPECT_TRUE(w->grab().save(dir + u("/compare_range_types.png")));
    }
    // Only the differences: none.
    w->chkEqurl->setChecked(false);
    Boxes.clear();
    ClickExec(w);
    Flush();
    EXPECT_EQ(Boxes, QStringList{u("オブジェクト比較を終了しました。")});
    EXPECT_EQ(w->lstComp->topLevelItemCount(), 0);
}

// Two schemas whose names differ only in letter case, each chosen from its side's list with the
// keyboard (the lower-name option off): the comparison compares exactly those two. Before, the
// boxes' lower-case input turned "…_Cmp" into "…_cmp", so both sides named one schema and the
// comparison was refused as one place compared with itself.
TEST_F(CompareTest, LookAlikeSchemasChosenFromTheListsAreTheOnesCompared)
{
    TkdOption::Global().UseLowerName = false;
    const QString upper = schema() + u("_Cmp");
    const QString lower = schema() + u("_cmp");
    const testdb::ExtraSchemas schemas({upper, lower});
    exec(u("CREATE TABLE %1.same (x int); CREATE TABLE %1.only_upper (x int)").arg(QuoteIdentifier(upper, true)));
    exec(u("CREATE TABLE %1.same (x int); CREATE TABLE %1.only_lower (x int)").arg(QuoteIdentifier(lower, true)));
    Open();
    TfrmComp *w = OpenComparison();
    ASSERT_NE(w, nullptr);
    // Each schema listed as SQL writes it (the mixed-case one in double quotes).
    for (auto [box, name] : {std::pair{w->cmbSchema1, upper}, std::pair{w->cmbSchema2, lower}}) {
        const QString failed = combokeys::Choose(box, QuoteIdentifier(name, false));
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        EXPECT_EQ(box->currentText(), QuoteIdentifier(name, false));
        EXPECT_TRUE(combokeys::DropDownAndEnter(box));
        EXPECT_EQ(box->currentText(), QuoteIdentifier(name, false));
    }
    Exec([&] { w->actExec->trigger(); });
    EXPECT_EQ(Boxes.last(), u("オブジェクト比較を終了しました。")) << Boxes.join(u(" | ")).toStdString();
    const QMap<QString, QString> r = Results(w);
    EXPECT_EQ(r.value(u("TABLE same")), u("内容一致"));
    EXPECT_EQ(r.value(u("TABLE only_upper")), u("比較先１にのみ存在"));
    EXPECT_EQ(r.value(u("TABLE only_lower")), u("比較先２にのみ存在"));
}

// Twins by a trailing blank ("la" and "la ") look like twins: each side's schema box lists them
// as SQL writes them, as the object tree does (`…_la` and `"…_la "`), the one chosen is the one
// compared, and the result's スキーマ column shows each row's schema the same way. Before, both
// showed as "…_la" in the boxes and in the column.
TEST_F(CompareTest, TwinsByATrailingBlankLookLikeTwinsInTheBoxesAndTheResult)
{
    TkdOption::Global().UseLowerName = false;
    const QString plain = schema() + u("_la");
    const QString blank = schema() + u("_la ");
    const testdb::ExtraSchemas schemas({plain, blank});
    exec(u("CREATE TABLE %1.same (x int); CREATE TABLE %1.only_blank (x int)").arg(QuoteIdentifier(blank, true)));
    exec(u("CREATE TABLE %1.same (x int); CREATE TABLE %1.only_plain (x int)").arg(QuoteIdentifier(plain, true)));
    Open();
    TfrmComp *w = OpenComparison();
    ASSERT_NE(w, nullptr);
    const QString shownBlank = u("\"") + blank + u("\"");
    for (auto [box, shown] : {std::pair{w->cmbSchema1, shownBlank}, std::pair{w->cmbSchema2, plain}}) {
        const QString failed = combokeys::Choose(box, shown);
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        EXPECT_TRUE(items.contains(plain) && items.contains(shownBlank)) << items.join(u("|")).toStdString();
        EXPECT_EQ(box->currentText(), shown);
    }
    Exec([&] { w->actExec->trigger(); });
    EXPECT_EQ(Boxes.last(), u("オブジェクト比較を終了しました。")) << Boxes.join(u(" | ")).toStdString();
    QMap<QString, QString> schemaOf;
    for (int i = 0; i < w->lstComp->topLevelItemCount(); ++i)
        schemaOf.insert(w->lstComp->topLevelItem(i)->text(0), w->lstComp->topLevelItem(i)->text(1));
    EXPECT_EQ(schemaOf.value(u("only_blank")), shownBlank);
    EXPECT_EQ(schemaOf.value(u("only_plain")), plain);
    const QMap<QString, QString> r = Results(w);
    EXPECT_EQ(r.value(u("TABLE same")), u("内容一致"));
    EXPECT_EQ(r.value(u("TABLE only_blank")), u("比較先１にのみ存在"));
    EXPECT_EQ(r.value(u("TABLE only_plain")), u("比較先２にのみ存在"));
}

// Two schemas of 125 objects of each kind, every tenth different: exactly those twelve of
// each kind differ. Functions were all "内容一致": only the text after the quoted name on the
// owner line was compared.
TEST_F(CompareTest, TheTwelveChangedObjectsOfEachKindAndNoOther)
{
    // Names quoted in the scripts as the option's default has it: the owner line then quotes
    // the function's name that its CREATE line writes bare.
    testsupport::TOptionsGuard options;
    TkdOption::Global().UseLowerName = true;
    A = schema();
    B = schema() + u("_b");
    MakeThousandObjects(conn(), A, false);
    MakeThousandObjects(conn(), B, true);
    Open();
    TfrmComp *w = OpenComparison();
    ASSERT_NE(w, nullptr);
    w->cmbSchema1->setEditText(A);
    w->cmbSchema2->setEditText(B);
    Boxes.clear();
    ClickExec(w);
    Flush();
    EXPECT_EQ(Boxes, QStringList{u("オブジェクト比較を終了しました。")});
    // 1,126 pairs: 125 of each kind, 250 indexes with the keys, 126 functions with trg.
    EXPECT_EQ(w->lstComp->topLevelItemCount(), 125 * 8 + 125 + 1);
    ExpectTwelveOfEachKind(w);
    // Only the differences listed: the 96 rows.
    w->chkEqurl->setChecked(false);
    ClickExec(w);
    Flush();
    EXPECT_EQ(w->lstComp->topLevelItemCount(), 96);
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty()) {
        w->resize(900, 560);
        Flush();
        EXPECT_TRUE(w->grab().save(dir + u("/compare_twelve_of_each_kind.png")));
    }
}

// The same two schemas in two databases: compared by name on two connections, then, with the
// schema of the same name on both sides, every schema against every schema. Temporary schemas
// (of the comparing session and of another one) are left out of an all-schema comparison.
TEST_F(CompareTest, TheTwelveChangedObjectsOfEachKindInTwoDatabases)
{
    testsupport::TOptionsGuard options;
    TkdOption::Global().UseLowerName = true;
    QStringList databases;
    testdb::ConnPtr admin = testdb::connect();
    for (int n = 1; n <= 2; ++n) {
        databases << testdb::uniqueName(u("vantor_cmp%1_").arg(n));
        testdb::exec(admin.get(), u("CREATE DATABASE %1 TEMPLATE template0").arg(databases.last()));
    }
    struct Drop {
        QStringList names;
        ~Drop()
        {
            for (const QString &d : names)
                testdb::dropDatabase(d);
        }
    } drop{databases};
    testdb::ConnPtr one = testdb::connect(databases.at(0));
    testdb::ConnPtr two = testdb::connect(databases.at(1));
    MakeThousandObjects(one.get(), u("a"), false);
    MakeThousandObjects(two.get(), u("b"), true);
    const testdb::Params &p = testdb::params();
    TfrmObject *f1 = TfrmObject::Create({p.host, p.port, databases.at(0), u("a"), p.user, p.password});
    Flush();
    TfrmObject *f2 = TfrmObject::Create({p.host, p.port, databases.at(1), u("b"), p.user, p.password});
    Flush();
    ASSERT_TRUE(f1 && f2);
    TfrmComp *w = OpenComparison();
    ASSERT_NE(w, nullptr);
    ChooseConnection(w->cmbDBName1, f1);
    ChooseConnection(w->cmbDBName2, f2);
    EXPECT_EQ(w->OwnerForm(), f1);
    EXPECT_EQ(w->OwnerForm2(), f2);
    w->cmbSchema1->setEditText(u("a"));
    w->cmbSchema2->setEditText(u("b"));
    Boxes.clear();
    ClickExec(w);
    Flush();
    EXPECT_EQ(Boxes, QStringList{u("オブジェクト比較を終了しました。")});
    ExpectTwelveOfEachKind(w);

    // Every schema of both: the schema names now pair, and temporary tables of the comparing
    // session and of another session stay out.
    testdb::exec(two.get(), u("ALTER SCHEMA b RENAME TO a"));
    testdb::exec(one.get(), u("CREATE TEMPORARY TABLE other_session (x int)"));
    f1->ExecuteSQL(u("CREATE TEMPORARY TABLE this_session (x int PRIMARY KEY)"));
    ASSERT_EQ(testdb::scalar(one.get(), u("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'pg\\_temp\\_%'")).toInt(), 2);
    w->cmbSchema1->setEditText(AllSchemasText());
    w->cmbSchema2->setEditText(AllSchemasText());
    Boxes.clear();
    ClickExec(w);
    Flush();
    EXPECT_EQ(Boxes, QStringList{u("オブジェクト比較を終了しました。")});
    ExpectTwelveOfEachKind(w);
}

// Two schemas that differ only in the state of one rule: its script carries the state, so the
// rule differs.
TEST_F(CompareTest, ARuleThatDiffersOnlyInItsStateDiffers)
{
    A = schema();
    B = schema() + u("_b");
    exec(u("CREATE SCHEMA %1").arg(B));
    for (const QString &s : {A, B})
        exec(u("CREATE TABLE %1.t (id int); CREATE RULE kept AS ON DELETE TO %1.t DO INSTEAD NOTHING;"
               "CREATE RULE switched AS ON UPDATE TO %1.t DO INSTEAD NOTHING").arg(s));
    exec(u("ALTER TABLE %1.t DISABLE RULE switched").arg(B));
    TfrmComp *w = nullptr;
    const QMap<QString, QString> r = CompareAB(7, w); // rules
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(r.value(u("RULE kept(t)")), u("内容一致"));
    EXPECT_EQ(r.value(u("RULE switched(t)")), u("内容不一致"));
    // Enabled ALWAYS against REPLICA differs as well.
    exec(u("ALTER TABLE %1.t ENABLE ALWAYS RULE switched; ALTER TABLE %2.t ENABLE REPLICA RULE switched").arg(A, B));
    ClickExec(w);
    Flush();
    EXPECT_EQ(Results(w).value(u("RULE switched(t)")), u("内容不一致"));
}

// Two schemas whose tables differ only in a row-level security policy (its expression, its
// roles, whether it is restrictive) or only in whether row security is forced: the table's
// script carries its policies and its row security, so those tables differ and the identical
// one does not. Before, the policies were no part of a table's script and all of them compared
// as "内容一致".
TEST_F(CompareTest, ATableThatDiffersOnlyInItsPoliciesDiffers)
{
    MakeTwins(u("CREATE TABLE %1.same (id int, owner_name name);"
                "CREATE POLICY mine ON %1.same FOR SELECT USING (owner_name = current_user);"
                "CREATE POLICY guard ON %1.same AS RESTRICTIVE FOR INSERT WITH CHECK (id > 0);"
                "ALTER TABLE %1.same ENABLE ROW LEVEL SECURITY;"
                "CREATE TABLE %1.expression (id int); CREATE TABLE %1.kind (id int);"
                "CREATE TABLE %1.forced (id int); CREATE POLICY p ON %1.forced USING (true);"
                "ALTER TABLE %1.forced ENABLE ROW LEVEL SECURITY;"));
    exec(u("CREATE POLICY p ON %1.expression USING (id > 0); CREATE POLICY p ON %2.expression USING (id > 1);"
           "CREATE POLICY p ON %1.kind USING (id > 0); CREATE POLICY p ON %2.kind AS RESTRICTIVE USING (id > 0);"
           "ALTER TABLE %2.forced FORCE ROW LEVEL SECURITY")
             .arg(A, B));
    TfrmComp *w = nullptr;
    const QMap<QString, QString> r = CompareAB(0, w); // tables
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(r.value(u("TABLE same")), u("内容一致"));
    EXPECT_EQ(r.value(u("TABLE expression")), u("内容不一致"));
    EXPECT_EQ(r.value(u("TABLE kind")), u("内容不一致"));
    EXPECT_EQ(r.value(u("TABLE forced")), u("内容不一致"));
}

// Functions whose texts are awkward to cut or to clean of the schema: the name in its own
// arguments and body, overloads of which one changed, names that need quotes, one-letter
// names, a function named like the schema it is in, and a body whose alias is spelled like
// side 1's schema. Each pair is "内容不一致" exactly when its definition differs, with the
// names option off and on (it quotes the names of the owner line).
TEST_F(CompareTest, AwkwardFunctionsDifferExactlyWhenTheirDefinitionsDo)
{
    A = schema();
    B = schema() + u("_b");
    exec(u("CREATE SCHEMA %1").arg(B));
    const QString functions =
        u("CREATE FUNCTION %1.f(f integer) RETURNS integer LANGUAGE sql AS 'SELECT f %2';"
          "CREATE FUNCTION %1.same_f(same_f integer) RETURNS integer LANGUAGE sql AS 'SELECT same_f';"
          "CREATE FUNCTION %1.o(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a';"
          "CREATE FUNCTION %1.o(a text) RETURNS text LANGUAGE sql AS 'SELECT a %3';"
          "CREATE FUNCTION %1.\"Mixed Name\"(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a %2';"
          "CREATE FUNCTION %1.\"Same Name\"(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a';"
          "CREATE FUNCTION %1.x(a integer) RETURNS integer LANGUAGE sql %4 AS 'SELECT a';"
          "CREATE FUNCTION %1.y(y integer) RETURNS integer LANGUAGE sql AS 'SELECT y';"
          "CREATE FUNCTION %1.%5(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a';"
          "CREATE FUNCTION %1.aliased(a integer) RETURNS integer LANGUAGE sql AS "
          "  'SELECT %5.v FROM (SELECT a AS v) AS %5'");
    exec(functions.arg(A, QString(), QString(), QString(), A));
    exec(functions.arg(B, u("+ 1"), u("|| a"), u("IMMUTABLE"), A));
    const QMap<QString, QString> expected = {
        {u("FUNCTION f(integer)"), u("内容不一致")},           {u("FUNCTION same_f(integer)"), u("内容一致")},
        {u("FUNCTION o(integer)"), u("内容一致")},             {u("FUNCTION o(pg_catalog.text)"), u("内容不一致")},
        {u("FUNCTION Mixed Name(integer)"), u("内容不一致")},  {u("FUNCTION Same Name(integer)"), u("内容一致")},
        {u("FUNCTION x(integer)"), u("内容不一致")},           {u("FUNCTION y(integer)"), u("内容一致")},
        {u("FUNCTION %1(integer)").arg(A), u("内容一致")},     {u("FUNCTION aliased(integer)"), u("内容一致")},
    };
    TfrmComp *w = CompareSchemas(A, B, 3); // functions
    ASSERT_NE(w, nullptr);
    for (bool quoted : {false, true}) {
        SCOPED_TRACE(quoted ? "names quoted" : "names as they are");
        testsupport::TOptionsGuard options;
        TkdOption::Global().UseLowerName = quoted;
        Boxes.clear();
        ClickExec(w);
        Flush();
        EXPECT_EQ(Boxes, QStringList{u("オブジェクト比較を終了しました。")});
        EXPECT_EQ(Results(w), expected);
    }
}

TEST_F(CompareTest, ResultsGoToAWorkbookAndTheClipboard)
{
    MakeSchemas();
    exec(u("CREATE FUNCTION %1.g(a integer, b text) RETURNS integer LANGUAGE sql AS 'SELECT a'").arg(A));
    Open();
    TfrmComp *w = OpenComparison();
    ASSERT_NE(w, nullptr);
    w->cmbSchema1->setEditText(A);
    w->cmbSchema2->setEditText(B);
    w->KindButtons.at(3)->setChecked(true); // functions
    Exec([&] { w->btnExecClick(); });
    ASSERT_GT(w->lstComp->topLevelItemCount(), 0);
    const int rows = w->lstComp->topLevelItemCount();

    QTemporaryDir out;
    TkdOption::Global().ExcelDir = out.path() + u("/");
    QFile existing(out.path() + u("/OBJECTCOMP.xlsx"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QString proposed;
    auto old = SetSaveFileHook([&](const TSaveFileRequest &r) -> std::optional<QString> {
        proposed = r.FileName;
        return out.path() + u("/result.xlsx");
    });
    Exec([&] { w->actExcel->trigger(); });
    SetSaveFileHook(old);
    EXPECT_EQ(QFileInfo(proposed).fileName(), u("OBJECTCOMP01.xlsx"));
    EXPECT_EQ(Boxes.last(), u("ファイルに出力しました。"));
    // Read back by an independent reader: headings, one row per result, OIDs as numbers.
    const QJsonObject sheet = sheetOf(dump(out.path() + u("/result.xlsx")), 0);
    EXPECT_EQ(cellOf(sheet, u("A1")).value(u("v")).toString(), u("オブジェクト名"));
    EXPECT_EQ(cellOf(sheet, u("H1")).value(u("v")).toString(), u("【比較先２】OID番号"));
    EXPECT_EQ(cellOf(sheet, u("A%1").arg(rows + 1)).value(u("v")).toString(), w->lstComp->topLevelItem(rows - 1)->text(0));
    EXPECT_EQ(cellOf(sheet, u("G2")).value(u("t")).toString(), u("n"));
    EXPECT_TRUE(cellOf(sheet, u("A%1").arg(rows + 2)).isEmpty());

    // Clipboard: comma separated, a field holding a comma in quotes.
    TkdOption::Global().PasteColumn = 1;
    Exec([&] { w->actCopy->trigger(); });
    const QStringList lines = QApplication::clipboard()->text().split(u("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), rows);
    const QStringList two = lines.filter(QRegularExpression(u("^g,")));
    ASSERT_EQ(two.size(), 1) << lines.join(u("|")).toStdString();
    EXPECT_TRUE(two.first().contains(u(",\"integer,pg_catalog.text\","))) << "an argument list is quoted: " << two.first().toStdString();
    EXPECT_EQ(Boxes.last(), u("クリップボードに出力しました。"));
}

} // namespace

// Each schema holds a table named like a pg_catalog type ("line") and a function hh on each of
// the two types, made in one order in A and in the other in B (so their OIDs lie the other way
// round). Each pairs with its twin by its argument type as the server identifies it: both pairs
// are the same; the body of B's hh(pg_catalog.line) changed, that pair alone differs. Before,
// both were "hh(line)" and paired in OID order: the pairs crossed and both differed.
TEST_F(CompareTest, FunctionsOnALoginSchemaTypeNamedLikeACatalogTypePairWithTheirTwins)
{
    A = schema();
    B = ExtraSchema(schema() + u("_b"));
    const QString own = u("CREATE FUNCTION %1.hh(a %1.line) RETURNS int LANGUAGE sql AS 'SELECT 1';");
    const QString cat = u("CREATE FUNCTION %1.hh(a pg_catalog.line) RETURNS int LANGUAGE sql AS 'SELECT %2';");
    exec(u("CREATE TABLE %1.line (x int);").arg(A) + own.arg(A) + cat.arg(A, u("2")));
    exec(u("CREATE TABLE %1.line (x int);").arg(B) + cat.arg(B, u("2")) + own.arg(B));
    TfrmComp *w = CompareSchemas(A, B, 3); // functions
    ASSERT_NE(w, nullptr);
    ClickExec(w);
    Flush();
    QMap<QString, QString> r = Results(w);
    EXPECT_EQ(r.value(u("FUNCTION hh(line)")), u("内容一致")) << QStringList(r.keys()).join(u("|")).toStdString();
    EXPECT_EQ(r.value(u("FUNCTION hh(pg_catalog.line)")), u("内容一致"));
    // B's function on the catalog's type made again with another body.
    exec(u("DROP FUNCTION %1.hh(pg_catalog.line);").arg(B) + cat.arg(B, u("3")));
    ClickExec(w);
    Flush();
    r = Results(w);
    EXPECT_EQ(r.value(u("FUNCTION hh(line)")), u("内容一致"));
    EXPECT_EQ(r.value(u("FUNCTION hh(pg_catalog.line)")), u("内容不一致"));
}

namespace {

// The script options as they were before the test: a test that sets them through their dialog
// gives them back.
class ScriptOptionScope
{
public:
    ScriptOptionScope() : FSaved(TScriptOption::Global()) {}
    ~ScriptOptionScope() { TScriptOption::Global() = FSaved; }

private:
    TScriptOption FSaved;
};

} // namespace

// Twin schemas whose tables, a column, a view, a function and a sequence differ only in their
// privileges (a grant to a role, a column's grant, EXECUTE revoked from PUBLIC, a privilege the
// owner revoked from itself): compared as they stand they are "内容一致"; with
// 「オブジェクト権限を出力する」 ticked in ツール → スクリプト出力オプション the privileges are
// compared too, and exactly those objects differ. Before, the box changed nothing and every one
// of them read "内容一致".
TEST_F(CompareTest, WithTheObjectPrivilegesBoxTickedObjectsWhoseGrantsDifferDiffer)
{
    const QString role = testdb::uniqueName(u("cmp_grantee"));
    exec(u("CREATE ROLE %1").arg(role));
    const auto dropRole = qScopeGuard([role] {
        auto c = testdb::connect();
        testdb::exec(c.get(), u("DROP OWNED BY %1").arg(role));
        testdb::exec(c.get(), u("DROP ROLE IF EXISTS %1").arg(role));
    });
    const ScriptOptionScope options;
    MakeTwins(u("CREATE TABLE %1.same (id int, name text); CREATE TABLE %1.granted (id int); CREATE TABLE %1.cols (id int, name text);"
                "CREATE TABLE %1.revoked (id int); CREATE VIEW %1.v AS SELECT id FROM %1.same;"
                "CREATE FUNCTION %1.f(a integer) RETURNS integer LANGUAGE sql AS 'SELECT a'; CREATE SEQUENCE %1.s;"
                "GRANT SELECT ON %1.same TO %2")
                  .arg(u("%1"), role));
    exec(u("GRANT SELECT, INSERT ON %1.granted TO %2; GRANT UPDATE (name) ON %1.cols TO %2; REVOKE DELETE ON %1.revoked FROM CURRENT_USER;"
           "GRANT SELECT ON %1.v TO %2; REVOKE EXECUTE ON FUNCTION %1.f(integer) FROM PUBLIC; GRANT USAGE ON SEQUENCE %1.s TO %2")
             .arg(B, role));
    const QMap<QString, QString> differing{{u("TABLE granted"), u("内容不一致")}, {u("TABLE cols"), u("内容不一致")},
                                           {u("TABLE revoked"), u("内容不一致")}, {u("VIEW v"), u("内容不一致")},
                                           {u("FUNCTION f(integer)"), u("内容不一致")}, {u("SEQUENCE s"), u("内容不一致")},
                                           {u("TABLE same"), u("内容一致")}};
    TScriptOption::Global().Grant = false;
    TfrmComp *w = CompareSchemas(A, B);
    ASSERT_NE(w, nullptr);
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "privileges compared" : "privileges not compared");
        if (ticked) {
            OnModalDialog<TfrmScriptOption>([](TfrmScriptOption *d) {
                if (!d->chkGrant->isChecked())
                    d->chkGrant->click();
                d->btnOk->click();
            });
            Main->FindAction(u("actToolScriptOption"))->trigger();
            Flush();
            ASSERT_TRUE(TScriptOption::Global().Grant);
        }
        Boxes.clear();
        ClickExec(w);
        Flush();
        EXPECT_EQ(Boxes, QStringList{u("オブジェクト比較を終了しました。")});
        const QMap<QString, QString> r = Results(w);
        for (auto it = differing.begin(); it != differing.end(); ++it)
            EXPECT_EQ(r.value(it.key()), ticked ? it.value() : u("内容一致")) << it.key().toStdString();
    }
}

// Twin schemas holding domains, two of which differ (a check, a default) and one only on one
// side, compared for types: the end message says that domains were not compared and how many
// each side holds. Before, the domains were left out with no word, as if nothing differed.
TEST_F(CompareTest, TheEndMessageNamesTheDomainsLeftOutOfAComparison)
{
    MakeTwins(u("CREATE DOMAIN %1.same AS int; CREATE DOMAIN %1.pos AS int CHECK (VALUE > 0);"
                "CREATE DOMAIN %1.dflt AS text DEFAULT 'x'; CREATE TYPE %1.mood AS ENUM ('a', 'b')"));
    exec(u("ALTER DOMAIN %1.pos DROP CONSTRAINT pos_check; ALTER DOMAIN %1.pos ADD CHECK (VALUE > 1);"
           "ALTER DOMAIN %1.dflt SET DEFAULT 'y'; CREATE DOMAIN %1.extra AS date").arg(B));
    const struct {
        const char *what;
        int kind; // the kind button down (-1: none, every kind)
        const char *end;
    } cases[] = {
        {"types", 4, "オブジェクト比較を終了しました。\r\nドメインは比較していません（比較先１: 3 件、比較先２: 4 件）。"},
        {"every kind", -1, "オブジェクト比較を終了しました。\r\nドメインは比較していません（比較先１: 3 件、比較先２: 4 件）。"},
        {"tables only", 0, "オブジェクト比較を終了しました。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TfrmComp *w = CompareSchemas(A, B, c.kind);
        ASSERT_NE(w, nullptr);
        Boxes.clear();
        ClickExec(w);
        Flush();
        EXPECT_EQ(Boxes, QStringList{u(c.end)});
        if (c.kind == 4)
            EXPECT_EQ(Results(w).value(u("TYPE mood")), u("内容一致"));
    }
}

// A comparison stopped by Esc says so and how far it got, and its rows are sorted as a whole
// run's: Esc while the sides' objects are read (nothing compared), and Esc once the first rows
// are listed while 2 × 1,000 objects are compared. Before, the run ended without a word and
// left its rows in the order they were found, the 出力 button offering them as the result.
TEST_F(CompareTest, AComparisonStoppedByEscSaysHowFarItGot)
{
    A = schema();
    B = schema() + u("_b");
    MakeThousandObjects(testdb::connect().get(), A, false);
    MakeThousandObjects(testdb::connect().get(), B, true);
    TfrmComp *w = CompareSchemas(A, B);
    ASSERT_NE(w, nullptr);
    // The Esc goes to the result list, in the active main window.
    auto postEsc = [&] {
        QApplication::setActiveWindow(Main);
        QCoreApplication::postEvent(w->lstComp, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QCoreApplication::postEvent(w->lstComp, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    };
    Boxes.clear();
    postEsc();
    ClickExec(w);
    Flush();
    EXPECT_EQ(Boxes, QStringList{u("オブジェクト比較を中断しました。\r\nオブジェクトの一覧を読み込む途中だったため、比較していません。")});
    EXPECT_EQ(w->lstComp->topLevelItemCount(), 0);

    Boxes.clear();
    bool posted = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Once the first rows are listed, at a turn of the comparison's own steps.
        if (!posted && InsideWorkEvents() && w->lstComp->topLevelItemCount() > 0) {
            posted = true;
            postEsc();
        }
    });
    ticker.start(0);
    ClickExec(w);
    ticker.stop();
    Flush();
    ASSERT_EQ(Boxes.size(), 1);
    static const QRegularExpression said(
        u("^オブジェクト比較を中断しました。\r\n(\\d+) 個中 (\\d+) 個のオブジェクトを比較したところまでの一覧です。$"));
    const QRegularExpressionMatch m = said.match(Boxes.first());
    ASSERT_TRUE(m.hasMatch()) << Boxes.first().toStdString();
    // The 1,000 objects, the trigger function and the 125 primary keys' indexes of each side.
    EXPECT_EQ(m.captured(1).toInt(), 1126);
    const int compared = m.captured(2).toInt();
    EXPECT_GT(compared, 0);
    EXPECT_LT(compared, 1126);
    const int rows = w->lstComp->topLevelItemCount();
    EXPECT_LE(rows, compared) << "a row for each object compared that its outcome lists";
    QStringList shown;
    for (int i = 0; i < rows; ++i)
        shown << w->lstComp->topLevelItem(i)->text(0) + u(" ") + w->lstComp->topLevelItem(i)->text(2);
    w->lstComp->Sort();
    QStringList sorted;
    for (int i = 0; i < rows; ++i)
        sorted << w->lstComp->topLevelItem(i)->text(0) + u(" ") + w->lstComp->topLevelItem(i)->text(2);
    EXPECT_EQ(shown, sorted) << "the rows stand sorted";
}
