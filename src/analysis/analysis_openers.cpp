/*
 * Calls the registration function of each analysis window, which enters that window's opener in
 * the table of kdopeners.
 */
#include "analysis/analysis_openers.h"

#include "analysis/fanalyze.h"
#include "analysis/findexadviser.h"
#include "analysis/fperform.h"
#include "analysis/fsqlcatch.h"
#include "analysis/fsqlcrud.h"
#include "core/kdopeners.h"

void RegisterAnalysisOpeners()
{
    RegisterIndexAdviser();
    RegisterAnalyzeDialog();
    RegisterPerformWindow();
    RegisterSQLCatch();
    RegisterSQLCRUD();
}
