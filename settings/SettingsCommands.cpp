// The settings menu's commands: the values each one writes and the text that confirms them.
#include "settings/SettingsCommands.h"

#include "settings/Registry.h"

#include <QList>

namespace velmorix {

namespace {

struct Write {
    QString strPath;
    QVariant value;
    QString strType;
};

QList<Write> writesOf(SettingsCommand command)
{
    const QString &strDword = kRegDword;
    const QString &strText = kRegText;
    switch (command) {
    case SettingsCommand::SetOfflineMode:
        return {{kOfflinePath, 1, strDword}};
    case SettingsCommand::SetOnlineMode:
        return {{kOfflinePath, 0, strDword}};
    case SettingsCommand::TurnGraphicsOff:
    case SettingsCommand::TurnGraphicsOn: {
        const QString strValue =
            command == SettingsCommand::TurnGraphicsOff ? QStringLiteral("no") : QStringLiteral("yes");
        return {{kInlineVideosPath, strValue, strText},
                {kInlineImagesPath, strValue, strText},
                {kBackgroundSoundsPath, strValue, strText}};
    }
    }
    return {};
}

} // namespace

QString confirmationText(SettingsCommand command)
{
    switch (command) {
    case SettingsCommand::SetOfflineMode:
        return QStringLiteral(
            "Have set registry keys to force Offline Mode.\r\n(Search locally cached Internet pages.)");
    case SettingsCommand::SetOnlineMode:
        return QStringLiteral(
            "Have set registry keys to force Online Mode.\r\n( Search the online Internet pages :-) )");
    case SettingsCommand::TurnGraphicsOff:
        return QStringLiteral("Have set IE 5.0 registry keys to turn off graphics.");
    case SettingsCommand::TurnGraphicsOn:
        return QStringLiteral("Have set IE 5.0 registry keys to turn on graphics, video and sounds.");
    }
    return {};
}

bool runSettingsCommand(SettingsCommand command, QString *strError)
{
    for (const Write &write : writesOf(command)) {
        QString strWhy;
        if (!Registry::RegWrite(write.strPath, write.value, write.strType, &strWhy)) {
            if (strError)
                *strError =
                    strWhy.isEmpty()
                        ? QStringLiteral("Could not save %1 in %2.").arg(write.strPath, Registry::storePath())
                        : QStringLiteral("Could not save %1 in %2: %3.")
                              .arg(write.strPath, Registry::storePath(), strWhy);
            return false;
        }
    }
    if (strError)
        strError->clear();
    return true;
}

} // namespace velmorix
