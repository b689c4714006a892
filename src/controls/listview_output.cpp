/*
 * Turns the rows of a list view into one-line cell texts and hands them to the workbook writer and
 * the clipboard. Both outputs give a callback that builds a row from its index with the same
 * helper, so they carry the same texts; the workbook path then also converts them to cell values.
 */
#include "controls/listview_output.h"

#include "controls/kdcomctrls.h"
#include "core/kdlistoutput.h"

#include <QTreeWidgetItem>

QString ListCellText(const QTreeWidgetItem *Item, int Column)
{
    // A role that was never set gives an invalid variant; one set to an empty string is valid, so
    // the cell then reads as empty.
    const QVariant full = Item->data(Column, ListFullTextRole);
    return full.isValid() ? full.toString() : Item->text(Column);
}

QString OneLineText(const QString &Text)
{
    if (!Text.contains(u'\r') && !Text.contains(u'\n'))
        return Text;
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == u'\r') {
            out += u' ';
            // Skipping the LF makes "a\r\nb" into "a b" with one blank, while "a\n\nb" gets two.
            if (i + 1 < Text.size() && Text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

QStringList RowTexts(TkdListView *List, int Row)
{
    const QTreeWidgetItem *item = List->topLevelItem(Row);
    QStringList cells;
    cells.reserve(List->columnCount());
    for (int c = 0; c < List->columnCount(); ++c)
        cells << OneLineText(ListCellText(item, c));
    return cells;
}

} // namespace

QString OutputListToWorkbook(QWidget *Parent, TkdListView *List, const QString &Stem)
{
    QStringList headings;
    for (int c = 0; c < List->columnCount(); ++c)
        headings << List->headerItem()->text(c);
    return OutputRowsToWorkbook(Parent, Stem, headings, List->topLevelItemCount(), [List](int Row) {
        // Names stay text; the texts of a column of counts (right-aligned) are numbers.
        QVariantList values;
        const QStringList cells = RowTexts(List, Row);
        // RowTexts gives one text per column, so c is also the list's column number.
        for (int c = 0; c < cells.size(); ++c)
            values << WorkbookCellValue(cells.at(c), List->IsNumericColumn(c));
        return values;
    });
}

TPasteResult CopyListToClipboard(TkdListView *List)
{
    return CopyRowsToClipboard(List->topLevelItemCount(), [List](int Row) { return RowTexts(List, Row); });
}
