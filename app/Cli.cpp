// The command line: "search" runs one search with the log on standard output, "settings" makes one
// of the settings menu's commands, "--help" and "--version" say what the program is.
#include "app/Cli.h"

#include "app/CliParse.h"
#include "app/CliUsage.h"
#include "app/Password.h"
#include "app/SearchPlan.h"
#include "app/StopSignals.h"
#include "app/TerminalHost.h"
#include "app/WindowOptions.h"
#include "core/Environment.h"
#include "report/ReportPieces.h"
#include "search/Scan.h"
#include "session/Login.h"
#include "session/Session.h"
#include "settings/SettingsCommands.h"

#include <QEventLoop>
#include <QFileInfo>

namespace velmorix {

namespace {

int badUsage(const QString &strWhy)
{
    writeText(stderr, QStringLiteral("velmorix: ") + strWhy + QStringLiteral("\nTry 'velmorix --help'.\n"));
    return 2;
}

int searchCommand(const QStringList &args)
{
    SearchArguments parsed;
    bool bHelp = false;
    const QString strError = parseSearch(args, parsed, bHelp);
    if (!strError.isEmpty())
        return badUsage(strError);
    if (bHelp) {
        writeText(stdout, usage());
        return 0;
    }

    const SearchPlan plan =
        planSearch(parsed.params.strSearchTo, parsed.bRegex, parsed.bWildcards, parsed.bOrThen);
    RunParameters params = parsed.params;
    params.strSearchTo = plan.strSearchTo;
    RunOptions options;
    options.serviceAddress = parsed.strService.isNull() ? serviceAddress() : parsed.strService;
    options.openReport = !parsed.bNoOpen;
    options.postsOnly = parsed.bPostsOnly;

    TerminalHost host;
    const StopSignals stopSignals;
    const RunEnd end = runSearch(plan.run, host, options, params);
    switch (end) {
    case RunEnd::Finished:
    case RunEnd::NotAllSearched: {
        // Said apart from the log, so a script finds the report without reading the log.
        const QString strReport = absolutePathName(
            reportFileName(params.strNick, params.strYear, params.strFromMonth, params.strToMonth));
        if (QFileInfo(strReport).isFile())
            writeText(stderr, QStringLiteral("report: ") + strReport + QLatin1Char('\n'));
        return end == RunEnd::NotAllSearched ? 5 : 0;
    }
    case RunEnd::Stopped:
        return 130;
    case RunEnd::Offline:
        return 3;
    case RunEnd::ReportFailed:
        return 4;
    }
    return 0;
}

int settingsCommand(const QStringList &args)
{
    if (args.size() == 1 && (args.at(0) == u"--help" || args.at(0) == u"-h")) {
        writeText(stdout, usage());
        return 0;
    }
    if (args.size() != 1)
        return badUsage(QStringLiteral("settings takes one of offline, online, graphics-off, graphics-on"));
    const QString &which = args.at(0);
    SettingsCommand command;
    if (which == u"offline")
        command = SettingsCommand::SetOfflineMode;
    else if (which == u"online")
        command = SettingsCommand::SetOnlineMode;
    else if (which == u"graphics-off")
        command = SettingsCommand::TurnGraphicsOff;
    else if (which == u"graphics-on")
        command = SettingsCommand::TurnGraphicsOn;
    else
        return badUsage(QStringLiteral("unknown setting '%1'").arg(which));

    QString strReason;
    if (!runSettingsCommand(command, &strReason)) {
        QString strText = QStringLiteral("velmorix: the setting was not saved");
        if (!strReason.isEmpty())
            strText += QStringLiteral(": ") + strReason;
        writeText(stderr, strText + QLatin1Char('\n'));
        return 1;
    }
    writeText(stdout, confirmationText(command) + QStringLiteral("\r\n"));
    return 0;
}

int loginCommand(const QStringList &args)
{
    SessionArguments parsed;
    bool bHelp = false;
    const QString strError =
        parseSession(args, {QStringLiteral("--user"), QStringLiteral("--cookies")}, parsed, bHelp);
    if (!strError.isEmpty())
        return badUsage(strError);
    if (bHelp) {
        writeText(stdout, usage());
        return 0;
    }
    LoginResult result;
    if (!parsed.strCookies.isNull()) {
        result = logInWithCookies(parsed.strService, parsed.strCookies, parsed.strUser);
    } else if (!parsed.strUser.trimmed().isEmpty()) {
        QByteArray password = readPassword(
            QStringLiteral("Password for %1 at %2: ").arg(parsed.strUser.trimmed(), parsed.strService));
        // The login runs on its own thread; the command has nothing else to do but wait for it.
        QEventLoop loop;
        logInWithPassword(parsed.strService, parsed.strUser, password, &loop, [&](const LoginResult &answer) {
            result = answer;
            loop.quit();
        });
        loop.exec();
    } else {
        return badUsage(QStringLiteral("login needs --user NAME or --cookies FILE"));
    }
    if (!result.bOk) {
        writeText(stderr, QStringLiteral("velmorix: ") + result.strError + QLatin1Char('\n'));
        return 1;
    }
    writeText(stdout, sessionStatus(parsed.strService) + QLatin1Char('\n'));
    return 0;
}

int logoutCommand(const QStringList &args)
{
    SessionArguments parsed;
    bool bHelp = false;
    const QString strError = parseSession(args, {}, parsed, bHelp);
    if (!strError.isEmpty())
        return badUsage(strError);
    if (bHelp) {
        writeText(stdout, usage());
        return 0;
    }
    QString strReason;
    if (!forgetSession(parsed.strService, &strReason)) {
        writeText(stderr,
                  QStringLiteral("velmorix: the session was not removed: ") + strReason + QLatin1Char('\n'));
        return 1;
    }
    writeText(stdout, sessionStatusText(SessionState{}) + QLatin1Char('\n'));
    return 0;
}

int sessionCommand(const QStringList &args)
{
    SessionArguments parsed;
    bool bHelp = false;
    const QString strError = parseSession(args, {}, parsed, bHelp);
    if (!strError.isEmpty())
        return badUsage(strError);
    if (bHelp) {
        writeText(stdout, usage());
        return 0;
    }
    const SessionState state = sessionState(parsed.strService);
    writeText(stdout, sessionStatusText(state) + QLatin1Char('\n'));
    return state.loggedIn() ? 0 : 1;
}

} // namespace

bool isCommandLine(const QStringList &arguments)
{
    // The window when every argument is one of Qt's own window options; anything else is a command,
    // or bad usage, which the command line says without a display.
    for (qsizetype i = 1; i < arguments.size();) {
        const qsizetype length = windowOptionLength(arguments, i);
        if (length == 0)
            return true;
        i += length;
    }
    return false;
}

int runCommandLine(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return badUsage(QStringLiteral("no command"));
    const QString &command = arguments.at(1);
    const QStringList rest = arguments.mid(2);
    if (command == u"--help" || command == u"-h") {
        if (!rest.isEmpty())
            return badUsage(QStringLiteral("--help takes no arguments"));
        writeText(stdout, usage());
        return 0;
    }
    if (command == u"--version" || command == u"-V") {
        if (!rest.isEmpty())
            return badUsage(QStringLiteral("--version takes no arguments"));
        writeText(stdout, versionText());
        return 0;
    }
    if (command == u"search")
        return searchCommand(rest);
    if (command == u"settings")
        return settingsCommand(rest);
    if (command == u"login")
        return loginCommand(rest);
    if (command == u"logout")
        return logoutCommand(rest);
    if (command == u"session")
        return sessionCommand(rest);
    if (isWindowValueOption(command) && rest.isEmpty())
        return badUsage(QStringLiteral("option '%1' needs a value").arg(command));
    if (windowOptionLength(arguments, 1) > 0)
        return badUsage(QStringLiteral("the window option '%1' goes without a command").arg(command));
    if (command.startsWith(QLatin1Char('-')))
        return badUsage(QStringLiteral("unknown option '%1'").arg(command));
    return badUsage(QStringLiteral("unknown command '%1'").arg(command));
}

} // namespace velmorix
