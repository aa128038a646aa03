// Placeholder commands.
#include "browser/BrowserCommands.h"

namespace velmorix {
QString confirmationText(SettingsCommand) { return {}; }
bool runSettingsCommand(SettingsCommand, QString *) { return false; }
QVariant getIeVersion() { return {}; }
bool versionGateShows(const QVariant &) { return false; }
void gotoHelpPage() {}
} // namespace velmorix
