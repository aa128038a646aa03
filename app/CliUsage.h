// What the command line says of itself: the usage text and the version text.
#pragma once

#include <QString>

namespace velmorix {

// "--help": the commands, their options, the exit statuses and the environment.
QString usage();
// "--version": the version and the licence.
QString versionText();

} // namespace velmorix
