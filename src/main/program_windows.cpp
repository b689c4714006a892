#include "main/program_windows.h"

#include "analysis/analysis_openers.h"
#include "app/app_openers.h"
#include "browser/browser_openers.h"
#include "browser/flogon.h"
#include "core/kdeditorreg.h"
#include "core/kdforms.h"
#include "core/kdreportbook.h"
#include "editors/editor_table.h"
#include "sqltools/fsql.h"
#include "sqltools/sqltools_openers.h"
#include "transfer/transfer_openers.h"

void RegisterProgramWindows()
{
    // The connection windows open editors and write scripts through the editor table.
    RegisterEditors();
    // Dialogs that editors and tools open through the window-opener table.
    RegisterBrowserOpeners();
    RegisterAppOpeners();
    // The commands that open the SQL window reach it through the opener table.
    RegisterSQLWindow();
    // The script and function runners, SQL reference, user commands and column browser.
    RegisterSQLTools();
    // Index adviser, statistics and ANALYZE windows.
    RegisterAnalysisOpeners();
    // Backup, restore, COPY, comparison, test data and report windows.
    RegisterTransferOpeners();
    // The main window reaches the logon dialog through the core's logon entry.
    SetLogonProc([](const TLogonValues &v, bool autoPass) {
        return TfrmLogon::ShowWindow(v.Host, v.Port, v.Database, v.Schema, v.UserID, v.Password, autoPass);
    });
    SetLogonAheadProc([](const TLogonValues &v) {
        TfrmLogon::ConnectAhead(v.Host, v.Port, v.Database, v.Schema, v.UserID, v.Password);
    });
}

void UnregisterProgramWindows()
{
    SetLogonProc({});
    SetLogonAheadProc({});
    ClearEditorRegistry();
    SetReportSheetWriter({});
}
