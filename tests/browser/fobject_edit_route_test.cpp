// The Edit menu and its keys on the connection window's object list, on the real program:
// copy (menu, Ctrl+C, and the cut that copies), paste (menu, Ctrl+V) and rename in place.
#include "support/testdb_program.h"

#include <QClipboard>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class ObjectListEditTest : public testdb::ProgramTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE %1.alpha (id int)").arg(schema()));
        exec(QStringLiteral("CREATE TABLE %1.beta (id int)").arg(schema()));
    }
    void SetUp() override
    {
        testdb::ProgramTest::SetUp();
        ASSERT_TRUE(ClickTreeNode(45));
        Conn->lstObject->setFocus();
        Flush();
    }
    // The name prompt of a paste, answered with Cancel (the paste itself is tested elsewhere).
    int PastePrompts()
    {
        int n = 0;
        for (const MessageBoxRequest &r : Requests)
            if (r.kind == MessageBoxRequest::Kind::Input && r.text == QStringLiteral("新規オブジェクト名"))
                ++n;
        return n;
    }
};

} // namespace

TEST_F(ObjectListEditTest, CopyCutAndPasteOfTheEditMenuAndTheirKeysActOnObjects)
{
    struct Way {
        const char *Name;
        std::function<void()> Copy;
    };
    const Way ways[] = {
        {"menu コピー", [this] { Command(QStringLiteral("actEditCopy")); }},
        {"menu 切り取り", [this] { Command(QStringLiteral("actEditCut")); }},
        {"Ctrl+C", [this] { Key(Qt::Key_C, Qt::ControlModifier); }},
    };
    // The two rows are chosen with the keys: a click on a row already chosen (alpha, after the
    // first way) starts the in-place rename once the double-click time has passed without
    // another click, which the sanitizers' slowness let happen before the next click, so the
    // rename's editor then took Ctrl+V.
    for (const Way &w : ways) {
        QGuiApplication::clipboard()->setText(QStringLiteral("-"));
        Key(Qt::Key_Home);
        Key(Qt::Key_Down, Qt::ShiftModifier);
        w.Copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha\r\nbeta")) << w.Name;
        // Nothing was dropped by the cut.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = '%1'").arg(schema())),
                  QStringLiteral("2"))
            << w.Name;
    }
    Answers = {IDCANCEL};
    ASSERT_TRUE(Command(QStringLiteral("actEditPaste")));
    EXPECT_EQ(PastePrompts(), 1);
    Answers = {IDCANCEL};
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(PastePrompts(), 2);
}

TEST_F(ObjectListEditTest, RenameOfTheEditMenuRenamesTheObjectInPlace)
{
    ASSERT_TRUE(ClickListRow(QStringLiteral("alpha")));
    ASSERT_TRUE(Command(QStringLiteral("actEditRename")));
    // The caption's editor takes the focus once the list's window is active again.
    WaitFor([] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()) != nullptr; }, 20000);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("alpha"));
    // While the caption is edited, the Edit menu's copy copies its text, not objects.
    editor->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    ASSERT_TRUE(Command(QStringLiteral("actEditCopy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
    QTest::keyClicks(editor, QStringLiteral("gamma"));
    QTest::keyClick(editor, Qt::Key_Return);
    Flush();
    ASSERT_TRUE(Command(QStringLiteral("actDBCommit")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(tablename, ',' ORDER BY tablename) FROM pg_tables "
                                    "WHERE schemaname = '%1'").arg(schema())),
              QStringLiteral("beta,gamma"));
}
