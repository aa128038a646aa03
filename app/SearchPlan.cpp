// The search command's choice of run.
#include "app/SearchPlan.h"

#include "app/QueryTranslation.h"

namespace velmorix {

SearchPlan planSearch(const QString &strText, bool bUseRegExps, bool bDosFilemasks, bool bOrThen)
{
    if (bUseRegExps)
        return {RunKind::Regex, strText};
    if (!bDosFilemasks && !bOrThen)
        return {RunKind::Plain, strText};
    return {RunKind::Regex, translateQuery(strText, bDosFilemasks, bOrThen)};
}

} // namespace velmorix
