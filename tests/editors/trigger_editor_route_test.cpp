// The trigger editor's checks on the real program: a new constraint trigger opened with the
// connection window's 新規作成 → トリガー names the table its constraint refers to. An empty
// referenced schema gives "スキーマ名を入力して下さい。" and an empty referenced table
// "制約参照テーブル名を入力して下さい。", with the box focused, before anything is sent; before,
// the table was not asked for and the schema only when a table was typed, and the trigger
// was made without FROM.
#include "browser/ffldlist.h"
#include "controls/kdstdctl.h"
#include "editors/editor_route_fixture.h"
#include "editors/trigger_editor.h"
#include "support/options_guard.h"
#include "support/testdb_program.h"

#include <QDir>
#include <QListWidget>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

class TriggerRouteTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE %1.t (id int); CREATE TABLE %1.ref (id int);"
                            "CREATE FUNCTION %1.trg() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END'")
                 .arg(schema()));
    }
    QString Made(const QString &name)
    {
        return scalar(QStringLiteral("SELECT coalesce((SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace n "
                                     "ON n.oid = c.relnamespace WHERE c.oid = tgconstrrelid), '-') FROM pg_trigger "
                                     "WHERE tgrelid = '%1.t'::regclass AND tgname = '%2'")
                          .arg(schema(), name));
    }
};

} // namespace

TEST_F(TriggerRouteTest, AConstraintTriggerNamesTheSchemaAndTableItRefersTo)
{
    TfrmTrigger *w = NewObject<TfrmTrigger>("actNewTrigger");
    ASSERT_NE(w, nullptr);
    ChooseIn(w->cmbTableName, QStringLiteral("t"));
    TypeInto(w->txtName, QStringLiteral("ct"));
    ClickBox(w->chkInsert);
    ClickBox(w->chkConstraint);
    ASSERT_TRUE(w->chkConstraint->isChecked());
    ChooseIn(w->cmbFncNm, QStringLiteral("trg"));
    // The referenced schema starts as the window's schema.
    ASSERT_EQ(w->cmbRefSkm->currentText(), schema());
    const struct {
        const char *what;
        QString schema, table;
        QString message;
        QWidget *box;
    } cases[] = {
        {"no referenced table", schema(), QString(), QStringLiteral("制約参照テーブル名を入力して下さい。"), w->cmbRefTblNm},
        {"neither", QString(), QString(), QStringLiteral("スキーマ名を入力して下さい。"), w->cmbRefSkm},
        {"a table without its schema", QString(), QStringLiteral("ref"), QStringLiteral("スキーマ名を入力して下さい。"),
         w->cmbRefSkm},
    };
    // Without the preview a compile that is let through runs at once (and the test sees it).
    testsupport::TOptionsGuard options;
    TkdOption::Global().ShowDDL = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TypeInto(w->cmbRefSkm, c.schema);
        TypeInto(w->cmbRefTblNm, c.table);
        ASSERT_TRUE(w->actCompile->isEnabled());
        ClearBoxes();
        ClickTool(w, w->actCompile);
        EXPECT_EQ(Boxes, QStringList{c.message});
        EXPECT_EQ(IconOf(0), MB_ICONWARNING);
        EXPECT_TRUE(FocusIn(c.box));
        EXPECT_EQ(Made(QStringLiteral("ct")), QString()) << "nothing made";
        EXPECT_TRUE(w->IsNew());
        if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty() && c.table.isEmpty() && !c.schema.isEmpty()
            && QDir().mkpath(dir)) {
            w->window()->resize(900, 600);
            Flush();
            SaveMessageBoxPicture(dir + QStringLiteral("/trigger_reference_table_message.png"),
                                  [&] { ClickTool(w, w->actCompile); });
            EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/trigger_reference_table_focused.png")));
        }
    }
    // Both given: the trigger is made, referring to the table.
    TkdOption::Global().ShowDDL = true;
    TypeInto(w->cmbRefSkm, schema());
    TypeInto(w->cmbRefTblNm, QStringLiteral("ref"));
    ClearBoxes();
    const QString previewed = CompileWithPreview(w);
    EXPECT_TRUE(previewed.contains(QStringLiteral("CREATE CONSTRAINT TRIGGER"))) << previewed.toStdString()
                                                                                 << Boxes.join('|').toStdString();
    EXPECT_EQ(Made(QStringLiteral("ct")), schema() + QStringLiteral(".ref"));
    EXPECT_FALSE(w->IsNew());
    Close(w);
}

// A constraint trigger the server holds without a referenced table (the server allows it) is
// compiled as it is from either page; a table typed for it still needs its schema.
TEST_F(TriggerRouteTest, AConstraintTriggerReadWithoutATableMayStayWithoutOne)
{
    exec(QStringLiteral("CREATE CONSTRAINT TRIGGER ct_free AFTER INSERT ON %1.t FOR EACH ROW EXECUTE FUNCTION %1.trg()")
             .arg(schema()));
    Flush();
    TfrmTrigger *w = OpenListed<TfrmTrigger>(57, QStringLiteral("ct_free"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->chkConstraint->isChecked());
    ASSERT_TRUE(w->cmbRefTblNm->currentText().isEmpty());
    // From the source page as it stands.
    w->pagObject->setCurrentWidget(w->tabSource);
    Flush();
    ClearBoxes();
    CompileWithPreview(w);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("コンパイルは正常に終了しました。")});
    EXPECT_EQ(Made(QStringLiteral("ct_free")), QStringLiteral("-"));
    // From the definition page: a table typed without its schema is refused.
    w->pagObject->setCurrentWidget(w->tabDefine);
    Flush();
    TypeInto(w->cmbRefSkm, QString());
    TypeInto(w->cmbRefTblNm, QStringLiteral("ref"));
    ClearBoxes();
    ClickTool(w, w->actCompile);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("スキーマ名を入力して下さい。")});
    EXPECT_EQ(Made(QStringLiteral("ct_free")), QStringLiteral("-"));
    Close(w);
}

// The column chooser of the update columns (the button beside 変更列) opens at the corner of
// the connection window it belongs to, a caption's height to the right of the corner of its
// client area, wherever the editor stands; before, it stood centred over the main window.
// Its choice comes back into the box.
TEST_F(TriggerRouteTest, TheColumnChooserOpensAtItsConnectionWindowsCorner)
{
    TfrmTrigger *w = NewObject<TfrmTrigger>("actNewTrigger");
    ASSERT_NE(w, nullptr);
    ChooseIn(w->cmbTableName, QStringLiteral("t"));
    ClickBox(w->chkUpdate);
    ASSERT_TRUE(w->btnField->isEnabled());
    QPoint at;
    QStringList offered;
    OnModalDialog<TfrmFieldList>([&](TfrmFieldList *d) {
        // Where it stands once shown (under a window manager, once the manager placed it).
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        QApplication::processEvents();
        at = d->pos();
        SaveScreenPicture(QStringLiteral("column_chooser.png"));
        for (int i = 0; i < d->lstAll->count(); ++i)
            offered << d->lstAll->item(i)->text();
        d->lstAll->setCurrentRow(0);
        d->btnIns->click();
        d->btnSelect->click();
    });
    QTest::mouseClick(w->btnField, Qt::LeftButton);
    Flush();
    const int caption = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
    EXPECT_EQ(at, Conn->mapToGlobal(QPoint(0, 0)) + QPoint(caption, 0));
    EXPECT_EQ(offered, QStringList{QStringLiteral("id")});
    EXPECT_EQ(w->txtUpdCol->text(), QStringLiteral("id"));
    Close(w);
}
