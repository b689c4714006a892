#pragma once
// The two outputs of a result list (TkdListView): a new workbook and the clipboard. Both take
// the list's columns and rows as they stand (in the shown order), one row per item with the
// caption first, every line break of a cell written as one blank so that a cell stays one
// cell and a row one line. A cell whose shown text is shortened (a long statement) keeps its
// whole text under ListFullTextRole, which both outputs write.
#include "core/kdclipboard.h"

#include <QString>
#include <Qt>

class QTreeWidgetItem;
class QWidget;
class TkdListView;

// The item data role of a cell's whole text when the list shows less of it.
inline constexpr int ListFullTextRole = Qt::UserRole + 40;

// The whole text of a cell: ListFullTextRole when set, else the shown text.
QString ListCellText(const QTreeWidgetItem *Item, int Column);
// Text with every CR LF, and every CR or LF alone, replaced by one blank.
QString OneLineText(const QString &Text);

// Writes the list to a new workbook proposed as ExcelDir + Stem + ".xlsx" (made unique):
// the column captions in row 1, the rows below (typed entry decides numbers). Returns the
// file written, empty when cancelled or failed (the message names the file).
QString OutputListToWorkbook(QWidget *Parent, TkdListView *List, const QString &Stem);

// Copies the rows to the clipboard after the separator question (option PasteDialog),
// without a heading line; Esc between rows keeps what was copied. Rows = -1 when declined.
TPasteResult CopyListToClipboard(TkdListView *List);
