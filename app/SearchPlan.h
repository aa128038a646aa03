// Which run a search takes, and the search text it gets, from the three option items.
#pragma once

#include "core/RunParameters.h"

#include <QString>

namespace velmorix {

struct SearchPlan {
    RunKind run = RunKind::Regex;
    QString strSearchTo;
};

// useRegExps ticked: RegScan with the text as typed; none ticked: Scan with the text as typed;
// otherwise RegScan with the translated text.
SearchPlan planSearch(const QString &strText, bool bUseRegExps, bool bDosFilemasks, bool bOrThen);

} // namespace velmorix
