// A change to a column in the table editor reaches the column the window loaded, by its number,
// on the real program: column d deleted, commented or renamed on the definition page while
// another session renames d and adds its own d, its transaction committed before 作成 (the
// check before the statements refuses) or left open across it (the statement that waited for
// it met the newcomer column; the check after it refuses and everything goes back). Both
// columns keep their names, values and comments.
#include "controls/kdgrid.h"
#include "editors/editor_route_fixture.h"
#include "editors/table_editor.h"
#include "support/session_wait.h"

#include <QPointer>
#include <functional>
#include <gtest/gtest.h>

using editorroute::Joined;

namespace {

// The table editor on a table of three columns, each with a value: what the user does to
// column d on the definition page.
struct TColumnCase {
    const char *What;
    std::function<void(TfrmTable *)> Type;
};

class HeldColumnCompileTest : public editorroute::EditorRouteTest
{
protected:
    // The column grid's row of a column name.
    static int RowOf(TfrmTable *W, const QString &Name)
    {
        for (int r = 1; r < W->grdColumn->RowCount(); ++r)
            if (W->grdColumn->Cells(tgcName, r) == Name)
                return r;
        return -1;
    }
    static void ClickCell(TfrmTable *W, int Col, int Row)
    {
        TkdStringGrid *g = W->grdColumn;
        const QModelIndex i = g->Model()->IndexOf(Col, Row);
        g->scrollTo(i);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
        Flush();
    }
    // Text typed over the cell of column d.
    static void TypeOverD(TfrmTable *W, int Col, const QString &Text)
    {
        ClickCell(W, Col, RowOf(W, QStringLiteral("d")));
        TkdInplaceEditor *e = W->grdColumn->InplaceEditor();
        ASSERT_NE(e, nullptr);
        e->Edit()->selectAll();
        QTest::keyClicks(e->Edit(), Text);
        ClickCell(W, tgcName, RowOf(W, QStringLiteral("id")));
    }
    static QList<TColumnCase> Cases()
    {
        return {
            {"deleted", [](TfrmTable *W) {
                 ClickCell(W, tgcName, RowOf(W, QStringLiteral("d")));
                 QTest::mouseClick(W->ToolBar1->widgetForAction(W->btnColDelete), Qt::LeftButton);
                 Flush();
             }},
            {"commented", [](TfrmTable *W) { TypeOverD(W, tgcComment, QStringLiteral("typed note")); }},
            {"renamed", [](TfrmTable *W) { TypeOverD(W, tgcName, QStringLiteral("d2")); }},
        };
    }
    // The table's columns by number with their values and comments: "2:d_keep=10:" when the
    // other session's rename stands.
    QString Columns(const QString &Table)
    {
        const QString names = scalar(QStringLiteral("SELECT string_agg(attnum || ':' || attname, ',' ORDER BY attnum) FROM pg_attribute "
                                                    "WHERE attrelid = '%1.%2'::regclass AND attnum > 0 AND NOT attisdropped")
                                         .arg(schema(), Table));
        QStringList out;
        for (const QString &n : names.split(QLatin1Char(','))) {
            const QString column = n.section(QLatin1Char(':'), 1);
            out << n + QLatin1Char('=') + scalar(QStringLiteral("SELECT %1::text FROM %2.%3").arg(column, schema(), Table))
                       + QLatin1Char(':')
                       + scalar(QStringLiteral("SELECT coalesce(col_description('%1.%2'::regclass, %3), '')")
                                    .arg(schema(), Table, n.section(QLatin1Char(':'), 0, 0)));
        }
        return out.join(QLatin1Char(','));
    }
};

} // namespace

// Column d deleted, commented or renamed in the table editor; another session renames d to
// d_keep and adds its own d, its transaction committed before the click (the check before the
// statements refuses) or left open across it (the statement, woken, met the newcomer column: the
// check after it refuses and everything goes back). Both columns keep their names, values and
// comments, by column number. Before, DROP COLUMN "d" dropped the other session's column with
// its values, and the comment and the rename reached it, with no word.
TEST_F(HeldColumnCompileTest, AColumnRenamedElsewhereIsNeverTheOneTheStatementReaches)
{
    int n = 0;
    for (const bool held : {false, true}) {
        for (const TColumnCase &c : Cases()) {
            SCOPED_TRACE(std::string(c.What) + (held ? ", held" : ", committed"));
            const QString table = QStringLiteral("ct%1").arg(++n);
            exec(QStringLiteral("CREATE TABLE %1.%2 (id int, d int); INSERT INTO %1.%2 VALUES (1, 10)").arg(schema(), table));
            ShowFreshList();
            QPointer<TObjectEditor> w = OpenListed<TObjectEditor>(45, table);
            auto *t = qobject_cast<TfrmTable *>(w.data());
            ASSERT_NE(t, nullptr);
            c.Type(t);
            ASSERT_TRUE(t->Modified());

            const QString rename = QStringLiteral("ALTER TABLE %1.%2 RENAME COLUMN d TO d_keep").arg(schema(), table);
            const QString newcomer = QStringLiteral("ALTER TABLE %1.%2 ADD COLUMN d int DEFAULT 99").arg(schema(), table);
            bool committed = false;
            const auto other = testdb::ChangedBySession(w, Conn->dbsMain()->backendPid(), held, rename, newcomer, committed);
            ClearBoxes();
            const QStringList logs = ClickTold(w);
            const QString told = Joined(Boxes + logs);
            if (held)
                EXPECT_TRUE(committed) << told.toStdString();
            EXPECT_EQ(Columns(table), QStringLiteral("1:id=1:,2:d_keep=10:,3:d=99:")) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("列「d」の名前は「d_keep」に変更されています。"))) << told.toStdString();
            EXPECT_TRUE(told.contains(held ? QStringLiteral("実行した文はすべて取り消しました。") : QStringLiteral("何も実行しませんでした。")))
                << told.toStdString();
            EXPECT_FALSE(Conn->dbsMain()->inTransaction());
            ASSERT_FALSE(w.isNull());
            EXPECT_TRUE(w->Modified()) << "what was typed is kept";
            if (other)
                other->Release();
            CloseWindow(w);
        }
    }
}
