// The table editor on the real program. Its storage page: a table opened from the connection
// window's list shows where it is stored (its own tablespace, or the database's default),
// and applying other changes never moves it; a tablespace chosen on the page does. A change
// on the storage or privileges page alone offers 作成. The column grid's empty last row, the
// pages of a new table and the message of a compile with nothing to change.
#include "browser/fddlpreview.h"
#include "controls/kdchklst.h"
#include "controls/kdgrid.h"
#include "controls/kdstdctl.h"
#include "controls/kdcomctrls.h"
#include "frames/grant_frame.h"
#include "editors/table_editor.h"
#include "editors/column_chooser.h"
#include "editors/constraint_editor.h"
#include "editors/index_editor.h"
#include "editors/trigger_editor.h"
#include "frames/storage_frame.h"
#include "frames/data_frame.h"
#include "frames/filter_panel.h"
#include "controls/kddbgrid.h"
#include "controls/kddbmodel.h"
#include "editors/editor_route_fixture.h"
#include "editors/table_storage_fixture.h"
#include "support/modal.h"
#include "support/testdb_program.h"
#include "support/wm_session.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>


TEST_F(TableStorageRouteTest, TheStoragePageShowsWhereTheTableIsStored)
{
    const QString databaseDefault = scalar(QStringLiteral(
        "SELECT t.spcname FROM pg_database d JOIN pg_tablespace t ON t.oid = d.dattablespace "
        "WHERE d.datname = current_database()"));
    ASSERT_FALSE(databaseDefault.isEmpty());
    const struct {
        QString table, shown;
    } cases[] = {{QStringLiteral("placed"), Tbs}, {QStringLiteral("plain"), databaseDefault}};
    for (const auto &c : cases) {
        TfrmTable *w = OpenTable(c.table);
        ASSERT_NE(w, nullptr) << c.table.toStdString();
        TkdComboBox *box = w->fraStorage->cmbTBS;
        EXPECT_EQ(box->currentText(), c.shown) << c.table.toStdString();
        EXPECT_FALSE(w->Modified()) << c.table.toStdString();
        if (c.table == QLatin1String("placed")) {
            const QString dir = qEnvironmentVariable("VANTOR_SCREENSHOT_DIR");
            if (!dir.isEmpty() && QDir().mkpath(dir))
                w->grab().save(dir + QStringLiteral("/table-storage-page.png"));
        }
        // The list fills on the drop-down and keeps the shown name.
        box->showPopup();
        Flush();
        box->hidePopup();
        EXPECT_TRUE(box->findText(Tbs) >= 0 && box->findText(databaseDefault) >= 0) << c.table.toStdString();
        EXPECT_EQ(box->currentText(), c.shown) << c.table.toStdString();
        EXPECT_FALSE(w->Modified()) << c.table.toStdString();
        Close(w);
    }
}

TEST_F(TableStorageRouteTest, OtherChangesKeepTheTableWhereItIsAndAChosenTablespaceMovesIt)
{
    TfrmTable *w = OpenTable(QStringLiteral("placed"));
    ASSERT_NE(w, nullptr);
    // A comment typed on the definition page: the storage page stays as loaded.
    w->pagObject->setCurrentWidget(w->tabDefine);
    w->txtComment->setText(QStringLiteral("移動しない"));
    const QString kept = Compile(w);
    EXPECT_TRUE(kept.contains(QStringLiteral("COMMENT ON TABLE"))) << kept.toStdString();
    EXPECT_FALSE(kept.contains(QStringLiteral("TABLESPACE"))) << kept.toStdString();
    EXPECT_EQ(StoredIn(QStringLiteral("placed")), Tbs);
    EXPECT_EQ(scalar(QStringLiteral("SELECT obj_description('%1.placed'::regclass, 'pg_class')").arg(schema())),
              QStringLiteral("移動しない"));
    // After the compile the page still shows the table's tablespace.
    EXPECT_EQ(w->fraStorage->cmbTBS->currentText(), Tbs);

    // pg_default chosen from the drop-down list moves the table, rows and all.
    w->pagObject->setCurrentWidget(w->tabStorage);
    TkdComboBox *box = w->fraStorage->cmbTBS;
    box->showPopup();
    Flush();
    box->hidePopup();
    const int item = box->findText(QStringLiteral("pg_default"));
    ASSERT_GE(item, 0);
    box->setCurrentIndex(item);
    EXPECT_TRUE(w->Modified());
    // 作成 is offered for a change made on the storage page alone.
    EXPECT_TRUE(w->actCompile->isEnabled());
    const QString moved = Compile(w);
    EXPECT_TRUE(moved.contains(QStringLiteral("SET TABLESPACE pg_default")))
        << moved.toStdString() << Boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(StoredIn(QStringLiteral("placed")), QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM %1.placed").arg(schema())), QStringLiteral("2"));
    Close(w);
}

// A change made on one of the pages whose frames mark the window modified themselves (the
// storage page, the privileges page) offers 作成 like any other change.
TEST_F(TableStorageRouteTest, AChangeOnAFramesPageAloneOffersCompile)
{
    const struct {
        const char *name;
        std::function<void(TfrmTable *)> change;
    } cases[] = {
        {"tablespace chosen",
         [](TfrmTable *w) {
             w->pagObject->setCurrentWidget(w->tabStorage);
             Flush();
             TkdComboBox *box = w->fraStorage->cmbTBS;
             box->showPopup();
             Flush();
             box->hidePopup();
             box->setCurrentIndex(box->findText(QStringLiteral("pg_default")));
         }},
        {"privilege ticked",
         [](TfrmTable *w) {
             w->pagObject->setCurrentWidget(w->tabGrant);
             Flush();
             QTreeWidget *users = w->fraGrant->lstGrant;
             ASSERT_GT(users->topLevelItemCount(), 0);
             QTest::mouseClick(users->viewport(), Qt::LeftButton, {},
                               users->visualItemRect(users->topLevelItem(0)).center());
             TkdCheckListBox *privileges = w->fraGrant->chkGrant;
             ASSERT_TRUE(privileges->isEnabled());
             privileges->setFocus();
             privileges->setCurrentRow(0);
             QTest::keyClick(privileges, Qt::Key_Space);
             Flush();
         }},
    };
    for (const auto &c : cases) {
        TfrmTable *w = OpenTable(QStringLiteral("placed"));
        ASSERT_NE(w, nullptr) << c.name;
        c.change(w);
        EXPECT_TRUE(w->Modified()) << c.name;
        EXPECT_TRUE(w->actCompile->isEnabled()) << c.name;
        Close(w);
    }
}

// On the privileges page one click on a privilege's box grants it or takes it away: the box
// has two states, so every click changes the cells of the selected grantees, and 作成 is
// offered exactly while a cell differs from what the server holds (a box clicked back
// leaves nothing to compile). A box that shows grey for grantees that differ grants to all
// of them when clicked. Before, a click on an empty box turned it grey, which changed no
// cell yet offered 作成.
TEST_F(TableStorageRouteTest, OneClickOnAPrivilegeGrantsOrRevokes)
{
    TfrmTable *w = OpenTable(QStringLiteral("placed"));
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->pagObject->tabBar(), Qt::LeftButton, {},
                      w->pagObject->tabBar()->tabRect(w->pagObject->indexOf(w->tabGrant)).center());
    Flush();
    ASSERT_EQ(w->pagObject->currentWidget(), w->tabGrant);
    TfraGrant *g = w->fraGrant;
    QTest::mouseClick(g->rdoShowAll, Qt::LeftButton, {}, QPoint(6, g->rdoShowAll->height() / 2));
    Flush();
    QTreeWidget *users = g->lstGrant;
    TkdCheckListBox *boxes = g->chkGrant;
    auto row = [users](const QString &name) -> QTreeWidgetItem * {
        for (int i = 0; i < users->topLevelItemCount(); ++i)
            if (users->topLevelItem(i)->text(0) == name)
                return users->topLevelItem(i);
        return nullptr;
    };
    // Each row clicked after it was scrolled into view, as the user scrolls to it: the login
    // roles that the tests beside this one make come before "public" in the list.
    auto select = [users](const QList<QTreeWidgetItem *> &items) {
        users->setFocus();
        for (QTreeWidgetItem *i : items) {
            users->scrollToItem(i);
            Flush();
            QTest::mouseClick(users->viewport(), Qt::LeftButton, i == items.first() ? Qt::NoModifier : Qt::ControlModifier,
                              users->visualItemRect(i).center());
        }
        Flush();
    };
    auto clickBox = [boxes](int item) {
        const QRect r = boxes->visualItemRect(boxes->item(item));
        QTest::mouseClick(boxes->viewport(), Qt::LeftButton, {}, QPoint(r.left() + boxes->CheckWidth() / 2, r.center().y()));
        Flush();
    };
    const int sel = 3; // DELETE, INSERT, REFERENCES, SELECT, …
    QTreeWidgetItem *owner = row(testdb::params().user);
    QTreeWidgetItem *pub = row(QStringLiteral("public"));
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(pub, nullptr);

    select({pub});
    ASSERT_TRUE(boxes->isEnabled());
    ASSERT_EQ(boxes->StateL(sel), Qt::Unchecked);
    const struct {
        Qt::CheckState box;
        QString cell;
        bool compile;
    } clicks[] = {{Qt::Checked, QStringLiteral("*"), true}, {Qt::Unchecked, QString(), false}};
    for (const auto &c : clicks) {
        clickBox(sel);
        EXPECT_EQ(boxes->StateL(sel), c.box);
        EXPECT_EQ(pub->text(sel + 1), c.cell);
        EXPECT_EQ(w->actCompile->isEnabled(), c.compile);
    }

    // The owner holds SELECT, PUBLIC does not: the box shows grey; a click grants to both.
    select({owner, pub});
    EXPECT_EQ(boxes->StateL(sel), Qt::PartiallyChecked);
    clickBox(sel);
    EXPECT_EQ(boxes->StateL(sel), Qt::Checked);
    EXPECT_EQ(owner->text(sel + 1), QStringLiteral("*"));
    EXPECT_EQ(pub->text(sel + 1), QStringLiteral("*"));
    EXPECT_TRUE(w->actCompile->isEnabled());
    clickBox(sel);
    EXPECT_EQ(boxes->StateL(sel), Qt::Unchecked);
    EXPECT_EQ(owner->text(sel + 1), QString());
    EXPECT_TRUE(w->actCompile->isEnabled()) << "the owner's SELECT is taken away";
    const QString previewed = Compile(w);
    EXPECT_TRUE(previewed.contains(QStringLiteral("REVOKE SELECT"))) << previewed.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_class c, aclexplode(c.relacl) a WHERE c.oid = '%1.placed'::regclass "
                                    "AND a.grantee = (SELECT oid FROM pg_roles WHERE rolname = current_user) "
                                    "AND a.privilege_type = 'SELECT'")
                         .arg(schema())),
              QStringLiteral("0"));
    Close(w);
}

namespace {

class TableEditorRouteTest : public editorroute::EditorRouteTest
{
protected:
    void CheckTypeColumnShowsEveryTypeNameWhole();
    void BeforeLogon() override { exec(QStringLiteral("CREATE TABLE %1.kept (id int, note text)").arg(schema())); }
};

} // namespace

// Whatever is typed or ticked first in the grid's empty last row, the row becomes a column and
// a new empty row follows at once, and the typing goes on in the same cell. Before, only the
// name did so: a default, a comment or a mark left the grid without an empty row.
TEST_F(TableEditorRouteTest, AnythingTypedInTheLastRowAppendsAnEmptyRow)
{
    const struct {
        const char *what;
        int col;
        QString typed; // empty: a click on the check box
    } cases[] = {
        {"名前", tgcName, QStringLiteral("code")},
        {"省略時値", tgcDefault, QStringLiteral("42")},
        {"コメント", tgcComment, QStringLiteral("memo")},
        {"主キー", tgcKey, QString()},
        {"必須", tgcNotNull, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TfrmTable *w = NewObject<TfrmTable>("actNewTable");
        ASSERT_NE(w, nullptr);
        TkdStringGrid *g = w->grdColumn;
        const int rows = g->RowCount();
        const int last = rows - 1;
        ClickCell(g, c.col, last);
        if (c.typed.isEmpty()) {
            // A click on the box of the current cell ticks it (a first click may only make
            // the cell current).
            if (!g->Checked(c.col, last))
                ClickCell(g, c.col, last);
            EXPECT_TRUE(g->Checked(c.col, last));
        } else {
            TypeIntoGrid(g, c.typed);
            EXPECT_EQ(g->Cells(c.col, last), c.typed) << "the typing went on in the cell";
        }
        EXPECT_EQ(g->RowCount(), rows + 1);
        for (int col = 0; col < 7; ++col)
            EXPECT_TRUE(g->Cells(col, rows).isEmpty()) << col;
        EXPECT_FALSE(g->Objects(tgcName, last).isValid()) << "an added column has no load position";
        EXPECT_TRUE(w->Modified());
        Close(w);
    }
}

// A new table shows only its definition and storage pages (no source, data, privileges or
// references before it exists; the data page used to show); once 作成 has made it, every page
// is there. 作成 with nothing to change says so with the information icon (it was a warning).
TEST_F(TableEditorRouteTest, ANewTableShowsItsDefinitionAndStoragePagesOnly)
{
    TfrmTable *w = NewObject<TfrmTable>("actNewTable");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ShownPages(w), (QStringList{QStringLiteral("定義情報"), QStringLiteral("領域情報")}));
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty() && QDir().mkpath(dir)) {
        w->window()->resize(900, 560);
        Flush();
        EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/table_editor_new.png")));
    }
    // The name, then a column, typed as the user types them.
    EXPECT_TRUE(FocusIn(w->txtName));
    QTest::keyClicks(w->txtName, QStringLiteral("made"));
    TypeColumn(w->grdColumn, 1, QStringLiteral("id"), QStringLiteral("integer"));
    const QString previewed = CompileWithPreview(w);
    EXPECT_TRUE(previewed.contains(QStringLiteral("CREATE TABLE"))) << previewed.toStdString()
                                                                    << Boxes.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(scalar(QStringLiteral("SELECT to_regclass('%1.made') IS NOT NULL").arg(schema())), QStringLiteral("t"));
    EXPECT_FALSE(w->IsNew());
    EXPECT_EQ(ShownPages(w), (QStringList{QStringLiteral("定義情報"), QStringLiteral("領域情報"), QStringLiteral("データ"),
                                          QStringLiteral("ソース"), QStringLiteral("権限"), QStringLiteral("相関")}));
    Close(w);

    // An existing table: a comment typed and taken back leaves nothing to change.
    auto *kept = OpenListed<TfrmTable>(45, QStringLiteral("kept"));
    ASSERT_NE(kept, nullptr);
    kept->txtComment->setFocus();
    QTest::keyClick(kept->txtComment, Qt::Key_X);
    QTest::keyClick(kept->txtComment, Qt::Key_Backspace);
    ASSERT_TRUE(kept->actCompile->isEnabled());
    ClearBoxes();
    ClickTool(kept, kept->actCompile);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("変更箇所が見つかりませんでした。")});
    EXPECT_EQ(IconOf(0), MB_ICONINFORMATION);
    EXPECT_FALSE(kept->Modified());
    Close(kept);
}

namespace {

// The column grid's name cells edited by the user (a click, typing over the name) before the
// rows move, come and go through the tool bar's buttons, then 作成.
class TableColumnGridRouteTest : public editorroute::EditorRouteTest
{
protected:
    static constexpr int kTables = 12;
    void BeforeLogon() override
    {
        for (int i = 1; i <= kTables; ++i) {
            exec(QStringLiteral("CREATE TABLE %1.cols%2 (a int, b int, c int)").arg(schema()).arg(i));
            exec(QStringLiteral("INSERT INTO %1.cols%2 VALUES (1, 2, 3)").arg(schema()).arg(i));
        }
    }
    // A click on a cell of the column grid: its editor opens there.
    static void ClickCell(TfrmTable *w, int Col, int Row)
    {
        TkdStringGrid *g = w->grdColumn;
        const QModelIndex i = g->Model()->IndexOf(Col, Row);
        g->scrollTo(i);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
        Flush();
    }
    // A click on a name (or other) cell and, unless Text is null, the text typed over it.
    static void Edit(TfrmTable *w, int Row, const QString &Text, int Col = tgcName)
    {
        ClickCell(w, Col, Row);
        TkdInplaceEditor *e = w->grdColumn->InplaceEditor();
        ASSERT_NE(e, nullptr) << "no cell editor on row " << Row;
        ASSERT_EQ(e->EditRow(), Row) << "the editor of the clicked cell";
        if (Text.isNull())
            return;
        e->Edit()->selectAll();
        QTest::keyClicks(e->Edit(), Text);
        Flush();
    }
    static void Tool(TfrmTable *w, QAction *a)
    {
        QWidget *button = w->ToolBar1->widgetForAction(a);
        ASSERT_NE(button, nullptr) << a->objectName().toStdString();
        ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        Flush();
    }
    // The table's columns in their order, each with its value in the one row: "a=1,b=2".
    QString Catalog(const QString &Table)
    {
        const QString names = scalar(QStringLiteral("SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                                                    "WHERE attrelid = '%1.%2'::regclass AND attnum > 0 AND NOT attisdropped")
                                         .arg(schema(), Table));
        QStringList out;
        for (const QString &n : names.split(QLatin1Char(','))) {
            const QString v = scalar(QStringLiteral("SELECT COALESCE(%1::text, 'NULL') FROM %2.%3").arg(n, schema(), Table));
            out << n + QLatin1Char('=') + v;
        }
        return out.join(QLatin1Char(','));
    }
    // The grid's names in their order.
    static QString GridNames(TfrmTable *w)
    {
        QStringList names;
        for (int r = 1; r < w->grdColumn->RowCount(); ++r)
            if (!w->grdColumn->Cells(tgcName, r).isEmpty())
                names << w->grdColumn->Cells(tgcName, r);
        return names.join(QLatin1Char(','));
    }
};

} // namespace

// Every order of "a name cell edited (or only clicked), a row moved, inserted or deleted,
// 作成": the name typed stays in its own row, the script renames exactly the columns the
// user renamed, and the table holds the grid's columns with their own values. Before, the
// cell editor left open on a row that moved wrote its text into the row that took its place.
TEST_F(TableColumnGridRouteTest, ANameCellLeftOpenStaysWithItsRowWhenRowsMoveComeAndGo)
{
    using TSteps = std::function<void(TfrmTable *)>;
    const QString null;
    struct Case {
        const char *what;
        TSteps steps;
        QString grid;            // the names in the grid afterwards
        QStringList renames;     // the RENAME COLUMN statements the script holds: the user's renames
        QString catalog;         // the table afterwards
    };
    const Case cases[] = {
        {"c clicked, moved up", [&](TfrmTable *w) { Edit(w, 3, null); Tool(w, w->actColUp); },
         "a,c,b", {}, "a=1,c=3,b=2"},
        {"b renamed, moved up", [&](TfrmTable *w) { Edit(w, 2, "b2"); Tool(w, w->actColUp); },
         "b2,a,c", {"RENAME COLUMN b TO b2"}, "b2=2,a=1,c=3"},
        {"a renamed, moved down", [&](TfrmTable *w) { Edit(w, 1, "a2"); Tool(w, w->actColDown); },
         "b,a2,c", {"RENAME COLUMN a TO a2"}, "b=2,a2=1,c=3"},
        {"a renamed, moved down and up again",
         [&](TfrmTable *w) { Edit(w, 1, "a2"); Tool(w, w->actColDown); Tool(w, w->actColUp); },
         "a2,b,c", {"RENAME COLUMN a TO a2"}, "a2=1,b=2,c=3"},
        {"c renamed, moved up twice",
         [&](TfrmTable *w) { Edit(w, 3, "c2"); Tool(w, w->actColUp); Tool(w, w->actColUp); },
         "c2,a,b", {"RENAME COLUMN c TO c2"}, "c2=3,a=1,b=2"},
        {"moved, then renamed in its new place, moved again",
         [&](TfrmTable *w) { Edit(w, 3, null); Tool(w, w->actColUp); Edit(w, 2, "c2"); Tool(w, w->actColDown); },
         "a,b,c2", {"RENAME COLUMN c TO c2"}, "a=1,b=2,c2=3"},
        {"c renamed, deleted", [&](TfrmTable *w) { Edit(w, 3, "c2"); Tool(w, w->btnColDelete); },
         "a,b", {}, "a=1,b=2"},
        {"b clicked, deleted", [&](TfrmTable *w) { Edit(w, 2, null); Tool(w, w->btnColDelete); },
         "a,c", {}, "a=1,c=3"},
        {"a renamed, b deleted",
         [&](TfrmTable *w) { Edit(w, 1, "a2"); Edit(w, 2, null); Tool(w, w->btnColDelete); },
         "a2,c", {"RENAME COLUMN a TO a2"}, "a2=1,c=3"},
        {"b renamed, a column inserted before it",
         [&](TfrmTable *w) {
             Edit(w, 2, "b2");
             Tool(w, w->btnColInsert);
             Edit(w, 2, "n");
             Edit(w, 2, "integer", tgcType);
         },
         "a,n,b2,c", {"RENAME COLUMN b TO b2"}, "a=1,n=NULL,b2=2,c=3"},
        {"c renamed, a column inserted before it and b renamed",
         [&](TfrmTable *w) {
             Edit(w, 3, "c2");
             Tool(w, w->btnColInsert);
             Edit(w, 3, "n");
             Edit(w, 3, "integer", tgcType);
             Edit(w, 2, "b2");
         },
         "a,b2,n,c2", {"RENAME COLUMN b TO b2", "RENAME COLUMN c TO c2"}, "a=1,b2=2,n=NULL,c2=3"},
        {"a renamed, a column added at the end",
         [&](TfrmTable *w) {
             Edit(w, 1, "a2");
             Edit(w, 4, "n");
             Edit(w, 4, "integer", tgcType);
         },
         "a2,b,c,n", {"RENAME COLUMN a TO a2"}, "a2=1,b=2,c=3,n=NULL"},
    };
    static_assert(std::size(cases) <= kTables);
    int table = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("cols%1").arg(++table);
        TfrmTable *w = OpenListed<TfrmTable>(45, name);
        ASSERT_NE(w, nullptr) << c.what;
        w->pagObject->setCurrentWidget(w->tabDefine);
        Flush();
        c.steps(w);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(GridNames(w), c.grid) << c.what << ": the grid before 作成";
        const QString ddl = CompileWithPreview(w);
        QStringList renames;
        static const QRegularExpression rename(QStringLiteral("RENAME COLUMN \\S+ TO \\S+"));
        for (auto m = rename.globalMatch(ddl); m.hasNext();)
            renames << m.next().captured(0).remove(QLatin1Char('"')); // quoted or not, as the script writes it
        EXPECT_EQ(renames, c.renames) << c.what << "\n" << ddl.toStdString();
        EXPECT_EQ(GridNames(w), c.grid) << c.what << ": the grid after 作成";
        EXPECT_EQ(Catalog(name), c.catalog) << c.what << "\n" << ddl.toStdString() << Boxes.join(u'|').toStdString();
        Close(w);
    }
}

// A column added by the compile is on the same window's データ page at once: after the
// compile, after ▶ and after F5, without the window being opened again.
TEST_F(TableEditorRouteTest, AColumnAddedByTheCompileShowsOnTheDataPage)
{
    exec(QStringLiteral("INSERT INTO %1.kept VALUES (1, 'a')").arg(schema()));
    auto *w = OpenListed<TfrmTable>(45, QStringLiteral("kept"));
    ASSERT_NE(w, nullptr);
    auto fields = [w] {
        QStringList names;
        db::Query *q = w->fraData->qryData();
        if (q->isActive())
            for (int i = 0; i < q->fieldCount(); ++i)
                names << q->field(i).fullName();
        return names;
    };
    w->pagObject->setCurrentWidget(w->tabData);
    Flush();
    w->pnlWhere->btnExec->trigger();
    Flush();
    ASSERT_EQ(fields(), (QStringList{"id", "note"}));

    // A third column typed in the definition's empty last row, then 作成.
    w->pagObject->setCurrentWidget(w->tabDefine);
    Flush();
    TypeColumn(w->grdColumn, 3, QStringLiteral("added"), QStringLiteral("integer"));
    const QString previewed = CompileWithPreview(w);
    ASSERT_TRUE(previewed.contains(QStringLiteral("ADD"))) << previewed.toStdString();
    ASSERT_EQ(scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema = '%1' "
                                    "AND table_name = 'kept'").arg(schema())),
              QStringLiteral("3"));

    const struct {
        const char *how;
        std::function<void()> run;
    } ways[] = {
        {"the data page shown", [&] { w->pagObject->setCurrentWidget(w->tabData); }},
        {"▶", [&] { w->pnlWhere->btnExec->trigger(); }},
        {"F5", [&] {
             w->fraData->grdData1()->setFocus();
             Flush();
             Key(Qt::Key_F5);
         }},
    };
    for (const auto &way : ways) {
        way.run();
        Flush();
        EXPECT_EQ(fields(), (QStringList{"id", "note", "added"})) << way.how;
        TkdDBGridV *grid = w->fraData->grdData1();
        bool shown = false;
        for (int i = 0; i < grid->ItemCount(); ++i)
            shown = shown || (grid->Columns()[i]->FieldName() == QLatin1String("added") && grid->Columns()[i]->Showing());
        EXPECT_TRUE(shown) << way.how << ": the grid shows the new column";
        // The filter grid lists it as well.
        bool listed = false;
        for (int r = 1; r < w->pnlWhere->grdWhere->RowCount(); ++r)
            listed = listed || w->pnlWhere->grdWhere->Cells(0, r) == QLatin1String("added");
        EXPECT_TRUE(listed) << way.how;
    }
    Close(w);
}

// The grid's type column shows every type name of the table whole ("character varying",
// "timestamp with time zone"), and widens again for a longer type chosen or typed; before,
// it kept its design width and showed "character …". A cell cut all the same (a column the
// user made narrow) shows its whole text on hover. "Whole" is judged on what the grid paints:
// the cell's pixels equal those of the same cell in a column 200 pixels wider. Under X11 the
// column was widened by the font's integer advance and the painted text still ended in "…".
void TableEditorRouteTest::CheckTypeColumnShowsEveryTypeNameWhole()
{
    exec(QStringLiteral("CREATE TABLE %1.typed (a character varying(20), b numeric(8,2), c integer, "
                        "d timestamp with time zone)").arg(schema()));
    auto *w = OpenListed<TfrmTable>(45, QStringLiteral("typed"));
    ASSERT_NE(w, nullptr);
    TkdStringGrid *g = w->grdColumn;
    w->window()->resize(900, 560);
    Flush();
    auto cut = [g](int row) { return g->CutCellText(g->visualRect(g->Model()->IndexOf(tgcType, row)).center()); };
    auto paintedWhole = [g](int row) {
        const QRect r = g->visualRect(g->Model()->IndexOf(tgcType, row));
        const QImage shown = g->viewport()->grab(r).toImage();
        const int width = g->columnWidth(tgcType);
        g->setColumnWidth(tgcType, width + 200);
        Flush();
        const QImage wide = g->viewport()->grab(r).toImage();
        g->setColumnWidth(tgcType, width);
        Flush();
        return shown == wide;
    };
    EXPECT_EQ(g->Cells(tgcType, 1), QStringLiteral("character varying"));
    EXPECT_EQ(g->Cells(tgcType, 4), QStringLiteral("timestamp with time zone"));
    for (int row = 1; row <= 4; ++row) {
        EXPECT_TRUE(cut(row).isEmpty()) << cut(row).toStdString();
        EXPECT_TRUE(paintedWhole(row)) << g->Cells(tgcType, row).toStdString();
    }
    const int before = g->columnWidth(tgcType);
    ClickCell(g, tgcName, 5);
    TypeIntoGrid(g, QStringLiteral("e"));
    ClickCell(g, tgcType, 5);
    TypeIntoGrid(g, QStringLiteral("timestamp without time zone"));
    ClickCell(g, tgcName, 5);
    EXPECT_EQ(g->Cells(tgcType, 5), QStringLiteral("timestamp without time zone"));
    EXPECT_GT(g->columnWidth(tgcType), before);
    EXPECT_TRUE(cut(5).isEmpty());
    EXPECT_TRUE(paintedWhole(5));
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty() && QDir().mkpath(dir)) {
        EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/table_editor_types.png")));
        SaveScreenPicture(QStringLiteral("table_editor_types_screen.png"));
    }
    g->setColumnWidth(tgcType, 40);
    EXPECT_EQ(cut(1), QStringLiteral("character varying"));
    EXPECT_FALSE(paintedWhole(1));
    Close(w);
}

TEST_F(TableEditorRouteTest, TheTypeColumnShowsEveryTypeNameWhole)
{
    CheckTypeColumnShowsEveryTypeNameWhole();
}

TEST_F(TableEditorRouteTest, TheTypeColumnShowsEveryTypeNameWholeUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    CheckTypeColumnShowsEveryTypeNameWhole();
}

// ---------------------------------------------------------------------------------------------
// The tree of a table's indexes, constraints and triggers, and the editors it opens.

namespace {

class TableTreeRouteTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TABLE %1.parent (id int PRIMARY KEY);"
                            "CREATE TABLE %1.child (id int PRIMARY KEY, parent_id int, note text);"
                            "CREATE FUNCTION %1.touch() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END'")
                 .arg(schema()));
    }
    // The tree's node of a kind ("INDEX", "CONSTRAINT", "TRIGGER").
    static QTreeWidgetItem *KindNode(TfrmTable *w, const QString &kind)
    {
        for (int i = 0; i < w->lstConst->topLevelItemCount(); ++i)
            if (w->lstConst->topLevelItem(i)->text(0) == kind)
                return w->lstConst->topLevelItem(i);
        return nullptr;
    }
    static QStringList Names(TfrmTable *w, const QString &kind)
    {
        QStringList names;
        if (QTreeWidgetItem *node = KindNode(w, kind))
            for (int i = 0; i < node->childCount(); ++i)
                names << node->child(i)->text(0);
        return names;
    }
    // 新規作成 of the tree's pop-up on a kind's node: the editor it opens.
    template <class T>
    T *NewFromTree(TfrmTable *w, const QString &kind)
    {
        QTreeWidgetItem *node = KindNode(w, kind);
        if (!node)
            return nullptr;
        const QPoint at = w->lstConst->visualItemRect(node).center();
        QTest::mouseClick(w->lstConst->viewport(), Qt::LeftButton, {}, at);
        Flush();
        emit w->lstConst->customContextMenuRequested(at);
        Flush();
        if (!w->popConst->isVisible() || !w->mnuConstNew->isEnabled())
            return nullptr;
        w->popConst->hide();
        w->mnuConstNew->trigger();
        Flush();
        return qobject_cast<T *>(ActiveWindow());
    }
};

} // namespace

// INDEX → 新規作成 of a table's tree, with real clicks: the index editor opens for that
// table and shows its columns to choose from, as the constraint and trigger editors opened
// from the tree do. Before, the index editor opened without its table and with no columns.
TEST_F(TableTreeRouteTest, ANewIndexFromATablesTreeShowsThatTablesColumnsUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    Main->resize(1400, 900);
    ASSERT_TRUE(testwm::Activate(Main));
    auto *table = OpenListed<TfrmTable>(45, QStringLiteral("child"));
    ASSERT_NE(table, nullptr);
    QTreeWidgetItem *node = KindNode(table, QStringLiteral("INDEX"));
    ASSERT_NE(node, nullptr);
    table->lstConst->scrollToItem(node);
    // The click below lands where the tree shows the node: the editor active in the active main
    // window, and the node inside the tree's visible part.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return QApplication::activeWindow() == Main && ActiveWindow() == table && table->lstConst->isVisible()
               && table->lstConst->viewport()->rect().contains(table->lstConst->visualItemRect(node).center());
    }, 10000));
    ASSERT_TRUE(testwm::Click(table->lstConst->viewport(), table->lstConst->visualItemRect(node).center(), 3));
    ASSERT_TRUE(QTest::qWaitFor([table] { return table->popConst->isVisible(); }, 10000));
    ASSERT_TRUE(table->mnuConstNew->isEnabled());
    ASSERT_TRUE(testwm::Click(table->popConst, table->popConst->actionGeometry(table->mnuConstNew).center()));
    TfrmIndex *index = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (index = qobject_cast<TfrmIndex *>(ActiveWindow())); }, 20000))
        << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(index->IsNew());
    EXPECT_EQ(index->cmbTableName->Text(), QStringLiteral("child"));
    EXPECT_EQ(index->fraColumns->TableColumns(),
              (QStringList{QStringLiteral("id"), QStringLiteral("parent_id"), QStringLiteral("note")}));
    SaveScreenPicture(QStringLiteral("new-index-from-table-tree.png"));
    Close(index);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(u'|').toStdString();
}

// An index, a foreign key and a trigger made in the editors a table's tree opens show in that
// tree as soon as each is made, without F5. Before,
// the tree showed them only after the table was read again.
TEST_F(TableTreeRouteTest, ObjectsMadeFromATablesTreeShowInItWithoutReloading)
{
    auto *table = OpenListed<TfrmTable>(45, QStringLiteral("child"));
    ASSERT_NE(table, nullptr);
    // The primary key's index stands under its constraint.
    ASSERT_EQ(Names(table, QStringLiteral("CONSTRAINT")), QStringList{QStringLiteral("child_pkey")});
    ASSERT_TRUE(Names(table, QStringLiteral("INDEX")).isEmpty());
    ASSERT_TRUE(Names(table, QStringLiteral("TRIGGER")).isEmpty());

    auto *index = NewFromTree<TfrmIndex>(table, QStringLiteral("INDEX"));
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->cmbTableName->Text(), QStringLiteral("child"));
    TypeInto(index->txtName, QStringLiteral("child_note"));
    index->fraColumns->lstTabCol->setCurrentRow(2);
    index->fraColumns->btnInsClick();
    ASSERT_EQ(index->fraColumns->Names(), QStringList{QStringLiteral("note")});
    CompileWithPreview(index);
    ASSERT_FALSE(index->IsNew()) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(WaitFor([&] { return Names(table, QStringLiteral("INDEX")).contains(QStringLiteral("child_note")); }, 30000))
        << Names(table, QStringLiteral("INDEX")).join(u',').toStdString();
    Close(index);

    auto *key = NewFromTree<TfrmConst>(table, QStringLiteral("CONSTRAINT"));
    ASSERT_NE(key, nullptr);
    ChooseIn(key->cmbConstType, QStringLiteral("FOREIGN KEY"));
    ChooseIn(key->cmbRefTable, QStringLiteral("parent"));
    ChooseIn(key->cmbRefIndex, QStringLiteral("parent_pkey"));
    ChooseInGrid(key->grdForeign, 1, 1, QStringLiteral("parent_id"));
    TypeInto(key->txtName, QStringLiteral("child_parent"));
    CompileWithPreview(key);
    ASSERT_FALSE(key->IsNew()) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(WaitFor([&] { return Names(table, QStringLiteral("CONSTRAINT")).contains(QStringLiteral("child_parent")); }, 30000))
        << Names(table, QStringLiteral("CONSTRAINT")).join(u',').toStdString();
    Close(key);

    auto *trigger = NewFromTree<TfrmTrigger>(table, QStringLiteral("TRIGGER"));
    ASSERT_NE(trigger, nullptr);
    TypeInto(trigger->txtName, QStringLiteral("child_touch"));
    ClickBox(trigger->chkInsert);
    ChooseIn(trigger->cmbFncNm, QStringLiteral("touch"));
    CompileWithPreview(trigger);
    ASSERT_FALSE(trigger->IsNew()) << Boxes.join(u'|').toStdString();
    EXPECT_TRUE(WaitFor([&] { return Names(table, QStringLiteral("TRIGGER")).contains(QStringLiteral("child_touch")); }, 30000))
        << Names(table, QStringLiteral("TRIGGER")).join(u',').toStdString();
    Close(trigger);
    EXPECT_FALSE(table->Modified());
    Close(table);
}

namespace {

// Tables whose names the old per-table file name made one (a double quote, "/" and ":" were
// dropped from it): pt, p"t, p/t, p:t.
class ConditionListRouteTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        for (const QString &t : Tables)
            exec(QStringLiteral("CREATE TABLE %1.%2 (a int)").arg(schema(), QuoteIdentifier(t, true)));
    }
    const QStringList Tables = {QStringLiteral("pt"), QStringLiteral("p\"t"), QStringLiteral("p/t"), QStringLiteral("p:t")};
};

} // namespace

// A condition typed on a table's data page is offered again for that table only: each table
// has a WHERE history of its own, whatever its name holds.
TEST_F(ConditionListRouteTest, EachTableOffersOnlyTheConditionsTypedForIt)
{
    for (int i = 0; i < Tables.size(); ++i) {
        auto *w = OpenListed<TfrmTable>(45, Tables.at(i));
        ASSERT_NE(w, nullptr) << Tables.at(i).toStdString();
        w->pagObject->setCurrentWidget(w->tabData);
        Flush();
        TypeInto(w->pnlWhere->cmbWhere, QStringLiteral("a = %1").arg(i));
        w->pnlWhere->btnExec->trigger();
        Flush();
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QStringLiteral("|")).toStdString();
        Close(w);
    }
    for (int i = 0; i < Tables.size(); ++i) {
        auto *w = OpenListed<TfrmTable>(45, Tables.at(i));
        ASSERT_NE(w, nullptr) << Tables.at(i).toStdString();
        w->pagObject->setCurrentWidget(w->tabData);
        Flush();
        QStringList offered;
        for (int k = 0; k < w->pnlWhere->cmbWhere->count(); ++k)
            offered << w->pnlWhere->cmbWhere->itemText(k);
        EXPECT_EQ(offered, QStringList{QStringLiteral("a = %1").arg(i)}) << Tables.at(i).toStdString();
        Close(w);
    }
}
