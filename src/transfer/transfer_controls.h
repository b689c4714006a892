#pragma once
// Small building blocks of the transfer windows: radio groups, check boxes and the pair of
// object lists (chosen and available) whose entries move between them.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "controls/kdcatalognames.h"

class QButtonGroup;
class QGroupBox;
class QLayout;
class QTreeWidgetItem;
class QWidget;
class TkdCheckBox;
class TkdListItem;
class TkdListView;
class TkdRadioButton;

// A radio group: a group box holding exclusive buttons (object names Name + index) laid out in
// Columns columns; Buttons and Group receive them.
QGroupBox *ClientRadioGroup(QWidget *Parent, const char *Name, const QString &Caption, const QStringList &Items,
                            int Columns, QList<TkdRadioButton *> &Buttons, QButtonGroup *&Group);
// A group box of check boxes, one under another (its layout takes ClientCheck's boxes).
QGroupBox *ClientCheckGroup(QWidget *Parent, const char *Name, const QString &Caption);
// A check box added to Layout.
TkdCheckBox *ClientCheck(QWidget *Parent, QLayout *Layout, const char *Name, const QString &Caption);
// A read-only report list: several rows selectable, whole rows.
TkdListView *ClientObjectList(QWidget *Parent, const char *Name);

// The encodings a client program or COPY may be told: an empty first item, then the server's
// encoding names in alphabetical order (43 items).
QStringList ServerEncodingNames();

// Moves Items of From (caption and every sub-item) to the end of To, in From's list order.
void MoveListItems(TkdListView *From, TkdListView *To, const QList<QTreeWidgetItem *> &Items);
// Moves every entry of From to the end of To.
void MoveAllListItems(TkdListView *From, TkdListView *To);
// What Column (the caption or a sub-item column) of every entry holds, in list order: the
// catalog name an entry keeps there (CatalogNameOf), else its text.
QStringList ListColumn(TkdListView *List, int Column = 0);

// The chosen list (left) and the available list (right) with the buttons between them:
// "全て追加", "追加", "削除", "全て削除". A double click or Enter on the available list adds its
// selected entries, a double click or Delete on the chosen list removes them. Object names end
// in Suffix ("lstSelectTo", "btnInsAllTo", ...).
class TChoiceLists : public QWidget
{
    Q_OBJECT
public:
    TChoiceLists(QWidget *Parent, const QString &Suffix);
    // Both lists emptied and given these columns (captions and widths).
    void SetColumns(const QStringList &Captions, int Width);
    void Add();
    void AddAll();
    void Remove();
    void RemoveAll();

    TkdListView *Chosen = nullptr;
    TkdListView *Available = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};
