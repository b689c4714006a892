#pragma once
// The openers of the SQL tools in the window-opener table: the script runner
// ("TfrmExecScript"), the function runner ("TfrmExecProc"), the SQL reference
// ("TfrmTemplate"), the user-command editor ("TfrmUserCommand") and the table and column
// browser ("TfrmField"). Registered once by RegisterProgramWindows().
void RegisterSQLTools();
