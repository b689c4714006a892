/*
 * Exports a list to an .xlsx workbook: asks for the target, gathers the heading and rows in
 * memory, writes them from the top left cell and saves. Row is called once for each index from 0
 * to Count - 1, and only after a file was chosen. An empty result means cancelled or failed with a
 * workbook error, which the user has already been shown.
 */
#include "core/kdlistoutput.h"

#include "core/kddialogsupport.h"
#include "core/kdforms.h"
#include "core/kdreportbook.h"
#include "core/kdsub_msg.h"
#include "core/kdsub_options.h"
#include "core/kdsub_service.h"
#include "core/kdsub_text.h"
#include "platform/workbook.h"

#include <QFileInfo>

QString XlsTargetFileName(const QString &AChosen)
{
    // The suffix is upper-cased only for comparing: list.xls becomes list.xlsx, data.csv becomes
    // data.csv.xlsx.
    const QString suffix = QFileInfo(AChosen).suffix().trimmed().toUpper();
    if (suffix == u"XLSX")
        return AChosen;
    if (suffix == u"XLS")
        return AChosen + u'x';
    return AChosen + QStringLiteral(".xlsx");
}

QVariant WorkbookCellValue(const QString &Text, bool Numeric)
{
    if (Numeric) {
        const QString number = Text.trimmed();
        // A leading apostrophe keeps the entry as text. Whatever is not taken as a number is
        // returned untrimmed.
        if (!number.startsWith(u'\''))
            if (const wb::Entry e = wb::coerceEntry(number, false); e.kind == wb::Entry::Number)
                return e.number;
    }
    return Text;
}

int WriteWorkbookRows(wb::Sheet &Sheet, int Top, int Left, const QList<QVariantList> &Rows)
{
    int cut = 0;
    for (qsizetype r = 0; r < Rows.size(); ++r)
        for (qsizetype c = 0; c < Rows.at(r).size(); ++c) {
            const QVariant &v = Rows.at(r).at(c);
            const int row = Top + int(r), column = Left + int(c);
            // Empty strings go to setValue along with the non-strings. Either call returning false
            // adds one to the count behind the warning.
            if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) {
                if (!Sheet.setString(row, column, v.toString()))
                    ++cut;
            } else if (!Sheet.setValue(row, column, v)) {
                ++cut;
            }
        }
    return cut;
}

QString WorkbookWrittenText(int Cut)
{
    const QString done = QStringLiteral("ファイルに出力しました。");
    return Cut > 0 ? done + QStringLiteral("\r\n") + CutTextWarning(Cut) : done;
}

QString OutputRowsToWorkbook(QWidget *Parent, const QString &Stem, const QStringList &Headings, int Count,
                             const std::function<QVariantList(int)> &Row)
{
    TkdOption &opt = TkdOption::Global();
    QString folder = opt.ExcelDir;
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    TSaveFileRequest req;
    req.Parent = Parent;
    req.FileName = UniqueFileName(folder + Stem + QStringLiteral(".xlsx"));
    req.Filter = ExcelFileFilterFor(QStringLiteral(".XLSX")) + QStringLiteral("|すべてのファイル(*.*)|*.*");
    req.DefaultSuffix = QStringLiteral("xlsx");
    const QString chosen = PromptSaveFile(req);
    if (chosen.isEmpty())
        return QString();
    const QString file = XlsTargetFileName(chosen);
    int cut = 0;
    try {
        // Destroyed on leaving the try block, also by an exception, so the wait cursor is gone
        // before either message box opens.
        TkdWaitCursor wait;
        wb::Workbook book = wb::Workbook::blank();
        wb::Sheet &sheet = book.activeSheet();
        QList<QVariantList> values;
        QVariantList heading;
        for (const QString &h : Headings)
            heading << h;
        values << heading;
        for (int i = 0; i < Count; ++i)
            values << Row(i);
        cut = WriteWorkbookRows(sheet, 1, 1, values);
        sheet.selectA1();
        book.save(file);
    } catch (const wb::Error &e) {
        ShowMessageBox(QStringLiteral("「%1」に出力できませんでした。\r\n%2").arg(file, e.message()), MB_OK | MB_ICONERROR);
        return QString();
    }
    // Reached only after a successful save, so a cancelled or failed export leaves the remembered
    // folder as it was.
    opt.ExcelDir = QFileInfo(file).absolutePath() + u'/';
    ShowMessageBox(WorkbookWrittenText(cut), MB_OK | MB_ICONINFORMATION);
    return file;
}
