// The data grids' drawing hooks and item settings on both grids over the sandbox server: the
// order in which a data cell is painted (the grid's own writing, OnDrawDataCell,
// OnDrawColumnCell / OnDrawRowCell) with DefaultDrawing on and off, the hooks that write the
// cell again through the grid; an item's Field setter; the popup menu a loaded column stream
// names; the input method of the grid and its items.
#include "controls/dbgrid_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace {

using GridHooks = GridFixture;

// ---- painting order --------------------------------------------------------------------------

const QColor kGridColor(200, 230, 255);
const QColor kDataPaint(255, 190, 190);  // the data hook's fill of the cell's right half
const QColor kItemPaint(190, 190, 255);  // the item hook's fill of the cell's right quarter
const QColor kRedrawBrush(190, 255, 190); // the brush a hook writes the cell again on

// What a hook does: nothing (not assigned), paint its part of the cell, or change the brush
// and have the grid write the cell again.
enum THook { hkNone, hkPaint, hkRedraw };

struct PaintCase {
    const char *what;
    bool defaultDrawing;
    bool customized;
    THook data;
    THook item;
    std::vector<QString> order; // the hooks called, in order
    QColor right;               // the cell's colour in its right quarter
    QColor middle;              // between the middle and the right quarter
    bool text;                  // the cell's text is written in its left half
};

// The colours of the cell of (record, item) as the grid paints it now, and whether dark text
// pixels stand in its left half.
struct CellPicture {
    QColor right, middle;
    bool text = false;
};

CellPicture PaintCell(TkdDBGridBase &AGrid, int ARecord, int AItem)
{
    const bool v = qobject_cast<TkdDBGridV *>(&AGrid) != nullptr;
    const QRect cell = (v ? AGrid.GetCellRect(AItem + 1, ARecord + 1) : AGrid.GetCellRect(ARecord + 1, AItem + 1))
                           .translated(-AGrid.viewport()->pos());
    const QImage image = AGrid.viewport()->grab(cell).toImage();
    CellPicture out;
    const int y = image.height() / 2;
    out.right = image.pixelColor(image.width() - 4, y);
    out.middle = image.pixelColor(image.width() * 5 / 8, y);
    for (int x = 0; x < image.width() / 2; ++x)
        for (int yy = 1; yy < image.height() - 1; ++yy)
            if (qGray(image.pixel(x, yy)) < 100)
                out.text = true;
    return out;
}

template <class TItem>
void RunPaintCases(TkdDBGridBase &ABase, const std::vector<PaintCase> &ACases,
                   const std::function<void(QPainter *, const QRect &, TItem *, const TGridDrawState &)> &AItemDefault,
                   const std::function<std::function<void(QPainter *, const QRect &, int, TItem *, const TGridDrawState &)> &()> &AItemHook,
                   const std::function<void()> &ACustomize, const std::function<void()> &AUncustomize)
{
    const int record = 2, item = 1; // "n3", not the current record
    const QColor base = ABase.viewport()->palette().color(QPalette::Base);
    ASSERT_NE(base, kGridColor);
    ABase.SetColor(kGridColor);
    for (const PaintCase &c : ACases) {
        if (c.customized)
            ACustomize();
        else
            AUncustomize();
        ABase.SetDefaultDrawing(c.defaultDrawing);
        std::vector<QString> order;
        QColor firstBrush;
        QFont firstFont;
        auto seen = [&](QPainter *p) {
            if (order.empty()) {
                firstBrush = p->brush().color();
                firstFont = p->font();
            }
        };
        auto ours = [&](const TGridDrawState &s, db::Field *f) { return s.Record == record && f && f->name() == QStringLiteral("name"); };
        ABase.OnDrawDataCell = nullptr;
        if (c.data != hkNone)
            ABase.OnDrawDataCell = [&, c](QPainter *p, const QRect &r, db::Field *f, const TGridDrawState &s) {
                if (!ours(s, f))
                    return;
                seen(p);
                order.push_back(QStringLiteral("data"));
                if (c.data == hkPaint) {
                    p->fillRect(QRect(r.center().x(), r.top(), r.right() - r.center().x() + 1, r.height()), kDataPaint);
                } else {
                    p->setBrush(kRedrawBrush);
                    ABase.DefaultDrawDataCell(p, r, f, s);
                }
            };
        AItemHook() = nullptr;
        if (c.item != hkNone)
            AItemHook() = [&, c](QPainter *p, const QRect &r, int, TItem *it, const TGridDrawState &s) {
                if (!ours(s, it->Field()))
                    return;
                seen(p);
                order.push_back(QStringLiteral("item"));
                if (c.item == hkPaint) {
                    const int quarter = r.left() + r.width() * 3 / 4;
                    p->fillRect(QRect(quarter, r.top(), r.right() - quarter + 1, r.height()), kItemPaint);
                } else {
                    p->setBrush(kRedrawBrush);
                    AItemDefault(p, r, it, s);
                }
            };
        const CellPicture pic = PaintCell(ABase, record, item);
        EXPECT_EQ(order, c.order) << c.what;
        EXPECT_EQ(pic.right, c.right.isValid() ? c.right : base) << c.what;
        EXPECT_EQ(pic.middle, c.middle.isValid() ? c.middle : base) << c.what;
        EXPECT_EQ(pic.text, c.text) << c.what;
        if (!order.empty()) {
            EXPECT_EQ(firstBrush, kGridColor) << c.what << ": the hook gets the item's colour as the brush";
            EXPECT_EQ(firstFont, ABase.font()) << c.what << ": and the item's font";
        }
    }
    ABase.OnDrawDataCell = nullptr;
    AItemHook() = nullptr;
    ABase.SetDefaultDrawing(true);
}

// A base colour of QColor() stands for the viewport's own background: nothing filled the cell.
const std::vector<PaintCase> kPaintCases = {
    {"the grid alone writes the cell", true, false, hkNone, hkNone, {}, kGridColor, kGridColor, true},
    {"without default drawing and without hooks nothing is painted", false, false, hkNone, hkNone, {}, QColor(), QColor(), false},
    {"the grid's writing, then the data hook, then the item hook", true, false, hkPaint, hkPaint,
     {QStringLiteral("data"), QStringLiteral("item")}, kItemPaint, kDataPaint, true},
    {"without default drawing the hooks paint alone, in the same order", false, false, hkPaint, hkPaint,
     {QStringLiteral("data"), QStringLiteral("item")}, kItemPaint, kDataPaint, false},
    {"the data hook alone after the grid's writing", true, false, hkPaint, hkNone, {QStringLiteral("data")}, kDataPaint,
     kDataPaint, true},
    {"a customized collection calls no data hook", true, true, hkPaint, hkPaint, {QStringLiteral("item")}, kItemPaint,
     kGridColor, true},
    {"the item hook has the grid write the cell on its own brush", false, false, hkNone, hkRedraw,
     {QStringLiteral("item")}, kRedrawBrush, kRedrawBrush, true},
    {"the data hook writes the cell again and the item hook paints over part of it", false, false, hkRedraw, hkPaint,
     {QStringLiteral("data"), QStringLiteral("item")}, kItemPaint, kRedrawBrush, true},
};

TEST_F(GridHooks, ADataCellIsPaintedInTheOrderOfItsHooks)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    TkdDBGridV &v = GridV();
    v.horizontalHeader()->resizeSection(1, 160);
    RunPaintCases<TColumn>(
        v, kPaintCases,
        [&](QPainter *p, const QRect &r, TColumn *c, const TGridDrawState &s) { v.DefaultDrawColumnCell(p, r, c->Index(), c, s); },
        [&]() -> auto & { return v.OnDrawColumnCell(); },
        [&] {
            v.Columns().RebuildColumns();
            v.Columns()[1]->SetWidth(160);
        },
        [&] {
            v.Columns().SetState(csDefault);
            v.horizontalHeader()->resizeSection(1, 160);
        });

    TkdDBGridH &h = GridH();
    h.SetDefaultColWidth(160);
    RunPaintCases<TRow>(
        h, kPaintCases,
        [&](QPainter *p, const QRect &r, TRow *row, const TGridDrawState &s) { h.DefaultDrawRowCell(p, r, row->Index(), row, s); },
        [&]() -> auto & { return h.OnDrawRowCell(); }, [&] { h.Rows().RebuildRows(); },
        [&] { h.Rows().SetState(csDefault); });
}

TEST_F(GridHooks, TheHooksGetTheHighlightAndTheItemsFontAndWriteWithTheItemsAlignment)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    TkdDBGridV &v = GridV();
    v.Columns().RebuildColumns();
    QFont big = v.font();
    big.setPointSize(big.pointSize() + 6);
    v.Columns()[0]->SetFont(big);
    v.Columns()[0]->SetWidth(160);
    ClickCell(v, 0, 0); // record 0, column "id": current, focused and highlighted
    QColor brush;
    QFont font;
    bool highlighted = false;
    v.SetDefaultDrawing(false);
    v.OnDrawColumnCell() = [&](QPainter *p, const QRect &r, int col, TColumn *c, const TGridDrawState &s) {
        if (s.Record != 0 || col != 0)
            return;
        brush = p->brush().color();
        font = p->font();
        highlighted = s.Highlighted;
        v.DefaultDrawColumnCell(p, r, col, c, s);
    };
    v.viewport()->repaint();
    EXPECT_TRUE(highlighted);
    EXPECT_EQ(brush, v.palette().color(QPalette::Highlight));
    EXPECT_EQ(font, big);
    // A number is written at the right of the cell: dark pixels in the right quarter only.
    v.OnDrawColumnCell() = [&](QPainter *p, const QRect &r, int col, TColumn *c, const TGridDrawState &s) {
        if (s.Record == 1 && col == 0) {
            p->setBrush(Qt::white);
            p->setPen(Qt::black);
            v.DefaultDrawColumnCell(p, r, col, c, s);
        }
    };
    const QRect cell = v.GetCellRect(1, 2).translated(-v.viewport()->pos());
    const QImage image = v.viewport()->grab(cell).toImage();
    int left = 0, right = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 100)
                ++(x < image.width() * 3 / 4 ? left : right);
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 0);
    v.OnDrawColumnCell() = nullptr;
}

// ---- the Field setter ----------------------------------------------------------------------

TEST_F(GridHooks, TheFieldSetterRestoresTheDefaultsOfTheGridsOwnItems)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    TkdDBGridV &v = GridV();
    db::Field *id = &FQuery->field(0);
    db::Field *name = &FQuery->field(1);
    db::Field *note = &FQuery->field(2);
    auto assign = [](TColumn *c) {
        c->SetColor(Qt::yellow);
        c->SetImeMode(imClose);
        c->SetPickList({QStringLiteral("a")});
    };
    struct Case {
        const char *what;
        bool stored;
        db::Field *to;
        QString fieldName; // afterwards
        db::Field *field;  // Field() afterwards
        bool keeps;        // the assigned settings stay
    };
    const Case cases[] = {
        {"the grid's item bound to another field forgets its settings", false, note, QStringLiteral("note"), note, false},
        {"the grid's item set to its own field keeps them", false, name, QStringLiteral("name"), name, true},
        {"the grid's item unbound forgets its settings and its field's name", false, nullptr, QString(), nullptr, false},
        {"an added item bound to another field keeps its settings", true, id, QStringLiteral("id"), id, true},
        {"an added item unbound keeps its name and binds by it again", true, nullptr, QStringLiteral("name"), name, true},
    };
    for (const Case &c : cases) {
        if (c.stored) {
            v.Columns().RebuildColumns();
        } else {
            v.Columns().SetState(csDefault);
            v.Relayout(); // the grid's own items follow the data set's fields again
        }
        ASSERT_EQ(v.Columns().State(), c.stored ? csCustomized : csDefault) << c.what;
        TColumn *col = v.Columns()[1];
        ASSERT_EQ(col->Field(), name) << c.what;
        assign(col);
        col->SetField(c.to);
        EXPECT_EQ(col->FieldName(), c.fieldName) << c.what;
        EXPECT_EQ(col->Field(), c.field) << c.what;
        EXPECT_EQ(col->IsAssigned(cvColor), c.keeps) << c.what;
        EXPECT_EQ(col->IsAssigned(cvImeMode), c.keeps) << c.what;
        EXPECT_EQ(col->PickList().isEmpty(), !c.keeps) << c.what;
    }
    // The grid shows the field the item now holds: an added column moved to "id" leaves
    // "name" shown by no column.
    v.Columns().RebuildColumns();
    v.Columns()[1]->SetField(id);
    EXPECT_TRUE(v.horizontalHeader()->isSectionHidden(1));
    v.Columns()[1]->SetField(name);
    EXPECT_FALSE(v.horizontalHeader()->isSectionHidden(1));
    // and so does an added column given another field's name
    v.Columns()[1]->SetFieldName(QStringLiteral("note"));
    EXPECT_TRUE(v.horizontalHeader()->isSectionHidden(1));
    EXPECT_EQ(v.Columns()[1]->Field(), note);
}

// ---- popup menus read back from a stream --------------------------------------------------------

TEST_F(GridHooks, ALoadedColumnStreamGivesBackEachColumnsPopupMenu)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    // Two frames in one window, each with its grid and a menu of the same name.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    struct Frame {
        QWidget *widget;
        TkdDBGridV *grid;
        QMenu *menu;
    };
    std::vector<Frame> frames;
    for (int i = 0; i < 2; ++i) {
        auto *frame = new QWidget(&window);
        auto *inner = new QVBoxLayout(frame);
        auto *grid = new TkdDBGridV(frame);
        inner->addWidget(grid);
        auto *menu = new QMenu(frame);
        menu->setObjectName(QStringLiteral("popColumn"));
        menu->addAction(QStringLiteral("並び替え(&S)"));
        layout->addWidget(frame);
        grid->SetOptions(dgDefaultOptions | dgBit(dgMultiSelect));
        grid->SetDataSource(FModel.get());
        frames.push_back({frame, grid, menu});
    }
    auto *other = new QMenu(&window);
    other->setObjectName(QStringLiteral("popOther"));
    window.resize(700, 600);
    window.show();
    Activate(*frames[0].grid);

    TkdDBGridV &first = *frames[0].grid;
    first.Columns().RebuildColumns();
    first.Columns()[1]->SetPopupMenu(frames[0].menu);
    first.Columns()[2]->SetPopupMenu(other);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    first.Columns().SaveToStream(stream);

    struct Case {
        const char *what;
        TkdDBGridV *grid;
        QMenu *name, *note;
    };
    const Case cases[] = {
        {"the same grid gets its menus back", frames[0].grid, frames[0].menu, other},
        {"the other frame's grid gets its own menu of that name", frames[1].grid, frames[1].menu, other},
    };
    for (const Case &c : cases) {
        c.grid->Columns().RebuildColumns();
        ASSERT_EQ(c.grid->Columns()[1]->PopupMenu(), nullptr);
        stream.seek(0);
        c.grid->Columns().LoadFromStream(stream);
        EXPECT_EQ(c.grid->Columns()[0]->PopupMenu(), nullptr) << c.what;
        EXPECT_EQ(c.grid->Columns()[1]->PopupMenu(), c.name) << c.what;
        EXPECT_EQ(c.grid->Columns()[2]->PopupMenu(), c.note) << c.what;
    }
    // A right press on a cell of the column pops its menu up.
    ClickCell(*frames[1].grid, 3, 1, Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(frames[1].menu->isVisible());
    EXPECT_FALSE(frames[0].menu->isVisible());
    frames[1].menu->close();
    // A menu that no longer exists reads back as none.
    delete other;
    stream.seek(0);
    frames[0].grid->Columns().LoadFromStream(stream);
    EXPECT_EQ(frames[0].grid->Columns()[2]->PopupMenu(), nullptr);
    for (const Frame &f : frames)
        f.grid->SetDataSource(nullptr);
}

// ---- input method ----------------------------------------------------------------------------------

TEST_F(GridHooks, TheItemsFollowTheGridsInputMethodUntilTheirOwnIsAssigned)
{
    // Without a grid an item has no input method of its own and no name.
    TDBGridColumns loose(nullptr);
    EXPECT_EQ(loose.Add()->ImeMode(), imDontCare);
    EXPECT_EQ(loose.Add()->ImeName(), QString());

    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    TkdDBGridV &v = GridV();
    EXPECT_EQ(v.ImeMode(), imDontCare);
    EXPECT_EQ(v.ImeName(), QString());
    v.Columns().RebuildColumns();
    v.SetImeMode(imSAlpha);
    v.SetImeName(QStringLiteral("fcitx"));
    TColumn *id = v.Columns()[0];
    EXPECT_EQ(id->ImeMode(), imSAlpha);
    EXPECT_EQ(id->ImeName(), QStringLiteral("fcitx"));
    // Setting the grid's own value assigns nothing and writes nothing.
    id->SetImeMode(imSAlpha);
    EXPECT_FALSE(id->IsAssigned(cvImeMode));
    EXPECT_FALSE(id->Save().contains(QStringLiteral("ImeMode")));
    id->SetImeMode(imHira);
    EXPECT_TRUE(id->IsAssigned(cvImeMode));
    v.SetImeMode(imDisable);
    EXPECT_EQ(id->ImeMode(), imHira);
    EXPECT_EQ(v.Columns()[1]->ImeMode(), imDisable);
    EXPECT_FALSE(v.Columns()[1]->Save().contains(QStringLiteral("ImeMode"))) << "not assigned, not written";

    // Each mode on the cell editor and on the grid's own window, as Qt can give it.
    struct Mode {
        TImeMode mode;
        bool enabled;
        bool latin;
    };
    const Mode modes[] = {
        {imDisable, false, false}, {imClose, false, false}, {imOpen, true, false},    {imDontCare, true, false},
        {imSAlpha, true, true},    {imAlpha, true, true},   {imHira, true, false},    {imSKata, true, false},
        {imKata, true, false},     {imChinese, true, false}, {imSHanguel, true, false}, {imHanguel, true, false},
    };
    v.Columns().RebuildColumns();
    for (const Mode &m : modes) {
        v.SetImeMode(m.mode);
        ClickCell(v, 1, 2);
        ASSERT_NE(v.InplaceEditor(), nullptr) << m.mode;
        QWidget *edit = v.InplaceEditor()->Edit();
        EXPECT_EQ(edit->testAttribute(Qt::WA_InputMethodEnabled), m.enabled) << m.mode;
        EXPECT_EQ(edit->inputMethodHints().testFlag(Qt::ImhPreferLatin), m.latin) << m.mode;
        EXPECT_EQ(v.testAttribute(Qt::WA_InputMethodEnabled), m.enabled) << m.mode;
        EXPECT_EQ(v.inputMethodHints().testFlag(Qt::ImhPreferLatin), m.latin) << m.mode;
    }
    // A column's own mode wins over the grid's once the user is on it.
    v.SetImeMode(imDontCare);
    v.Columns()[1]->SetImeMode(imClose);
    ClickCell(v, 1, 1);
    EXPECT_FALSE(v.testAttribute(Qt::WA_InputMethodEnabled));
    ClickCell(v, 1, 2);
    EXPECT_TRUE(v.testAttribute(Qt::WA_InputMethodEnabled));
}

TEST_F(GridHooks, ACompositionOnTheGridOpensTheCellEditorAndGoesOnThere)
{
    Open(QStringLiteral("SELECT id, name, note FROM t ORDER BY id"));
    for (TkdDBGridBase *grid : {static_cast<TkdDBGridBase *>(&GridV()), static_cast<TkdDBGridBase *>(&GridH())}) {
        grid->SetOptions((dgDefaultOptions | dgBit(dgMultiSelect)) & ~dgBit(dgAlwaysShowEditor));
        ClickCell(*grid, 4, 1);
        ASSERT_EQ(grid->InplaceEditor(), nullptr);
        QInputMethodEvent preedit(QStringLiteral("やまだ"), {});
        QApplication::sendEvent(grid, &preedit);
        ASSERT_NE(grid->InplaceEditor(), nullptr);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("山田"));
        QApplication::sendEvent(QApplication::focusWidget(), &commit);
        EXPECT_EQ(grid->InplaceEditor()->Text(), QStringLiteral("山田"));
        EXPECT_EQ(FQuery->field(1).asString(), QStringLiteral("山田"));
        Key(Qt::Key_Escape);
        Key(Qt::Key_Escape);
        EXPECT_EQ(FQuery->field(1).asString(), QStringLiteral("n5"));
    }
}

} // namespace
