#pragma once
// The workbook output's dialog (TfrmXlsSQL) answered as the user fills it: the file, start at
// A1, records as rows, the heading mode, and 開始.
#include "frames/xls_sql_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

// Sets the dialog's hook for the outputs that follow; the caller clears it (TfrmXlsSQL::ShowHook()
// = nullptr) once they are done.
inline void AnswerXlsDialog(const QString &AFile, int ATitleMode)
{
    TfrmXlsSQL::ShowHook() = [AFile, ATitleMode](TfrmXlsSQL *d) {
        d->txtSaveFile()->setText(AFile);
        d->cmbColumn()->setCurrentIndex(0);
        d->txtRow()->setText(QStringLiteral("1"));
        d->rdoExcel()->button(0)->setChecked(true);
        d->rdoExcelTitle()->button(ATitleMode)->setChecked(true);
        d->btnOkClick();
        if (d->isVisible())
            d->reject();
    };
}
