// The start-up version gate: whether the settings menu's item for the loader's version shows.
#pragma once

#include <QVariant>

namespace velmorix {

// The page loader's version as stored; invalid when it cannot be read.
QVariant getIeVersion();
// True when the first two characters of the version hold "5." or "6.".
bool versionGateShows(const QVariant &version);

} // namespace velmorix
