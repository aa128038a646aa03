// Qt's own window options ("-platform xcb", "-style=Fusion", "-reverse"), which QApplication takes
// out of the arguments: the only single-dash words that mean the window rather than a command.
#pragma once

#include <QStringList>

namespace velmorix {

// How many arguments from index i make one Qt window option, its value included: 1 or 2, or 0
// when arguments[i] is none (or a value-taking one lacks its value).
qsizetype windowOptionLength(const QStringList &arguments, qsizetype i);
// True when strArgument names a Qt window option that takes a value ("-platform").
bool isWindowValueOption(const QString &strArgument);

} // namespace velmorix
