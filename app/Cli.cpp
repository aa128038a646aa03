#include "app/Cli.h"
namespace velmorix {
bool isCommandLine(const QStringList &) { return false; }
int runCommandLine(const QStringList &) { return 2; }
} // namespace velmorix
