// Reading a password on the command line: from the terminal without echo, or one line of standard
// input when that is not a terminal. Never from an argument, which every process listing shows.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmorix {

// The password without its line end; the caller overwrites it once used.
QByteArray readPassword(const QString &strPrompt);

} // namespace velmorix
