// The constraint editor's checks on the real program: a new foreign key opened with the
// connection window's 新規作成 → 制約 is refused before anything is sent while a box of its
// check list is empty, in the list's order (table, referenced schema, table and index, then
// name and schema), each time on the definition page with the empty box focused. A new
// foreign key is made from the drop-down lists alone, each read when it drops down from what
// the boxes before it hold.
#include "controls/kdgrid.h"
#include "controls/kdstdctl.h"
#include "editors/constraint_editor.h"
#include "editors/editor_route_fixture.h"
#include "support/testdb_program.h"

#include <Qsci/qsciscintilla.h>
#include <QDir>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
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
    // The items of a box's list once it has dropped down (a picture of the screen meanwhile,
    // when one is asked for).
    static QStringList DroppedItems(QComboBox *Box, const QString &Picture = QString())
    {
        Box->showPopup();
        Flush();
        if (!Picture.isEmpty())
            SaveScreenPicture(Picture);
        QStringList items;
        for (int i = 0; i < Box->count(); ++i)
            items << Box->itemText(i);
        Box->hidePopup();
        return items;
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

// Every name of a new foreign key comes from a drop-down list, each list read when it drops
// down from the boxes' current texts (typed or chosen), so a table made after the window
// opened is there. Before, the table box had no list, the referenced-table box stayed empty
// until the referenced schema was chosen again, and the index box until a table was chosen.
TEST_F(ConstraintRouteTest, ANewForeignKeyIsMadeFromTheDropDownListsAlone)
{
    TfrmConst *w = NewObject<TfrmConst>("actNewConst");
    ASSERT_NE(w, nullptr);
    const QString s = schema();
    const QString ref = s + QStringLiteral("_ref");
    struct DropAfter {
        std::function<void()> Drop;
        ~DropAfter() { Drop(); }
    } dropAfter{[&] { exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(ref)); }};
    exec(QStringLiteral("CREATE TABLE %1.orders (id int, cust int);"
                        "CREATE SCHEMA %2;"
                        "CREATE TABLE %2.customer (k int NOT NULL, j int, p int);"
                        "CREATE UNIQUE INDEX customer_k ON %2.customer (k);"
                        "CREATE INDEX customer_j ON %2.customer (j);"
                        "CREATE INDEX customer_hash ON %2.customer USING hash (p);"
                        "CREATE UNIQUE INDEX customer_part ON %2.customer (j) WHERE j > 0;"
                        "CREATE INDEX customer_brin ON %2.customer USING brin (k)")
             .arg(s, ref));
    ChooseIn(w->cmbConstType, QStringLiteral("FOREIGN KEY"));
    ASSERT_EQ(w->pagType->currentWidget(), w->tabForeign);

    // The referenced schema the window starts with lists its tables at once; a typed table
    // lists its indexes.
    ASSERT_EQ(w->cmbRefSchema->currentText(), s);
    EXPECT_TRUE(DroppedItems(w->cmbRefTable, QStringLiteral("constraint_ref_tables.png")).contains(QStringLiteral("parent")));
    TypeInto(w->cmbRefTable, QStringLiteral("parent"));
    EXPECT_EQ(DroppedItems(w->cmbRefIndex), QStringList{QStringLiteral("parent_pkey")});
    TypeInto(w->cmbRefIndex, QStringLiteral("parent_pkey"));
    EXPECT_EQ(w->grdForeign->Cells(0, 1), QStringLiteral("x")) << "a typed index places its columns too";

    // Now everything chosen from the lists.
    EXPECT_TRUE(DroppedItems(w->cmbTableName, QStringLiteral("constraint_tables.png")).contains(QStringLiteral("orders")));
    ChooseIn(w->cmbTableName, QStringLiteral("orders"));
    ChooseIn(w->cmbRefSchema, ref);
    ChooseIn(w->cmbRefTable, QStringLiteral("customer"));
    // Every btree or hash index without a predicate; not the partial one nor the brin one.
    EXPECT_EQ(DroppedItems(w->cmbRefIndex, QStringLiteral("constraint_ref_indexes.png")),
              (QStringList{QStringLiteral("customer_hash"), QStringLiteral("customer_j"), QStringLiteral("customer_k")}));
    ChooseIn(w->cmbRefIndex, QStringLiteral("customer_k"));
    EXPECT_EQ(w->grdForeign->Cells(0, 1), QStringLiteral("k"));
    ChooseInGrid(w->grdForeign, 1, 1, QStringLiteral("cust"));
    TypeInto(w->txtName, QStringLiteral("fk_customer"));
    ClearBoxes();
    // The preview's lines are wider than its window: its horizontal scroll bar reaches the
    // end of the widest one (before, the preview had no horizontal scroll bar and cut it).
    QString previewed;
    int widest = 0, reach = 0, view = 0;
    bool barShown = false;
    const bool shown = WhileModalShows<TfrmDDLPreview>([&] { ClickTool(w, w->actCompile); }, [&](TfrmDDLPreview *d) {
        previewed = d->txtLog->text();
        d->txtLog->viewport()->repaint();
        Flush();
        for (int line = 0; line < d->txtLog->lines(); ++line) {
            const QByteArray text = d->txtLog->text(line).toUtf8();
            widest = std::max(widest, int(d->txtLog->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_DEFAULT,
                                                                   text.constData())));
        }
        QScrollBar *bar = d->txtLog->horizontalScrollBar();
        // The editor widens its scroll range shortly after it painted the wider lines.
        barShown = QTest::qWaitFor([bar] { return bar->isVisible(); }, 30000);
        SaveScreenPicture(QStringLiteral("ddl_preview_long_line.png"));
        bar->setValue(bar->maximum());
        SaveScreenPicture(QStringLiteral("ddl_preview_scrolled.png"));
        view = d->txtLog->viewport()->width();
        reach = bar->maximum() + view;
        d->btnOK->click();
    });
    ASSERT_TRUE(shown);
    EXPECT_GT(widest, view) << "the example's widest line is wider than the preview";
    EXPECT_TRUE(barShown);
    EXPECT_GE(reach, widest);
    EXPECT_TRUE(previewed.contains(QStringLiteral("customer(k)"))) << previewed.toStdString() << Boxes.join('|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT contype::text || ' ' || (confrelid = '%2.customer'::regclass)::text || ' ' "
                                    "|| conkey::text || ' ' || confkey::text FROM pg_constraint WHERE conname = 'fk_customer' "
                                    "AND conrelid = '%1.orders'::regclass")
                         .arg(s, ref)),
              QStringLiteral("f true {2} {1}"));
    EXPECT_FALSE(w->IsNew());
    Close(w);
}

// A typed referenced index places its columns whatever happens to the focus: Tab pressed while
// the window is not the active one (no focus-out comes), and 作成 clicked on the tool bar right
// after typing (the tool button takes no focus). Before, the columns were placed only on the
// box's focus-out: on a loaded machine the grid stayed empty after a typed index and Tab.
TEST_F(ConstraintRouteTest, ATypedIndexPlacesItsColumnsWhateverHappensToTheFocus)
{
    QWidget elsewhere;
    elsewhere.show();
    const struct {
        const char *what;
        std::function<void(TfrmConst *)> leave;
    } cases[] = {
        {"Tab while another window is active",
         [&](TfrmConst *w) {
             QApplication::setActiveWindow(&elsewhere);
             Flush();
             QTest::keyClick(w->cmbRefIndex->lineEdit(), Qt::Key_Tab);
             Flush();
             QApplication::setActiveWindow(Main);
         }},
        {"作成 clicked right after typing", [&](TfrmConst *w) { ClickTool(w, w->actCompile); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        TfrmConst *w = NewObject<TfrmConst>("actNewConst");
        ASSERT_NE(w, nullptr);
        ChooseIn(w->cmbConstType, QStringLiteral("FOREIGN KEY"));
        ChooseIn(w->cmbTableName, QStringLiteral("child"));
        ChooseIn(w->cmbRefTable, QStringLiteral("parent"));
        QLineEdit *edit = w->cmbRefIndex->lineEdit();
        edit->setFocus();
        Flush();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("parent_pkey"));
        ClearBoxes();
        k.leave(w);
        EXPECT_EQ(w->grdForeign->Cells(0, 1), QStringLiteral("x")) << Boxes.join('|').toStdString();
        EXPECT_FALSE(Boxes.join('|').contains(QStringLiteral("インデックス"))) << Boxes.join('|').toStdString();
        Close(w);
    }
}

// The referenced index and its columns belong to the referenced table: another table (chosen
// or typed), or another referenced schema, empties the index box and the grid, so no index of
// another table stays; the same table chosen again keeps them. Before, the box kept the other
// table's index and the grid its columns, and 作成 sent a key on the wrong columns.
TEST_F(ConstraintRouteTest, AnotherReferencedTableClearsTheIndexAndItsColumns)
{
    TfrmConst *w = NewObject<TfrmConst>("actNewConst");
    ASSERT_NE(w, nullptr);
    const QString s = schema();
    exec(QStringLiteral("CREATE TABLE %1.other (y int PRIMARY KEY, z int UNIQUE)").arg(s));
    ChooseIn(w->cmbConstType, QStringLiteral("FOREIGN KEY"));
    ChooseIn(w->cmbTableName, QStringLiteral("child"));
    auto chooseParentKey = [&] {
        ChooseIn(w->cmbRefTable, QStringLiteral("parent"));
        ChooseIn(w->cmbRefIndex, QStringLiteral("parent_pkey"));
        ASSERT_EQ(w->grdForeign->Cells(0, 1), QStringLiteral("x"));
        w->grdForeign->StoreEditText(1, 1, QStringLiteral("px"));
    };
    auto expectCleared = [&] {
        EXPECT_EQ(w->cmbRefIndex->currentText(), QString());
        EXPECT_EQ(w->grdForeign->RowCount(), 2);
        EXPECT_EQ(w->grdForeign->Cells(0, 1), QString());
        EXPECT_EQ(w->grdForeign->Cells(1, 1), QString());
    };
    const struct {
        const char *what;
        std::function<void()> change;
        bool clears;
    } cases[] = {
        {"another table chosen", [&] { ChooseIn(w->cmbRefTable, QStringLiteral("other")); }, true},
        {"another table typed", [&] { TypeInto(w->cmbRefTable, QStringLiteral("other")); }, true},
        {"another referenced schema typed", [&] { TypeInto(w->cmbRefSchema, QStringLiteral("public")); }, true},
        {"the same table chosen again", [&] { ChooseIn(w->cmbRefTable, QStringLiteral("parent")); }, false},
        {"the same table typed again", [&] { TypeInto(w->cmbRefTable, QStringLiteral("parent")); }, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        TypeInto(w->cmbRefSchema, s);
        chooseParentKey();
        k.change();
        if (k.clears) {
            expectCleared();
            // The other table's own indexes are offered, and the one chosen places its columns.
            if (w->cmbRefTable->currentText() == QLatin1String("other")) {
                ChooseIn(w->cmbRefIndex, QStringLiteral("other_z_key"));
                EXPECT_EQ(w->grdForeign->Cells(0, 1), QStringLiteral("z"));
            }
        } else {
            EXPECT_EQ(w->cmbRefIndex->currentText(), QStringLiteral("parent_pkey"));
            EXPECT_EQ(w->grdForeign->Cells(0, 1), QStringLiteral("x"));
            EXPECT_EQ(w->grdForeign->Cells(1, 1), QStringLiteral("px"));
        }
    }
    // A cleared index is asked for before anything is sent.
    TypeInto(w->cmbRefSchema, s);
    chooseParentKey();
    ChooseIn(w->cmbRefTable, QStringLiteral("other"));
    TypeInto(w->txtName, QStringLiteral("fk_other"));
    ClearBoxes();
    const QStringList sent = CompileSent(w);
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("インデックスを設定して下さい。")});
    EXPECT_TRUE(sent.isEmpty()) << sent.join(QStringLiteral("\n")).toStdString();
    Close(w);

    // A stored key opened: its referenced table taken again keeps what was read; another one
    // empties the index and the grid.
    exec(QStringLiteral("ALTER TABLE %1.child ADD CONSTRAINT fk_made FOREIGN KEY (px) REFERENCES %1.parent (x)").arg(s));
    auto *e = qobject_cast<TfrmConst *>(Conn->OpenObject(66, s, QStringLiteral("fk_made"), omDefine, false, 0, 0,
                                                         QStringLiteral("child")));
    Flush();
    ASSERT_NE(e, nullptr) << Boxes.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(e->cmbRefIndex->currentText(), QStringLiteral("parent_pkey"));
    TypeInto(e->cmbRefSchema, s);
    TypeInto(e->cmbRefTable, QStringLiteral("parent"));
    EXPECT_EQ(e->cmbRefIndex->currentText(), QStringLiteral("parent_pkey"));
    EXPECT_EQ(e->grdForeign->Cells(0, 1), QStringLiteral("x"));
    EXPECT_EQ(e->grdForeign->Cells(1, 1), QStringLiteral("px"));
    ChooseIn(e->cmbRefTable, QStringLiteral("other"));
    EXPECT_EQ(e->cmbRefIndex->currentText(), QString());
    EXPECT_EQ(e->grdForeign->Cells(0, 1), QString());
    EXPECT_EQ(e->grdForeign->Cells(1, 1), QString());
    Close(e);
}

// The grid's column names are catalog names: a key on columns whose names end with a blank
// references and holds exactly those columns, beside columns named without the blank. Before,
// the cells were trimmed and the key went to the other columns.
TEST_F(ConstraintRouteTest, AForeignKeyOnColumnsWhoseNamesEndWithABlankUsesThoseColumns)
{
    TfrmConst *w = NewObject<TfrmConst>("actNewConst");
    ASSERT_NE(w, nullptr);
    const QString s = schema();
    exec(QStringLiteral("CREATE TABLE %1.kp (k int UNIQUE, \"k \" int UNIQUE);"
                        "CREATE TABLE %1.kc (c int, \"c \" int)")
             .arg(s));
    ChooseIn(w->cmbConstType, QStringLiteral("FOREIGN KEY"));
    ChooseIn(w->cmbTableName, QStringLiteral("kc"));
    ChooseIn(w->cmbRefTable, QStringLiteral("kp"));
    ChooseIn(w->cmbRefIndex, QStringLiteral("kp_k _key"));
    ASSERT_EQ(w->grdForeign->Cells(0, 1), QStringLiteral("k "));
    ChooseInGrid(w->grdForeign, 1, 1, QStringLiteral("c "));
    TypeInto(w->txtName, QStringLiteral("fk_blank"));
    ClearBoxes();
    QString previewed;
    ASSERT_TRUE(WhileModalShows<TfrmDDLPreview>([&] { ClickTool(w, w->actCompile); }, [&](TfrmDDLPreview *d) {
        previewed = d->txtLog->text();
        d->btnOK->click();
    }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT conkey::text || ' ' || confkey::text FROM pg_constraint WHERE conname = 'fk_blank' "
                                    "AND conrelid = '%1.kc'::regclass")
                         .arg(s)),
              QStringLiteral("{2} {2}"))
        << previewed.toStdString() << Boxes.join('|').toStdString();
    Close(w);
}
