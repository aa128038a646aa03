// The command line: "search" runs one search with the log on standard output, "settings" makes one
// of the settings menu's commands, "--help" and "--version" say what the program is.
#include "app/Cli.h"

#include "app/HostWait.h"
#include "app/Password.h"
#include "app/SearchPlan.h"
#include "app/WindowOptions.h"
#include "core/Environment.h"
#include "report/ReportPieces.h"
#include "search/RunHost.h"
#include "search/Scan.h"
#include "session/Login.h"
#include "session/Session.h"
#include "settings/SettingsCommands.h"

#include <QFileInfo>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace velmorix {

namespace {

// Set by Ctrl+C (SIGINT) or SIGTERM: the terminal's "Cancel Search".
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

extern "C" void onStopSignal(int)
{
    stopRequested.store(true);
}

void write(std::FILE *stream, const QString &strText)
{
    const QByteArray bytes = strText.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString usage()
{
    const RunParameters d = defaultRunParameters();
    return QStringLiteral(
               "velmorix searches the posts of one LiveJournal journal and writes an HTML "
               "report of the matches.\n"
               "\n"
               "Usage: velmorix                      open the window\n"
               "       velmorix search [options]     one search without a window\n"
               "       velmorix settings offline|online|graphics-off|graphics-on\n"
               "       velmorix login --user NAME | --cookies FILE [--service URL]\n"
               "       velmorix logout [--service URL]\n"
               "       velmorix session [--service URL]\n"
               "       velmorix -h | --help          this text\n"
               "       velmorix -V | --version       the version and the licence\n"
               "\n"
               "Search options:\n"
               "  --nick TEXT      journal user name (default %1)\n"
               "  --year TEXT      year (default %2)\n"
               "  --from TEXT      first month (default %3)\n"
               "  --to TEXT        last month (default %4)\n"
               "  --text TEXT      search text (default %5)\n"
               "  --plain          the text as a plain string, letter case ignored\n"
               "  --regex          the text is a regular expression as typed\n"
               "  --wildcards      '*' means any characters, '?' any one character or none\n"
               "  --or-then        ' OR ' means either, ' THEN ' means followed by (the default)\n"
               "                   --wildcards and --or-then may be combined; --regex and --plain "
               "stand alone\n"
               "  --posts-only     the way to search today's service: each post of this\n"
               "                   journal once, in its own words (title, text, comments),\n"
               "                   never the service's pages around them; --year may then\n"
               "                   be a range (2005-2009)\n"
               "  --service URL    journal service address (default $VELMORIX_SERVICE or "
               "https://www.livejournal.com)\n"
               "  --no-open        do not open the finished report\n"
               "The log goes to standard output and the report to "
               "results.tmp.<nick>.<year>.<from>-<to>.htm in the\n"
               "current folder; a finished search then says 'report: <its full path>' on "
               "standard error.\n"
               "Ctrl+C stops the search.\n"
               "\n"
               "Settings:\n"
               "  offline          Set Offline Mode: pages come from the page cache only\n"
               "  online           Set Online Mode\n"
               "  graphics-off     Turn Graphics Off\n"
               "  graphics-on      Turn Graphics On\n"
               "\n"
               "Logging in (searches then read what the user may read: friends-only and private "
               "posts):\n"
               "  login --user NAME      asks for the password (without echo; from standard input "
               "when that\n"
               "                         is not a terminal) and logs in with the service's "
               "challenge-response\n"
               "                         protocol; the password itself is never sent or stored\n"
               "  login --cookies FILE   uses the service's cookies of a browser: a cookies.txt, or "
               "Firefox's\n"
               "                         cookies.sqlite (or the profile folder); --user NAME names "
               "the user\n"
               "  logout                 forgets the session\n"
               "  session                says who is logged in (exit status 0) or that no one is "
               "(1)\n"
               "The session (the service's cookies, nothing else) is kept in the desktop's secret "
               "store where\n"
               "one runs, else in ~/.local/share/velmorix/session, readable by you alone. Its "
               "cookies go to the\n"
               "service's own hosts only.\n"
               "\n"
               "Exit status: 0 finished, 130 stopped by the user, 3 the page loader is offline, 2 "
               "bad usage,\n"
               "1 a setting could not be saved or a login failed, 4 the report could not be "
               "written,\n"
               "5 (--posts-only) finished, but some posts could not be read and were not searched.\n"
               "\n"
               "Environment:\n"
               "  VELMORIX_SERVICE         journal service address (default "
               "https://www.livejournal.com)\n"
               "  VELMORIX_HELP_URL        address of the help page the window's help item opens\n"
               "  VELMORIX_LOAD_TIMEOUT_S  seconds to wait for one page (default 60)\n"
               "  VELMORIX_CONTACT         e-mail address added to every request's User-Agent\n"
               "  VELMORIX_SECRET_STORE    'file': keep the session in its file even where a "
               "secret store runs\n"
               "\n"
               "The window needs a display; the commands do not. Report bugs at\n"
               "<https://github.com/velmorix/velmorix/issues>.\n")
        .arg(d.strNick, d.strYear, d.strFromMonth, d.strToMonth, d.strSearchTo);
}

QString versionText()
{
    return QStringLiteral("velmorix ") + programVersion() +
           QStringLiteral("\n"
                          "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                          "This is free software: you are free to change and redistribute it.\n"
                          "There is NO WARRANTY, to the extent permitted by law.\n");
}

int badUsage(const QString &strWhy)
{
    write(stderr, QStringLiteral("velmorix: ") + strWhy + QStringLiteral("\nTry 'velmorix --help'.\n"));
    return 2;
}

// The terminal as a run's host: the log as it comes, the message box on standard error.
class TerminalHost final : public RunHost {
public:
    // A terminal cannot be cleared, and a stream has no length limit: every write goes out.
    void Echo(const QString &strOutput, bool) override { write(stdout, strOutput); }
    void Echo2(const QString &strOutput) override { write(stdout, strOutput); }
    void Wait(int msec) override { hostWait(msec); }
    bool bCancel() const override { return stopRequested.load(); }
    void MessageBox(const QString &strText) override
    {
        write(stderr, strText.endsWith(QLatin1Char('\n')) ? strText : strText + QStringLiteral("\r\n"));
    }
};

// The first signal asks the run to stop; the disposition then falls back, so a second one ends
// the program even when the run is not polling.
class StopSignals {
public:
    StopSignals()
    {
        stopRequested.store(false);
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

struct SearchArguments {
    RunParameters params = defaultRunParameters();
    QString strService;
    bool bPlain = false;
    bool bRegex = false;
    bool bWildcards = false;
    bool bOrThen = false;
    bool bNoOpen = false;
    bool bPostsOnly = false;
};

// Normalises a --service value in place; an empty result means it is good (or not given).
// The address is checked (and its user name and password dropped) before anything shows it.
QString checkService(QString &strService)
{
    auto check = [](const QString &strName, QString &strAddress) {
        QString why;
        const QString checked = checkedServiceAddress(strAddress, &why);
        if (checked.isEmpty())
            return QStringLiteral("%1 needs %2").arg(strName, why);
        strAddress = checked;
        return QString();
    };
    if (!strService.isNull())
        return check(QStringLiteral("--service"), strService);
    QString strFromEnvironment = qEnvironmentVariable("VELMORIX_SERVICE").trimmed();
    if (!strFromEnvironment.isEmpty())
        return check(QStringLiteral("VELMORIX_SERVICE"), strFromEnvironment);
    return {};
}

// Parses the options after "search"; an empty result means success, else the reason of bad usage.
QString parseSearch(const QStringList &args, SearchArguments &out, bool &bHelp)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == u"--help" || arg == u"-h") {
            bHelp = true;
            return {};
        }
        if (arg.size() > 1 && arg.startsWith(QLatin1Char('-')) && !arg.startsWith(QStringLiteral("--")))
            return QStringLiteral("unknown option '%1'").arg(arg);
        if (!arg.startsWith(QStringLiteral("--")))
            return QStringLiteral("unexpected argument '%1'").arg(arg);
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        const bool bInlineValue = eq >= 0;

        QString *target = nullptr;
        if (name == u"--nick")
            target = &out.params.strNick;
        else if (name == u"--year")
            target = &out.params.strYear;
        else if (name == u"--from")
            target = &out.params.strFromMonth;
        else if (name == u"--to")
            target = &out.params.strToMonth;
        else if (name == u"--text")
            target = &out.params.strSearchTo;
        else if (name == u"--service")
            target = &out.strService;
        if (target) {
            if (bInlineValue)
                *target = arg.mid(eq + 1);
            else if (i + 1 < args.size())
                *target = args.at(++i);
            else
                return QStringLiteral("option '%1' needs a value").arg(name);
            continue;
        }

        bool *flag = nullptr;
        if (name == u"--plain")
            flag = &out.bPlain;
        else if (name == u"--regex")
            flag = &out.bRegex;
        else if (name == u"--wildcards")
            flag = &out.bWildcards;
        else if (name == u"--or-then")
            flag = &out.bOrThen;
        else if (name == u"--no-open")
            flag = &out.bNoOpen;
        else if (name == u"--posts-only")
            flag = &out.bPostsOnly;
        if (!flag)
            return QStringLiteral("unknown option '%1'").arg(name);
        if (bInlineValue)
            return QStringLiteral("option '%1' takes no value").arg(name);
        *flag = true;
    }

    if (out.bRegex && (out.bWildcards || out.bOrThen))
        return QStringLiteral("--regex cannot be combined with --wildcards or --or-then");
    if (out.bPlain && (out.bRegex || out.bWildcards || out.bOrThen))
        return QStringLiteral("--plain cannot be combined with another mode");
    if (!out.bPlain && !out.bRegex && !out.bWildcards && !out.bOrThen)
        out.bOrThen = true; // as the window opens

    return checkService(out.strService);
}

int runSearch(const QStringList &args)
{
    SearchArguments parsed;
    bool bHelp = false;
    const QString strError = parseSearch(args, parsed, bHelp);
    if (!strError.isEmpty())
        return badUsage(strError);
    if (bHelp) {
        write(stdout, usage());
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
            write(stderr, QStringLiteral("report: ") + strReport + QLatin1Char('\n'));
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

int runSettings(const QStringList &args)
{
    if (args.size() == 1 && (args.at(0) == u"--help" || args.at(0) == u"-h")) {
        write(stdout, usage());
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
        write(stderr, strText + QLatin1Char('\n'));
        return 1;
    }
    write(stdout, confirmationText(command) + QStringLiteral("\r\n"));
    return 0;
}

struct SessionArguments {
    QString strService;
    QString strUser;
    QString strCookies;
};

// Parses the options of login, logout and session; an empty result means success. allowed names
// the options the command takes besides --service.
QString parseSession(const QStringList &args, const QStringList &allowed, SessionArguments &out, bool &bHelp)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == u"--help" || arg == u"-h") {
            bHelp = true;
            return {};
        }
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        QString *target = nullptr;
        if (name == u"--service")
            target = &out.strService;
        else if (name == u"--user" && allowed.contains(name))
            target = &out.strUser;
        else if (name == u"--cookies" && allowed.contains(name))
            target = &out.strCookies;
        if (!target)
            return name.startsWith(QStringLiteral("--"))
                       ? QStringLiteral("unknown option '%1'").arg(name)
                       : QStringLiteral("unexpected argument '%1'").arg(arg);
        if (eq >= 0)
            *target = arg.mid(eq + 1);
        else if (i + 1 < args.size())
            *target = args.at(++i);
        else
            return QStringLiteral("option '%1' needs a value").arg(name);
    }
    const QString strError = checkService(out.strService);
    if (out.strService.isNull())
        out.strService = serviceAddress();
    return strError;
}

int runLogin(const QStringList &args)
{
    SessionArguments parsed;
    bool bHelp = false;
    const QString strError =
        parseSession(args, {QStringLiteral("--user"), QStringLiteral("--cookies")}, parsed, bHelp);
    if (!strError.isEmpty())
        return badUsage(strError);
    if (bHelp) {
        write(stdout, usage());
        return 0;
    }
    LoginResult result;
    if (!parsed.strCookies.isNull()) {
        result = logInWithCookies(parsed.strService, parsed.strCookies, parsed.strUser);
    } else if (!parsed.strUser.trimmed().isEmpty()) {
        QByteArray password = readPassword(
            QStringLiteral("Password for %1 at %2: ").arg(parsed.strUser.trimmed(), parsed.strService));
        result = logInWithPassword(parsed.strService, parsed.strUser, password);
    } else {
        return badUsage(QStringLiteral("login needs --user NAME or --cookies FILE"));
    }
    if (!result.bOk) {
        write(stderr, QStringLiteral("velmorix: ") + result.strError + QLatin1Char('\n'));
        return 1;
    }
    write(stdout, sessionStatus(parsed.strService) + QLatin1Char('\n'));
    return 0;
}

int runLogout(const QStringList &args)
{
    SessionArguments parsed;
    bool bHelp = false;
    const QString strError = parseSession(args, {}, parsed, bHelp);
    if (!strError.isEmpty())
        return badUsage(strError);
    if (bHelp) {
        write(stdout, usage());
        return 0;
    }
    QString strReason;
    if (!forgetSession(parsed.strService, &strReason)) {
        write(stderr,
              QStringLiteral("velmorix: the session was not removed: ") + strReason + QLatin1Char('\n'));
        return 1;
    }
    write(stdout, QStringLiteral("not logged in\n"));
    return 0;
}

int runSession(const QStringList &args)
{
    SessionArguments parsed;
    bool bHelp = false;
    const QString strError = parseSession(args, {}, parsed, bHelp);
    if (!strError.isEmpty())
        return badUsage(strError);
    if (bHelp) {
        write(stdout, usage());
        return 0;
    }
    const QString strStatus = sessionStatus(parsed.strService);
    write(stdout, strStatus + QLatin1Char('\n'));
    return strStatus == u"not logged in" ? 1 : 0;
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
        write(stdout, usage());
        return 0;
    }
    if (command == u"--version" || command == u"-V") {
        if (!rest.isEmpty())
            return badUsage(QStringLiteral("--version takes no arguments"));
        write(stdout, versionText());
        return 0;
    }
    if (command == u"search")
        return runSearch(rest);
    if (command == u"settings")
        return runSettings(rest);
    if (command == u"login")
        return runLogin(rest);
    if (command == u"logout")
        return runLogout(rest);
    if (command == u"session")
        return runSession(rest);
    if (isWindowValueOption(command) && rest.isEmpty())
        return badUsage(QStringLiteral("option '%1' needs a value").arg(command));
    if (windowOptionLength(arguments, 1) > 0)
        return badUsage(QStringLiteral("the window option '%1' goes without a command").arg(command));
    if (command.startsWith(QLatin1Char('-')))
        return badUsage(QStringLiteral("unknown option '%1'").arg(command));
    return badUsage(QStringLiteral("unknown command '%1'").arg(command));
}

} // namespace velmorix
