// The data grids over arrays and composites (ObjectView): the parts as nested columns (rows of
// the column-wise grid) under titles of several levels, expanded and folded by the expand
// button and by key without reading anything again, a part typed in and posted as the whole
// value, records copied with their whole values, parts kept among their siblings when moved,
// and the popup grid of a set of records.
#include "support/testdb.h"
#include "controls/dbgrid_fixture.h"
#include "support/wm_session.h"

#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace {

class NestedGrid : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        exec(QStringLiteral("CREATE TYPE addr AS (city text, zip text)"));
        exec(QStringLiteral("CREATE TYPE person AS (name text, home addr, tags text[])"));
        exec(QStringLiteral("CREATE TYPE item AS (id int, label text)"));
        exec(QStringLiteral("CREATE TABLE n (id int PRIMARY KEY, nums int[], words text[], grid int[], a addr, p person, "
                            "people item[])"));
        exec(QStringLiteral(
            "INSERT INTO n VALUES "
            "(1, '{1,2}', '{\"a b\",\"日本語\"}', '{{1,2},{3,4}}', ROW('京都','600'), "
            " ROW('山田', ROW('東京','100'), '{x}'), ARRAY[ROW(1,'x')::item, ROW(2,'y')::item]), "
            "(2, '{5,6,7}', NULL, NULL, NULL, NULL, '{}')"));
    }
    void OpenNested()
    {
        Open(QStringLiteral("SELECT id, nums, words, grid, a, p, people FROM n ORDER BY id"), 1000, true);
    }
    // A click on the record's cell of item AItem, then on the cell editor's ellipsis: the
    // popup grid of that set of records (nullptr, with a failure, when none opened).
    TkdDBGridBase *OpenPopup(TkdDBGridV &v, int ARecord, int AItem)
    {
        ClickCell(v, ARecord, AItem);
        TkdInplaceEditor *editor = v.InplaceEditor();
        if (!editor || editor->EditStyle() != geEllipsis || !editor->Button() || !editor->Button()->isVisible()) {
            ADD_FAILURE() << "no cell editor with the ellipsis: a set of records has it";
            return nullptr;
        }
        QToolButton *ellipsis = editor->Button();
        QTest::mouseClick(ellipsis, Qt::LeftButton, {}, ellipsis->rect().center());
        QApplication::processEvents();
        if (v.PopupGrids().size() != 1) {
            ADD_FAILURE() << v.PopupGrids().size() << " popup grids";
            return nullptr;
        }
        return v.PopupGrids().first();
    }
    // The popup grid of the last column, with the grid's window moved so that the cell stands
    // near the right edge of the screen: the popup opens inside the screen; a value it writes
    // shows at once in the cell editor left open on that value.
    void PopupAtTheScreensEdge(bool AReal)
    {
        OpenNested();
        TkdDBGridV &v = GridV();
        const int people = ItemOf(v, "people");
        ASSERT_EQ(people + 1 + 2 * 3, v.ItemCount()) << "people and its parts are the last items";
        ClickExpandButton(v, people); // folded: the cell of the whole value
        Reveal(v, people);
        const QRect screen = v.screen()->availableGeometry();
        auto cellAt = [&] { return v.mapToGlobal(v.GetCellRect(people + 1, v.TitleOffset()).topLeft()); };
        v.move(v.pos() + QPoint(screen.right() - 120 - cellAt().x(), 0));
        if (AReal) {
            ASSERT_TRUE(testwm::Activate(&v));
            EXPECT_TRUE(QTest::qWaitFor([&] { return cellAt().x() > screen.right() - 200; }, 10000))
                << "the window manager did not move the grid to the screen's right edge";
        }
        QApplication::processEvents();
        ASSERT_GT(cellAt().x(), screen.right() - 200) << "the cell stands near the right edge";
        TkdDBGridBase *popup = OpenPopup(v, 0, people);
        ASSERT_NE(popup, nullptr);
        TkdInplaceEditor *editor = v.InplaceEditor();
        QWidget *form = popup->window();
        auto inside = [&] { return screen.contains(form->frameGeometry()); };
        if (AReal) {
            EXPECT_TRUE(QTest::qWaitFor(inside, 10000)) << "the popup was not placed inside the screen";
        }
        EXPECT_TRUE(inside()) << "popup " << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
                              << form->frameGeometry().width() << "x" << form->frameGeometry().height() << " on "
                              << screen.width() << "x" << screen.height();
        EXPECT_LT(form->frameGeometry().left(), cellAt().x()) << "moved left to fit";
        EXPECT_EQ(form->frameGeometry().top(), cellAt().y()) << "at the cell's height";
        if (AReal) {
            const QString dir = qEnvironmentVariable("VANTOR_SHOT_DIR");
            testwm::Settle(300);
            if (!dir.isEmpty())
                testwm::GrabScreen().save(dir + QStringLiteral("/popup-grid-last-column.png"));
        }

        // A change in the popup, posted when its record is left: the cell editor shows it.
        QApplication::setActiveWindow(form);
        popup->setFocus();
        ClickCell(*popup, 1, 1);
        Type(*popup, QStringLiteral("Y z"));
        Key(Qt::Key_Up);
        const QString written = QStringLiteral("{\"(1,x)\",\"(2,\\\"Y z\\\")\"}");
        EXPECT_EQ(FQuery->fieldByName(QStringLiteral("people")).asString(), written);
        ASSERT_EQ(v.InplaceEditor(), editor);
        EXPECT_EQ(editor->Text(), written);
    }
};

// Titles of several levels: an object field's title stands above the titles of its parts,
// across them; a field without parts reaches down through the lines below.
TEST_F(NestedGrid, TitlesStandAtTheLevelsOfTheirFields)
{
    OpenNested();
    TkdDBGridV &v = GridV();
    EXPECT_EQ(v.TitleOffset(), 3) << "p.home.city is two levels below p";
    struct Level {
        const char *item;
        int depth;
        const char *parent; // nullptr: none
        bool showing;
    };
    const Level levels[] = {
        {"id", 0, nullptr, true},          {"nums", 0, nullptr, false},   {"nums[2]", 1, "nums", true},
        {"grid[2]", 1, "grid", false},     {"grid[2][1]", 2, "grid[2]", true}, {"a.zip", 1, "a", true},
        {"p.home", 1, "p", false},         {"p.home.city", 2, "p.home", true}, {"p.tags[1]", 2, "p.tags", true},
        {"people[1].label", 2, "people[1]", true},
    };
    for (const Level &l : levels) {
        const int item = ItemOf(v, QString::fromUtf8(l.item));
        ASSERT_GE(item, 0);
        TColumn *c = v.Columns()[item];
        EXPECT_EQ(c->Depth(), l.depth) << l.item;
        EXPECT_EQ(c->ParentColumn() ? c->ParentColumn()->FieldName() : QString(), QString::fromUtf8(l.parent ? l.parent : ""))
            << l.item;
        EXPECT_EQ(c->Showing(), l.showing) << l.item;
        EXPECT_EQ(v.horizontalHeader()->isSectionHidden(c->FieldIndex()), !l.showing) << l.item;
        EXPECT_EQ(v.ColumnAtLevel(c, 0)->Depth(), 0) << l.item;
    }
    EXPECT_EQ(v.ColumnAtLevel(v.Columns()[ItemOf(v, "p.home.city")], 1)->FieldName(), QStringLiteral("p.home"));

    // What stands in each title line above a part, read where the user clicks.
    QHeaderView *h = v.horizontalHeader();
    v.resize(4000, 400); // every column in view
    QApplication::processEvents();
    const int city = v.Columns()[ItemOf(v, "p.home.city")]->FieldIndex();
    const int id = v.Columns()[ItemOf(v, "id")]->FieldIndex();
    const int x = h->sectionViewportPosition(city) + 2;
    const int xid = h->sectionViewportPosition(id) + 2;
    std::vector<QString> byLine, idLines;
    for (int y = 1; y < h->height(); ++y) {
        QRect cell;
        const QString owner = v.Columns()[v.TitleItemAt(QPoint(x, y), &cell)]->FieldName();
        if (byLine.empty() || byLine.back() != owner)
            byLine.push_back(owner);
        const QString idOwner = v.Columns()[v.TitleItemAt(QPoint(xid, y))]->FieldName();
        if (idLines.empty() || idLines.back() != idOwner)
            idLines.push_back(idOwner);
    }
    EXPECT_EQ(byLine, (std::vector<QString>{"p", "p.home", "p.home.city"}));
    EXPECT_EQ(idLines, (std::vector<QString>{"id"})) << "a field without parts reaches through every line";
    // The title of p spans all its shown parts.
    QRect pCell;
    v.TitleItemAt(QPoint(x, 1), &pCell);
    const int first = v.Columns()[ItemOf(v, "p.name")]->FieldIndex();
    const int last = v.Columns()[ItemOf(v, "p.tags[1]")]->FieldIndex();
    EXPECT_EQ(pCell.left(), h->sectionViewportPosition(first));
    EXPECT_EQ(pCell.right(), h->sectionViewportPosition(last) + h->sectionSize(last) - 1);
    // Each expandable title is at least as tall as its button.
    const int arrow = v.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    EXPECT_GE(pCell.height(), arrow);
}

// Dragging the border between two parts sizes the part in the parts' own title line, and
// nothing in the title of the value above them.
TEST_F(NestedGrid, ABorderInsideAValuesTitleSizesNothing)
{
    OpenNested();
    TkdDBGridV &v = GridV();
    v.resize(4000, 400);
    QApplication::processEvents();
    QHeaderView *h = v.horizontalHeader();
    const int name = v.Columns()[ItemOf(v, "p.name")]->FieldIndex();
    const int border = h->sectionViewportPosition(name) + h->sectionSize(name) - 1;
    auto drag = [&](int y) {
        const int before = h->sectionSize(name);
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(border, y));
        QMouseEvent move(QEvent::MouseMove, QPointF(border + 40, y), h->viewport()->mapToGlobal(QPointF(border + 40, y)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(h->viewport(), &move);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(border + 40, y));
        QApplication::processEvents();
        return h->sectionSize(name) - before;
    };
    EXPECT_EQ(drag(3), 0) << "in the title of p";
    EXPECT_EQ(drag(h->height() - 4), 40) << "in the title of p.name";
}

// Every kind expands and folds by its title's button and by key (Alt with the key towards the
// next or the previous item), the current cell following; nothing is read again.
TEST_F(NestedGrid, EachKindExpandsAndFoldsByMouseAndByKey)
{
    OpenNested();
    struct Case {
        const char *what;
        const char *top;  // the top-level field, folded and expanded by its button
        const char *item; // an object field and the first of its parts, folded and expanded by key
        const char *part;
    };
    const Case cases[] = {
        {"int[]", "nums", "nums", "nums[1]"},
        {"text[]", "words", "words", "words[1]"},
        {"two dimensions", "grid", "grid[1]", "grid[1][1]"},
        {"a composite", "a", "a", "a.city"},
        {"a composite inside a composite", "p", "p.home", "p.home.city"},
        {"an array of composites", "people", "people[1]", "people[1].id"},
    };
    for (bool columnar : {true, false}) {
        TkdDBGridBase &g = columnar ? static_cast<TkdDBGridBase &>(GridV()) : static_cast<TkdDBGridBase &>(GridH());
        auto itemOf = [&](const char *name) {
            return columnar ? ItemOf(GridV(), QString::fromUtf8(name)) : ItemOf(GridH(), QString::fromUtf8(name));
        };
        auto showing = [&](int item) {
            return columnar ? GridV().Columns()[item]->Showing() : GridH().Rows()[item]->Showing();
        };
        const int itemNext = columnar ? Qt::Key_Right : Qt::Key_Down;
        const int itemPrev = columnar ? Qt::Key_Left : Qt::Key_Up;
        const qint64 trips = FDb.roundTrips();
        for (const Case &c : cases) {
            const std::string what = std::string(columnar ? "row-wise: " : "column-wise: ") + c.what;
            const int top = itemOf(c.top);
            const int item = itemOf(c.item);
            const int part = itemOf(c.part);
            ASSERT_TRUE(g.ItemExpandable(item)) << what;
            ASSERT_TRUE(g.ItemExpanded(item)) << what << ": expanded at first";
            auto clickButton = [&] {
                if (columnar)
                    ClickExpandButton(GridV(), top);
                else
                    ClickExpandButton(GridH(), top);
            };
            // Mouse: fold, then expand again.
            clickButton();
            EXPECT_FALSE(g.ItemExpanded(top)) << what;
            EXPECT_TRUE(showing(top)) << what;
            EXPECT_FALSE(showing(part)) << what;
            clickButton();
            EXPECT_TRUE(g.ItemExpanded(top)) << what;
            EXPECT_TRUE(showing(part)) << what;
            // Key: on a part, Alt+previous folds its value and the current cell goes to it.
            if (columnar)
                Reveal(GridV(), part);
            else
                Reveal(GridH(), part);
            ClickCell(g, 0, part);
            ASSERT_EQ(g.SelectedIndex(), part) << what;
            Key(itemPrev, Qt::AltModifier);
            EXPECT_FALSE(g.ItemExpanded(item)) << what;
            EXPECT_EQ(g.SelectedIndex(), item) << what << ": the current cell on the folded value";
            // Alt+next expands it and the current cell goes to its first part.
            Key(itemNext, Qt::AltModifier);
            EXPECT_TRUE(g.ItemExpanded(item)) << what;
            EXPECT_EQ(g.SelectedIndex(), part) << what << ": the current cell on the first part";
        }
        EXPECT_EQ(FDb.roundTrips(), trips) << "expanding and folding read nothing from the server";
    }
}

TEST_F(NestedGrid, APartTypedInTheGridIsPostedAsTheWholeValue)
{
    TkdOption::Global().UpdateToCommit = true;
    OpenNested();
    TkdDBGridV &v = GridV();
    const int part = ItemOf(v, "p.home.city");
    Reveal(v, part);
    ClickCell(v, 0, part);
    Type(v, QStringLiteral("大阪 \"北\""));
    Key(Qt::Key_Down); // moving off the record posts it
    const QString server = Committed(QStringLiteral("SELECT p::text FROM n WHERE id = 1"));
    EXPECT_EQ(server, QStringLiteral(R"~((山田,"(""大阪 """"北"""""",100)",{x}))~"));
    FQuery->setRecNo(1);
    EXPECT_EQ(FQuery->fieldByName(QStringLiteral("p")).asString(), server) << "the grid shows what the server holds";
    EXPECT_EQ(FModel->DisplayText(0, FQuery->findField(QStringLiteral("p.home.city"))->index()),
              QStringLiteral("大阪 \"北\""));

    // A record another session changed meanwhile: the part's change is refused as a plain
    // cell's is, shown, and the record stays in edit with the typed value.
    exec(QStringLiteral("UPDATE n SET nums = '{9}' WHERE id = 1"));
    ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    const int element = ItemOf(v, "words[1]");
    Reveal(v, element);
    ClickCell(v, 0, element);
    Type(v, QStringLiteral("z"));
    Key(Qt::Key_Down);
    ASSERT_EQ(boxes.Shown().size(), 1);
    EXPECT_TRUE(boxes.Last().text.contains(QStringLiteral("対象の行が見つかりません"))) << boxes.Last().text.toStdString();
    EXPECT_EQ(FQuery->state(), db::DataSet::State::Edit);
    EXPECT_EQ(FQuery->findField(QStringLiteral("words[1]"))->asString(), QStringLiteral("z"));
    EXPECT_EQ(Committed(QStringLiteral("SELECT words::text FROM n WHERE id = 1")), QStringLiteral("{\"a b\",日本語}"));
}

// Records copied with their parts shown give the whole values, as without them; pasted back
// they give the same values.
TEST_F(NestedGrid, CopiedRecordsCarryTheWholeValues)
{
    OpenNested();
    TkdDBGridV &v = GridV();
    ClickIndicator(v, 0);
    v.copy();
    const QString text = QApplication::clipboard()->text();
    const QString want = QStringLiteral("1\t{1,2}\t\"{\"\"a b\"\",日本語}\"\t{{1,2},{3,4}}\t(京都,600)\t"
                                        "\"(山田,\"\"(東京,100)\"\",{x})\"\t\"{\"\"(1,x)\"\",\"\"(2,y)\"\"}\"");
    EXPECT_EQ(text, want);
}

TEST_F(NestedGrid, AMovedPartStaysAmongThePartsOfItsValue)
{
    OpenNested();
    TkdDBGridV &v = GridV();
    QHeaderView *h = v.horizontalHeader();
    auto order = [&] {
        QStringList names;
        for (int i = 0; i < v.ItemCount(); ++i)
            names << v.Columns()[i]->FieldName();
        return names;
    };
    // nums[1] dragged far to the right lands after its last sibling.
    h->moveSection(h->visualIndex(v.Columns()[ItemOf(v, "nums[1]")]->FieldIndex()),
                   h->visualIndex(v.Columns()[ItemOf(v, "p.name")]->FieldIndex()));
    QApplication::processEvents();
    QStringList names = order();
    EXPECT_EQ(names.mid(names.indexOf("nums"), 5), (QStringList{"nums", "nums[2]", "nums[3]", "nums[1]", "words"}));
    // a moves with its parts, before grid.
    h->moveSection(h->visualIndex(v.Columns()[ItemOf(v, "a")]->FieldIndex()),
                   h->visualIndex(v.Columns()[ItemOf(v, "grid")]->FieldIndex()));
    QApplication::processEvents();
    names = order();
    EXPECT_EQ(names.mid(names.indexOf("a"), 4), (QStringList{"a", "a.city", "a.zip", "grid"}));
}

// Setting an item's index moves an array or composite with all its parts, to the front (the
// item lands at the index) and to the back (its last part lands there); a place among its
// own parts leaves it where it is.
TEST_F(NestedGrid, SetIndexMovesAValueWithItsParts)
{
    OpenNested();
    TkdDBGridV &v = GridV();
    auto order = [&] {
        QStringList names;
        for (int i = 0; i < v.ItemCount(); ++i)
            names << v.Columns()[i]->FieldName();
        return names;
    };
    const QStringList before = order();
    v.Columns()[ItemOf(v, "a")]->SetIndex(0);
    QStringList names = order();
    EXPECT_EQ(names.mid(0, 4), (QStringList{"a", "a.city", "a.zip", "id"}));
    EXPECT_EQ(names.size(), before.size());

    // p with its parts two levels deep, to the last place: its last part lands there.
    auto isP = [](const QString &n) { return n == QStringLiteral("p") || n.startsWith(QStringLiteral("p.")); };
    const int pParts = int(std::count_if(before.begin(), before.end(), isP));
    const int last = v.ItemCount() - 1;
    v.Columns()[ItemOf(v, "p")]->SetIndex(last);
    names = order();
    ASSERT_EQ(names.indexOf("p"), names.size() - pParts);
    EXPECT_TRUE(std::all_of(names.end() - pParts, names.end(), isP)) << names.join(',').toStdString();
    EXPECT_EQ(names.mid(names.indexOf("p"), 5), (QStringList{"p", "p.name", "p.home", "p.home.city", "p.home.zip"}));
    EXPECT_EQ(v.Columns()[ItemOf(v, "p.home.city")]->ParentColumn()->FieldName(), QStringLiteral("p.home"));
    EXPECT_EQ(v.Columns().BlockEnd(names.indexOf("p")), last + 1);

    // Into its own parts: nothing moves.
    const QStringList kept = order();
    v.Columns()[ItemOf(v, "people")]->SetIndex(ItemOf(v, "people[1].label"));
    EXPECT_EQ(order(), kept);
    // A part alone moves as an item of its own (the grid keeps it among its siblings at the
    // next drag; the index setter places it where it is told).
    v.Columns()[ItemOf(v, "a.zip")]->SetIndex(ItemOf(v, "a.city"));
    names = order();
    EXPECT_EQ(names.mid(names.indexOf("a"), 3), (QStringList{"a", "a.zip", "a.city"}));
}

// The field name of an item the grid made: bound to another field it shows that field's
// defaults (the colour and pick list set for the old field go), bound again to its own field
// it keeps its settings.
TEST_F(NestedGrid, TheFieldNameOfAGridMadeItemRestoresTheFieldsDefaults)
{
    OpenNested();
    TkdDBGridV &v = GridV();
    TColumn *c = v.Columns()[ItemOf(v, "nums")];
    ASSERT_FALSE(c->Stored());
    const QColor plain = c->Color();
    c->SetColor(Qt::red);
    c->SetPickList({QStringLiteral("x"), QStringLiteral("y")});
    c->Title()->SetCaption(QStringLiteral("数"));
    c->SetFieldName(QStringLiteral("nums"));
    EXPECT_EQ(c->Color(), QColor(Qt::red)) << "the same field: the settings stay";
    EXPECT_EQ(c->PickList().size(), 2);

    c->SetFieldName(QStringLiteral("words"));
    ASSERT_NE(c->Field(), nullptr);
    EXPECT_EQ(c->Field()->fullName(), QStringLiteral("words"));
    EXPECT_EQ(c->Color(), plain);
    EXPECT_TRUE(c->PickList().isEmpty());
    EXPECT_FALSE(c->IsAssigned(cvColor));
    EXPECT_EQ(c->Title()->Caption(), QStringLiteral("words"));

    // A name that no field has: unbound, and the settings go as well.
    c->SetColor(Qt::blue);
    c->SetFieldName(QStringLiteral("no_such_field"));
    EXPECT_EQ(c->Field(), nullptr);
    EXPECT_FALSE(c->IsAssigned(cvColor));
}

// The column-wise grid: the parts as nested rows with the titles in columns of their own, the
// expand button across the bottom of a title.
TEST_F(NestedGrid, TheColumnWiseGridShowsThePartsAsNestedRows)
{
    OpenNested();
    TkdDBGridH &h = GridH();
    h.resize(640, 1200); // every field row in view
    QApplication::processEvents();
    EXPECT_EQ(h.TitleOffset(), 3);
    const int city = ItemOf(h, "p.home.city");
    EXPECT_EQ(h.Rows()[city]->Depth(), 2);
    QHeaderView *titles = h.verticalHeader();
    const int y = titles->sectionViewportPosition(h.Rows()[city]->FieldIndex()) + 2;
    std::vector<QString> byColumn;
    for (int x = 1; x < titles->width(); ++x) {
        const QString owner = h.Rows()[h.TitleItemAt(QPoint(x, y))]->FieldName();
        if (byColumn.empty() || byColumn.back() != owner)
            byColumn.push_back(owner);
    }
    EXPECT_EQ(byColumn, (std::vector<QString>{"p", "p.home", "p.home.city"}));
    // Each title column is as wide as its widest caption; the first at least 64.
    EXPECT_GE(titles->width(), 64 + QFontMetrics(h.TitleFont()).horizontalAdvance(QStringLiteral("city")));
    // The button of p's title lies across its bottom.
    QRect cell;
    const int p = ItemOf(h, "p");
    h.TitleItemAt(QPoint(1, titles->sectionViewportPosition(h.Rows()[ItemOf(h, "p.name")]->FieldIndex()) + 2), &cell);
    const QRect button = h.ExpandButtonRect(cell);
    EXPECT_EQ(button.bottom(), cell.bottom());
    EXPECT_EQ(button.width(), cell.width());
    ClickExpandButton(h, p);
    EXPECT_FALSE(h.ItemExpanded(p));
    EXPECT_GT(titles->sectionSize(h.Rows()[p]->FieldIndex()), h.DefaultRowHeight())
        << "the row of a folded value has room for its button";
}

// The set of records of an array of composites in the floating popup grid, opened by the
// ellipsis of its cell: changed there and left, the value of the cell follows.
TEST_F(NestedGrid, ThePopupGridShowsTheRecordsOfASetOfRecords)
{
    OpenNested();
    TkdDBGridV &v = GridV();
    const int people = ItemOf(v, "people");
    ClickExpandButton(v, people); // folded: the cell of the whole value
    ASSERT_FALSE(v.ItemExpanded(people));
    Reveal(v, people);
    TkdDBGridBase *popup = OpenPopup(v, 0, people);
    ASSERT_NE(popup, nullptr);
    QWidget *form = popup->window();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowFlags() & Qt::Tool);
    const QRect cell = v.GetCellRect(people + 1, v.TitleOffset());
    EXPECT_EQ(form->pos(), v.mapToGlobal(cell.topLeft())) << "at the cell";
    EXPECT_LE(form->width(), v.screen()->availableGeometry().width() / 2 + 40);
    ASSERT_EQ(popup->DataSet()->recordCount(), 2);
    EXPECT_EQ(popup->DataSet()->displayText(1, 1), QStringLiteral("y"));

    // The ellipsis again brings the same popup to the front.
    v.ShowPopupEditor(people);
    EXPECT_EQ(v.PopupGrids().size(), 1);

    // A change there, posted when the popup is left, goes into the value of the cell.
    QApplication::setActiveWindow(form);
    popup->setFocus();
    ClickCell(*popup, 1, 1);
    Type(*popup, QStringLiteral("Y z"));
    Key(Qt::Key_Up);
    EXPECT_EQ(FQuery->fieldByName(QStringLiteral("people")).asString(), QStringLiteral("{\"(1,x)\",\"(2,\\\"Y z\\\")\"}"));
    EXPECT_EQ(FQuery->state(), db::DataSet::State::Edit) << "the record of the cell is changed, not yet posted";
    // Esc with nothing to take back closes the popup.
    Key(Qt::Key_Escape);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(v.PopupGrids().isEmpty());
}

} // namespace

namespace {

// Where a popup stands inside the screen, by its wanted place and size.
TEST(PopupPlace, StaysInsideTheScreen)
{
    const QRect screen(0, 0, 1600, 1000);
    const struct {
        QPoint at;
        QSize size;
        QPoint want;
    } cases[] = {
        {{100, 100}, {444, 250}, {100, 100}},   // fits
        {{1383, 100}, {444, 250}, {1156, 100}}, // the report: 1383 + 444 > 1600
        {{100, 900}, {444, 250}, {100, 750}},   // below the bottom
        {{1500, 950}, {444, 250}, {1156, 750}}, // both
        {{-50, -20}, {444, 250}, {0, 0}},       // before the left and top
        {{300, 10}, {2000, 250}, {0, 10}},      // wider than the screen: its start in view
    };
    for (const auto &c : cases)
        EXPECT_EQ(TkdDBGridBase::PopupPlace(screen, c.at, c.size), c.want) << c.at.x() << "," << c.at.y();
    // A second screen to the right: the place is inside that one.
    EXPECT_EQ(TkdDBGridBase::PopupPlace(QRect(1600, 0, 1280, 1024), QPoint(2800, 50), QSize(444, 250)),
              QPoint(2436, 50));
}

TEST_F(NestedGrid, ThePopupGridOfTheLastColumnOpensInsideTheScreen)
{
    PopupAtTheScreensEdge(false);
}

TEST_F(NestedGrid, ThePopupGridOpensInsideTheScreenUnderAWindowManager)
{
    VANTOR_RUN_UNDER_WINDOW_MANAGER();
    PopupAtTheScreensEdge(true);
}

} // namespace
