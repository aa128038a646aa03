// The settings menu's commands, the start-up version gate and the help command.
#pragma once

#include <QString>
#include <QVariant>

namespace velmorix {

enum class SettingsCommand { TurnGraphicsOff, TurnGraphicsOn, SetOfflineMode, SetOnlineMode };

// The text shown once the command's values are written.
QString confirmationText(SettingsCommand command);
// Makes the command's writes in order; false (with a reason) when one could not be saved.
bool runSettingsCommand(SettingsCommand command, QString *strError = nullptr);

// The page loader's version as stored; invalid when it cannot be read.
QVariant getIeVersion();
// True when the first two characters of the version hold "5." or "6.".
bool versionGateShows(const QVariant &version);

// Opens the help page in a new visible browser, which is dropped without Quit.
void gotoHelpPage();

} // namespace velmorix
