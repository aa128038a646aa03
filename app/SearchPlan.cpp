// The search command's choice of run.
#include "app/SearchPlan.h"

#include "app/QueryTranslation.h"

namespace velmorix {

SearchPlan planSearch(const QString &strText, bool bUseRegExps, bool bDosFilemasks, bool bOrThen)
{
    if (bUseRegExps)
        return {RunKind::RegScan, strText};
    if (!bDosFilemasks && !bOrThen)
        return {RunKind::Scan, strText};
    return {RunKind::RegScan, translateQuery(strText, bDosFilemasks, bOrThen)};
}

} // namespace velmorix
