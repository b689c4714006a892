// The tablespace list on the sandbox server's tablespace folders, opened as the user opens
// it: sizes by unit, the search, what a logon without superuser sees and may rename, rename
// in place (quoted names, a taken name), the drop loop with the option that passes over
// failures on and off, the refusal inside the user's open block, script files (one file
// appended to, one file per tablespace with and without the type folder), Esc in the
// script loop, and the editor it opens.
#include "app/fmain.h"
#include "browser/fddlpreview.h"
#include "controls/kdcomctrls.h"
#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdopeners.h"
#include "editors/tablespace_editor.h"
#include "editors/tablespace_fixture.h"
#include "editors/tablespace_list.h"
#include "editors/tool_window_fixture.h"
#include "support/modal.h"
#include "support/testdb.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

class TablespaceListTest : public TToolWindowTest<TablespaceDbTest>
{
protected:
    void SetUp() override
    {
        TToolWindowTest<TablespaceDbTest>::SetUp();
        if (IsSkipped())
            return;
        Prefix = testdb::uniqueName("tl");
    }
    void TearDown() override
    {
        if (!C.Path().isEmpty()) {
            EditorDbTest::TearDownWindows();
            DropTablespacesAt(C.Path());
            C.Release();
        }
        TToolWindowTest<TablespaceDbTest>::TearDown();
    }
    // A tablespace in one of the test's folders (one tablespace a folder at a time).
    QString Tablespace(const QString &name, const TTablespaceFolder &in)
    {
        exec("CREATE TABLESPACE " + QuoteIdentifier(name, true) + " LOCATION " + QuoteLiteral(in.Path()));
        return name;
    }
    // A third folder, for a test that holds three tablespaces at once.
    bool TakeThird()
    {
        if (!C.Take(3))
            return false;
        DropTablespacesAt(C.Path());
        return true;
    }
    TTablespaceFolder C;
    // Other tests create and drop tablespaces on the same server meanwhile; while a drop runs,
    // the server cannot tell the folder of that tablespace. The list's reads wait for drops
    // under way and hold new ones back until they are done.
    struct THold {
        testdb::ConnPtr c = testdb::connect();
        THold()
        {
            testdb::lockInBlock(c.get(), "LOCK TABLE pg_tablespace IN SHARE MODE");
        }
        ~THold() { testdb::exec(c.get(), "ROLLBACK"); }
    };
    TfrmStorage *OpenList()
    {
        THold hold;
        return OpenFromMenu<TfrmStorage>("actAdminStorage");
    }
    void Find(TfrmStorage *w, const QString &text)
    {
        THold hold;
        w->txtFind->setText(text);
        QTest::keyClick(w->txtFind, Qt::Key_Return);
        FlushEvents();
    }
    void SelectNames(TfrmStorage *w, const QStringList &names)
    {
        w->lstTbs->clearSelection();
        for (const QString &n : names)
            if (QTreeWidgetItem *i = Row(w->lstTbs, n)) {
                i->setSelected(true);
                w->lstTbs->setCurrentItem(i, 0, QItemSelectionModel::Select);
            }
        FlushEvents();
    }
    static QString Read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
    QString Prefix;
};

TEST_F(TablespaceListTest, ListSizesSearchAndBothCommands)
{
    const QString a = Tablespace(Prefix + "_a", A);
    const QString b = Tablespace(Prefix + "_B 表 \"q\"", B);
    exec("CREATE TABLE " + schema() + ".filled (x text) TABLESPACE " + a);
    exec("INSERT INTO " + schema() + ".filled SELECT repeat('x', 1000) FROM generate_series(1, 2000)");
    TfrmStorage *w = OpenList();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "テーブルスペース情報 - " + Conn->Identity());
    EXPECT_EQ(OpenFromTree<TfrmStorage>("actStorage"), w) << "the tree command raises the same window";
    EXPECT_EQ(WindowsOf(TfrmStorage::staticMetaObject).size(), 1);
    EXPECT_TRUE(w->SuperUser());
    EXPECT_EQ(w->cmbSize->currentText(), "MB");

    QTreeWidgetItem *ra = Row(w->lstTbs, a);
    QTreeWidgetItem *rb = Row(w->lstTbs, b);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    EXPECT_NE(Row(w->lstTbs, "pg_default"), nullptr) << "an empty search lists all";
    EXPECT_EQ(ra->text(1), testdb::params().user);
    EXPECT_EQ(ra->text(2), A.Path());
    EXPECT_EQ(ra->data(0, Qt::UserRole).toInt(), 69);
    const double bytes = scalar("SELECT pg_tablespace_size(" + QuoteLiteral(a) + ")").toDouble();
    EXPECT_EQ(ra->text(3), TablespaceSizeText("MB", bytes));
    EXPECT_EQ(rb->text(3), "0") << "an empty tablespace";

    // The unit reloads the sizes.
    {
        THold hold;
        w->cmbSize->setCurrentIndex(w->cmbSize->findText("B"));
        FlushEvents();
    }
    ra = Row(w->lstTbs, a);
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(ra->text(3), QString::number(scalar("SELECT pg_tablespace_size(" + QuoteLiteral(a) + ")").toDouble(), 'g', 15));
    {
        THold hold;
        w->cmbSize->setCurrentIndex(w->cmbSize->findText("GB"));
        FlushEvents();
    }
    EXPECT_EQ(Row(w->lstTbs, a)->text(3), "0.1未満");

    // The search: name or owner, case-sensitive, "_" a wildcard, a trailing "\" no error.
    TBoxes boxes;
    Find(w, Prefix);
    QStringList found = Captions(w->lstTbs);
    found.sort();
    EXPECT_EQ(found, (QStringList{b, a})) << "in the server's order of names";
    Find(w, Prefix + "_b");
    EXPECT_TRUE(Captions(w->lstTbs).isEmpty()) << "case-sensitive";
    w->txtFind->SetCharCase(ecNormal);
    Find(w, Prefix + "_B");
    EXPECT_EQ(Captions(w->lstTbs), QStringList{b});
    Find(w, testdb::params().user.left(3));
    EXPECT_TRUE(Captions(w->lstTbs).contains(a)) << "the owner matches";
    Find(w, Prefix + "\\");
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(" | ").toStdString();
    EXPECT_TRUE(Captions(w->lstTbs).isEmpty());
    // Refresh empties the search.
    {
        THold hold;
        w->actRefresh->trigger();
        FlushEvents();
    }
    EXPECT_TRUE(w->txtFind->text().isEmpty());
    EXPECT_NE(Row(w->lstTbs, "pg_default"), nullptr);
    Shot(w, "tablespace-list");
    exec("DROP TABLE " + schema() + ".filled");
}

TEST_F(TablespaceListTest, ALogonWithoutSuperuser)
{
    const QString mine = Tablespace(Prefix + "_mine", A);
    const QString theirs = Tablespace(Prefix + "_theirs", B);
    exec("ALTER TABLESPACE " + mine + " OWNER TO sample_clerk");
    TfrmObject *clerk = Logon("sample_clerk", "sample_clerk");
    ASSERT_NE(clerk, nullptr);
    TfrmStorage *w = nullptr;
    {
        THold hold;
        w = OpenFromTree<TfrmStorage>("actStorage", clerk);
    }
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->SuperUser());
    Find(w, Prefix);
    ASSERT_EQ(Captions(w->lstTbs).size(), 2);
    EXPECT_EQ(Row(w->lstTbs, mine)->text(3), "(非表示)");
    EXPECT_EQ(Row(w->lstTbs, theirs)->text(3), "(非表示)");

    // F2 edits only the own tablespace; a rename of another's from elsewhere runs nothing.
    Select(w->lstTbs, Row(w->lstTbs, theirs));
    QTest::keyClick(w->lstTbs, Qt::Key_F2);
    EXPECT_FALSE(w->lstTbs->IsEditing());
    QString text = theirs + "_x";
    w->RenameRow(Row(w->lstTbs, theirs), text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(TablespaceExists(theirs));
    Select(w->lstTbs, Row(w->lstTbs, mine));
    QTest::keyClick(w->lstTbs, Qt::Key_F2);
    EXPECT_TRUE(w->lstTbs->IsEditing());
    auto *editor = w->lstTbs->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    FlushEvents();
    EXPECT_FALSE(w->lstTbs->IsEditing());
    const QString renamed = mine + "_2";
    text = renamed;
    ASSERT_TRUE(GuardedCall([&] { w->RenameRow(Row(w->lstTbs, mine), text); }));
    EXPECT_EQ(text, renamed);
    EXPECT_TRUE(TablespaceExists(renamed));
}

TEST_F(TablespaceListTest, RenameInPlace)
{
    const QString one = Tablespace(Prefix + "_one", A);
    const QString two = Tablespace(Prefix + "_two", B);
    TfrmStorage *w = OpenList();
    ASSERT_NE(w, nullptr);
    Find(w, Prefix);
    QTreeWidgetItem *row = Row(w->lstTbs, one);
    ASSERT_NE(row, nullptr);
    QStringList sent;
    Conn->dbsMain()->setStatementObserver([&sent](const QString &s) { sent << s; });

    // The same text sends nothing.
    QString text = one;
    w->RenameRow(row, text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(sent.isEmpty());

    // Without the option UseLowerName a name typed in upper case is sent in lower case.
    text = (Prefix + "_Upper").toUpper();
    ASSERT_TRUE(GuardedCall([&] { w->RenameRow(row, text); }));
    EXPECT_EQ(text, (Prefix + "_upper").toLower());
    EXPECT_TRUE(TablespaceExists(text));
    row->setText(0, text);

    // Hostile names are quoted: quotes, blanks, Japanese, 63 bytes.
    TkdOption::Global().UseLowerName = true;
    const QString hostile = Prefix.left(10) + "_\"表 x\"_" + QString(63, 'z');
    QString long63 = hostile;
    while (long63.toUtf8().size() > 63)
        long63.chop(1);
    text = long63;
    ASSERT_TRUE(GuardedCall([&] { w->RenameRow(row, text); }));
    EXPECT_TRUE(TablespaceExists(long63)) << long63.toStdString();
    row->setText(0, long63);

    // A taken name: the server's message, the old caption stays.
    TBoxes boxes;
    text = two;
    w->lstTbs->OnEdited(w->lstTbs, row, text);
    EXPECT_TRUE(text.isEmpty());
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(boxes.Flags.last() & 0xF0, MB_ICONERROR);
    EXPECT_TRUE(TablespaceExists(long63));
    Conn->dbsMain()->setStatementObserver({});
    // The rename ran under the block's savepoint rules and the statements quote the names.
    EXPECT_TRUE(sent.filter("RENAME TO").size() >= 3) << sent.join(" | ").toStdString();
    TkdOption::Global().UseLowerName = false;
}

TEST_F(TablespaceListTest, DropLoopWithAndWithoutPassingOverFailures)
{
    ASSERT_TRUE(TakeThird());
    const QString x = Tablespace(Prefix + "_x", A), y = Tablespace(Prefix + "_y", B), z = Tablespace(Prefix + "_z", C);
    // y holds a table: the server refuses its drop.
    exec("CREATE TABLE " + schema() + ".held (x int) TABLESPACE " + y);
    TfrmStorage *w = OpenList();
    ASSERT_NE(w, nullptr);
    Find(w, Prefix);
    TBoxes boxes;

    // Passing over failures: x and z go, y stays selected and is reported with its reason.
    TkdOption::Global().DelErr = true;
    SelectNames(w, {x, y, z});
    boxes.Answers = {IDYES};
    w->actDelete->trigger();
    FlushEvents();
    ASSERT_GE(boxes.Texts.size(), 2);
    EXPECT_EQ(boxes.Texts.first(), "オブジェクトを削除しますか？");
    EXPECT_EQ(boxes.Flags.first() & 0xF00, MB_DEFBUTTON2);
    EXPECT_FALSE(TablespaceExists(x));
    EXPECT_FALSE(TablespaceExists(z));
    EXPECT_TRUE(TablespaceExists(y));
    EXPECT_EQ(Captions(w->lstTbs), QStringList{y});
    EXPECT_TRUE(Row(w->lstTbs, y)->isSelected());
    const QString report = boxes.Texts.last();
    EXPECT_NE(report, "オブジェクトが削除されました。");
    EXPECT_TRUE(report.contains("2 個のオブジェクトを削除しました。")) << report.toStdString();
    EXPECT_TRUE(report.contains("削除されずに残ったオブジェクト: 1 個")) << report.toStdString();
    EXPECT_TRUE(report.contains(y));

    // Without it: the error at the failing row ends the loop; the rows after it are not tried.
    const QString v = Tablespace(Prefix + "_v", A);
    const QString zz = Tablespace(Prefix + "_zz", C);
    Find(w, Prefix);
    TkdOption::Global().DelErr = false;
    SelectNames(w, {v, y, zz});
    boxes.Texts.clear();
    boxes.Flags.clear();
    boxes.Answers = {IDYES};
    QTest::keyClick(w->lstTbs, Qt::Key_Delete);
    FlushEvents();
    EXPECT_FALSE(TablespaceExists(v));
    EXPECT_TRUE(TablespaceExists(y));
    EXPECT_TRUE(TablespaceExists(zz)) << "not tried after the failure";
    EXPECT_EQ(boxes.Flags.last() & 0xF0, MB_ICONERROR);
    EXPECT_TRUE(boxes.Texts.last().contains("not empty")) << boxes.Texts.last().toStdString();

    // No: nothing is dropped.
    SelectNames(w, {zz});
    boxes.Answers = {IDNO};
    w->actDelete->trigger();
    FlushEvents();
    EXPECT_TRUE(TablespaceExists(zz));

    // Inside the user's open block: the refusal before anything is sent.
    Conn->ExecuteSQL("BEGIN");
    QStringList sent;
    Conn->dbsMain()->setStatementObserver([&sent](const QString &s) { sent << s; });
    boxes.Texts.clear();
    boxes.Answers = {IDYES};
    w->actDelete->trigger();
    FlushEvents();
    Conn->dbsMain()->setStatementObserver({});
    Conn->ExecuteSQL("ROLLBACK");
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts.first().startsWith("表領域の作成・削除はトランザクションブロック内では実行できません。"));
    EXPECT_TRUE(sent.isEmpty()) << sent.join(" | ").toStdString();
    EXPECT_TRUE(TablespaceExists(zz));
    exec("DROP TABLE " + schema() + ".held");
}

TEST_F(TablespaceListTest, ADropOnAConnectionWithoutUpdateToCommitIsRefused)
{
    // Such a connection window works inside a block it opened at logon: every drop from its
    // list is refused before anything is sent, and the block stays as it was.
    const QString x = Tablespace(Prefix + "_x", A);
    TkdOption::Global().UpdateToCommit = false;
    TfrmObject *held = Logon(testdb::params().user, testdb::params().password);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->dbsMain()->inTransaction());
    TfrmStorage *w = nullptr;
    {
        THold hold;
        w = OpenFromTree<TfrmStorage>("actStorage", held);
    }
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->OwnerForm(), held) << "the window works on the connection it was opened from";
    Find(w, Prefix);
    SelectNames(w, {x});
    QStringList sent;
    held->dbsMain()->setStatementObserver([&sent](const QString &s) { sent << s; });
    TBoxes boxes;
    boxes.Answers = {IDYES};
    QTest::keyClick(w->lstTbs, Qt::Key_Delete);
    FlushEvents();
    held->dbsMain()->setStatementObserver({});
    ASSERT_EQ(boxes.Texts.size(), 1) << boxes.Texts.join(" | ").toStdString();
    EXPECT_TRUE(boxes.Texts.first().startsWith("表領域の作成・削除はトランザクションブロック内では実行できません。"));
    EXPECT_TRUE(sent.isEmpty()) << sent.join(" | ").toStdString();
    EXPECT_TRUE(TablespaceExists(x));
    EXPECT_TRUE(held->dbsMain()->inTransaction());
    EXPECT_EQ(Captions(w->lstTbs), QStringList{x});
}

TEST_F(TablespaceListTest, ScriptFiles)
{
    const QString s1 = Tablespace(Prefix + "_s1", A);
    const QString s2 = Tablespace(Prefix + "_s/2", B);
    QTemporaryDir out;
    TScriptOption &opt = TScriptOption::Global();
    const TScriptOption saved = opt;
    TfrmStorage *w = OpenList();
    ASSERT_NE(w, nullptr);
    Find(w, Prefix);
    TBoxes boxes;

    // One file: each run appends.
    opt.OneScript = true;
    const QString one = out.path() + "/all.sql";
    AnswerScriptOptions(one);
    SelectNames(w, {s1, s2});
    RunScript(w->actScript);
    EXPECT_EQ(boxes.Texts.last(), "スクリプトが出力されました。");
    const QString first = Read(one);
    EXPECT_TRUE(first.contains("CREATE TABLESPACE " + s1)) << first.toStdString();
    EXPECT_TRUE(first.contains(QuoteIdentifier(s2))) << first.toStdString();
    EXPECT_TRUE(Captions(w->lstTbs).size() == 2 && w->lstTbs->selectedItems().isEmpty()) << "written rows are deselected";
    SelectNames(w, {s1, s2});
    RunScript(w->actScript);
    EXPECT_EQ(Read(one), first + first);

    // One file per tablespace, in "TABLESPACE/" with the folder option; a "/" in a name
    // stays inside the folder.
    opt.OneScript = false;
    opt.Dir = true;
    AnswerScriptOptions(out.path());
    SelectNames(w, {s1, s2});
    RunScript(w->actScript);
    const QString file1 = out.path() + "/TABLESPACE/" + s1 + ".SQL";
    EXPECT_TRUE(Read(file1).startsWith("CREATE TABLESPACE " + s1)) << Read(file1).toStdString();
    EXPECT_TRUE(QFile::exists(TablespaceScriptFile(out.path() + "/", true, s2)));
    EXPECT_TRUE(TablespaceScriptFile(out.path() + "/", true, s2).startsWith(out.path() + "/TABLESPACE/"));
    // Written again, the file is replaced.
    SelectNames(w, {s1});
    RunScript(w->actScript);
    EXPECT_EQ(Read(file1).count("CREATE TABLESPACE"), 1);
    opt.Dir = false;
    SelectNames(w, {s1});
    RunScript(w->actScript);
    EXPECT_TRUE(QFile::exists(out.path() + "/" + s1 + ".SQL"));

    // Esc stops the loop and the end says so.
    SelectNames(w, {s1, s2});
    RunScript(w->actScript, [w] {
        // The dialog has gone: the main window is active again (the window system's part,
        // which the offscreen platform leaves out) and the key waits for the loop.
        QApplication::setActiveWindow(w->window());
        QCoreApplication::postEvent(w->lstTbs, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    EXPECT_TRUE(boxes.Texts.last().startsWith("スクリプト出力を中断しました。")) << boxes.Texts.last().toStdString();
    opt = saved;
}

TEST_F(TablespaceListTest, NewAndOpenUseTheTablespaceEditor)
{
    const QString t = Tablespace(Prefix + "_open", A);
    TfrmStorage *w = OpenList();
    ASSERT_NE(w, nullptr);
    Find(w, Prefix);
    Select(w->lstTbs, Row(w->lstTbs, t));
    QTest::keyClick(w->lstTbs, Qt::Key_Return);
    FlushEvents();
    EXPECT_NE(Main->FindWindow<TfrmTBS>(TObjectEditor::CaptionFor(Conn, TfrmTBS::TBSPolicy(), QString(), t), false), nullptr);
    EXPECT_TRUE(w->lstTbs->selectedItems().isEmpty());
    const qsizetype before = WindowsOf(TfrmTBS::staticMetaObject).size();
    w->actNew->trigger();
    FlushEvents();
    EXPECT_EQ(WindowsOf(TfrmTBS::staticMetaObject).size(), before + 1);
}

// Tablespaces whose names differ only by a trailing blank: the editor opened on "x " from the
// list moves "x " to the folder typed, and "x" keeps its oid and its folder. Before, the move
// trimmed the name: it dropped "x" and gave its name to the moved one, and the source page
// wrote the name without its blank.
TEST_F(TablespaceListTest, MovingATablespaceMovesThatOneNeverItsLookAlike)
{
    ASSERT_TRUE(TakeThird());
    const QString blank = Tablespace(Prefix + "_mv ", A);
    const QString plain = Tablespace(Prefix + "_mv", B);
    const QString oidOf = "SELECT oid FROM pg_tablespace WHERE spcname = ";
    const QString whereOf = "SELECT pg_tablespace_location(oid) FROM pg_tablespace WHERE spcname = ";
    const QString plainOid = scalar(oidOf + QuoteLiteral(plain));
    TfrmStorage *list = OpenList();
    ASSERT_NE(list, nullptr);
    Find(list, Prefix);
    Select(list->lstTbs, Row(list->lstTbs, blank));
    QTest::keyClick(list->lstTbs, Qt::Key_Return);
    FlushEvents();
    auto *w = Main->FindWindow<TfrmTBS>(TObjectEditor::CaptionFor(Conn, TfrmTBS::TBSPolicy(), QString(), blank), false);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->NameText(), blank);

    // The source page writes the name whole.
    w->pagObject->setCurrentWidget(w->tabSource);
    FlushEvents();
    EXPECT_TRUE(w->txtSource->text().startsWith("CREATE TABLESPACE " + QuoteIdentifier(blank))) << w->txtSource->text().toStdString();

    // The folder typed on the definition page, then 作成 with the preview answered OK.
    w->pagObject->setCurrentWidget(w->tabDefine);
    FlushEvents();
    w->txtDir->setFocus();
    w->txtDir->selectAll();
    QTest::keyClicks(w->txtDir, C.Path());
    QString previewed;
    QWidget *button = w->tolCmd->widgetForAction(w->actCompile);
    ASSERT_NE(button, nullptr);
    WhileModalShows<TfrmDDLPreview>([button] { QTest::mouseClick(button, Qt::LeftButton); },
                                    [&previewed](TfrmDDLPreview *d) {
                                        previewed = d->txtLog->text();
                                        d->btnOK->click();
                                    });
    FlushEvents();
    EXPECT_TRUE(previewed.contains("DROP TABLESPACE " + QuoteIdentifier(blank))) << previewed.toStdString();
    EXPECT_TRUE(previewed.contains("RENAME TO " + QuoteIdentifier(blank))) << previewed.toStdString();
    EXPECT_EQ(scalar(whereOf + QuoteLiteral(blank)), C.Path());
    EXPECT_EQ(scalar(oidOf + QuoteLiteral(plain)), plainOid);
    EXPECT_EQ(scalar(whereOf + QuoteLiteral(plain)), B.Path());
    EXPECT_TRUE(QDir(A.Path()).isEmpty()) << "the moved one's old folder is empty again";
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_tablespace WHERE spcname LIKE 'vantor\\_move\\_%'"), "0");
}

} // namespace
