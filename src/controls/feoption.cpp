/*
 * Runs the editor options dialog: the user edits a copy of the memo properties, sees the effect in
 * a sample memo, and the copy goes back to the caller's object once OK passes its checks. Handlers
 * on the general and colour pages write to FSample and call ApplySample; FLoading mutes them while
 * PrepareShow fills the controls. Colours take a longer path: the list picks an element, the
 * colour manager keeps a pointer to it, a click on the grid or the "指定なし" panel changes it, and
 * OnChange leads to DoColorChange. The reserved words stay plain text until OK splits and checks
 * them.
 */
#include "controls/feoption.h"

#include "controls/kdhhelp.h"
#include "controls/kdstdctl.h"
#include "core/kdforms.h"
#include "core/kdreserve.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_start.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------
// Colour grid

TColorGrid::TColorGrid(QWidget *parent) : QWidget(parent)
{
    // Keeps the cells at 24 pixels or more each way (96 / 4).
    setMinimumSize(96, 96);
}

// An index outside 0 to 15 puts the mark on no cell: the manager passes 16 for "no colour" and -1
// for a colour the palette lacks. No signal is emitted, so an index set from code does not come
// back as a user's choice.
void TColorGrid::SetForegroundIndex(int i)
{
    FForegroundIndex = i;
    update();
}

void TColorGrid::SetBackgroundIndex(int i)
{
    FBackgroundIndex = i;
    update();
}

// Cells run left to right, then down: index 6 is column 2, row 1, so at 96 × 96 its rectangle
// starts at (48, 24). The divisions round down: at a width of 99 a cell is 24 wide and the last 3
// pixels on the right belong to no cell.
QRect TColorGrid::CellRect(int index) const
{
    const int w = width() / 4, h = height() / 4;
    return QRect((index % 4) * w, (index / 4) * h, w, h);
}

void TColorGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The order must stay the same as in FillColorList: a cell's index is also the index under
    // which the manager looks up the colour it stores.
    static const TColor colors[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                      0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                      0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        const QRect r = CellRect(i).adjusted(1, 1, -1, -1);
        const QColor c = WinColorToQColor(colors[i]);
        // A disabled grid is painted lighter; black has no brightness to scale and stays black.
        p.fillRect(r, isEnabled() ? c : c.lighter(150));
        p.setPen(Qt::gray);
        // With a one-pixel pen drawRect covers one pixel more than the rectangle each way, so the
        // frame is made one smaller to stay on the filled area.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // Both marks can fall on one cell, which then reads "FG/BG".
        QStringList marks;
        if (i == FForegroundIndex && ForegroundEnabled)
            marks << QStringLiteral("FG");
        if (i == FBackgroundIndex && BackgroundEnabled)
            marks << QStringLiteral("BG");
        if (!marks.isEmpty()) {
            // The text contrasts with its cell: white (lightness 255) gets black text, black (0)
            // gets white.
            p.setPen(c.lightness() > 128 ? Qt::black : Qt::white);
            p.drawText(r, Qt::AlignCenter, marks.join(QLatin1Char('/')));
        }
    }
}

// The index is set before Released is emitted, because the manager reads it back while handling
// the signal. A release outside the cells, for instance after dragging off the grid, sets nothing
// and emits nothing.
void TColorGrid::mouseReleaseEvent(QMouseEvent *e)
{
    if (!isEnabled())
        return;
    for (int i = 0; i < 16; ++i) {
        if (!CellRect(i).contains(e->position().toPoint()))
            continue;
        if (e->button() == Qt::LeftButton && ForegroundEnabled)
            SetForegroundIndex(i);
        else if (e->button() == Qt::RightButton && BackgroundEnabled)
            SetBackgroundIndex(i);
        // Sent even when the button set no index, such as the right button while BackgroundEnabled
        // is off; MouseReleased decides by its own state what counts.
        emit Released(e->button());
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Colour manager

namespace {
// Release events of the panel and its labels reach the manager through this filter.
class TReleaseFilter : public QObject
{
public:
    TReleaseFilter(QObject *parent, std::function<void(Qt::MouseButton)> f) : QObject(parent), FOn(std::move(f)) {}
protected:
    // Returns false throughout, so the widget still gets the event. A disabled widget reports
    // nothing, which is how disabling the panel (and with it the labels on it) stops clicks from
    // changing a colour.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonRelease) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && w->isEnabled())
                FOn(static_cast<QMouseEvent *>(e)->button());
        }
        return false;
    }
private:
    std::function<void(Qt::MouseButton)> FOn;
};
} // namespace

// The check boxes may be null. The connections and the filter last as long as the widgets but
// capture this, so the manager must stay alive for as long as those widgets can receive clicks.
TEditorColorManager::TEditorColorManager(TColorGrid *ColorGrid, QFrame *clNonePanel, QLabel *BGLabel,
                                         QLabel *FGLabel, QCheckBox *BoldCheckBox,
                                         QCheckBox *UnderlineCheckBox, QCheckBox *ItalicCheckBox)
    : FColorGrid(ColorGrid), FclNonePanel(clNonePanel), FBGLabel(BGLabel), FFGLabel(FGLabel),
      FBoldCheckBox(BoldCheckBox), FUnderlineCheckBox(UnderlineCheckBox), FItalicCheckBox(ItalicCheckBox)
{
    FillColorList();
    QObject::connect(FColorGrid, &TColorGrid::Released, FColorGrid,
                     [this](Qt::MouseButton b) { MouseReleased(b, true); });
    // One filter, owned by the panel, serves the panel and both labels: the labels lie on the
    // panel, so a click on them means "no colour" just as one beside them does.
    auto *filter = new TReleaseFilter(FclNonePanel, [this](Qt::MouseButton b) { MouseReleased(b, false); });
    for (QWidget *w : {static_cast<QWidget *>(FclNonePanel), static_cast<QWidget *>(FBGLabel),
                       static_cast<QWidget *>(FFGLabel)})
        if (w)
            w->installEventFilter(filter);
    // The signal is clicked because setChecked does not send it: loading an element into the boxes
    // does not write back into that element.
    for (QCheckBox *box : {FBoldCheckBox, FUnderlineCheckBox, FItalicCheckBox})
        if (box)
            QObject::connect(box, &QCheckBox::clicked, box, [this] { StyleClicked(); });
}

void TEditorColorManager::FillColorList()
{
    // The 16 standard colours in the grid's order, then "no colour".
    for (TColor c : {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                     0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF})
        AddColor(c);
    // Coming after the sixteen colours, clNone gets index 16, the same value that is passed to the
    // grid to clear a mark.
    AddColor(clNone);
}

// Gives 0 to 15 for a palette colour, 16 for clNone and -1 for any other colour.
int TEditorColorManager::IndexOf(TColor c) const
{
    return FColorList.indexOf(c);
}

void TEditorColorManager::Notify()
{
    if (OnChange)
        OnChange();
}

// Makes Value the element that clicks change, or switches the whole group off when it is null. The
// pointer is kept and written through later, so Value must stay valid while it is selected; the
// dialog passes members of its own. FEditorMark is cleared so that just one kind of element is set
// at a time. ForegroundEnabled and BackgroundEnabled do not repaint by themselves; the index
// setters that follow do.
void TEditorColorManager::SetFountainColor(TFountainColor *Value)
{
    SetState(TColorEditState::csFountainColor);
    FFountainColor = Value;
    FEditorMark = nullptr;
    FColorGrid->ForegroundEnabled = true;
    FColorGrid->BackgroundEnabled = true;
    for (QCheckBox *box : {FBoldCheckBox, FUnderlineCheckBox, FItalicCheckBox})
        if (box)
            box->setEnabled(true);
    if (!Value) {
        FColorGrid->SetForegroundIndex(16);
        FColorGrid->SetBackgroundIndex(16);
        FColorGrid->setEnabled(false);
        FBGLabel->hide();
        FFGLabel->hide();
        FclNonePanel->setEnabled(false);
        for (QCheckBox *box : {FBoldCheckBox, FUnderlineCheckBox, FItalicCheckBox})
            if (box) {
                box->setChecked(false);
                box->setEnabled(false);
            }
        return;
    }
    // Undoes the disabling that an earlier null element may have left behind.
    FColorGrid->setEnabled(true);
    FclNonePanel->setEnabled(true);
    const int bg = IndexOf(Value->BkColor), fg = IndexOf(Value->Color);
    FColorGrid->SetBackgroundIndex(bg);
    FColorGrid->SetForegroundIndex(fg);
    // A label shows when no cell can carry its mark: for clNone (16), and also for a colour
    // outside the palette (-1).
    FBGLabel->setVisible(bg < 0 || bg > 15);
    FFGLabel->setVisible(fg < 0 || fg > 15);
    if (FBoldCheckBox)
        FBoldCheckBox->setChecked(Value->Bold);
    if (FUnderlineCheckBox)
        FUnderlineCheckBox->setChecked(Value->Underline);
    if (FItalicCheckBox)
        FItalicCheckBox->setChecked(Value->Italic);
}

// The counterpart of SetFountainColor for marks, which have a foreground colour alone: the BG
// label is hidden and the style boxes are cleared and disabled. The grid's background index keeps
// its old value, but it is neither drawn nor changed while BackgroundEnabled is off. Value is kept
// as a pointer here too.
void TEditorColorManager::SetEditorMark(TEditorMark *Value)
{
    SetState(TColorEditState::csEditorMark);
    FEditorMark = Value;
    FFountainColor = nullptr;
    FColorGrid->ForegroundEnabled = true;
    FColorGrid->BackgroundEnabled = false;
    FBGLabel->hide();
    for (QCheckBox *box : {FBoldCheckBox, FUnderlineCheckBox, FItalicCheckBox})
        if (box) {
            box->setChecked(false);
            box->setEnabled(false);
        }
    if (!Value) {
        FColorGrid->SetForegroundIndex(16);
        FColorGrid->setEnabled(false);
        FclNonePanel->setEnabled(false);
        FFGLabel->hide();
        return;
    }
    FColorGrid->setEnabled(true);
    FclNonePanel->setEnabled(true);
    const int fg = IndexOf(Value->Color);
    FColorGrid->SetForegroundIndex(fg);
    FFGLabel->setVisible(fg < 0 || fg > 15);
    FColorGrid->update();
}

// Turns a release into a colour of the selected element: left sets the foreground, right the
// background, and the panel in place of the grid means clNone. For example, a left release on cell
// 9 finds ForegroundIndex already 9, stores 0x0000FF in Color, hides the FG label and notifies.
// For an editor mark only the left button counts. With no element selected nothing happens.
void TEditorColorManager::MouseReleased(Qt::MouseButton button, bool onGrid)
{
    const bool left = button == Qt::LeftButton, right = button == Qt::RightButton;
    if (FState == TColorEditState::csFountainColor && FFountainColor) {
        if (onGrid && left) {
            // The grid has already moved its index; value() falls back to clNone should the index
            // lie outside the list.
            FFountainColor->Color = FColorList.value(FColorGrid->ForegroundIndex(), clNone);
            FFGLabel->hide();
        } else if (onGrid && right) {
            FFountainColor->BkColor = FColorList.value(FColorGrid->BackgroundIndex(), clNone);
            FBGLabel->hide();
        } else if (!onGrid && left) {
            FFountainColor->Color = clNone;
            // Takes the mark off the grid, and the label on the panel appears in its place, so the
            // choice is shown in one spot at a time.
            FColorGrid->SetForegroundIndex(16);
            FFGLabel->show();
        } else if (!onGrid && right) {
            FFountainColor->BkColor = clNone;
            FColorGrid->SetBackgroundIndex(16);
            FBGLabel->show();
        } else {
            // Another button, such as the middle one, changes nothing, so no change is reported.
            return;
        }
        Notify();
    } else if (FState == TColorEditState::csEditorMark && FEditorMark && left) {
        if (onGrid) {
            FEditorMark->Color = FColorList.value(FColorGrid->ForegroundIndex(), clNone);
            FFGLabel->hide();
        } else {
            FEditorMark->Color = clNone;
            FColorGrid->SetForegroundIndex(16);
            FFGLabel->show();
        }
        Notify();
    }
}

void TEditorColorManager::StyleClicked()
{
    if (FState != TColorEditState::csFountainColor || !FFountainColor)
        return;
    if (FBoldCheckBox)
        FFountainColor->Bold = FBoldCheckBox->isChecked();
    if (FUnderlineCheckBox)
        FFountainColor->Underline = FUnderlineCheckBox->isChecked();
    if (FItalicCheckBox)
        FFountainColor->Italic = FItalicCheckBox->isChecked();
}

// ---------------------------------------------------------------------------------------------
// Dialog

TfrmEditorOption::TfrmEditorOption(TkdMemoProp *EditorProp, QWidget *parent)
    : QDialog(parent), FEditorProp(EditorProp)
{
    setObjectName(QStringLiteral("frmEditorOption"));
    setWindowTitle(QStringLiteral("エディタオプション"));
    setFixedSize(532, 453);
    auto *lay = new QVBoxLayout(this);
    pgcOption = new QTabWidget(this);
    lay->addWidget(pgcOption);
    BuildGeneralPage();
    BuildColorPage();
    BuildReservePage();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    btnOK->setDefault(true);
    for (QPushButton *b : {btnOK, btnCancel, btnHelp})
        buttons->addWidget(b);
    lay->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(50200); });
    // Ctrl+PgUp / Ctrl+PgDn switch the pages, as in every window of the program.
    InstallPageKeys(this, pgcOption);

    // Editing a copy means Cancel has nothing to undo. With a null EditorProp the dialog works on
    // FSample's initial values, and Confirm then has no object to write to.
    if (FEditorProp)
        FSample = *FEditorProp;
    // Has to come after the three Build calls, as it fills the controls they create.
    PrepareShow();
}

TfrmEditorOption::~TfrmEditorOption()
{
    // The manager is not a child of any widget, so Qt does not delete it. The widgets it points to
    // still exist here; the base class destroys them afterwards.
    delete FViewColorManager;
}

// Returns true when the dialog was accepted, which is also when EditorProp has been overwritten;
// after Cancel, or with a null pointer, it returns false and EditorProp is unchanged.
bool TfrmEditorOption::ShowWindow(TkdMemoProp *EditorProp)
{
    if (!EditorProp)
        return false;
    TfrmEditorOption dlg(EditorProp, DialogOwner());
    // Centres the dialog on the area left free by task bars. For a free area of 1920 × 1040 at (0,
    // 0) the centre is (959, 519), the dialog's own is (265, 226), and it moves to (694, 293).
    // Without a primary screen the default position stays.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        dlg.move(screen->availableGeometry().center() - dlg.rect().center());
    return dlg.exec() == QDialog::Accepted;
}

void TfrmEditorOption::BuildGeneralPage()
{
    tabGeneral = new QWidget;
    pgcOption->addTab(tabGeneral, QStringLiteral("全般"));
    auto *lay = new QVBoxLayout(tabGeneral);
    auto *grp = new QGroupBox(QStringLiteral("　編集時の動作 "), tabGeneral);
    auto *g = new QVBoxLayout(grp);
    // One row per check box: where to store the widget, its object name, its caption and the caret
    // flag it switches. A new flag needs a row here and a setChecked line in PrepareShow, since
    // the table handles only the direction from box to FSample.
    struct Box { QCheckBox **box; const char *name; const char *caption; bool TkdMemoProp::TCaretProp::*field; };
    const Box boxes[] = {
        {&chkAutoIndent, "chkAutoIndent", "オートインデント", &TkdMemoProp::TCaretProp::AutoIndent},
        {&chkBackSpaceUnIndent, "chkBackSpaceUnIndent", "バックスペース アンインデント",
         &TkdMemoProp::TCaretProp::BackSpaceUnIndent},
        {&chkFreeCaret, "chkFreeCaret", "フリーカーソル ( 改行コードを超えてカーソルを移動できる )",
         &TkdMemoProp::TCaretProp::FreeCaret},
        {&chkInTab, "chkInTab", "タブ文字上を移動可能にする", &TkdMemoProp::TCaretProp::InTab},
        {&chkNextLine, "chkNextLine", "行末から次行の先頭にカーソルを移動する", &TkdMemoProp::TCaretProp::NextLine},
        {&chkTabIndent, "chkTabIndent", "タブ文字を使ってインデントする", &TkdMemoProp::TCaretProp::TabIndent},
        {&chkSoftTab, "chkSoftTab", "タブ文字を空白に置き換える", &TkdMemoProp::TCaretProp::SoftTab},
        {&chkSelMove, "chkSelMove", "選択領域のマウス・ドラッグを許可", &TkdMemoProp::TCaretProp::SelMove},
    };
    for (const Box &b : boxes) {
        *b.box = new QCheckBox(QString::fromUtf8(b.caption), grp);
        (*b.box)->setObjectName(QLatin1String(b.name));
        g->addWidget(*b.box);
        // Copied so that the lambda holds the member pointer itself; the table is local and is
        // gone by the time a box is toggled.
        auto field = b.field;
        connect(*b.box, &QCheckBox::toggled, this, [this, field](bool on) {
            if (FLoading)
                return;
            FSample.Caret.*field = on;
            ApplySample();
        });
    }
    auto *tabRow = new QHBoxLayout;
    tabRow->addWidget(new QLabel(QStringLiteral("タブ文字数"), grp));
    spnTabSize = new QSpinBox(grp);
    spnTabSize->setObjectName(QStringLiteral("spnTabSize"));
    spnTabSize->setRange(2, 8);
    spnTabSize->setSingleStep(2);
    spnTabSize->setKeyboardTracking(false);
    // With the text read-only the value moves by steps alone, so an even start stays on 2, 4, 6
    // and 8.
    spnTabSize->findChild<QLineEdit *>()->setReadOnly(true);
    tabRow->addWidget(spnTabSize);
    tabRow->addStretch();
    g->addLayout(tabRow);
    connect(spnTabSize, &QSpinBox::valueChanged, this, [this](int v) {
        if (FLoading)
            return;
        FSample.Caret.TabSpaceCount = v;
        ApplySample();
    });
    lay->addWidget(grp);
    lay->addStretch();
}

void TfrmEditorOption::BuildColorPage()
{
    tabColor = new QWidget;
    pgcOption->addTab(tabColor, QStringLiteral("色・フォント"));
    auto *lay = new QGridLayout(tabColor);
    lstColors = new QListWidget(tabColor);
    lstColors->setObjectName(QStringLiteral("lstColors"));
    // The order of the rows is the order of the cases in SelectColorElement; inserting or moving
    // an entry means renumbering them.
    lstColors->addItems({QStringLiteral("基本色"), QStringLiteral("コメント"), QStringLiteral("リテラル値"),
                         QStringLiteral("予約語"), QStringLiteral("EOF記号"), QStringLiteral("改行記号"),
                         QStringLiteral("半角スペース記号"), QStringLiteral("全角スペース記号"),
                         QStringLiteral("下線"), QStringLiteral("検索結果")});
    lay->addWidget(lstColors, 0, 0, 2, 1);

    auto *colorBox = new QVBoxLayout;
    pnlColors = new QFrame(tabColor);
    pnlColors->setObjectName(QStringLiteral("pnlColors"));
    pnlColors->setFrameShape(QFrame::Panel);
    pnlColors->setFrameShadow(QFrame::Sunken);
    auto *pl = new QHBoxLayout(pnlColors);
    pl->addWidget(new QLabel(QStringLiteral("指定なし"), pnlColors));
    lblFG = new QLabel(QStringLiteral("FG"), pnlColors);
    lblBG = new QLabel(QStringLiteral("BG"), pnlColors);
    pl->addWidget(lblFG);
    pl->addWidget(lblBG);
    grdColors = new TColorGrid(tabColor);
    grdColors->setObjectName(QStringLiteral("grdColors"));
    colorBox->addWidget(pnlColors);
    colorBox->addWidget(grdColors);
    grpStyle = new QGroupBox(QStringLiteral(" スタイル "), tabColor);
    auto *sl = new QHBoxLayout(grpStyle);
    chkBold = new QCheckBox(QStringLiteral("太字"), grpStyle);
    chkUL = new QCheckBox(QStringLiteral("下線"), grpStyle);
    chkItalic = new QCheckBox(QStringLiteral("斜体"), grpStyle);
    sl->addWidget(chkBold);
    sl->addWidget(chkUL);
    sl->addWidget(chkItalic);
    // The group is hidden, yet the manager still gets its boxes and loads the element's style into
    // them.
    grpStyle->setVisible(false);
    colorBox->addWidget(grpStyle);
    lay->addLayout(colorBox, 0, 1, 2, 1);

    auto *fontBox = new QVBoxLayout;
    fontBox->addWidget(new QLabel(QStringLiteral("フォント"), tabColor));
    lstFontName = new QListWidget(tabColor);
    lstFontName->setObjectName(QStringLiteral("lstFontName"));
    fontBox->addWidget(lstFontName);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("サイズ"), tabColor));
    txtFontSize = new TkdNumEdit(tabColor);
    txtFontSize->setObjectName(QStringLiteral("txtFontSize"));
    txtFontSize->setMaxLength(2);
    sizeRow->addWidget(txtFontSize);
    fontBox->addLayout(sizeRow);
    lstFontSize = new QListWidget(tabColor);
    lstFontSize->setObjectName(QStringLiteral("lstFontSize"));
    fontBox->addWidget(lstFontSize);
    lay->addLayout(fontBox, 0, 2, 2, 1);

    txtSample = new TkdMemo(tabColor);
    txtSample->setObjectName(QStringLiteral("txtSample"));
    // The sample is for viewing: disabled, it takes neither focus nor typing.
    txtSample->setEnabled(false);
    lay->addWidget(txtSample, 2, 0, 1, 3);
    auto *viewRow = new QHBoxLayout;
    chkLeftBarVisible = new QCheckBox(QStringLiteral("行番号を表示する"), tabColor);
    chkRulerVisible = new QCheckBox(QStringLiteral("ルーラーを表示する"), tabColor);
    rdoRulerRange = new QGroupBox(QStringLiteral(" ルーラー単位 "), tabColor);
    auto *rl = new QHBoxLayout(rdoRulerRange);
    rdoRuler10 = new QRadioButton(QStringLiteral("10"), rdoRulerRange);
    rdoRuler8 = new QRadioButton(QStringLiteral("8"), rdoRulerRange);
    rl->addWidget(rdoRuler10);
    rl->addWidget(rdoRuler8);
    viewRow->addWidget(chkLeftBarVisible);
    viewRow->addWidget(chkRulerVisible);
    viewRow->addWidget(rdoRulerRange);
    lay->addLayout(viewRow, 3, 0, 1, 3);
    lay->setRowStretch(2, 1);

    connect(chkLeftBarVisible, &QCheckBox::toggled, this, [this](bool on) {
        if (FLoading)
            return;
        FSample.Leftbar.Visible = on;
        ApplySample();
    });
    connect(chkRulerVisible, &QCheckBox::toggled, this, [this](bool on) {
        if (FLoading)
            return;
        FSample.Ruler.Visible = on;
        ApplySample();
    });
    // The two radio buttons exclude each other, so this one signal covers both choices: on means
    // 10, off means that 8 was picked.
    connect(rdoRuler10, &QRadioButton::toggled, this, [this](bool on) {
        if (FLoading)
            return;
        FSample.Ruler.GaugeRange = on ? 10 : 8;
        ApplySample();
    });
    // Not muted by FLoading: selecting a row changes which element is edited, not the properties.
    connect(lstColors, &QListWidget::currentRowChanged, this, [this](int row) { SelectColorElement(row); });
    // A font or size becomes the sample's when it is clicked or when the keys move onto it.
    auto fontChosen = [this](QListWidgetItem *item) {
        if (FLoading || !item)
            return;
        FSample.Font.Name = item->text();
        ApplySample();
    };
    // Goes through the text box, whose textChanged handler stores the size and refreshes the
    // sample, so clicked and typed sizes share one path.
    auto sizeChosen = [this](QListWidgetItem *item) {
        if (!FLoading && item)
            txtFontSize->setText(item->text());
    };
    connect(lstFontName, &QListWidget::itemClicked, this, fontChosen);
    connect(lstFontName, &QListWidget::currentItemChanged, this, fontChosen);
    // Both signals are needed. The keys send only currentItemChanged, while a click on the row
    // that is already current sends only itemClicked: with 10 current and 12 typed in the box,
    // clicking 10 again has to bring 10 back.
    connect(lstFontSize, &QListWidget::itemClicked, this, sizeChosen);
    connect(lstFontSize, &QListWidget::currentItemChanged, this, sizeChosen);
    connect(txtFontSize, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (FLoading)
            return;
        bool ok = false;
        const int size = text.trimmed().toInt(&ok);
        // Text that is not a number, such as the empty box while a new size is being typed,
        // previews at 10. Confirm checks the box itself, so this stand-by size does not let an
        // empty box through.
        FSample.Font.Size = ok ? size : 10;
        ApplySample();
    });
}

void TfrmEditorOption::BuildReservePage()
{
    tabReserve = new QWidget;
    pgcOption->addTab(tabReserve, QStringLiteral("予約語"));
    auto *lay = new QVBoxLayout(tabReserve);
    txtReserve = new QPlainTextEdit(tabReserve);
    txtReserve->setObjectName(QStringLiteral("txtReserve"));
    txtReserve->setLineWrapMode(QPlainTextEdit::NoWrap);
    lay->addWidget(txtReserve);
    btnInitReserveword = new QPushButton(QStringLiteral("初期値"), tabReserve);
    btnInitReserveword->setObjectName(QStringLiteral("btnInitReserveword"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnInitReserveword);
    lay->addLayout(row);
    connect(btnInitReserveword, &QPushButton::clicked, this, [this] { InitReserveWords(); });
}

// Fills the controls from FSample, applies it to the sample once, then selects the first colour
// element and the first page. It creates the colour manager, of which the destructor deletes one,
// so it is meant to run once per dialog.
void TfrmEditorOption::PrepareShow()
{
    // The setters below fire the same signals as the user does; without this flag each would write
    // to FSample and reapply the sample while half the controls still hold their defaults.
    FLoading = true;
    txtSample->setText(QStringLiteral("/* 表示サンプル */\nSELECT COL01, 'ABC' FROM SAMPLE01\n\tORDER BY 1; -- COL01 でソート"));
    // The base colour element stands for the background, the text colour and the text style.
    FFontFountain.Color = FSample.Font.Color;
    FFontFountain.BkColor = FSample.Color;
    FFontFountain.Bold = FSample.Font.Bold;
    FFontFountain.Italic = FSample.Font.Italic;
    FFontFountain.Underline = FSample.Font.Underline;
    FRulerFountain = FSample.Ruler.Colors;
    FRulerMark = {FSample.Ruler.MarkColor, true};
    FLeftbarFountain = {FSample.Leftbar.Color, FSample.Leftbar.BkColor};
    FViewColorManager = new TEditorColorManager(grdColors, pnlColors, lblBG, lblFG, chkBold, chkUL, chkItalic);
    // Set after the manager is built; its constructor reports no change, so none is missed.
    FViewColorManager->OnChange = [this] { DoColorChange(); };

    chkAutoIndent->setChecked(FSample.Caret.AutoIndent);
    chkBackSpaceUnIndent->setChecked(FSample.Caret.BackSpaceUnIndent);
    chkFreeCaret->setChecked(FSample.Caret.FreeCaret);
    chkInTab->setChecked(FSample.Caret.InTab);
    chkNextLine->setChecked(FSample.Caret.NextLine);
    chkTabIndent->setChecked(FSample.Caret.TabIndent);
    chkSoftTab->setChecked(FSample.Caret.SoftTab);
    chkSelMove->setChecked(FSample.Caret.SelMove);
    spnTabSize->setValue(FSample.Caret.TabSpaceCount);
    chkLeftBarVisible->setChecked(FSample.Leftbar.Visible);
    chkRulerVisible->setChecked(FSample.Ruler.Visible);
    (FSample.Ruler.GaugeRange == 8 ? rdoRuler8 : rdoRuler10)->setChecked(true);

    // Fixed-pitch fonts only: the stored Windows names that map to an installed fixed font,
    // then the installed fixed-pitch families, then "MS UI Gothic".
    InstallFontSubstitutions();
    lstFontName->clear();
    QStringList names;
    const QStringList families = QFontDatabase::families();
    for (const QString &mapped : {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("FixedSys")}) {
        // A stored name is listed when its first substitute is an installed family. The
        // substitutions therefore have to be installed before this lookup.
        const QStringList subs = QFont::substitutes(mapped);
        if (!subs.isEmpty() && families.contains(subs.first(), Qt::CaseInsensitive))
            names << mapped;
    }
    for (const QString &family : families) {
        // A leading "@" marks the variant of a family for vertical text; a name already added
        // above is not listed twice.
        if (family.startsWith(QLatin1Char('@')) || names.contains(family))
            continue;
        if (FShowTrueType || QFontDatabase::isFixedPitch(family))
            names << family;
    }
    // Added without a check for its presence, so the list is not empty even when no fixed-pitch
    // family is found, and names.first() below is valid.
    names << QStringLiteral("MS UI Gothic");
    lstFontName->addItems(names);
    // A font missing from the list is replaced by the first entry, in FSample as well, so that the
    // selected row, the sample and the result of OK agree.
    const int fontRow = names.indexOf(FSample.Font.Name);
    lstFontName->setCurrentRow(fontRow >= 0 ? fontRow : 0);
    if (fontRow < 0)
        FSample.Font.Name = names.first();

    lstFontSize->clear();
    for (int s = 8; s <= 50; ++s)
        lstFontSize->addItem(QString::number(s));
    // The rows start at size 8: size 12 is row 4, and size 50 is row 42, the last. A size of 60
    // gives 52, past the end, so the list, the box and FSample all go to 8.
    const int sizeRow = FSample.Font.Size - 8;
    if (sizeRow >= 0 && sizeRow < lstFontSize->count()) {
        lstFontSize->setCurrentRow(sizeRow);
    } else {
        lstFontSize->setCurrentRow(0);
        FSample.Font.Size = 8;
    }
    txtFontSize->setText(QString::number(FSample.Font.Size));

    // The handlers were muted while loading, so the sample is brought up to date here in one go.
    ApplySample();
    // Read from the memo after ApplySample, so the page shows the list the sample has once the
    // properties are applied.
    txtReserve->setPlainText(txtSample->ReserveWordList().join(QLatin1Char('\n')));
    txtSample->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtSample->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FLoading = false;
    lstColors->setCurrentRow(0);
    // Called directly as well, because the list sends no signal when row 0 is already current. A
    // second selection of the same element only loads the same values again.
    SelectColorElement(0);
    pgcOption->setCurrentWidget(tabGeneral);
}

// Pushes the whole of FSample into the sample memo. The scroll bar policies come after AssignTo,
// so the sample stays without bars whatever that call sets.
void TfrmEditorOption::ApplySample()
{
    FSample.AssignTo(txtSample);
    txtSample->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtSample->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Hands the manager a pointer into FSample, so a click changes the property itself. The base
// colours are the exception: they are spread over several fields of FSample, so row 0 edits
// FFontFountain and DoColorChange copies it back. Rows 4 to 8 are marks with a foreground colour
// alone. An index without a case, such as -1 for no selection, turns the colour controls off.
void TfrmEditorOption::SelectColorElement(int index)
{
    // The list is connected before PrepareShow creates the manager.
    if (!FViewColorManager)
        return;
    switch (index) {
    case 0: FViewColorManager->SetFountainColor(&FFontFountain); break;
    case 1: FViewColorManager->SetFountainColor(&FSample.View.Colors.Comment); break;
    case 2: FViewColorManager->SetFountainColor(&FSample.View.Colors.Str); break;
    case 3: FViewColorManager->SetFountainColor(&FSample.View.Colors.Reserve); break;
    case 4: FViewColorManager->SetEditorMark(&FSample.Marks.EofMark); break;
    case 5: FViewColorManager->SetEditorMark(&FSample.Marks.RetMark); break;
    case 6: FViewColorManager->SetEditorMark(&FSample.Marks.SemiSpaceMark); break;
    case 7: FViewColorManager->SetEditorMark(&FSample.Marks.SpaceMark); break;
    case 8: FViewColorManager->SetEditorMark(&FSample.Marks.Underline); break;
    case 9: FViewColorManager->SetFountainColor(&FSample.View.Colors.Hit); break;
    default: FViewColorManager->SetFountainColor(nullptr); break;
    }
    // Keeps the list in step when the call did not come from it. The signals are blocked, since
    // currentRowChanged would call this method again.
    if (lstColors->currentRow() != index && index >= 0 && index < lstColors->count()) {
        const QSignalBlocker block(lstColors);
        lstColors->setCurrentRow(index);
    }
}

// Runs after a change to whichever element is selected, the base colour or not; if another element
// changed, FFontFountain still holds the current base values and copying them alters nothing.
void TfrmEditorOption::DoColorChange()
{
    // The base colour element writes back into the background, text colour and style.
    FSample.Color = FFontFountain.BkColor;
    FSample.Font.Color = FFontFountain.Color;
    FSample.Font.Bold = FFontFountain.Bold;
    FSample.Font.Italic = FFontFountain.Italic;
    FSample.Font.Underline = FFontFountain.Underline;
    // A mark is switched off by giving it no colour: choosing "指定なし" for the EOF mark stores
    // clNone, so Visible becomes false. The flags of all five marks are set from their colours on
    // each change.
    for (TEditorMark *m : {&FSample.Marks.EofMark, &FSample.Marks.RetMark, &FSample.Marks.Underline,
                           &FSample.Marks.SemiSpaceMark, &FSample.Marks.SpaceMark})
        m->Visible = m->Color != clNone;
    // Brackets of comments follow the comment colours; they have no row of their own in the list.
    FSample.View.CommentBracket = {FSample.View.Colors.Comment.Color, FSample.View.Colors.Comment.BkColor};
    ApplySample();
}

// Refills the text box only. The words take effect through Confirm, so Cancel still discards the
// reset.
void TfrmEditorOption::InitReserveWords()
{
    if (ShowMessageBox(QStringLiteral("予約語を初期値に戻しますか？"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    QStringList words;
    AddReservedWords(words);
    SortWordsCaseInsensitive(words);
    txtReserve->setPlainText(words.join(QLatin1Char('\n')));
}

// Splits the memo text into words, one per line, keeping their order and any duplicates. The first
// line with a space left inside after trimming makes it return false, with that trimmed line in
// badLine if the pointer is not null; words is then untouched. On success words is written without
// a null check. Empty text succeeds with an empty list.
bool TfrmEditorOption::NormaliseReserveWords(const QString &memoText, QStringList *words, QString *badLine)
{
    QString text = memoText;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break leaves an empty piece after the split, which is not a word.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        line = kdassist::TrimControl(line);
        if (line.contains(QLatin1Char(' '))) {
            if (badLine)
                *badLine = line;
            return false;
        }
    }
    // The lines are joined again so that blank ones can be dropped as text: "SELECT", "", "FROM"
    // becomes "SELECT\r\n\r\nFROM\r\n", the double break shrinks to one, and the split below gives
    // two words.
    QString joined;
    for (const QString &line : lines)
        joined += line + QStringLiteral("\r\n");
    // Blank lines at the top are now leading line breaks, and both of their characters are below
    // 0x20, so this skips them.
    int lead = 0;
    while (lead < joined.size() && joined.at(lead).unicode() <= 0x20)
        ++lead;
    joined = joined.mid(lead);
    joined.replace(QLatin1String("\r\n\r\n"), QLatin1String("\r\n"));
    QStringList out = joined.split(QStringLiteral("\r\n"));
    // Every joined line ends with a break, so the split yields an empty last piece; for empty text
    // that is the only piece, which leaves an empty list.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    *words = out;
    return true;
}

// Checks everything before it stores anything: on a failed check it returns false with the dialog
// open and the caller's object unchanged. After both checks the words go to FSample, the sample
// memo and the list behind KeywordList(), then the whole copy to FEditorProp, and the dialog is
// accepted.
bool TfrmEditorOption::Confirm()
{
    if (txtFontSize->ValueInt() <= 0) {
        // The page comes to the front first, since a control on a hidden page cannot take the
        // focus.
        pgcOption->setCurrentWidget(tabColor);
        ShowMessageBox(QStringLiteral("サイズは1以上の整数で入力して下さい。"), MB_ICONWARNING);
        txtFontSize->setFocus();
        return false;
    }
    QStringList words;
    QString bad;
    if (!NormaliseReserveWords(txtReserve->toPlainText(), &words, &bad)) {
        pgcOption->setCurrentWidget(tabReserve);
        ShowMessageBox(QStringLiteral("予約語に空白が含まれているため登録できません。(") + bad + QLatin1Char(')'), MB_OK);
        txtReserve->setFocus();
        return false;
    }
    txtReserve->setPlainText(words.join(QLatin1Char('\n')));
    // Taken from the box again, so the stored size is the number that was just checked.
    FSample.Font.Size = int(txtFontSize->ValueInt());
    FSample.ReserveWordList = words;
    txtSample->SetReserveWordList(words);
    // Assigns through the returned reference, replacing the list that other users of KeywordList()
    // see, even when there is no FEditorProp.
    KeywordList() = words;
    if (FEditorProp) {
        *FEditorProp = FSample;
        FEditorProp->ReserveWordList = words;
        // The bars were turned off on the sample widget alone; the caller's editor is to have
        // both.
        FEditorProp->ScrollBarsBoth = true;
    }
    accept();
    return true;
}
