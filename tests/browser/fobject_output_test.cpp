// Script output, full-text search and the options dialog of the real connection window
// against the sandbox server. The scripts come from a table script registered in the editor
// table, so the files show exactly what the command wrote where.
#include "objcommands_fixture.h"
#include "support/testdb.h"
#include "support/modal.h"
#include "support/shared_folder.h"
#include "core/kdcallwait.h"
#include "support/small_disk.h"

#include "browser/fgrep.h"
#include "controls/fpreview.h"
#include "controls/fprint.h"
#include "controls/kdprinter.h"
#include "browser/objcommands.h"
#include "browser/objlistsql.h"
#include "browser/fsoption.h"
#include "controls/kdhhelp.h"
#include "browser/savedsource.h"
#include "browser/scriptout.h"
#include "editors/nametable_editor.h"
#include "core/kdscriptbatch.h"
#include "core/kdsub_service.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using namespace objcmds;

template <class D>
void onDialog(std::function<void(D *)> Act)
{
    OnModalDialog<D>(std::move(Act));
}

QString ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(f.readAll());
}

class ScriptOutputTest : public ObjectCommandsTest
{
protected:
    void SetUp() override
    {
        ObjectCommandsTest::SetUp();
        TScriptOption &o = TScriptOption::Global();
        o.OneScript = false;
        o.Dir = false;
        o.SameName = true;
        o.Grant = false;
        o.GrantMode = 0;
        o.NameTable.clear();
        o.Insert = true;
        // Tables and indexes write small scripts whose text the tests know; every other kind
        // writes the program's own.
        RegisterEditor(45, {}, [this](TkdConnForm *, const TObjectArgs &a, TScriptSink &s) {
            InsertSeen << TScriptOption::Global().Insert;
            s.WriteScript({u("CREATE TABLE ") + a.Schema + u(".") + a.ObjectName + u(" (Marker int);")});
        });
        RegisterEditor(46, {}, [](TkdConnForm *, const TObjectArgs &a, TScriptSink &s) {
            s.WriteScript({u("CREATE INDEX ") + a.ObjectName + u(";")});
        });
    }
    // Runs the script output with the dialog answered: folder or file `path`.
    void RunScript(TfrmObject *f, const QString &path)
    {
        onDialog<TfrmScriptOption>([path](TfrmScriptOption *d) {
            d->txtDir->setText(path);
            d->btnOk->click();
        });
        f->Action(u("actScript"))->trigger();
    }
    QList<bool> InsertSeen;
};

// The script output into a shared folder (mode 1777) where another local user planted a link
// at the name of a table's script, to the user's notes or dangling to a file of their choosing:
// the run writes nothing, its box names the link, the notes keep their text and mode, the
// other user's file never comes to be, and nothing is left in the folder, for a run that
// replaces its files and for one that continues them. Before, the file beside the target
// followed the link and the script replaced the notes.
TEST_F(ScriptOutputTest, AScriptOutputNeverWritesThroughAnotherUsersLinkInASharedFolder)
{
    using testsupport::TSharedFolder;
    exec(u("CREATE TABLE t1 (a int)"));
    TfrmObject *f = Open();
    for (const bool sameName : {true, false})
        for (const testsupport::TPlant &p : testsupport::kOtherUsersLinks) {
            SCOPED_TRACE(std::string(p.What) + (sameName ? " / replacing" : " / continuing"));
            TScriptOption::Global().SameName = sameName;
            TSharedFolder s;
            (s.*p.Plant)(u("t1.SQL"));
            const QStringList planted = s.Names();
            SelectType(f, 45);
            f->lstObject->selectAll();
            Boxes.clear();
            RunScript(f, s.Shared);
            ASSERT_FALSE(Boxes.isEmpty());
            EXPECT_TRUE(Boxes.last().contains(testsupport::OtherUsersLinkRefusal(s.In(u("t1.SQL"))))) << Boxes.join(u'|').toStdString();
            testsupport::ExpectNothingWrittenThrough(s, planted);
        }
}

TEST_F(ScriptOutputTest, FilesGrantsAndEmptyScriptsCounted)
{
    exec(u("CREATE TABLE t1 (a int PRIMARY KEY)"));
    exec(u("CREATE TABLE \"../x\" (a int)"));
    exec(u("CREATE TABLE t3 (a int)"));
    exec(u("GRANT SELECT ON t1 TO PUBLIC"));
    exec(u("GRANT SELECT ON t3 TO PUBLIC"));
    QTemporaryDir tmp;
    const QString out = tmp.path() + u("/out");
    TScriptOption &o = TScriptOption::Global();
    o.Grant = true;
    o.GrantMode = 2;
    TfrmObject *f = Open();
    SelectType(f, 45);
    f->lstObject->selectAll();
    Boxes.clear();
    RunScript(f, out);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_EQ(Boxes.last(), u("スクリプトが出力されました。"));
    EXPECT_TRUE(ReadAll(out + u("/t1.SQL")).contains(u("CREATE TABLE ") + schema() + u(".t1")));
    EXPECT_TRUE(ReadAll(out + u("/t3.SQL")).contains(u("Marker")));
    // the hostile name stays inside the folder
    const QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files.size(), 4) << files.join(u(",")).toStdString();
    EXPECT_FALSE(QFile::exists(tmp.path() + u("/x.SQL")));
    const QString grants = ReadAll(out + u("/_GRANT.SQL"));
    EXPECT_TRUE(grants.contains(u("t1")) && grants.contains(u("t3"))) << grants.toStdString();
    EXPECT_TRUE(f->lstObject->SelectedRows().isEmpty());
    // the path was stored with its separator
    EXPECT_EQ(o.Path, out + u("/"));

    // SameName off: the files are continued, and the tables their records name are not
    // written twice (nor their privileges): named in the message, every file as it was.
    o.SameName = false;
    const QString t1 = ReadAll(out + u("/t1.SQL"));
    SelectType(f, 45);
    f->lstObject->selectAll();
    Boxes.clear();
    RunScript(f, out);
    ASSERT_FALSE(Boxes.isEmpty());
    EXPECT_TRUE(Boxes.last().startsWith(u("スクリプトは出力されませんでした。\r\n出力先のファイルに以前の出力で書かれているため")))
        << Boxes.last().toStdString();
    EXPECT_TRUE(Boxes.last().contains(schema() + u(".t1"))) << Boxes.last().toStdString();
    EXPECT_EQ(ReadAll(out + u("/_GRANT.SQL")), grants);
    EXPECT_EQ(ReadAll(out + u("/t1.SQL")), t1);

    // a view dropped after it was listed writes no script: counted in the end message
    exec(u("CREATE VIEW v1 AS SELECT 1 AS a"));
    o.Grant = false;
    SelectType(f, 47);
    f->lstObject->selectAll();
    exec(u("DROP VIEW v1"));
    Boxes.clear();
    RunScript(f, out);
    EXPECT_TRUE(Boxes.last().contains(schema() + u(".v1"))) << Boxes.last().toStdString();
    f->close();
    Flush();
}

TEST_F(ScriptOutputTest, OneFileAndFoldersInBothOrders)
{
    exec(u("CREATE TABLE b (a int)"));
    exec(u("CREATE TABLE a (a int PRIMARY KEY)"));
    exec(u("CREATE INDEX a_ix ON a (a)"));
    QTemporaryDir tmp;
    TScriptOption &o = TScriptOption::Global();
    TfrmObject *f = Open();

    // one file: emptied first, every script in selection order
    o.OneScript = true;
    const QString one = tmp.path() + u("/all.sql");
    QFile old(one);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("OLD CONTENT\r\n");
    old.close();
    SelectType(f, 45);
    f->lstObject->selectAll();
    RunScript(f, one);
    const QString all = ReadAll(one);
    EXPECT_FALSE(all.contains(u("OLD CONTENT")));
    EXPECT_LT(all.indexOf(u(".a ")), all.indexOf(u(".b "))) << all.toStdString();

    // index backing a key is not written on its own
    o.OneScript = false;
    o.Dir = true;
    SelectType(f, 46);
    f->lstObject->selectAll();
    RunScript(f, tmp.path() + u("/d1"));
    EXPECT_TRUE(QFile::exists(tmp.path() + u("/d1/") + schema() + u("/INDEX/a_ix.SQL")));
    EXPECT_FALSE(QFile::exists(tmp.path() + u("/d1/") + schema() + u("/INDEX/a_pkey.SQL")));

    // types first
    f->FTreePane->btnTree2->click();
    Flush();
    QTreeWidgetItem *tables = nullptr;
    for (int c = 0; c < f->trvObject->topLevelItem(0)->childCount(); ++c)
        if (f->trvObject->topLevelItem(0)->child(c)->text(0) == u("TABLE"))
            tables = f->trvObject->topLevelItem(0)->child(c);
    ASSERT_NE(tables, nullptr);
    QTreeWidgetItem *schemaNode = nullptr;
    for (int c = 0; c < tables->childCount(); ++c)
        if (ObjectTreeNodeName(tables->child(c)) == schema())
            schemaNode = tables->child(c);
    ASSERT_NE(schemaNode, nullptr);
    Select(f, schemaNode);
    f->lstObject->selectAll();
    RunScript(f, tmp.path() + u("/d2"));
    EXPECT_TRUE(QFile::exists(tmp.path() + u("/d2/TABLE/") + schema() + u("/a.SQL")));
    f->close();
    Flush();
}

// An output of indexes that all back keys writes nothing (their tables' scripts write them
// with the keys) and says so, in one file and with a file per object, naming them; the file
// is neither made nor emptied. Before, it said "スクリプトが出力されました。".
TEST_F(ScriptOutputTest, AnOutputOfIndexesThatAllBackKeysSaysWhatItDid)
{
    exec(u("CREATE TABLE k (a int PRIMARY KEY, b int CONSTRAINT k_b_key UNIQUE)"));
    exec(u("CREATE INDEX k_plain ON k (b)"));
    QTemporaryDir tmp;
    TScriptOption &o = TScriptOption::Global();
    TfrmObject *f = Open();
    // The two indexes of the keys, not the plain one.
    const auto selectKeyIndexes = [f] {
        SelectType(f, 46);
        const TObjectListModel *m = f->lstObject->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->Row(r).Caption != u("k_plain"))
                f->lstObject->selectionModel()->select(f->lstObject->model()->index(r, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    for (const bool one : {true, false}) {
        SCOPED_TRACE(one ? "one script" : "a file per object");
        o.OneScript = one;
        const QString target = one ? tmp.path() + u("/all.sql") : tmp.path() + u("/each");
        selectKeyIndexes();
        ASSERT_EQ(f->lstObject->SelectedRows().size(), 2);
        Boxes.clear();
        RunScript(f, target);
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_EQ(Boxes.last(), u("スクリプトは出力されませんでした。\r\n主キー・一意制約のインデックスは、テーブルのスクリプトに"
                                  "制約と共に出力されます: 2 個\r\n")
                                    + schema() + u(".k_b_key\r\n") + schema() + u(".k_pkey"));
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_TRUE(f->lstObject->SelectedRows().isEmpty()) << "both were dealt with";
    }
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty() && QDir().mkpath(dir)) {
        // A picture of the message as the user sees it.
        selectKeyIndexes();
        SaveMessageBoxPicture(dir + u("/script_output_key_indexes.png"), [&] { RunScript(f, tmp.path() + u("/shot.sql")); });
    }
    // Beside an index of its own, the output is reported as before.
    SelectType(f, 46);
    f->lstObject->selectAll();
    Boxes.clear();
    RunScript(f, tmp.path() + u("/each"));
    EXPECT_EQ(Boxes.last(), u("スクリプトが出力されました。"));
    EXPECT_EQ(QDir(tmp.path() + u("/each")).entryList(QDir::Files), QStringList{u("k_plain.SQL")});
    f->close();
    Flush();
}

// Script output, print and search announce the selected objects to a batch before the
// first script, with the names each script receives, so that the editors may read their
// catalogs together; the batch ends with the command.
// A script output that fails part way (the disk fills) leaves every file it would have written
// as it was: the one script it would have replaced, and the per-object files of objects it
// had finished. Before, the one script was deleted before the first object and each file
// emptied as it was opened. A run that ends well replaces them.
TEST_F(ScriptOutputTest, AnOutputThatFailsPartWayLeavesEveryFileAsItWas)
{
    exec(u("CREATE TABLE t1 (a int); CREATE TABLE t2 (a int); CREATE TABLE t3 (a int)"));
    // Scripts of 24 KB each: three of them do not fit on the disk.
    RegisterEditor(45, {}, [](TkdConnForm *, const TObjectArgs &a, TScriptSink &s) {
        QStringList lines{u("CREATE TABLE ") + a.ObjectName + u(" (a int);")};
        for (int i = 0; i < 400; ++i)
            lines << u("-- ") + QString(56, QLatin1Char('x'));
        s.WriteScript(lines);
    });
    QTemporaryDir tmp;
    testsupport::TSmallDisk disk(tmp.path() + u("/disk"), 64 * 1024);
    ASSERT_TRUE(disk.Ok()) << disk.Error().toStdString();
    const QString older = u("-- an older script\r\n");
    auto place = [&](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(older.toUtf8());
    };
    TScriptOption &o = TScriptOption::Global();
    TfrmObject *f = Open();
    for (const bool one : {true, false}) {
        SCOPED_TRACE(one ? "one script" : "a file per object");
        o.OneScript = one;
        const QString target = one ? disk.Folder() + u("/all.sql") : disk.Folder() + u("/t1.SQL");
        place(target);
        SelectType(f, 45);
        f->lstObject->selectAll();
        Boxes.clear();
        RunScript(f, one ? target : disk.Folder());
        Flush();
        ASSERT_FALSE(Boxes.isEmpty());
        EXPECT_TRUE(Boxes.last().contains(u("ディスクの空き領域が足りません"))) << Boxes.last().toStdString();
        EXPECT_EQ(ReadAll(target), older);
        EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(target).fileName()});
        QFile::remove(target);
    }
    // Where there is room, the run replaces the older script.
    o.OneScript = true;
    const QString target = tmp.path() + u("/all.sql");
    place(target);
    SelectType(f, 45);
    f->lstObject->selectAll();
    Boxes.clear();
    RunScript(f, target);
    EXPECT_EQ(Boxes.last(), u("スクリプトが出力されました。"));
    const QString written = ReadAll(target);
    EXPECT_FALSE(written.contains(older));
    EXPECT_EQ(written.count(u("CREATE TABLE ")), 3);
    f->close();
    Flush();
}

TEST_F(ScriptOutputTest, LoopsAnnounceTheirObjectsToABatch)
{
    exec(u("CREATE FUNCTION tf() RETURNS trigger LANGUAGE plpgsql AS $f$BEGIN RETURN NULL; END$f$"));
    exec(u("CREATE TABLE t (a int)"));
    exec(u("CREATE TABLE \"u.v\" (a int)"));
    exec(u("CREATE TRIGGER tr1 AFTER INSERT ON t FOR EACH ROW EXECUTE FUNCTION tf()"));
    exec(u("CREATE TRIGGER tr2 AFTER DELETE ON t FOR EACH ROW EXECUTE FUNCTION tf()"));
    exec(u("CREATE TRIGGER tr1 AFTER INSERT ON \"u.v\" FOR EACH ROW EXECUTE FUNCTION tf()"));
    struct Seen {
        bool Batch;
        int Announced;
        int Position;
    };
    QList<Seen> seen;
    RegisterEditor(57, {}, [&seen](TkdConnForm *owner, const TObjectArgs &a, TScriptSink &s) {
        const TScriptBatch *b = TScriptBatch::Of(owner);
        seen << Seen{b != nullptr, b ? int(b->Items(57).size()) : 0,
                     b ? b->Position(57, {a.Schema, a.TableName, a.ObjectName}) : -1};
        s.WriteScript({u("CREATE TRIGGER ") + a.ObjectName + u(" ON ") + a.TableName + u(";")});
    });
    QTemporaryDir tmp;
    TScriptOption::Global().OneScript = true;
    TfrmObject *f = Open();
    SelectType(f, 57);
    ASSERT_EQ(f->ObjectCount(), 3);
    const auto check = [&](const char *what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(seen.size(), 3);
        QList<int> positions;
        for (const Seen &x : seen) {
            EXPECT_TRUE(x.Batch);
            EXPECT_EQ(x.Announced, 3);
            positions << x.Position;
        }
        EXPECT_EQ(positions, QList<int>({0, 1, 2})); // announced in the order scripted
        EXPECT_EQ(TScriptBatch::Of(f), nullptr);
        seen.clear();
    };
    f->lstObject->selectAll();
    RunScript(f, tmp.path() + u("/all.sql"));
    const QString text = ReadAll(tmp.path() + u("/all.sql"));
    EXPECT_TRUE(text.contains(u("CREATE TRIGGER tr1 ON u.v;"))) << text.toStdString();
    check("script output");
    f->lstObject->selectAll();
    f->Grep(u("TRIGGER"), 0, false);
    check("search");
    SelectType(f, 57);
    f->lstObject->selectAll();
    f->PrintSelected();
    check("print");
    f->close();
    Flush();
}

TEST_F(ScriptOutputTest, SearchScopesAndCase)
{
    exec(u("CREATE TABLE alpha (a int)"));
    exec(u("CREATE TABLE beta (a int)"));
    TfrmObject *f = Open();
    SelectType(f, 45);

    // scope 0: the selected object only; no hit empties the list, the message still comes
    SelectRows(f, {u("alpha")});
    Boxes.clear();
    f->Grep(u("BETA"), 0, false);
    EXPECT_EQ(f->ObjectCount(), 0);
    EXPECT_EQ(Boxes, QStringList({u("検索を完了しました。")}));
    // table scripts are built without data during the search, the option comes back
    ASSERT_FALSE(InsertSeen.isEmpty());
    EXPECT_FALSE(InsertSeen.last());
    EXPECT_TRUE(TScriptOption::Global().Insert);

    // scope 2 reloads the node; without case the word matches in any case
    f->Grep(u("MARKER"), 2, false);
    EXPECT_EQ(f->ObjectCount(), 2);
    // with case only the exact letters match
    f->Grep(u("marker"), 2, true);
    EXPECT_EQ(f->ObjectCount(), 0);
    f->Grep(u("Marker"), 2, true);
    EXPECT_EQ(f->ObjectCount(), 2);
    // scope 1: what is listed now
    f->Grep(u("ALPHA"), 1, false);
    EXPECT_EQ(f->ObjectCount(), 1);
    // scope 3: every object of the database root
    f->Grep(u("BETA"), 3, false);
    EXPECT_GE(f->ObjectCount(), 1);

    // through the dialog
    SelectType(f, 45);
    onDialog<TfrmGrep>([](TfrmGrep *d) {
        d->txtGrepWord->setText(u("alpha"));
        d->rdoObject[2]->setChecked(true);
        d->btnOk->click();
    });
    f->Action(u("actGrep"))->trigger();
    EXPECT_EQ(f->ObjectCount(), 1);
    f->close();
    Flush();
}

// A function row whose OID column holds no number (a list whose columns were laid out
// otherwise) ends the search with the conversion error, as script output does; before, the
// search passed it with an empty script, as if its text held no hit.
TEST_F(ScriptOutputTest, ASearchOverAFunctionRowWhoseOidDoesNotConvertReportsTheConversionError)
{
    exec(u("CREATE FUNCTION fn() RETURNS int LANGUAGE sql AS 'SELECT 1'"));
    TfrmObject *f = Open();
    SelectType(f, 52);
    AppendRowWithOid(f, u("fn"), u("fn"), u("x1"));
    f->lstObject->clearSelection();
    f->lstObject->selectionModel()->select(f->lstObject->model()->index(f->ObjectCount() - 1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    onDialog<TfrmGrep>([](TfrmGrep *d) {
        d->txtGrepWord->setText(u("SELECT"));
        d->rdoObject[0]->setChecked(true);
        d->btnOk->click();
    });
    Boxes.clear();
    f->Action(u("actGrep"))->trigger();
    EXPECT_EQ(Boxes, QStringList{u("'x1' は有効な整数値ではありません")});
    f->close();
    Flush();
}

// A search of every object moves the tree to the database node itself, whose settle delay
// (the fill a click on a node starts 50 ms later) runs out while the search's own list waits
// for the server: the search still looks at every object and its hits stay in the list.
//
// The comments are held in a database of the test's own. In the shared test database the LOCK
// would stand in the comments' queue behind any session idle in a block that read them (a
// program's connection in another test), and every later reader of the comments behind the
// LOCK, that other test's own fixture among them: a wait the server cannot see as a deadlock,
// which stopped the whole suite once.
TEST_F(ScriptOutputTest, ASearchOfEveryObjectIsNotCutShortByTheTreesSettleDelay)
{
    const QString db = testdb::uniqueName(u("vantor_grep"));
    testdb::exec(testdb::connect().get(), u("CREATE DATABASE %1 TEMPLATE template0").arg(db));
    const auto drop = qScopeGuard([&] { testdb::dropDatabase(db); });
    testdb::exec(testdb::connect(db).get(), u("CREATE SCHEMA %1; CREATE TABLE %1.alpha (a int); CREATE TABLE %1.beta (a int)")
                                                .arg(schema()));
    TreeShowsTheLoginSchemaOnly(db);
    const testdb::Params &p = testdb::params();
    TfrmObject *f = TfrmObject::Create({p.host, p.port, db, schema(), p.user, p.password});
    Flush();
    SelectType(f, 45);
    // The list's statement reads the comments: it waits until this session lets them go.
    auto holder = testdb::connect(db);
    // Should the program never let the timer run, the server ends the holder after 3 s.
    testdb::exec(holder.get(), "SET idle_in_transaction_session_timeout = '3s'");
    testdb::exec(holder.get(), "BEGIN");
    testdb::exec(holder.get(), "LOCK TABLE pg_catalog.pg_description IN ACCESS EXCLUSIVE MODE");
    QTimer::singleShot(300, f, [&holder] { testdb::exec(holder.get(), "ROLLBACK"); });
    const QString word = schema() + u(".beta");
    onDialog<TfrmGrep>([word](TfrmGrep *d) {
        d->txtGrepWord->setText(word);
        d->rdoObject[3]->setChecked(true);
        d->btnOk->click();
    });
    Boxes.clear();
    f->Action(u("actGrep"))->trigger();
    EXPECT_EQ(Boxes, QStringList({u("検索を完了しました。")}));
    EXPECT_EQ(f->ObjectCount(), 1);
    // Nothing fills the list again behind the hits.
    QTest::qWait(200);
    Flush();
    EXPECT_EQ(f->ObjectCount(), 1);
    EXPECT_EQ(RowOf(f, u("beta")), 0);
    f->close();
    Flush();
}

// A full-text search and a print of 3,000 objects stopped by Esc (at the third turn of the
// event loop the search lets run, at the first the print's loop lets run) say so. The search says how many objects it looked at and
// found, and the status bar says, as long as the list holds those hits, that they are the hits
// of part of the objects; a search that goes through says nothing of the kind. The print's
// pages go nowhere: no preview, no PDF file. Before, the stopped search left its hits with
// "…個のオブジェクトがあります。" as if complete, and the print wrote the pages made so far.
TEST_F(ScriptOutputTest, ASearchAndAPrintStoppedByEscSaySoAndLeaveNoPages)
{
    exec(u("DO $$BEGIN FOR i IN 1..3000 LOOP EXECUTE format('CREATE TABLE t%s (a int)', i); END LOOP; END$$"));
    TfrmObject *f = Open();
    SelectType(f, 45);
    ASSERT_EQ(f->ObjectCount(), 3000);
    // Runs `work` with an Esc posted at the third turn of the event loop.
    // The Esc goes to the object list, the main window active (as the window manager makes it
    // again once a dialog is gone; the offscreen platform leaves none active).
    auto withEsc = [&](int escTurn, const std::function<void()> &work) {
        int turns = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!InsideWorkEvents() || ++turns != escTurn) // a turn of the loop's own steps
                return;
            QApplication::setActiveWindow(Main);
            QCoreApplication::postEvent(f->lstObject, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(f->lstObject, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
        });
        ticker.start(0);
        work();
        ticker.stop();
        Flush();
    };
    auto search = [&](const QString &word) {
        onDialog<TfrmGrep>([word](TfrmGrep *d) {
            d->txtGrepWord->setText(word);
            d->rdoObject[1]->setChecked(true);
            d->btnOk->click();
        });
        f->Action(u("actGrep"))->trigger();
    };

    Boxes.clear();
    withEsc(3, [&] { search(u("MARKER")); });
    ASSERT_EQ(Boxes.size(), 1);
    static const QRegularExpression said(u("^検索を中断しました。\r\n3000 個中 (\\d+) 個のオブジェクトを検索し、(\\d+) 個が見つかりました。$"));
    const QRegularExpressionMatch m = said.match(Boxes.first());
    ASSERT_TRUE(m.hasMatch()) << Boxes.first().toStdString();
    const int searched = m.captured(1).toInt();
    EXPECT_GT(searched, 0);
    EXPECT_LT(searched, 3000);
    EXPECT_EQ(m.captured(2).toInt(), searched) << "every table's script holds the word";
    EXPECT_EQ(f->ObjectCount(), searched);
    EXPECT_EQ(Main->StatusText(2), u("%1個のオブジェクトがあります。（検索を中断したため、3000 個中 %1 個のオブジェクトまでの検索結果です。）")
                                       .arg(searched));
    // A search that goes through says nothing of the kind.
    SelectType(f, 45);
    Boxes.clear();
    search(u("T2999 "));
    EXPECT_EQ(Boxes, QStringList({u("検索を完了しました。")}));
    EXPECT_EQ(f->ObjectCount(), 1);
    EXPECT_EQ(Main->StatusText(2), u("1個のオブジェクトがあります。"));

    // The preview and the print of every table.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u("printed.pdf"));
    auto previous = TfrmPrint::SetFileNameHook([&](QWidget *, const QString &) { return pdf; });
    const auto restore = qScopeGuard([&] { TfrmPrint::SetFileNameHook(previous); });
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "print");
        SelectType(f, 45);
        f->lstObject->selectAll();
        Boxes.clear();
        bool previewed = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (auto *p = qobject_cast<TfrmPreview *>(QApplication::activeModalWidget())) {
                previewed = true;
                p->actExit->trigger();
            }
        });
        look.start(5);
        // At the loop's first look for Esc (it looks every 50 ms).
        withEsc(1, [&] {
            WhileModalShows<TfrmPrint>([f] { f->Action(u("actPrint"))->trigger(); }, [preview](TfrmPrint *d) {
                d->cmbPrinterName->setCurrentIndex(d->cmbPrinterName->findText(TkdPrinter::PdfPrinterName()));
                (preview ? d->btnPreview : d->btnOk)->click();
            });
        });
        EXPECT_EQ(Boxes, QStringList{TfrmPrint::StoppedText(preview)});
        EXPECT_FALSE(previewed);
        EXPECT_FALSE(QFile::exists(pdf));
    }
    f->close();
    Flush();
}

// A name table chosen from the options dialog's list is that table: "names " (a trailing
// blank) is not names, and "n.t" (a dot in its name) is not table t of a schema n. Each maps
// the table t1 to a script name of its own, and the script output writes that file.
TEST_F(ScriptOutputTest, ANameTableChosenFromTheListIsThatTable)
{
    const QString cols = u(" (owner text, object_name text, object_type text, script_name text)");
    exec(u("CREATE TABLE t1 (a int)"));
    for (const QString &t : {u("names"), u("names "), u("n.t")}) {
        exec(u("CREATE TABLE %1").arg(QuoteIdentifier(t, true)) + cols);
        exec(u("INSERT INTO %1 VALUES (%2, 't1', 'TABLE', %3)")
                 .arg(QuoteIdentifier(t, true), QuoteLiteral(schema()), QuoteLiteral(u("by ") + QString(t).replace(u'.', u'_'))));
    }
    QTemporaryDir tmp;
    TfrmObject *f = Open();
    const QString db = testdb::params().database;
    // Stored as both names, whole: the schema of the list and the table chosen.
    struct Case { QString chosen, stored, file; } cases[] = {
        {u("names "), NameTableValue(schema(), u("names ")), u("by names ")},
        {u("n.t"), NameTableValue(schema(), u("n.t")), u("by n_t")},
        {u("names"), NameTableValue(schema(), u("names")), u("by names")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        const QString out = tmp.path() + u("/") + QString::number(&c - cases);
        SelectType(f, 45);
        SelectRows(f, {u("t1")});
        Boxes.clear();
        onDialog<TfrmScriptOption>([&](TfrmScriptOption *d) {
            d->txtDir->setText(out);
            d->cmbNameTable->setCurrentIndex(d->cmbNameTable->findText(c.chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
            d->btnOk->click();
        });
        f->Action(u("actScript"))->trigger();
        Flush();
        EXPECT_TRUE(TScriptOption::Global().NameTable.contains(db + u("=") + c.stored))
            << TScriptOption::Global().NameTable.join(u(" | ")).toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{c.file}) << Boxes.join(u("|")).toStdString();
    }
    f->close();
    Flush();
}

// A name table typed into the options dialog is read as SQL and stored so that both names come
// back whole: "<s>_kb.x".nmt is the table nmt of the schema "<s>_kb.x", never the table "x.nmt"
// of the schema <s>_kb, which exists beside it and names another script. The script-name
// table window (設定) shows the two names as they are and registers them so; the script output
// names its file from that table. An entry of the earlier form (the names joined at their
// first ".") is still read as it was meant; typed text that names no table is refused with why.
TEST_F(ScriptOutputTest, ATypedNameTableIsReadAsSqlAndComesBackWhole)
{
    const QString cols = u(" (owner text, object_name text, object_type text, script_name text)");
    const QString dotted = schema() + u("_kb.x"), plain = schema() + u("_kb");
    const testdb::ExtraSchemas extra({dotted, plain});
    const QString dottedTable = QuoteIdentifier(dotted, true) + u(".nmt");
    const QString plainTable = QuoteIdentifier(plain, true) + u(".\"x.nmt\"");
    exec(u("CREATE TABLE t1 (a int)"));
    for (const auto &[table, script] : {std::pair{dottedTable, u("by dotted schema")}, std::pair{plainTable, u("by dotted table")}}) {
        exec(u("CREATE TABLE %1").arg(table) + cols);
        exec(u("INSERT INTO %1 VALUES (%2, 't1', 'TABLE', %3)").arg(table, QuoteLiteral(schema()), QuoteLiteral(script)));
    }
    const QString db = testdb::params().database;
    QTemporaryDir tmp;
    TfrmObject *f = Open();
    auto run = [&](const QString &out, const std::function<void(TfrmScriptOption *)> &fill) {
        SelectType(f, 45);
        SelectRows(f, {u("t1")});
        Boxes.clear();
        onDialog<TfrmScriptOption>([&](TfrmScriptOption *d) {
            d->txtDir->setText(out);
            fill(d);
            d->btnOk->click();
        });
        f->Action(u("actScript"))->trigger();
        Flush();
    };

    // Typed as SQL: the quoted schema with its dot, the table bare.
    run(tmp.path() + u("/typed"), [&](TfrmScriptOption *d) { d->cmbNameTable->setEditText(QuoteIdentifier(dotted, true) + u(".NMT")); });
    EXPECT_TRUE(TScriptOption::Global().NameTable.contains(db + u("=") + NameTableValue(dotted, u("nmt"))))
        << TScriptOption::Global().NameTable.join(u(" | ")).toStdString();
    EXPECT_EQ(QDir(tmp.path() + u("/typed")).entryList(QDir::Files), QStringList{u("by dotted schema")}) << Boxes.join(u("|")).toStdString();

    // 設定: the script-name table window shows the registered names whole and registers them so.
    QString schemaShown, nameShown;
    run(tmp.path() + u("/window"), [&](TfrmScriptOption *d) {
        onDialog<TfrmNameTable>([&](TfrmNameTable *w) {
            schemaShown = w->cmbSchema->currentText();
            nameShown = w->cmbName->currentText();
            w->btnCommit->click();
            Flush();
            w->btnExit->click();
        });
        d->btnNameTable->click();
        Flush();
        EXPECT_EQ(d->cmbNameTable->currentText(), NameTableValue(dotted, u("nmt")));
    });
    EXPECT_EQ(schemaShown, dotted);
    EXPECT_EQ(nameShown, u("nmt"));
    EXPECT_EQ(QDir(tmp.path() + u("/window")).entryList(QDir::Files), QStringList{u("by dotted schema")}) << Boxes.join(u("|")).toStdString();

    // An entry written by the earlier form: the names joined at the first "." (here the table
    // "x.nmt" of <s>_kb), read as it was written.
    SetNameTableOf(TScriptOption::Global().NameTable, db, plain + u(".x.nmt"));
    run(tmp.path() + u("/earlier"), [](TfrmScriptOption *) {});
    EXPECT_EQ(QDir(tmp.path() + u("/earlier")).entryList(QDir::Files), QStringList{u("by dotted table")}) << Boxes.join(u("|")).toStdString();

    // Typed text that names no table: refused with why; the dialog stays and nothing runs.
    SelectRows(f, {u("t1")});
    Boxes.clear();
    bool stayed = false;
    onDialog<TfrmScriptOption>([&](TfrmScriptOption *d) {
        d->txtDir->setText(tmp.path() + u("/refused"));
        d->cmbNameTable->setEditText(u("\"") + dotted + u(".nmt"));
        d->btnOk->click();
        stayed = d->isVisible();
        d->btnCancel->click();
    });
    f->Action(u("actScript"))->trigger();
    Flush();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Boxes, QStringList{u("名前TBL名が無効です。\r\n引用符が閉じていません。")});
    EXPECT_FALSE(QDir(tmp.path() + u("/refused")).exists());
    f->close();
    Flush();
}

TEST_F(ScriptOutputTest, OptionsDialogRules)
{
    TScriptOption &o = TScriptOption::Global();
    o.OneScript = false;
    o.Path = u("/keep/");
    exec(u("CREATE TABLE names (owner text, object_name text, object_type text, script_name text)"));
    TfrmObject *f = Open();
    {
        TfrmScriptOption d(f);
        d.ShowOptions();
        // The name-table box offers the schema's tables; ヘルプ opens the dialog's page.
        EXPECT_GE(d.cmbNameTable->findText(u("names")), 0);
        QList<QUrl> opened;
        THTMLHelp::SetOpenHook([&opened](const QUrl &page) {
            opened << page;
            return true;
        });
        d.btnHelp->click();
        THTMLHelp::SetOpenHook({});
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).fileName(), u("20300.html"));
        EXPECT_TRUE(d.chkDir->isEnabled());
        EXPECT_TRUE(d.cmbNameTable->isEnabled());
        d.chkDir->setChecked(true);
        d.chkOneScript->setChecked(true);
        EXPECT_FALSE(d.chkDir->isChecked());
        EXPECT_FALSE(d.chkDir->isEnabled());
        EXPECT_FALSE(d.cmbNameTable->isEnabled());
        d.chkOneScript->setChecked(false);
        EXPECT_TRUE(d.chkDir->isEnabled());
        EXPECT_FALSE(d.rdoGrant->button(0)->isEnabled());
        d.chkGrant->setChecked(true);
        EXPECT_TRUE(d.rdoGrant->button(0)->isEnabled());
    }
    // an empty folder is refused; a bad name table is refused with the server's message
    Boxes.clear();
    bool stayedEmpty = false, stayedBad = false;
    onDialog<TfrmScriptOption>([&](TfrmScriptOption *d) {
        d->txtDir->setText(u("  "));
        d->btnOk->click();
        stayedEmpty = d->isVisible();
        d->txtDir->setText(u("/tmp/x"));
        d->cmbNameTable->setEditText(u("nosuch"));
        d->btnOk->click();
        stayedBad = d->isVisible();
        d->cmbNameTable->setEditText(u("names")); // one part: quoted, found
        d->btnOk->click();
    });
    QString path, table;
    EXPECT_TRUE(TfrmScriptOption::ShowWindow(f, path, table));
    EXPECT_TRUE(stayedEmpty);
    EXPECT_TRUE(stayedBad);
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Boxes[1].startsWith(u("名前TBL名が無効です。"))) << Boxes[1].toStdString();
    EXPECT_EQ(path, u("/tmp/x/"));
    EXPECT_EQ(table, NameTableValue(schema(), u("names")));
    EXPECT_TRUE(o.NameTable.contains(testdb::params().database + u("=") + NameTableValue(schema(), u("names"))));
    // the transaction of the window is still usable after the refused name table
    EXPECT_NO_THROW(f->ExecuteSQL(u("SELECT 1")));
    f->close();
    Flush();
}

} // namespace
