// The settings menu's commands.
#pragma once

#include <QString>

namespace velmorix {

enum class SettingsCommand { TurnGraphicsOff, TurnGraphicsOn, SetOfflineMode, SetOnlineMode };

// The text shown once the command's values are written.
QString confirmationText(SettingsCommand command);
// Makes the command's writes in order; false (with a reason) when one could not be saved.
bool runSettingsCommand(SettingsCommand command, QString *strError = nullptr);

} // namespace velmorix
