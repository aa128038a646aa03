// The settings menu's commands, the start-up version gate and the help command.
#include "browser/BrowserCommands.h"

#include "browser/Browser.h"
#include "browser/Registry.h"
#include "browser/Settings.h"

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
    const QString strDword = QStringLiteral("REG_DWORD");
    const QString strText = QStringLiteral("REG_SZ");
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
        if (!Registry::RegWrite(write.strPath, write.value, write.strType)) {
            if (strError)
                *strError =
                    QStringLiteral("Could not save %1 in %2.").arg(write.strPath, Registry::storePath());
            return false;
        }
    }
    if (strError)
        strError->clear();
    return true;
}

QVariant getIeVersion()
{
    return Registry::RegRead(kLoaderVersionPath);
}

bool versionGateShows(const QVariant &version)
{
    if (!version.isValid() || version.isNull())
        return false;
    const QString strStart = version.toString().left(2);
    return strStart.contains(QLatin1String("5."), Qt::CaseInsensitive) ||
           strStart.contains(QLatin1String("6."), Qt::CaseInsensitive);
}

void gotoHelpPage()
{
    // Dropped without Quit: the desktop's own browser takes the page over.
    Browser browser;
    browser.Silent(false);
    browser.Visible(true);
    browser.Navigate(helpUrl());
}

} // namespace velmorix
