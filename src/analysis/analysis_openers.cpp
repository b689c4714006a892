#include "analysis/analysis_openers.h"

#include "core/kdopeners.h"

void RegisterAnalysisOpeners()
{
}
