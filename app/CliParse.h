// The command line's options: one reader of "--name value" and "--name=value", and the parsers
// of the search command and of the session commands built on it.
#pragma once

#include "core/RunParameters.h"

#include <QString>
#include <QStringList>

namespace velmorix {

// Reads arguments one at a time; an option's name is what comes before any '='.
class OptionReader {
public:
    explicit OptionReader(const QStringList &args) : m_args(args) {}
    bool atEnd() const { return m_next >= m_args.size(); }
    // The next argument, whole; name() and hasInlineValue() then describe it.
    const QString &next();
    const QString &name() const { return m_name; }
    bool hasInlineValue() const { return m_eq >= 0; }
    // The option's value: after its '=', else the next argument. False (and *strError) when
    // there is none.
    bool value(QString &target, QString *strError);

private:
    const QStringList &m_args;
    qsizetype m_next = 0;
    QString m_name;
    QString m_inline;
    qsizetype m_eq = -1;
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

// Parses the options after "search"; an empty result means success, else the reason of bad usage.
QString parseSearch(const QStringList &args, SearchArguments &out, bool &bHelp);

struct SessionArguments {
    QString strService;
    QString strUser;
    QString strCookies;
};

// Parses the options of login, logout and session; an empty result means success. allowed names
// the options the command takes besides --service. The service is the setting's when not given.
QString parseSession(const QStringList &args, const QStringList &allowed, SessionArguments &out, bool &bHelp);

} // namespace velmorix
