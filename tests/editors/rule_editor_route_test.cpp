// The rule editor's name boxes on the real program, in a new rule's window opened with the
// connection window's 新規作成 → ルール: the schema list is read each time it drops down (a
// schema made after the window opened is offered), and what is typed into the schema and
// table boxes only says where the rule goes: the window is not marked changed, so closing it
// asks nothing. The name does mark it.
#include "controls/kdstdctl.h"
#include "controls/tool_window.h"
#include "editors/editor_route_fixture.h"
#include "editors/rule_editor.h"
#include "support/testdb_program.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

class RuleRouteTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override { exec(QStringLiteral("CREATE TABLE %1.t (id int)").arg(schema())); }
    // The box's list dropped down with the keyboard (Alt+Down) and closed again (Esc); its items.
    static QStringList DropDown(QComboBox *box)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        Flush();
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        if (box->view()->isVisible())
            box->hidePopup();
        Flush();
        return items;
    }
};

} // namespace

TEST_F(RuleRouteTest, TheSchemaListIsReadAtEachDropDownAndTheWhereBoxesMarkNoChange)
{
    TfrmRule *w = NewObject<TfrmRule>("actNewRule");
    ASSERT_NE(w, nullptr);
    QPointer<TfrmRule> alive(w);
    EXPECT_TRUE(DropDown(w->cmbSchema).contains(schema()));
    // A schema made while the window is open is offered at the next drop-down.
    const QString later = schema() + QStringLiteral("_later");
    exec(QStringLiteral("CREATE SCHEMA %1").arg(later));
    const auto dropLater = qScopeGuard([&] { exec(QStringLiteral("DROP SCHEMA IF EXISTS %1").arg(later)); });
    EXPECT_TRUE(DropDown(w->cmbSchema).contains(later));
    EXPECT_FALSE(w->Modified());

    // Schema and table typed: no change to compile, and the window closes without a question.
    TypeInto(w->cmbSchema, later);
    TypeInto(w->cmbTable, QStringLiteral("t"));
    EXPECT_EQ(w->cmbSchema->currentText(), later);
    EXPECT_FALSE(w->Modified());
    EXPECT_FALSE(w->actCompile->isEnabled());
    ClearBoxes();
    CloseFrame(w);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('|').toStdString();
    EXPECT_FALSE(alive);

    // A name typed is a change: closing asks whether to compile (answered No).
    w = NewObject<TfrmRule>("actNewRule");
    ASSERT_NE(w, nullptr);
    alive = w;
    TypeInto(w->txtName, QStringLiteral("r_new"));
    EXPECT_TRUE(w->Modified());
    ClearBoxes();
    Answers.push_back(IDNO);
    CloseFrame(w);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("情報が変更されています。コンパイルしますか？")});
    EXPECT_FALSE(alive);
}
