// The constraint editor's checks on the real program: a new foreign key opened with the
// connection window's 新規作成 → 制約 is refused before anything is sent while a box of its
// check list is empty, in the list's order (table, referenced schema, table and index, then
// name and schema), each time on the definition page with the empty box focused.
#include "controls/kdgrid.h"
#include "controls/kdstdctl.h"
#include "editors/constraint_editor.h"
#include "editors/editor_route_fixture.h"
#include "support/testdb_program.h"

#include <QDir>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

class ConstraintRouteTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE %1.parent (x int PRIMARY KEY);"
                            "CREATE TABLE %1.child (id int, px int)")
                 .arg(schema()));
    }
    // 作成 clicked; the statements other than reads it sent to the server.
    QStringList CompileSent(TfrmConst *w)
    {
        QStringList sent;
        Conn->dbsMain()->setStatementObserver([&sent](const QString &sql) {
            if (!sql.trimmed().startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive))
                sent << sql;
        });
        ClickTool(w, w->actCompile);
        Conn->dbsMain()->setStatementObserver({});
        return sent;
    }
};

} // namespace

TEST_F(ConstraintRouteTest, ANewForeignKeyIsRefusedInTheOrderOfItsChecks)
{
    TfrmConst *w = NewObject<TfrmConst>("actNewConst");
    ASSERT_NE(w, nullptr);
    // FOREIGN KEY chosen with the keyboard.
    w->cmbConstType->setFocus();
    QTest::keyClick(w->cmbConstType, Qt::Key_Down);
    QTest::keyClick(w->cmbConstType, Qt::Key_Down);
    Flush();
    ASSERT_EQ(w->cmbConstType->currentIndex(), 2);
    ASSERT_EQ(w->pagType->currentWidget(), w->tabForeign);
    const QString s = schema();
    // Each step fills a box (or empties one); 作成 then names the first empty box of the list.
    const struct {
        const char *what;
        std::function<void()> fill;
        QString message;
        QWidget *box;
    } steps[] = {
        {"nothing but the preset referenced schema", [] {}, QStringLiteral("テーブルを設定して下さい。"), w->cmbTableName},
        {"the table", [&] { TypeInto(w->cmbTableName, QStringLiteral("child")); }, QStringLiteral("親テーブルを設定して下さい。"),
         w->cmbRefTable},
        {"the referenced schema emptied", [&] { TypeInto(w->cmbRefSchema, QString()); },
         QStringLiteral("スキーマを設定して下さい。"), w->cmbRefSchema},
        {"the referenced schema and table", [&] {
             ChooseIn(w->cmbRefSchema, s);
             ChooseIn(w->cmbRefTable, QStringLiteral("parent"));
         },
         QStringLiteral("インデックスを設定して下さい。"), w->cmbRefIndex},
        {"the referenced index", [&] { ChooseIn(w->cmbRefIndex, QStringLiteral("parent_pkey")); },
         QStringLiteral("名前を入力して下さい。"), w->txtName},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.fill();
        ClearBoxes();
        const QStringList sent = CompileSent(w);
        EXPECT_EQ(Boxes, QStringList{step.message});
        EXPECT_EQ(IconOf(0), MB_ICONWARNING);
        EXPECT_EQ(w->pagObject->currentWidget(), w->tabDefine);
        EXPECT_TRUE(FocusIn(step.box)) << (w->window()->focusWidget() ? w->window()->focusWidget()->objectName().toStdString() : "");
        EXPECT_TRUE(sent.isEmpty()) << sent.join(QStringLiteral("\n")).toStdString();
        EXPECT_TRUE(w->IsNew());
    }
    TypeInto(w->txtName, QStringLiteral("fk_parent"));
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty() && QDir().mkpath(dir)) {
        // Pictures of the message and of the window with the index box focused.
        TypeInto(w->cmbRefIndex, QString());
        w->window()->resize(900, 560);
        Flush();
        SaveMessageBoxPicture(dir + QStringLiteral("/constraint_index_message.png"), [&] { ClickTool(w, w->actCompile); });
        EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/constraint_index_focused.png")));
        ChooseIn(w->cmbRefIndex, QStringLiteral("parent_pkey"));
    }
    // The referenced index's columns were placed by its choice; the own column is chosen in
    // the grid: the key is made.
    EXPECT_EQ(w->grdForeign->Cells(0, 1), QStringLiteral("x"));
    w->grdForeign->StoreEditText(1, 1, QStringLiteral("px"));
    ClearBoxes();
    const QString previewed = CompileWithPreview(w);
    EXPECT_TRUE(previewed.contains(QStringLiteral("FOREIGN KEY"))) << previewed.toStdString() << Boxes.join('|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT contype::text || ' ' || (confrelid = '%1.parent'::regclass)::text || ' ' "
                                    "|| conkey::text || ' ' || confkey::text FROM pg_constraint WHERE conname = 'fk_parent' "
                                    "AND conrelid = '%1.child'::regclass").arg(s)),
              QStringLiteral("f true {2} {1}"));
    Close(w);
}
