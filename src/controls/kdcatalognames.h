#pragma once
// Catalog names in the lists and drop-downs where the user picks the object a command acts on.
// Each name shows as SQL writes it, as the object tree shows a schema (CaptionName: `la` and
// `la ` are `la` and `"la "`, `T` is `"T"`), so that names differing only by a blank, case, a
// quote or a dot read differently; the entry keeps the name itself beside its text, and the
// command takes that kept name, never the shown text read back.
#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QTreeWidgetItem;
class TkdListItem;

// An entry of catalog names (a schema, a schema and a table, a role ...): one column each.
TkdListItem *CatalogNameItem(const QStringList &Names);
// Column of Item shows Name as SQL writes it and keeps the name.
void SetCatalogName(QTreeWidgetItem *Item, int Column, const QString &Name);
// The catalog name an entry keeps in Column (the column's text for an entry made otherwise).
QString CatalogNameOf(const QTreeWidgetItem *Item, int Column);

// A line of a plain list (QListWidget) showing Name as SQL writes it and keeping the name.
QListWidgetItem *CatalogNameListItem(const QString &Name, QListWidget *List);
// The catalog name a plain list's line keeps (its text for a line made otherwise).
QString CatalogNameOf(const QListWidgetItem *Item);

// Replaces the items of Box by Names, each shown as SQL writes it and keeping the name.
void SetCatalogNames(QComboBox *Box, const QStringList &Names);
// The index of the item of Box that keeps Name, compared exactly; -1 when none.
int IndexOfCatalogName(const QComboBox *Box, const QString &Name);
// The name Box stands for: the kept name of the item whose text the box shows, else the text
// as it stands (what the user typed into an editable box).
QString CatalogNameOf(const QComboBox *Box);
