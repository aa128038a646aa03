// The command line: one run, or a settings command, without a window.
#pragma once

#include <QStringList>

namespace velmorix {

// True when the arguments ask for the command line rather than the window: anything but Qt's own
// window options (bad usage included, so it is said without a display).
bool isCommandLine(const QStringList &arguments);
// Runs the command; returns the exit status (0 finished, 130 stopped, 3 offline, 2 bad usage).
int runCommandLine(const QStringList &arguments);

} // namespace velmorix
