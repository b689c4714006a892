#include "editors/matrix_output.h"

#include "core/kdsub_start.h"
#include "editors/matrix_model.h"
#include "platform/workbook.h"

#include <QFileInfo>
#include <algorithm>

QString MatrixFormBook(const QString &OptionForm, const QString &ChosenFile)
{
    if (!OptionForm.isEmpty()) {
        const QFileInfo form(OptionForm);
        const QString suffix = QFileInfo(ChosenFile).suffix();
        const QString sameName = form.path() + QLatin1Char('/') + form.completeBaseName()
                                 + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        if (QFileInfo(sameName).isFile())
            return sameName;
        if (form.isFile())
            return OptionForm;
    }
    const QString shipped = ProgramResourceFolder(QStringLiteral("xlsdef"), "VANTOR_XLSDEF_DIR",
                                                 [](const QString &c) { return QFileInfo::exists(c + QStringLiteral("/kdmatrix.xlsx")); });
    return shipped.isEmpty() ? QString() : shipped + QStringLiteral("/kdmatrix.xlsx");
}

bool WriteMatrixBook(const TMatrixModel &Model, const TMatrixBookRequest &Request,
                     const std::function<bool(int, int)> &Step)
{
    const bool existing = QFileInfo(Request.File).isFile();
    const bool form = !existing && !Request.Form.isEmpty();
    wb::Workbook book = existing ? wb::Workbook::open(Request.File)
                        : form   ? wb::Workbook::open(Request.Form)
                                 : wb::Workbook::blank();
    wb::Sheet &sheet = book.activeSheet();
    const int rows = Model.GridRowCount();
    if (form) {
        // The form holds two header rows and columns and one page body from row 3, column 3:
        // the body is repeated downwards for the data rows, then every column block of all
        // those rows to the right for the data columns.
        const int r = std::max(1, Request.PageRows);
        const int c = std::max(1, Request.PageColumns);
        const int pages = (rows + r - 3) / r;
        for (int k = 1; k < pages; ++k)
            sheet.copyBlock(3, 1, r + 2, c + 2, k * r + 3, 1);
        const int blocks = (Model.GridColumnCount() + c - 3) / c;
        for (int k = 1; k < blocks; ++k)
            sheet.copyBlock(1, 3, pages * r + 2, c + 2, 1, k * c + 3);
    }
    for (int i = 0; i < rows; ++i) {
        if (Step && Step(i, rows))
            return false;
        // Names in the header rows and columns are text whatever they look like ("007").
        const QStringList cells = Model.GridRow(i);
        for (int c = 0; c < cells.size(); ++c)
            if (cells.at(c).isEmpty())
                sheet.clearValue(i + 1, c + 1);
            else
                sheet.setString(i + 1, c + 1, cells.at(c));
    }
    sheet.setString(1, 1, Request.Title);
    sheet.selectA1();
    book.save(Request.File);
    return true;
}
