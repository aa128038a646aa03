// The option reader and the command parsers; what they accept is the usage text's.
#include "app/CliParse.h"

#include "core/Environment.h"

namespace velmorix {

namespace {

bool isHelp(const QString &arg)
{
    return arg == u"--help" || arg == u"-h";
}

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

} // namespace

const QString &OptionReader::next()
{
    const QString &arg = m_args.at(m_next++);
    m_eq = arg.indexOf(QLatin1Char('='));
    m_name = m_eq < 0 ? arg : arg.left(m_eq);
    m_inline = m_eq < 0 ? QString() : arg.mid(m_eq + 1);
    return arg;
}

bool OptionReader::value(QString &target, QString *strError)
{
    if (hasInlineValue()) {
        target = m_inline;
        return true;
    }
    if (!atEnd()) {
        target = m_args.at(m_next++);
        return true;
    }
    if (strError)
        *strError = QStringLiteral("option '%1' needs a value").arg(m_name);
    return false;
}

QString parseSearch(const QStringList &args, SearchArguments &out, bool &bHelp)
{
    OptionReader reader(args);
    while (!reader.atEnd()) {
        const QString &arg = reader.next();
        if (isHelp(arg)) {
            bHelp = true;
            return {};
        }
        if (arg.size() > 1 && arg.startsWith(QLatin1Char('-')) && !arg.startsWith(QStringLiteral("--")))
            return QStringLiteral("unknown option '%1'").arg(arg);
        if (!arg.startsWith(QStringLiteral("--")))
            return QStringLiteral("unexpected argument '%1'").arg(arg);
        const QString &name = reader.name();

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
            QString strError;
            if (!reader.value(*target, &strError))
                return strError;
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
        if (reader.hasInlineValue())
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

QString parseSession(const QStringList &args, const QStringList &allowed, SessionArguments &out, bool &bHelp)
{
    OptionReader reader(args);
    while (!reader.atEnd()) {
        const QString &arg = reader.next();
        if (isHelp(arg)) {
            bHelp = true;
            return {};
        }
        const QString &name = reader.name();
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
        QString strError;
        if (!reader.value(*target, &strError))
            return strError;
    }
    const QString strError = checkService(out.strService);
    if (out.strService.isNull())
        out.strService = serviceAddress();
    return strError;
}

} // namespace velmorix
