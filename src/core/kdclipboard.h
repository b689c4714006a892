#pragma once
// The clipboard output of the program's lists and grids: one question, one separator choice
// stored in the option PasteColumn and one closing message, for every window that copies its
// rows (the data and plan frames, the comparison, the dependency matrix, the comment check and
// the list views). The row-by-row copy below (cells joined by the separator, CR LF after each
// row, nothing quoted, Esc polled) writes the rows of the list views, the comparison, the
// dependency matrix and the comment check; the data frame writes its result's values as the
// grids' record copy does (KdClipboardValue, controls/kddbgrid.h) and the plan frame its tree's
// lines, each with the separator chosen here.
#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>

struct TPasteChoice {
    bool Comma = false;   // "," between cells; otherwise TAB
    bool Heading = false; // with a heading line (only where the caller offers one)
    QChar Separator() const { return Comma ? QLatin1Char(',') : QLatin1Char('\t'); }
};

// The choice the options give without asking: Comma from PasteColumn (1 = comma).
TPasteChoice DefaultPasteChoice();

// Asks "結果をクリップボードにコピーしますか？" (Yes/No, question icon) when the option
// PasteDialog is on, with the box "カンマ区切りにする(非チェック時はタブ区切り)" preset from
// Choice.Comma, preceded by "見出しを出力する" (preset from Choice.Heading) when WithHeading.
// The boxes are written back into Choice. Without PasteDialog nothing is asked. Returns false
// when the user answered anything but Yes; otherwise stores the separator into PasteColumn
// (1 comma, 0 TAB) and returns true.
bool AskPasteChoice(TPasteChoice &Choice, bool WithHeading = false);

// One row as it goes to the clipboard: the cells joined by Separator (none after the last),
// then CR LF. Cells are written as they are.
QString PasteLine(const QStringList &Cells, QChar Separator);

// Puts Text (UTF-8) on the clipboard as its text: kept as those bytes (half the memory of the
// same text held as UTF-16, and no copy), read back as text by this program and served as
// UTF-8 to the others.
void SetClipboardUtf8(QByteArray Text);

// The closing message of a clipboard output: "クリップボードに出力しました。", or
// "クリップボードへの出力を中断しました。" when Esc stopped it (information icon).
void ReportPasteDone(bool Stopped);

// The result of a row-by-row copy.
struct TPasteResult {
    int Rows = 0;         // rows copied
    bool Stopped = false; // Esc ended the copy early
};

// Copies Count rows (Row(i) gives the cells of row i, i from 0) to the clipboard with the
// separator, polling Esc before each row and showing the progress in the main window's status
// bar. The rows copied so far go to the clipboard also when Esc stopped the loop; the user then
// reads "クリップボードへの出力を中断しました。", else "クリップボードに出力しました。" (information).
TPasteResult PasteRows(int Count, const std::function<QStringList(int)> &Row, QChar Separator);

// AskPasteChoice (without a heading box), then PasteRows. Rows = -1 when the user declined.
TPasteResult CopyRowsToClipboard(int Count, const std::function<QStringList(int)> &Row);
