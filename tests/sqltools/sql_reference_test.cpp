// The SQL reference as the user reaches it: Ctrl+J (View → "SQLリファレンス") on the real main
// window, with the text selected in the SQL editor as the search; the versions of the template
// folder, the tree and the chosen entry's text, the filter, a new window per call, the stored
// layout and the message when no template file is there.
#include "sqltools_fixture.h"

#include "controls/kdmemo.h"
#include "controls/kdstdctl.h"
#include "core/kdreg.h"
#include "sqltools/fsql.h"
#include "sqltools/sql_reference.h"
#include "support/unreadable_file.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace sqltools_test;

const char kVersion15[] = "%%%Old\n【 SELECT 】\nold select\n";
const char kVersion16[] = "%%%Queries\n"
                          "【 SELECT 】\n"
                          "SELECT { columns } FROM t /* not a comment here */\n"
                          "see <join>\n"
                          "【 JOIN 】\n"
                          "a JOIN b\n"
                          "%%%Changes\n"
                          "【 UPDATE 】\n"
                          "UPDATE t SET c = 1 WHERE k = 2\n"
                          "【 SELECT 】\n"
                          "second select\n";

class SqlReferenceTest : public ToolRouteTest
{
protected:
    void SetUp() override
    {
        ToolRouteTest::SetUp();
        Write(QStringLiteral("15.tpl"), kVersion15);
        Write(QStringLiteral("16.tpl"), kVersion16);
        qputenv("VANTOR_TEMPLATE_DIR", Dir.path().toLocal8Bit());
        TkdRegistry reg(HKEY_CURRENT_USER);
        reg.DeleteKey(QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\TEMPLATE"));
    }
    void TearDown() override
    {
        for (TfrmTemplate *w : Main->findChildren<TfrmTemplate *>())
            delete w;
        qunsetenv("VANTOR_TEMPLATE_DIR");
        ToolRouteTest::TearDown();
    }
    void Write(const QString &name, const char *text)
    {
        QFile f(Dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xEF\xBB\xBF") + QByteArray(text)); // UTF-8 by its mark
    }
    TfrmTemplate *Open()
    {
        const auto before = Main->findChildren<TfrmTemplate *>().size();
        Trigger("actViewTemplate");
        const QList<TfrmTemplate *> all = Main->findChildren<TfrmTemplate *>();
        EXPECT_EQ(all.size(), before + 1);
        return all.size() == before + 1 ? all.last() : nullptr;
    }
    static QTreeWidgetItem *Find(TfrmTemplate *w, const QString &title, int nth = 0)
    {
        for (QTreeWidgetItemIterator it(w->lstTemplate); *it; ++it)
            if ((*it)->text(0) == title && nth-- == 0)
                return *it;
        return nullptr;
    }
    // The user picks a node; the text follows after the tree's short delay.
    static void Pick(TfrmTemplate *w, QTreeWidgetItem *item)
    {
        w->lstTemplate->setCurrentItem(item);
        QTRY_VERIFY(!w->FChangeTimer.isActive());
        Flush();
    }
    QTemporaryDir Dir;
};

TEST_F(SqlReferenceTest, OpensWithTheLastVersionAndShowsChosenEntries)
{
    Connect();
    EXPECT_EQ(Main->actViewTemplate->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J));
    TfrmTemplate *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("SQL リファレンス"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->cmbVersion->count(), 2);
    EXPECT_EQ(w->cmbVersion->currentText(), QStringLiteral("16"));
    // Nothing searched: the first node (a category) is chosen and no text shows.
    ASSERT_EQ(w->lstTemplate->topLevelItemCount(), 2);
    EXPECT_EQ(w->lstTemplate->currentItem(), w->lstTemplate->topLevelItem(0));
    EXPECT_TRUE(w->txtSQL->text().isEmpty());
    EXPECT_TRUE(w->txtSQL->isReadOnly());

    Pick(w, Find(w, QStringLiteral("SELECT")));
    EXPECT_EQ(w->txtSQL->text(), QStringLiteral("【 SELECT 】\nSELECT { columns } FROM t /* not a comment here */\n"
                                                "see <join>\n【 JOIN 】\na JOIN b"));
    SaveShot(w, QStringLiteral("sql_reference_entry.png"), QSize(760, 480));
    // "{ " … " }" is drawn as a comment, "/*" … "*/" is not here.
    const QString text = w->txtSQL->text();
    auto styleAt = [&](const QString &part) {
        const int pos = int(text.left(int(text.indexOf(part)) + 2).toUtf8().size());
        return int(w->txtSQL->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos));
    };
    EXPECT_EQ(styleAt(QStringLiteral("columns")), TkdSqlLexer::Comment);
    EXPECT_NE(styleAt(QStringLiteral("not a comment")), TkdSqlLexer::Comment);

    // The second entry of the same title shows its own text.
    Pick(w, Find(w, QStringLiteral("SELECT"), 1));
    EXPECT_EQ(w->txtSQL->text(), QStringLiteral("【 SELECT 】\nsecond select"));

    // Another version reloads the tree.
    w->cmbVersion->setCurrentIndex(0);
    Flush();
    ASSERT_EQ(w->lstTemplate->topLevelItemCount(), 1);
    EXPECT_EQ(w->lstTemplate->topLevelItem(0)->text(0), QStringLiteral("Old"));

    // Every call opens a new window.
    TfrmTemplate *second = Open();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, w);
    SaveShot(second, QStringLiteral("sql_reference.png"), QSize(760, 480));
}

TEST_F(SqlReferenceTest, SelectedEditorTextSearchesAndTheFilterApplies)
{
    Connect();
    Trigger("actViewSQL");
    const QList<TfrmSQL *> sql = Windows<TfrmSQL>();
    ASSERT_EQ(sql.size(), 1);
    sql.first()->txtSQL->setText(QStringLiteral("select * from t where x = 1"));
    sql.first()->txtSQL->setSelection(0, 15, 0, 21);
    sql.first()->txtSQL->setFocus();
    Flush();
    // Ctrl+J in the editor: the selection, trimmed and in capitals, is the search text.
    QTest::keyClick(sql.first()->txtSQL, Qt::Key_J, Qt::ControlModifier);
    Flush();
    const QList<TfrmTemplate *> all = Main->findChildren<TfrmTemplate *>();
    ASSERT_EQ(all.size(), 1);
    TfrmTemplate *w = all.first();
    EXPECT_EQ(w->txtFind->text(), QStringLiteral("WHERE"));
    // Only UPDATE holds WHERE; categories stay. No title holds it: the first node is chosen.
    ASSERT_EQ(w->lstTemplate->topLevelItemCount(), 2);
    EXPECT_EQ(w->lstTemplate->topLevelItem(0)->childCount(), 0);
    ASSERT_EQ(w->lstTemplate->topLevelItem(1)->childCount(), 1);
    EXPECT_EQ(w->lstTemplate->topLevelItem(1)->child(0)->text(0), QStringLiteral("UPDATE"));
    EXPECT_EQ(w->lstTemplate->currentItem(), w->lstTemplate->topLevelItem(0));

    // A new search applies when the field is left; the title that holds it is chosen.
    w->txtFind->setFocus();
    w->txtFind->setText(QStringLiteral("JOIN"));
    w->lstTemplate->setFocus();
    Flush();
    ASSERT_NE(w->lstTemplate->currentItem(), nullptr);
    EXPECT_EQ(w->lstTemplate->currentItem()->text(0), QStringLiteral("JOIN"));
    EXPECT_EQ(w->lstTemplate->topLevelItem(0)->childCount(), 2); // SELECT includes JOIN
}

// Ctrl+J in the SQL editor leaves the focus in the reference's search box, ready for the next
// keys, whether the search chose a category or an entry (whose text is shown). Before, the
// text of the chosen entry took it.
TEST_F(SqlReferenceTest, CtrlJLeavesTheFocusInTheSearchBox)
{
    Connect();
    Trigger("actViewSQL");
    const QList<TfrmSQL *> sql = Windows<TfrmSQL>();
    ASSERT_EQ(sql.size(), 1);
    TkdMemo *editor = sql.first()->txtSQL;
    editor->setText(QStringLiteral("select * from a join b on true where x = 1"));
    struct Case { int from, to; QString search, shown; };
    const Case cases[] = {
        {0, 0, QString(), QString()},                               // nothing selected: a category
        {16, 20, QStringLiteral("JOIN"), QStringLiteral("【 JOIN 】\na JOIN b")}, // the entry JOIN
        {31, 36, QStringLiteral("WHERE"), QString()},               // no title holds it: a category
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        editor->setSelection(0, c.from, 0, c.to);
        QApplication::setActiveWindow(Main);
        editor->setFocus();
        Flush();
        QTest::keyClick(editor, Qt::Key_J, Qt::ControlModifier);
        Flush();
        const QList<TfrmTemplate *> all = Main->findChildren<TfrmTemplate *>();
        ASSERT_FALSE(all.isEmpty());
        TfrmTemplate *w = all.last();
        EXPECT_EQ(w->txtFind->text(), c.search);
        EXPECT_EQ(w->txtSQL->text(), c.shown);
        EXPECT_EQ(w->focusWidget(), w->txtFind);
        w->close();
        Flush();
    }
}

// An entry chosen in the tree, with the mouse or the keyboard, shows its text and gives it the
// focus with the caret on its first line, ready to be read or copied (the tree kept the focus).
TEST_F(SqlReferenceTest, AChosenEntryGivesItsTextTheFocus)
{
    Connect();
    TfrmTemplate *w = Open();
    ASSERT_NE(w, nullptr);
    QApplication::setActiveWindow(w);
    QTreeWidgetItem *update = Find(w, QStringLiteral("UPDATE"));
    ASSERT_NE(update, nullptr);
    w->lstTemplate->scrollToItem(update);
    QTest::mouseClick(w->lstTemplate->viewport(), Qt::LeftButton, {}, w->lstTemplate->visualItemRect(update).center());
    QTRY_VERIFY(!w->FChangeTimer.isActive());
    Flush();
    EXPECT_TRUE(w->txtSQL->text().startsWith(QStringLiteral("【 UPDATE 】"))) << w->txtSQL->text().toStdString();
    EXPECT_EQ(w->focusWidget(), w->txtSQL);
    int line = -1, index = -1;
    w->txtSQL->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(index, 0);

    // Down in the tree chooses the next entry: its text takes the focus in turn.
    w->lstTemplate->setFocus();
    EXPECT_EQ(w->focusWidget(), w->lstTemplate);
    QTest::keyClick(w->lstTemplate, Qt::Key_Down);
    QTRY_VERIFY(!w->FChangeTimer.isActive());
    Flush();
    EXPECT_EQ(w->txtSQL->text(), QStringLiteral("【 SELECT 】\nsecond select"));
    EXPECT_EQ(w->focusWidget(), w->txtSQL);
}

TEST_F(SqlReferenceTest, StoredLayoutAndMinimisedStateOpenNormal)
{
    Connect();
    {
        TkdRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\TEMPLATE"), true));
        reg.WriteInteger(QStringLiteral("WindowState"), 1);
        reg.WriteInteger(QStringLiteral("Width"), 640);
        reg.WriteInteger(QStringLiteral("Height"), 410);
    }
    TfrmTemplate *w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_EQ(w->size(), QSize(640, 410));
    w->resize(700, 300);
    w->close();
    Flush();
    TkdRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tarnwell\\ZUMAQ\\GUI\\TEMPLATE"), false));
    EXPECT_EQ(reg.GetInteger(QStringLiteral("WindowState"), -1), 0);
    EXPECT_EQ(reg.GetInteger(QStringLiteral("Width"), 0), 700);
}

TEST_F(SqlReferenceTest, NoTemplateFileSaysWhereItLooked)
{
    Connect();
    QTemporaryDir empty;
    qputenv("VANTOR_TEMPLATE_DIR", empty.path().toLocal8Bit());
    Answers().Answer(IDOK);
    Trigger("actViewTemplate");
    EXPECT_TRUE(Main->findChildren<TfrmTemplate *>().isEmpty());
    ASSERT_EQ(Answers().Shown().size(), 1);
    EXPECT_TRUE(Answers().Last().text.contains(QDir::toNativeSeparators(empty.path()))) << Answers().Last().text.toStdString();
}

TEST_F(SqlReferenceTest, AVersionThatCannotBeReadIsNamedAndAnotherCanBeChosen)
{
    Connect();
    struct Case {
        const char *What;
        QByteArray Bytes;
        bool Unreadable = false;
    };
    const QList<Case> cases = {
        {"another user's file", QByteArray("\xEF\xBB\xBF") + kVersion16, true},
        {"UTF-8 without its mark", QByteArray(kVersion16)},
        {"no text", QByteArray("\x81\x20\xFF\xFE\x00\x85", 6)},
        {"empty", QByteArray()},
    };
    const QString file = Dir.filePath(QStringLiteral("16.tpl"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.Bytes);
        }
        std::optional<testsupport::TUnreadableFile> unreadable;
        if (c.Unreadable) {
            unreadable.emplace(file);
            ASSERT_TRUE(unreadable->Ok()) << "the test could not make the file unreadable";
        }
        // The window opens on the last version, says which file could not be read and why,
        // and shows nothing of it.
        const qsizetype before = Answers().Shown().size();
        Answers().Answer(IDOK);
        TfrmTemplate *w = Open();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(Answers().Shown().size(), before + 1);
        const QString text = Answers().Last().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("SQL リファレンスのテンプレートファイルを読み込めませんでした。\r\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
        EXPECT_EQ(w->cmbVersion->currentText(), QStringLiteral("16"));
        EXPECT_EQ(w->lstTemplate->topLevelItemCount(), 0);
        // Another version can be chosen, and choosing the broken one again empties the tree.
        w->cmbVersion->setCurrentIndex(0);
        Flush();
        EXPECT_EQ(w->lstTemplate->topLevelItemCount(), 1);
        Pick(w, Find(w, QStringLiteral("SELECT")));
        EXPECT_EQ(w->txtSQL->text(), QStringLiteral("【 SELECT 】\nold select"));
        Answers().Answer(IDOK);
        w->cmbVersion->setCurrentIndex(1);
        Flush();
        EXPECT_EQ(Answers().Shown().size(), before + 2);
        EXPECT_EQ(w->lstTemplate->topLevelItemCount(), 0);
        EXPECT_TRUE(w->txtSQL->text().isEmpty());
        delete w;
    }
}

TEST(SqlReferenceFiles, ShippedTemplateFollowsTheGrammar)
{
    // The template shipped with the program is found from the build folder and every entry
    // it names exists.
    qunsetenv("VANTOR_TEMPLATE_DIR");
    const QString folder = TemplateFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QStringList versions = TemplateVersions(folder);
    ASSERT_FALSE(versions.isEmpty());
    const TTemplateFile t = TTemplateFile::Load(folder + u'/' + versions.last() + QStringLiteral(".tpl"));
    int entries = 0;
    for (const TTemplateFile::TNode &c : t.Tree()) {
        EXPECT_TRUE(c.Category) << c.Title.toStdString();
        for (const TTemplateFile::TNode &e : c.Entries) {
            ++entries;
            EXPECT_FALSE(e.Title.isEmpty());
            EXPECT_GE(t.EntryText(e.Line).size(), 2) << e.Title.toStdString();
        }
    }
    EXPECT_GE(entries, 10);
}

} // namespace
