#pragma once
// Registers the windows of the data-transfer and report tools in the opener table
// (backup, restore, COPY, comparison, test data, report definitions). Called once from
// RegisterProgramWindows().
void RegisterTransferOpeners();
