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
#include "frames/storage_frame.h"
#include "editors/editor_route_fixture.h"
#include "support/modal.h"
#include "support/testdb_program.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

class TableStorageRouteTest : public editorroute::EditorRouteTest
{
protected:
    void BeforeLogon() override
    {
        // The sandbox's tablespace is part of the test set-up: without it the test fails.
        Tbs = testdb::params().tablespace;
        ASSERT_FALSE(Tbs.isEmpty()) << "VANTOR_TBS is not set: scripts/pg-sandbox.sh makes the sandbox's tablespace";
        exec(QStringLiteral("CREATE TABLE %1.placed (a int) TABLESPACE %2").arg(schema(), Tbs));
        exec(QStringLiteral("INSERT INTO %1.placed VALUES (1), (2)").arg(schema()));
        exec(QStringLiteral("CREATE TABLE %1.plain (a int)").arg(schema()));
    }
    // Opens the table the way the user does (the tables' node, the list row, Enter), on its
    // storage page.
    TfrmTable *OpenTable(const QString &name)
    {
        auto *w = OpenListed<TfrmTable>(45, name);
        if (w) {
            w->pagObject->setCurrentWidget(w->tabStorage);
            Flush();
        }
        return w;
    }
    // Runs 作成 and answers the preview with OK; returns the previewed text.
    QString Compile(TfrmTable *w) { return CompileWithPreview(w); }
    // Where the table is stored: the tablespace's name, or "" for the database's default.
    QString StoredIn(const QString &table)
    {
        return scalar(QStringLiteral("SELECT COALESCE(t.spcname, '') FROM pg_class c LEFT JOIN pg_tablespace t "
                                     "ON t.oid = c.reltablespace WHERE c.oid = '%1.%2'::regclass")
                          .arg(schema(), table));
    }
    QString Tbs;
};

} // namespace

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
    auto select = [users](const QList<QTreeWidgetItem *> &items) {
        users->setFocus();
        QTest::mouseClick(users->viewport(), Qt::LeftButton, {}, users->visualItemRect(items.first()).center());
        for (QTreeWidgetItem *i : items.mid(1))
            QTest::mouseClick(users->viewport(), Qt::LeftButton, Qt::ControlModifier, users->visualItemRect(i).center());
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
    void BeforeLogon() override { exec(QStringLiteral("CREATE TABLE %1.kept (id int, note text)").arg(schema())); }
    // A left click on a cell of the column grid, as the user clicks it.
    static void ClickCell(TkdStringGrid *g, int col, int row)
    {
        g->setFocus();
        const QRect r = g->visualRect(g->Model()->IndexOf(col, row));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
        Flush();
    }
    // Text typed as the user types it: each key to the focused control (the grid, or the
    // cell's editor once the grid has opened it).
    static void TypeIntoGrid(TkdStringGrid *g, const QString &text)
    {
        for (const QChar c : text) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_TRUE(focus == g || g->isAncestorOf(focus)) << (focus ? focus->metaObject()->className() : "none");
            QTest::keyClick(focus, c.toLatin1());
            Flush();
        }
    }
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
    ClickCell(w->grdColumn, tgcName, 1);
    TypeIntoGrid(w->grdColumn, QStringLiteral("id"));
    ClickCell(w->grdColumn, tgcType, 1);
    TypeIntoGrid(w->grdColumn, QStringLiteral("integer"));
    ClickCell(w->grdColumn, tgcComment, 1);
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

// The grid's type column shows every type name of the table whole ("character varying",
// "timestamp without time zone"), and widens again for a longer type chosen or typed; before,
// it kept its design width and showed "character …". A cell cut all the same (a column the
// user made narrow) shows its whole text on hover.
TEST_F(TableEditorRouteTest, TheTypeColumnShowsEveryTypeNameWhole)
{
    exec(QStringLiteral("CREATE TABLE %1.typed (a character varying(20), b numeric(8,2), c integer)").arg(schema()));
    auto *w = OpenListed<TfrmTable>(45, QStringLiteral("typed"));
    ASSERT_NE(w, nullptr);
    TkdStringGrid *g = w->grdColumn;
    auto cut = [g](int row) { return g->CutCellText(g->visualRect(g->Model()->IndexOf(tgcType, row)).center()); };
    EXPECT_EQ(g->Cells(tgcType, 1), QStringLiteral("character varying"));
    for (int row = 1; row <= 3; ++row)
        EXPECT_TRUE(cut(row).isEmpty()) << cut(row).toStdString();
    const int before = g->columnWidth(tgcType);
    ClickCell(g, tgcName, 4);
    TypeIntoGrid(g, QStringLiteral("d"));
    ClickCell(g, tgcType, 4);
    TypeIntoGrid(g, QStringLiteral("timestamp without time zone"));
    ClickCell(g, tgcName, 4);
    EXPECT_EQ(g->Cells(tgcType, 4), QStringLiteral("timestamp without time zone"));
    EXPECT_GT(g->columnWidth(tgcType), before);
    EXPECT_TRUE(cut(4).isEmpty());
    if (const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR"); !dir.isEmpty() && QDir().mkpath(dir)) {
        w->window()->resize(900, 560);
        Flush();
        EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/table_editor_types.png")));
        SaveScreenPicture(QStringLiteral("table_editor_types_screen.png"));
    }
    g->setColumnWidth(tgcType, 40);
    EXPECT_EQ(cut(1), QStringLiteral("character varying"));
    Close(w);
}
