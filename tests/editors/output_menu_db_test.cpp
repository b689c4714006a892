// The output menu that the table, view, function and index editors share: each keeps its
// own place on the tool bar, its object-menu form and its hints, and the drop-down holds
// print and file save.
#include "editors/editor_fixture.h"
#include "editors/index_editor.h"
#include "editors/source_editor.h"
#include "editors/table_editor.h"
#include "editors/view_editor.h"
#include "support/testdb.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

namespace {

class OutputMenuTest : public EditorDbTest
{
};

// Takes the bar's actions in their order and leaves out separators and hidden actions, so
// comparing the result with a list checks order and visibility at once.
QStringList BarTexts(const TObjectEditor *w)
{
    QStringList texts;
    for (QAction *a : w->tolCmd->actions())
        if (!a->isSeparator() && a->isVisible())
            texts << a->text();
    return texts;
}

// Unlike the bar's texts, this keeps hidden actions and marks structure: a separator becomes "-"
// and an entry with a submenu gets " >" after its text. The table's 出力(&P) with its drop-down thus
// reads "出力(&P) >", while the other editors list print and save directly after a "-".
QStringList MenuTexts(const QMenu *m)
{
    QStringList texts;
    for (QAction *a : m->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->text() + QStringLiteral(" >") : a->text());
    return texts;
}

TEST_F(OutputMenuTest, EachEditorKeepsItsPlaceFormAndHints)
{
    const QString s = schema();
    // The table has to exist first, since the view and the index are built on it.
    exec("CREATE TABLE " + s + ".t (a int)");
    exec("CREATE VIEW " + s + ".v AS SELECT a FROM " + s + ".t");
    exec("CREATE INDEX ix ON " + s + ".t (a)");
    exec("CREATE FUNCTION " + s + ".f(a integer) RETURNS integer LANGUAGE sql AS $$ SELECT a $$");
    // PostgreSQL allows several functions of one name, so the function is looked up by its
    // argument types and opened by oid; the other cases pass 0 and go by name.
    const quint32 fOid = scalar("SELECT '" + s + ".f(integer)'::regprocedure::oid").toUInt();
    const QString objectHint = "オブジェクトの情報を外部に出力します。";
    const QString programHint = "プログラムの内容を外部に出力します。";
    const QString objectSave = "オブジェクトの情報をファイルに保存します。";
    const QString programSave = "プログラムソースをファイルに保存します。";
    struct Case {
        int code;
        QString name;
        quint32 oid;
        QStringList bar, menu;
        QString outputHint, saveHint;
    };
    // The two hints vary independently: the index case expects the object wording for output but
    // the program wording for save.
    const QList<Case> cases = {
        {45, "t", 0, {"作成(&C)", "生成(&W)", "削除(&D)", "出力(&P)", "戻す(&R)", "終了(&X)"},
         {"作成(&C)", "削除(&D)", "生成(&W)", "出力(&P) >"}, objectHint, objectSave},
        {47, "v", 0, {"作成(&C)", "生成(&W)", "出力(&P)", "削除(&D)", "戻す(&R)", "終了(&X)"},
         {"作成(&C)", "削除(&D)", "生成(&W)", "-", "印刷(&P)", "ファイル保存(&S)"}, objectHint, objectSave},
        {52, "f", fOid, {"作成(&C)", "実行(&E)", "出力(&P)", "削除(&D)", "戻す(&R)", "終了(&X)"},
         {"作成(&C)", "削除(&D)", "-", "印刷(&P)", "ファイル保存(&S)"}, programHint, programSave},
        {46, "ix", 0, {"作成(&C)", "出力(&P)", "削除(&D)", "戻す(&R)", "終了(&X)"},
         {"作成(&C)", "削除(&D)", "-", "印刷(&P)", "ファイル保存(&S)"}, objectHint, programSave},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        QWidget *opened = Conn->OpenObject(c.code, s, c.name, omDefine, false, 0, c.oid);
        FlushEvents();
        auto *w = qobject_cast<TObjectEditor *>(opened);
        // A null editor ends the whole test here, because every check below dereferences it.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(BarTexts(w), c.bar);
        EXPECT_EQ(MenuTexts(w->mnuObject), c.menu);
        ASSERT_NE(w->btnOutput, nullptr);
        EXPECT_EQ(w->btnOutput->objectName(), "btnOutput");
        EXPECT_EQ(w->btnOutput->defaultAction(), w->actOutput);
        EXPECT_EQ(w->btnOutput->popupMode(), QToolButton::MenuButtonPopup);
        EXPECT_EQ(w->actOutput->menu(), w->popOutput);
        EXPECT_EQ(w->popOutput->actions(), QList<QAction *>({w->actPrint, w->actSave}));
        EXPECT_EQ(w->actOutput->toolTip(), c.outputHint);
        EXPECT_EQ(w->actOutput->statusTip(), c.outputHint);
        EXPECT_EQ(w->actPrint->toolTip(), "印刷");
        EXPECT_EQ(w->actPrint->statusTip(), "オブジェクトの情報を印刷します。");
        EXPECT_EQ(w->actSave->toolTip(), "ファイル保存");
        EXPECT_EQ(w->actSave->statusTip(), c.saveHint);
        for (QAction *a : {w->actOutput, w->actPrint, w->actSave})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        // A picture of the index editor with its output menu dropped down, for a look by hand.
        const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
        // Runs only for the index case and only when the variable names a directory; an ordinary
        // run writes no picture.
        if (c.code == 46 && !dir.isEmpty()) {
            // The new size must be laid out before the button's position is read below.
            w->window()->resize(760, 460);
            FlushEvents();
            // The same corner is needed twice: in the editor's coordinates for painting, and in
            // global ones for the popup.
            const QPoint at = w->btnOutput->mapTo(w, QPoint(0, w->btnOutput->height()));
            w->popOutput->popup(w->btnOutput->mapToGlobal(QPoint(0, w->btnOutput->height())));
            FlushEvents();
            QPixmap shot = w->grab();
            {
                // The menu is a window of its own, so grabbing the editor misses it and it is
                // painted in. The inner block ends the painter before the pixmap is saved.
                QPainter p(&shot);
                p.drawPixmap(at, w->popOutput->grab());
            }
            w->popOutput->hide();
            EXPECT_TRUE(shot.save(dir + "/index_output_menu.png"));
        }
        CloseEditor(w);
    }
}

} // namespace
