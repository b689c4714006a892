/*
 * Fills tree, list and combo box entries with a caption made from a catalog name and stores the
 * name itself as item data. The CatalogNameOf overloads read that data back and fall back to the
 * shown text for entries that carry none. Setter and reader must therefore use the same role for
 * each kind of widget.
 */
#include "controls/kdcatalognames.h"

#include "controls/kdcomctrls.h"
#include "core/kdsub_object.h"
#include "core/kdsub_text.h"

#include <QComboBox>
#include <QListWidget>

namespace {

// Where an entry keeps the catalog name its text shows.
constexpr int kCatalogNameRole = Qt::UserRole + 17;

} // namespace

TkdListItem *CatalogNameItem(const QStringList &Names)
{
    auto *item = new TkdListItem;
    for (int c = 0; c < Names.size(); ++c)
        SetCatalogName(item, c, Names.at(c));
    return item;
}

void SetCatalogName(QTreeWidgetItem *Item, int Column, const QString &Name)
{
    Item->setText(Column, CaptionName(Name));
    Item->setData(Column, kCatalogNameRole, Name);
}

QString CatalogNameOf(const QTreeWidgetItem *Item, int Column)
{
    const QVariant name = Item->data(Column, kCatalogNameRole);
    // An empty stored name is still valid data and comes back empty; the text is used only when
    // nothing was stored.
    return name.isValid() ? name.toString() : Item->text(Column);
}

QListWidgetItem *CatalogNameListItem(const QString &Name, QListWidget *List)
{
    auto *item = new QListWidgetItem(CaptionName(Name), List);
    item->setData(kCatalogNameRole, Name);
    return item;
}

QString CatalogNameOf(const QListWidgetItem *Item)
{
    const QVariant name = Item->data(kCatalogNameRole);
    return name.isValid() ? name.toString() : Item->text();
}

void SetCatalogNames(QComboBox *Box, const QStringList &Names)
{
    Box->clear();
    // addItem stores the name under Qt::UserRole, the role itemData reads by default, not under
    // kCatalogNameRole.
    for (const QString &n : Names)
        Box->addItem(CaptionName(n), n);
}

int IndexOfCatalogName(const QComboBox *Box, const QString &Name)
{
    for (int i = 0; i < Box->count(); ++i)
        if (Box->itemData(i).toString() == Name)
            return i;
    return -1;
}

QString CatalogNameOf(const QComboBox *Box)
{
    // Shown texts are as unique as the names (SQL's writing tells every two names apart).
    const int i = IndexOfComboItem(Box, Box->currentText());
    const QVariant name = i >= 0 ? Box->itemData(i) : QVariant();
    return name.isValid() ? name.toString() : Box->currentText();
}
