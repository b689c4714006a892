#pragma once
// Writing a list of rows to a new workbook, as the result lists of the tools do: the file
// proposed in the option ExcelDir under a stem (made unique), the save question, one sheet
// with a heading row and the rows, saved whole or not at all, ExcelDir following the saved
// file, and one closing message.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class QWidget;
namespace wb {
class Sheet;
}

// The target name a browse gives: only .xlsx books are written, so a name without the
// extension ".xlsx" or ".xls" (any case) gets ".xlsx" appended and ".xls" becomes ".xlsx".
QString XlsTargetFileName(const QString &AChosen);

// The value a listed cell's text goes to a workbook as: in a column of counts (Numeric) a
// text that is a plain number, blanks around it allowed, is that number; anything else is the
// text itself (a name "007" or "-1" stays the name).
QVariant WorkbookCellValue(const QString &Text, bool Numeric);

// Writes Rows from (Top, Left): strings as exactly the text they hold (never read as typed:
// "007", "'q", "=1" stay as they are), numbers as numbers, empty strings and null values
// clear. Returns the number of texts cut to the cell's limit.
int WriteWorkbookRows(wb::Sheet &Sheet, int Top, int Left, const QList<QVariantList> &Rows);

// The closing message of a list written to a workbook: "ファイルに出力しました。" and, when
// texts were cut, how many.
QString WorkbookWrittenText(int Cut);

// Asks for the file (ExcelDir + Stem + ".xlsx", made unique) and writes Headings in row 1 and
// Count rows below (Row(i) gives the values of row i, written by WriteWorkbookRows). Shows
// WorkbookWrittenText and moves ExcelDir to the file's folder on success; a failure
// shows its message naming the file and leaves an existing file and ExcelDir as they were.
// Returns the file written, empty when cancelled or failed.
QString OutputRowsToWorkbook(QWidget *Parent, const QString &Stem, const QStringList &Headings, int Count,
                             const std::function<QVariantList(int)> &Row);
