#pragma once
// Registers the windows of the analysis tools in the opener table (index adviser,
// performance and statement statistics, table access matrix, ANALYZE). Called once from
// RegisterProgramWindows().
void RegisterAnalysisOpeners();
