/*
 * Builds the shared widgets of the transfer windows and moves entries between their lists. The
 * free functions create named group boxes, check boxes and lists whose parent widget owns them, so
 * callers keep plain pointers. TChoiceLists joins two such lists: buttons, double clicks and keys
 * all end in its four move methods, which hand both lists to MoveListItems, directly or through
 * MoveAllListItems. An entry is in one list at a time, because the item itself is moved and not
 * copied. SetColumns empties both lists, so it has to run before they are filled.
 */
#include "transfer/transfer_controls.h"

#include "controls/kdcomctrls.h"
#include "controls/kdstdctl.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include "core/kdforms.h"
#include "core/kdsub_object.h"

// A radio group: a group box holding exclusive buttons laid out in Columns columns.
QGroupBox *ClientRadioGroup(QWidget *Parent, const char *Name, const QString &Caption, const QStringList &Items,
                      int Columns, QList<TkdRadioButton *> &Buttons, QButtonGroup *&Group)
{
    auto *box = new QGroupBox(Caption, Parent);
    box->setObjectName(QLatin1String(Name));
    auto *l = new QGridLayout(box);
    Group = new QButtonGroup(box);
    for (int i = 0; i < Items.size(); ++i) {
        auto *b = new TkdRadioButton(Items.at(i), box);
        b->setObjectName(QLatin1String(Name) + QString::number(i));
        // The button's id is its index in Items, so the group's checked id can be read as a choice
        // number; it is -1 while nothing is checked.
        Group->addButton(b, i);
        // Fills row by row: with Columns 2, item 3 goes to row 1, column 1. Columns must not be 0.
        l->addWidget(b, i / Columns, i % Columns);
        Buttons << b;
    }
    return box;
}

QGroupBox *ClientCheckGroup(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *box = new QGroupBox(Caption, Parent);
    box->setObjectName(QLatin1String(Name));
    // A layout constructed with a widget installs itself there, so callers reach it through
    // box->layout().
    new QVBoxLayout(box);
    return box;
}

TkdCheckBox *ClientCheck(QWidget *Parent, QLayout *Layout, const char *Name, const QString &Caption)
{
    auto *c = new TkdCheckBox(Caption, Parent);
    c->setObjectName(QLatin1String(Name));
    Layout->addWidget(c);
    return c;
}

TkdListView *ClientObjectList(QWidget *Parent, const char *Name)
{
    auto *l = new TkdListView(Parent);
    l->setObjectName(QLatin1String(Name));
    l->SetMultiSelect(true);
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setSelectionBehavior(QAbstractItemView::SelectRows);
    return l;
}

// Moves the Items of From (caption and every sub-item) to the end of To, in list order.
void MoveListItems(TkdListView *From, TkdListView *To, const QList<QTreeWidgetItem *> &Items)
{
    // Walking From instead of Items restores list order, whatever order the selection comes in:
    // Items {C, A} from a list A, B, C moves A, then C. Items that are not top-level entries of
    // From are skipped.
    QList<QTreeWidgetItem *> ordered;
    for (int i = 0; i < From->topLevelItemCount(); ++i)
        if (Items.contains(From->topLevelItem(i)))
            ordered << From->topLevelItem(i);
    for (QTreeWidgetItem *item : ordered) {
        // The index is looked up for each item because every removal shifts the rows below it.
        // Taking the item out first also releases it from From, since an item can belong to only
        // one tree.
        From->takeTopLevelItem(From->indexOfTopLevelItem(item));
        To->addTopLevelItem(item);
    }
}

void MoveAllListItems(TkdListView *From, TkdListView *To)
{
    QList<QTreeWidgetItem *> all;
    for (int i = 0; i < From->topLevelItemCount(); ++i)
        all << From->topLevelItem(i);
    MoveListItems(From, To, all);
}

QStringList ListColumn(TkdListView *List, int Column)
{
    QStringList out;
    // One string per row, so results for two columns of the same list can be paired by index.
    for (int i = 0; i < List->topLevelItemCount(); ++i)
        out << CatalogNameOf(List->topLevelItem(i), Column);
    return out;
}

QStringList ServerEncodingNames()
{
    static const char *const names[] = {
    "", "big5", "euc_cn", "euc_jp", "euc_jis_2004", "euc_kr", "euc_tw", "gb18030", "gbk", "iso_8859_5",
    "iso_8859_6", "iso_8859_7", "iso_8859_8", "johab", "koi8r", "koi8u", "latin1", "latin2", "latin3", "latin4",
    "latin5", "latin6", "latin7", "latin8", "latin9", "latin10", "mule_internal", "sjis", "shift_jis_2004",
    "sql_ascii", "uhc", "utf8", "win866", "win874", "win1250", "win1251", "win1252", "win1253", "win1254",
    "win1255", "win1256", "win1257", "win1258"};
    QStringList out;
    for (const char *n : names)
        out << QLatin1String(n);
    return out;
}

TChoiceLists::TChoiceLists(QWidget *Parent, const QString &Suffix) : QWidget(Parent)
{
    setObjectName(QStringLiteral("pnlSelect") + Suffix);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    Chosen = ClientObjectList(this, QString(QStringLiteral("lstSelect") + Suffix).toUtf8().constData());
    Available = ClientObjectList(this, QString(QStringLiteral("lstAll") + Suffix).toUtf8().constData());
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    // Suffix may be captured by reference because this lambda runs only inside the constructor.
    // The click handler outlives it and therefore copies run.
    auto button = [this, buttons, &Suffix](const char *name, const QString &text, const QString &hint, void (TChoiceLists::*run)()) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name) + Suffix);
        b->setText(text);
        b->setToolTip(hint);
        b->setFixedWidth(32);
        buttons->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, run] { GuardedCall([this, run] { (this->*run)(); }); });
    };
    button("btnInsAll", QStringLiteral("≪"), QStringLiteral("全て追加"), &TChoiceLists::AddAll);
    button("btnIns", QStringLiteral("＜"), QStringLiteral("追加"), &TChoiceLists::Add);
    button("btnDel", QStringLiteral("＞"), QStringLiteral("削除"), &TChoiceLists::Remove);
    button("btnDelAll", QStringLiteral("≫"), QStringLiteral("全て削除"), &TChoiceLists::RemoveAll);
    buttons->addStretch(1);
    row->addWidget(Chosen, 1);
    row->addLayout(buttons);
    row->addWidget(Available, 1);
    // The double-clicked item is not passed on: Add moves the whole selection.
    connect(Available, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { Add(); }); });
    connect(Chosen, &QTreeWidget::itemDoubleClicked, this, [this] { GuardedCall([this] { Remove(); }); });
    // Key presses go to the focused list, not to this widget, so the filter is needed to see them
    // first.
    Available->installEventFilter(this);
    Chosen->installEventFilter(this);
}

void TChoiceLists::SetColumns(const QStringList &Captions, int Width)
{
    for (TkdListView *l : {Chosen, Available}) {
        // Deletes the entries of both lists. Both get the same columns because a moved entry takes
        // all its sub-items along.
        l->clear();
        l->setColumnCount(Captions.size());
        l->setHeaderLabels(Captions);
        for (int c = 0; c < Captions.size(); ++c)
            l->setColumnWidth(c, Width);
    }
}

void TChoiceLists::Add()
{
    MoveListItems(Available, Chosen, Available->selectedItems());
}

void TChoiceLists::AddAll()
{
    MoveAllListItems(Available, Chosen);
}

void TChoiceLists::Remove()
{
    MoveListItems(Chosen, Available, Chosen->selectedItems());
}

void TChoiceLists::RemoveAll()
{
    MoveAllListItems(Chosen, Available);
}

bool TChoiceLists::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (Watched == Available && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            GuardedCall([this] { Add(); });
            // Returning true consumes the key, so the list does not handle it as well.
            return true;
        }
        if (Watched == Chosen && key == Qt::Key_Delete) {
            GuardedCall([this] { Remove(); });
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
