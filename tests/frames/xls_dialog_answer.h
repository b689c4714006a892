#pragma once
// The workbook output's dialog (TfrmXlsSQL) answered as the user fills it: the file, start at
// A1, records as rows, the heading mode, and 開始.
#include "frames/xls_sql_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

#include <functional>

// Sets the dialog's hook for the outputs that follow; the caller clears it (TfrmXlsSQL::ShowHook()
// = nullptr) once they are done. AAfter, when given, runs once the dialog was answered.
inline void AnswerXlsDialog(const QString &AFile, int ATitleMode, const std::function<void()> &AAfter = {})
{
    TfrmXlsSQL::ShowHook() = [AFile, ATitleMode, AAfter](TfrmXlsSQL *d) {
        d->txtSaveFile()->setText(AFile);
        d->cmbColumn()->setCurrentIndex(0);
        d->txtRow()->setText(QStringLiteral("1"));
        d->rdoExcel()->button(0)->setChecked(true);
        d->rdoExcelTitle()->button(ATitleMode)->setChecked(true);
        d->btnOkClick();
        if (d->isVisible())
            d->reject();
        if (AAfter)
            AAfter();
    };
}
