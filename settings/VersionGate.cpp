// The start-up version gate: the page loader's stored version decides whether the window shows
// the settings menu.
#include "settings/VersionGate.h"

#include "settings/Registry.h"

namespace velmorix {

QVariant getIeVersion()
{
    return Registry::RegRead(kLoaderVersionPath);
}

bool versionGateShows(const QVariant &version)
{
    if (!version.isValid() || version.isNull())
        return false;
    const QString strStart = version.toString().left(2);
    return strStart.contains(QLatin1String("5."), Qt::CaseInsensitive) ||
           strStart.contains(QLatin1String("6."), Qt::CaseInsensitive);
}

} // namespace velmorix
