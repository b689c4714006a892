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

// The target name a browse gives: only .xlsx books are written, so a name without the
// extension ".xlsx" or ".xls" (any case) gets ".xlsx" appended and ".xls" becomes ".xlsx".
QString XlsTargetFileName(const QString &AChosen);

// Asks for the file (ExcelDir + Stem + ".xlsx", made unique) and writes Headings in row 1 and
// Count rows below (Row(i) gives the values of row i: strings stay text, numbers are numbers).
// Shows "ファイルに出力しました。" and moves ExcelDir to the file's folder on success; a failure
// shows its message naming the file and leaves an existing file and ExcelDir as they were.
// Returns the file written, empty when cancelled or failed.
QString OutputRowsToWorkbook(QWidget *Parent, const QString &Stem, const QStringList &Headings, int Count,
                             const std::function<QVariantList(int)> &Row);
