// Arrays and composites in the data grids of the real program, through the table editor's data
// page and the SQL window's result: every kind expanded and folded by its title's button and
// by key, its titles at the right levels, a part typed in and posted and then read back with
// psql equal to what the grid shows, the popup grid of a set of records opened by its
// ellipsis and closed, and the column-wise grid with the parts as nested rows. Pictures go to
// VANTOR_SHOT_DIR when it is set.
#include "controls/kdmemo.h"
#include "frames/data_route_fixture.h"
#include "platform/db/dbquery.h"
#include "sqltools/fsql.h"

#include <QAction>
#include <QDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class NestedRouteTest : public DataRouteTest
{
protected:
    void BeforeLogon() override
    {
        exec(QStringLiteral("CREATE TYPE addr AS (city text, zip text)"));
        exec(QStringLiteral("CREATE TYPE person AS (name text, home addr, tags text[])"));
        exec(QStringLiteral("CREATE TYPE item AS (id int, label text)"));
        exec(QStringLiteral("CREATE TABLE n (id int PRIMARY KEY, nums int[], words text[], grid int[], a addr, "
                            "p person, people item[])"));
        exec(QStringLiteral(
            "INSERT INTO n VALUES "
            "(1, '{1,2}', '{\"a b\",日本語,NULL}', '{{1,2},{3,4}}', ROW('京都','600'), "
            " ROW('山田', ROW('東京','100-0001'), '{x,\"y z\"}'), ARRAY[ROW(1,'x')::item, ROW(2,'y \"q\"')::item]), "
            "(2, '{5,6,7}', '{}', NULL, NULL, NULL, NULL)"));
    }
    TfraData *OpenTableData() { return DataRouteTest::OpenTableData(QStringLiteral("n")); }
    TfraData *OpenSqlResult()
    {
        auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
        EXPECT_NE(sql, nullptr);
        if (!sql)
            return nullptr;
        sql->txtSQL->setText(QStringLiteral("SELECT * FROM n ORDER BY id"));
        sql->txtSQL->setFocus();
        Key(Qt::Key_F9);
        Flush();
        return sql->fraData->Frame();
    }
    void Shot(QWidget *AWidget, const QString &AName)
    {
        const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        Flush();
        AWidget->grab().save(dir + QLatin1Char('/') + AName);
    }
    // The two ways to a data grid: the table editor's data page and the SQL window's result.
    struct Route {
        const char *name;
        std::function<TfraData *()> open;
    };
    std::vector<Route> Routes()
    {
        return {{"the table editor's data page", [this] { return OpenTableData(); }},
                {"the SQL window's result", [this] { return OpenSqlResult(); }}};
    }
};

struct Case {
    const char *what;
    const char *top;  // the top-level field: its title's button folds and expands it
    const char *item; // an object field whose first shown part is `part`: folded and expanded by key
    const char *part;
    const char *value;   // typed into the part of record 1
    const char *column;  // its column
    const char *partSql; // the part in SQL
};
const Case kCases[] = {
    {"int[]", "nums", "nums", "nums[2]", "20", "nums", "nums[2]"},
    {"text[]", "words", "words", "words[1]", R"~(a "b" {c}, d\e 日本)~", "words", "words[1]"},
    {"two dimensions", "grid", "grid[1]", "grid[1][2]", "9", "grid", "grid[1][2]"},
    {"a composite", "a", "a", "a.zip", "600-8000", "a", "(a).zip"},
    {"a composite inside a composite", "p", "p.home", "p.home.city", "大阪", "p", "(p).home.city"},
    {"an array of composites", "people", "people[1]", "people[1].label", "X (y)", "people", "(people[1]).label"},
};

} // namespace

TEST_F(NestedRouteTest, EachKindThroughTheTableEditorAndTheSqlWindow)
{
    const std::vector<Route> routes = Routes();
    for (const Route &route : routes) {
        TfraData *f = route.open();
        ASSERT_NE(f, nullptr) << route.name;
        db::Query *q = f->qryData();
        ASSERT_TRUE(q->isActive()) << route.name;
        TkdDBGridV &v = *f->grdData1();
        ASSERT_EQ(f->VisibleGrid(), &v);
        EXPECT_EQ(v.TitleOffset(), 3) << route.name << ": three title lines above p.home.city";
        const qint64 trips = q->connection()->roundTrips();
        for (const Case &c : kCases) {
            const std::string what = std::string(route.name) + ": " + c.what;
            const int top = ItemOf(v, QString::fromUtf8(c.top));
            const int item = ItemOf(v, QString::fromUtf8(c.item));
            const int part = ItemOf(v, QString::fromUtf8(c.part));
            ASSERT_TRUE(top >= 0 && item >= 0 && part >= 0) << what;
            // The titles: the part under its object field, under the top-level field.
            EXPECT_EQ(v.ItemAtLevel(part, 0), top) << what;
            EXPECT_EQ(v.ItemAtLevel(part, v.Columns()[part]->Depth() - 1), item) << what;
            // The button of the top-level title folds and expands the value.
            ClickExpandButton(v, top);
            EXPECT_FALSE(v.ItemExpanded(top)) << what;
            EXPECT_TRUE(v.Columns()[top]->Showing()) << what;
            EXPECT_FALSE(v.Columns()[part]->Showing()) << what;
            ClickExpandButton(v, top);
            EXPECT_TRUE(v.Columns()[part]->Showing()) << what;
            // Alt+Left on the part folds the value it is a part of, Alt+Right expands it again.
            Reveal(v, part);
            ClickCell(v, 0, part);
            ASSERT_EQ(v.SelectedIndex(), part) << what;
            Key(Qt::Key_Left, Qt::AltModifier);
            EXPECT_FALSE(v.ItemExpanded(item)) << what;
            EXPECT_EQ(v.SelectedIndex(), item) << what;
            Key(Qt::Key_Right, Qt::AltModifier);
            EXPECT_TRUE(v.ItemExpanded(item)) << what;
            EXPECT_EQ(v.SelectedIndex(), item + 1) << what << ": on the first part";
        }
        EXPECT_EQ(q->connection()->roundTrips(), trips) << route.name << ": expanding and folding read nothing again";
        if (route.name == routes[0].name) {
            Reveal(v, ItemOf(v, QStringLiteral("nums[1]")));
            Shot(Main, QStringLiteral("nested-array-expanded.png"));
            Reveal(v, ItemOf(v, QStringLiteral("p.home.city")));
            Shot(Main, QStringLiteral("nested-composite-expanded.png"));
        }
        // A part typed in and posted (moving to the next record); psql reads what the grid shows.
        for (const Case &c : kCases) {
            const std::string what = std::string(route.name) + ": " + c.what;
            const int part = ItemOf(v, QString::fromUtf8(c.part));
            Reveal(v, part);
            ClickCell(v, 0, part);
            Type(v, QString::fromUtf8(c.value));
            Key(Qt::Key_Down);
            ASSERT_EQ(q->state(), db::DataSet::State::Browse) << what << " " << Boxes.join(u'|').toStdString();
            q->setRecNo(1);
            const QString server = Psql(QStringLiteral("SELECT %1::text FROM n WHERE id = 1").arg(QString::fromUtf8(c.column)));
            EXPECT_EQ(q->fieldByName(QString::fromUtf8(c.column)).asString(), server) << what;
            EXPECT_EQ(f->Model()->DisplayText(0, v.Columns()[part]->FieldIndex()), QString::fromUtf8(c.value)) << what;
            EXPECT_EQ(Psql(QStringLiteral("SELECT %1 FROM n WHERE id = 1").arg(QString::fromUtf8(c.partSql))),
                      QString::fromUtf8(c.value))
                << what << ": the server holds the typed part";
        }
    }
}

// The set of records of an array of composites in the popup grid, opened by the ellipsis of
// its cell and closed again; the column-wise grid with the parts as nested rows.
TEST_F(NestedRouteTest, ThePopupGridAndTheColumnWiseGrid)
{
    const std::vector<Route> routes = Routes();
    for (const Route &route : routes) {
        TfraData *f = route.open();
        ASSERT_NE(f, nullptr) << route.name;
        TkdDBGridV &v = *f->grdData1();
        const int people = ItemOf(v, QStringLiteral("people"));
        ClickExpandButton(v, people);
        ASSERT_FALSE(v.ItemExpanded(people)) << route.name;
        Reveal(v, people);
        ClickCell(v, 0, people);
        ASSERT_NE(v.InplaceEditor(), nullptr) << route.name;
        QToolButton *ellipsis = v.InplaceEditor()->Button();
        ASSERT_TRUE(ellipsis && ellipsis->isVisible()) << route.name << ": a set of records has the ellipsis";
        QTest::mouseClick(ellipsis, Qt::LeftButton, {}, ellipsis->rect().center());
        Flush();
        ASSERT_EQ(v.PopupGrids().size(), 1) << route.name;
        TkdDBGridBase *popup = v.PopupGrids().first();
        QWidget *form = popup->window();
        EXPECT_TRUE(form->isVisible()) << route.name;
        EXPECT_EQ(popup->DataSet()->recordCount(), 2) << route.name;
        EXPECT_EQ(popup->DataSet()->displayText(1, 1), QStringLiteral("y \"q\"")) << route.name;
        if (route.name == routes[1].name)
            Shot(form, QStringLiteral("nested-popup-grid.png"));
        // Esc with nothing to take back closes it.
        QApplication::setActiveWindow(form);
        popup->setFocus();
        Key(Qt::Key_Escape);
        Flush();
        EXPECT_TRUE(v.PopupGrids().isEmpty()) << route.name;

        // The column-wise grid: the parts as nested rows, the titles in columns of their own.
        f->Button(QStringLiteral("btnGridType"))->click();
        Flush();
        TkdDBGridH &h = *f->grdData2();
        ASSERT_EQ(f->VisibleGrid(), &h) << route.name;
        EXPECT_EQ(h.TitleOffset(), 3) << route.name;
        const int home = ItemOf(h, QStringLiteral("p.home"));
        const int city = ItemOf(h, QStringLiteral("p.home.city"));
        EXPECT_TRUE(h.Rows()[city]->Showing()) << route.name;
        EXPECT_EQ(h.ItemAtLevel(city, 0), ItemOf(h, QStringLiteral("p"))) << route.name;
        ClickExpandButton(h, home);
        EXPECT_FALSE(h.ItemExpanded(home)) << route.name;
        EXPECT_FALSE(h.Rows()[city]->Showing()) << route.name;
        ClickExpandButton(h, home);
        Reveal(h, city);
        ClickCell(h, 0, city);
        Key(Qt::Key_Up, Qt::AltModifier);
        EXPECT_FALSE(h.ItemExpanded(home)) << route.name;
        Key(Qt::Key_Down, Qt::AltModifier);
        EXPECT_TRUE(h.ItemExpanded(home)) << route.name;
        EXPECT_EQ(h.SelectedIndex(), city) << route.name;
        if (route.name == routes[1].name) {
            Reveal(h, ItemOf(h, QStringLiteral("nums")));
            Shot(Main, QStringLiteral("nested-column-wise.png"));
        }
        f->Button(QStringLiteral("btnGridType"))->click(); // the next window starts row-wise
        Flush();
    }
}

// The SQL window's result of an array written with bounds of its own: the element columns are
// headed by its subscripts, [0] and [1] for a [0:1] array. Before, they were headed [1] and [2].
TEST_F(NestedRouteTest, TheElementsOfAnArrayWithBoundsOfItsOwnAreHeadedByItsSubscripts)
{
    auto *sql = KeyOpens<TfrmSQL>(Qt::Key_S, Qt::ControlModifier);
    ASSERT_NE(sql, nullptr);
    sql->txtSQL->setText(QStringLiteral("SELECT '[0:1]={a,b}'::text[] AS z"));
    sql->txtSQL->setFocus();
    Key(Qt::Key_F9);
    Flush();
    TfraData *f = sql->fraData->Frame();
    ASSERT_TRUE(f->qryData()->isActive());
    TkdDBGridV &v = *f->grdData1();
    const int first = ItemOf(v, QStringLiteral("z[0]"));
    const int second = ItemOf(v, QStringLiteral("z[1]"));
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_EQ(f->qryData()->field(0).childCount(), 2);
    EXPECT_EQ(v.Columns()[first]->Title()->Caption(), QStringLiteral("[0]"));
    EXPECT_EQ(v.Columns()[second]->Title()->Caption(), QStringLiteral("[1]"));
    EXPECT_EQ(v.model()->index(0, v.Columns()[second]->Field()->index()).data().toString(), QStringLiteral("b"));
}

