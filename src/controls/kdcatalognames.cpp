#include "controls/kdcatalognames.h"

#include "controls/kdcomctrls.h"
#include "core/kdsub_object.h"

#include <QComboBox>
#include <QListWidget>

namespace {

// Where an entry keeps the catalog name its text shows.
constexpr int kCatalogNameRole = Qt::UserRole + 17;

} // namespace

TkdListItem *CatalogNameItem(const QStringList &Names)
{
    QStringList shown;
    for (const QString &n : Names)
        shown << CaptionName(n);
    auto *item = new TkdListItem(shown);
    for (int c = 0; c < Names.size(); ++c)
        item->setData(c, kCatalogNameRole, Names.at(c));
    return item;
}

QString CatalogNameOf(const QTreeWidgetItem *Item, int Column)
{
    const QVariant name = Item->data(Column, kCatalogNameRole);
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
    const int i = Box->currentIndex();
    if (i >= 0 && Box->currentText() == Box->itemText(i)) {
        const QVariant name = Box->itemData(i);
        if (name.isValid())
            return name.toString();
    }
    return Box->currentText();
}
