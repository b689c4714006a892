// The status bar's object count on the real program follows the object list also when the
// connection window's catalog notice fills the list again after a command: a table dropped
// from its editor leaves the list, and the count the status bar shows afterwards is the
// list's. Before, the count stayed one refresh behind the list.
#include "editors/editor_route_fixture.h"
#include "editors/table_editor.h"

#include <gtest/gtest.h>

namespace {

class ObjectCountRouteTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        for (const char *name : {"gone", "kept1", "kept2"})
            exec(QStringLiteral("CREATE TABLE %1.%2 (id int)").arg(schema(), QLatin1String(name)));
    }
    static QString CountText(int n) { return QString::number(n) + QStringLiteral("個のオブジェクトがあります。"); }
};

} // namespace

TEST_F(ObjectCountRouteTest, TheCountFollowsAListTheCatalogNoticeFilledAgain)
{
    auto *w = OpenListed<TfrmTable>(45, QStringLiteral("gone"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Listed().size(), 3);
    // 削除 in the editor: the question answered はい, the message OK; the editor closes and the
    // connection window comes to the front.
    Answers = {IDYES, IDOK};
    ClickTool(w, w->actDelete);
    ASSERT_TRUE(WaitFor([this] { return !Listed().contains(QStringLiteral("gone")); }, 20000))
        << Listed().join(u',').toStdString() << " " << Boxes.join(u'|').toStdString();
    Flush();
    ASSERT_EQ(ActiveWindow(), Conn);
    EXPECT_EQ(Main->StatusText(2), CountText(int(Listed().size()))) << Main->StatusText(2).toStdString();
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("kept1"), QStringLiteral("kept2")}));
}

// 削除 of several rows picked in the list (Ctrl+click, then the command): the rows leave the list
// and the count the status bar shows afterwards is the list's. Before, the status bar kept the
// count from before the drop.
TEST_F(ObjectCountRouteTest, TheCountFollowsADropOfSeveralRows)
{
    ASSERT_TRUE(ClickTreeNode(45));
    ASSERT_TRUE(WaitFor([this] { return Listed().size() == 3; }, 20000)) << Listed().join(u',').toStdString();
    ASSERT_TRUE(ClickListRow(QStringLiteral("gone")));
    ASSERT_TRUE(ClickListRow(QStringLiteral("kept1"), Qt::ControlModifier));
    Flush();
    ASSERT_EQ(Conn->lstObject->SelectedRows().size(), 2);
    // The question answered はい, the closing message OK.
    Answers = {IDYES, IDOK};
    Conn->Action(QStringLiteral("actDelete"))->trigger();
    ASSERT_TRUE(WaitFor([this] { return Listed() == QStringList{QStringLiteral("kept2")}; }, 20000))
        << Listed().join(u',').toStdString() << " " << Boxes.join(u'|').toStdString();
    Flush();
    EXPECT_EQ(Main->StatusText(2), CountText(1)) << Main->StatusText(2).toStdString();
}
