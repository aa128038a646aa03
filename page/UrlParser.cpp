// The URL parser's state machine, one character at a time, and the serialiser.
#include "page/UrlParser.h"

#include "core/Ascii.h"
#include "page/UrlEscape.h"

namespace velmorix {

namespace {

// An exact comparison, so the scheme must be in lower case already; the parser lowers each letter
// as it reads it.
bool isSpecialScheme(QStringView scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"ws" || scheme == u"wss" ||
           scheme == u"ftp" || scheme == u"file";
}

// -1 stands for no default. Parser::port compares it with a number that is never negative, so for
// such a scheme a written port is kept.
int defaultPort(QStringView scheme)
{
    if (scheme == u"http" || scheme == u"ws")
        return 80;
    if (scheme == u"https" || scheme == u"wss")
        return 443;
    if (scheme == u"ftp")
        return 21;
    return -1;
}

bool isUrlBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// What the parser reads: no controls or spaces around it, no tab or line break in it.
QString cleaned(QStringView input)
{
    while (!input.isEmpty() && isUrlBlank(input.front()))
        input = input.sliced(1);
    while (!input.isEmpty() && isUrlBlank(input.back()))
        input.chop(1);
    QString out;
    out.reserve(input.size());
    for (const QChar c : input) {
        if (c != u'\t' && c != u'\n' && c != u'\r')
            out += c;
    }
    return out;
}

// Both dot tests are given the segment as typed, before escaping, and count "%2e" in either case
// as a dot: "/a/%2E%2e/b" is read like "/a/../b".
bool isSingleDot(QStringView segment)
{
    return segment == u"." || segment.compare(u"%2e", Qt::CaseInsensitive) == 0;
}

bool isDoubleDot(QStringView segment)
{
    return segment == u".." || segment.compare(u".%2e", Qt::CaseInsensitive) == 0 ||
           segment.compare(u"%2e.", Qt::CaseInsensitive) == 0 ||
           segment.compare(u"%2e%2e", Qt::CaseInsensitive) == 0;
}

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

constexpr char16_t kEnd = 0xFFFF; // past the last character; never in a cleaned value's middle

// Good for one run, since run() moves the result out. The input and the charset are held by
// reference and the base by pointer, so all three must outlive the parser.
class Parser {
public:
    Parser(const QString &input, const ParsedUrl *base, const QByteArray &charset)
        : m_in(input), m_base(base), m_charset(charset)
    {
    }

    std::optional<ParsedUrl> run();

private:
    char16_t at(qsizetype i) const { return i < m_in.size() ? m_in[i].unicode() : kEnd; }
    bool remainingStartsWith(char16_t c) const { return at(m_p + 1) == c; }
    bool special() const { return m_url.isSpecial(); }
    // Depends on m_url.scheme, so a state that takes its scheme from the base has to set it before
    // asking. A backslash is a slash only in special schemes.
    bool isSlash(char16_t c) const { return c == u'/' || (c == u'\\' && special()); }
    void shortenPath()
    {
        // More ".." than there are segments stay at the root; the test also keeps removeLast off
        // an empty list.
        if (!m_url.path.isEmpty())
            m_url.path.removeLast();
    }
    void copyAuthority(const ParsedUrl &from)
    {
        m_url.username = from.username;
        m_url.password = from.password;
        m_url.host = from.host;
        m_url.port = from.port;
    }
    // A "?" begins the query, a "#" the fragment; false for any other c.
    bool beginQueryOrFragment(char16_t c)
    {
        if (c == u'?') {
            // Set to an empty string rather than left unset, so a bare "?" survives in the
            // serialised address, and endQuery has a value to append to. The fragment works the
            // same way.
            m_url.query = QString();
            m_state = State::Query;
        } else if (c == u'#') {
            m_url.fragment = QString();
            m_state = State::Fragment;
        } else {
            return false;
        }
        return true;
    }
    // The base's path and query, then c: a new query, a fragment, or a path relative to the base's.
    void continueBase(char16_t c)
    {
        // Copied before c is looked at, because a "?" then replaces the query. With a base path of
        // a, b: "c" gives a, c without the base's query; "#x" keeps both path and query; an empty
        // reference keeps them too. The base's fragment is not carried over.
        m_url.path = m_base->path;
        m_url.query = m_base->query;
        if (!beginQueryOrFragment(c) && c != kEnd) {
            m_url.query.reset();
            shortenPath();
            m_state = State::Path;
            --m_p;
        }
    }
    bool authority(char16_t c);
    bool host(char16_t c);
    bool port(char16_t c);
    void path(char16_t c);
    void endQuery();

    const QString &m_in;
    const ParsedUrl *m_base;
    const QByteArray &m_charset;
    ParsedUrl m_url;
    State m_state = State::SchemeStart;
    qsizetype m_p = 0;
    // The characters of the part being read, not yet escaped. Several states share it, so each
    // must empty it before handing over to the next.
    QString m_buffer;
    // Once set, an empty host after the credentials is an error, and a further "@" belongs to the
    // credentials.
    bool m_atSignSeen = false;
    // While set, a colon is part of an IPv6 address and does not begin the port.
    bool m_insideBrackets = false;
    // Only the first colon parts the user name from the password; later ones are escaped into the
    // password.
    bool m_passwordTokenSeen = false;
};

std::optional<ParsedUrl> Parser::run()
{
    // Runs one step past the last character, so that each state sees kEnd and can finish its part.
    // A state that leaves c to the next one steps m_p back, to undo the loop's ++m_p.
    for (; m_p <= m_in.size(); ++m_p) {
        const char16_t c = at(m_p);
        switch (m_state) {
        case State::SchemeStart:
            if (c != kEnd && isAsciiAlpha(QChar(c))) {
                m_buffer += QChar(c).toLower();
                m_state = State::Scheme;
            } else {
                m_state = State::NoScheme;
                --m_p;
            }
            break;
        case State::Scheme:
            if (c != kEnd &&
                (isAsciiAlpha(QChar(c)) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.')) {
                m_buffer += QChar(c).toLower();
            } else if (c == u':') {
                m_url.scheme = std::exchange(m_buffer, QString());
                // Tested first because "file" is special too, but has states of its own.
                if (m_url.scheme == u"file") {
                    m_state = State::File;
                } else if (special() && m_base && m_base->scheme == m_url.scheme) {
                    m_state = State::SpecialRelativeOrAuthority;
                } else if (special()) {
                    m_state = State::SpecialAuthoritySlashes;
                } else if (remainingStartsWith(u'/')) {
                    m_state = State::PathOrAuthority;
                    ++m_p;
                } else {
                    m_url.opaquePath = true;
                    // An opaque path is a list with exactly one string, which the OpaquePath state
                    // appends to through first().
                    m_url.path = QStringList{QString()};
                    m_state = State::OpaquePath;
                }
            } else {
                m_buffer.clear();
                m_state = State::NoScheme;
                // No scheme after all, as in "a/b": the input is read again from the start, -1
                // becoming 0 in the loop's ++m_p.
                m_p = -1;
            }
            break;
        case State::NoScheme:
            // Without a base a reference has nothing to be resolved against, and an opaque base
            // accepts nothing but a new fragment.
            if (!m_base || (m_base->opaquePath && c != u'#'))
                return std::nullopt;
            if (m_base->opaquePath) {
                m_url.scheme = m_base->scheme;
                m_url.opaquePath = true;
                m_url.path = m_base->path;
                m_url.query = m_base->query;
                m_url.fragment = QString();
                m_state = State::Fragment;
            } else {
                m_state = m_base->scheme == u"file" ? State::File : State::Relative;
                --m_p;
            }
            break;
        case State::SpecialRelativeOrAuthority:
            if (c == u'/' && remainingStartsWith(u'/')) {
                m_state = State::SpecialAuthorityIgnoreSlashes;
                ++m_p;
            } else {
                m_state = State::Relative;
                --m_p;
            }
            break;
        case State::PathOrAuthority:
            if (c == u'/') {
                m_state = State::Authority;
            } else {
                m_state = State::Path;
                --m_p;
            }
            break;
        case State::Relative:
            // Needed before isSlash, which looks at the scheme to judge a backslash.
            m_url.scheme = m_base->scheme;
            if (isSlash(c)) {
                m_state = State::RelativeSlash;
            } else {
                copyAuthority(*m_base);
                continueBase(c);
            }
            break;
        case State::RelativeSlash:
            if (isSlash(c)) {
                // Two slashes begin a new authority: "//h/a" takes only the scheme from the base.
                // After a single slash the base's authority is kept and the path starts empty.
                m_state = special() ? State::SpecialAuthorityIgnoreSlashes : State::Authority;
            } else {
                copyAuthority(*m_base);
                m_state = State::Path;
                --m_p;
            }
            break;
        case State::SpecialAuthoritySlashes:
            m_state = State::SpecialAuthorityIgnoreSlashes;
            if (c == u'/' && remainingStartsWith(u'/'))
                ++m_p;
            else
                --m_p;
            break;
        case State::SpecialAuthorityIgnoreSlashes:
            if (c != u'/' && c != u'\\') {
                m_state = State::Authority;
                --m_p;
            }
            break;
        case State::Authority:
            if (!authority(c))
                return std::nullopt;
            break;
        case State::Host:
        case State::FileHost:
            if (!host(c))
                return std::nullopt;
            break;
        case State::Port:
            if (!port(c))
                return std::nullopt;
            break;
        case State::File:
            m_url.scheme = QStringLiteral("file");
            m_url.host = QString();
            if (c == u'/' || c == u'\\') {
                m_state = State::FileSlash;
            } else if (m_base && m_base->scheme == u"file") {
                m_url.host = m_base->host;
                continueBase(c);
            } else {
                m_state = State::Path;
                --m_p;
            }
            break;
        case State::FileSlash:
            if (c == u'/' || c == u'\\') {
                m_state = State::FileHost;
            } else {
                // "/a" against a file base keeps the base's host but none of its path.
                if (m_base && m_base->scheme == u"file")
                    m_url.host = m_base->host;
                m_state = State::Path;
                --m_p;
            }
            break;
        case State::PathStart:
            if (special()) {
                m_state = State::Path;
                if (c != u'/' && c != u'\\')
                    --m_p;
            } else if (!beginQueryOrFragment(c) && c != kEnd) {
                m_state = State::Path;
                if (c != u'/')
                    --m_p;
            }
            break;
        case State::Path:
            path(c);
            break;
        case State::OpaquePath:
            if (!beginQueryOrFragment(c) && c != kEnd)
                m_buffer += QChar(c);
            // Tests c itself, because m_state may have changed just above. The buffer has to be
            // emptied here, before Query or Fragment collects in it.
            if (c == u'?' || c == u'#' || c == kEnd)
                appendEscaped(m_url.path.first(), std::exchange(m_buffer, QString()), EscapeSet::C0Control);
            break;
        case State::Query:
            // The query is collected whole and converted at its end, as the charset conversion
            // needs both halves of a surrogate pair together.
            if (c == u'#' || c == kEnd) {
                endQuery();
                if (c == u'#') {
                    m_url.fragment = QString();
                    m_state = State::Fragment;
                }
            } else {
                m_buffer += QChar(c);
            }
            break;
        case State::Fragment:
            if (c != kEnd)
                m_buffer += QChar(c);
            else
                appendEscaped(*m_url.fragment, std::exchange(m_buffer, QString()), EscapeSet::Fragment);
            break;
        }
    }
    return std::move(m_url);
}

// Whether text is credentials or host is known only at an "@" or at the end of the authority, so
// it is collected until then. In "u:p@h" the "@" turns "u:p" into user name and password, and h is
// left for host().
bool Parser::authority(char16_t c)
{
    if (c == u'@') {
        // The earlier "@" was not the last, so it belongs to the credentials: "a@b@c" gives the
        // user name "a%40b" and the host "c".
        if (m_atSignSeen)
            m_buffer.prepend(u"%40");
        m_atSignSeen = true;
        for (qsizetype i = 0; i < m_buffer.size(); ++i) {
            if (m_buffer[i] == u':' && !m_passwordTokenSeen) {
                m_passwordTokenSeen = true;
                continue;
            }
            appendEscaped(m_passwordTokenSeen ? m_url.password : m_url.username,
                          QStringView(m_buffer).sliced(i, 1), EscapeSet::Userinfo);
        }
        m_buffer.clear();
    } else if (c == kEnd || c == u'?' || c == u'#' || isSlash(c)) {
        if (m_atSignSeen && m_buffer.isEmpty())
            return false;
        // Goes back to the first character after the last "@", to read it again as the host. With
        // "ab" in the buffer and m_p on the slash after it, m_p drops by 3 and the loop's ++m_p
        // puts it on "a".
        m_p -= m_buffer.size() + 1;
        m_buffer.clear();
        m_state = State::Host;
    } else {
        m_buffer += QChar(c);
    }
    return true;
}

bool Parser::host(char16_t c)
{
    const bool file = m_state == State::FileHost;
    // A file host has no port: its colon goes into the buffer, and parseHost refuses it outside
    // brackets.
    if (c == u':' && !m_insideBrackets && !file) {
        if (m_buffer.isEmpty())
            return false;
        m_url.host = parseHost(m_buffer, special());
        if (!m_url.host)
            return false;
        m_buffer.clear();
        m_state = State::Port;
    } else if (c == kEnd || c == u'?' || c == u'#' || isSlash(c)) {
        // Leaves the delimiter to PathStart, which has to see whether a path, query or fragment
        // follows.
        --m_p;
        if (m_buffer.isEmpty()) {
            // Only special schemes other than file insist on a host; elsewhere an empty one is
            // stored, which still writes "//".
            if (special() && !file)
                return false;
            m_url.host = QString();
        } else {
            m_url.host = parseHost(m_buffer, special());
            if (!m_url.host)
                return false;
        }
        m_buffer.clear();
        m_state = State::PathStart;
    } else {
        if (c == u'[')
            m_insideBrackets = true;
        else if (c == u']')
            m_insideBrackets = false;
        m_buffer += QChar(c);
    }
    return true;
}

bool Parser::port(char16_t c)
{
    if (c >= u'0' && c <= u'9') {
        m_buffer += QChar(c);
        // Leading zeros aside, six digits are past the largest port already.
        while (m_buffer.size() > 1 && m_buffer.front() == u'0')
            m_buffer.remove(0, 1);
        // At most five digits remain, so toInt below cannot overflow; 65536 to 99999 are refused
        // there.
        return m_buffer.size() <= 5;
    }
    if (c != kEnd && c != u'?' && c != u'#' && !isSlash(c))
        return false;
    if (!m_buffer.isEmpty()) {
        const int number = m_buffer.toInt();
        if (number > 65535)
            return false;
        m_url.port = number == defaultPort(m_url.scheme) ? -1 : number;
        m_buffer.clear();
    }
    m_state = State::PathStart;
    --m_p;
    return true;
}

// Collects a segment and stores it at its end, which is a slash, "?", "#" or the end of the input.
// Two slashes in a row store an empty segment.
void Parser::path(char16_t c)
{
    if (c != kEnd && !isSlash(c) && c != u'?' && c != u'#') {
        m_buffer += QChar(c);
        return;
    }
    const bool slash = isSlash(c);
    if (isDoubleDot(m_buffer)) {
        shortenPath();
        // Dots at the very end leave an empty segment, which is written as a closing slash:
        // "/a/b/.." becomes "/a/" and "/a/." becomes "/a/". Before a slash the next segment
        // follows anyway.
        if (!slash)
            m_url.path.append(QString());
    } else if (isSingleDot(m_buffer)) {
        if (!slash)
            m_url.path.append(QString());
    } else {
        QString segment;
        appendEscaped(segment, m_buffer, EscapeSet::Path);
        m_url.path.append(std::move(segment));
    }
    // Cleared before the state may change, since Query and Fragment collect in the same buffer.
    // After a slash the state stays Path.
    m_buffer.clear();
    beginQueryOrFragment(c);
}

void Parser::endQuery()
{
    // The browser writes the query of an opaque path (mailto:, javascript:) in UTF-8 whatever the page's
    // charset.
    appendEscapedQuery(*m_url.query, m_buffer, m_url.opaquePath ? QByteArray() : m_charset);
    m_buffer.clear();
}

} // namespace

bool ParsedUrl::isSpecial() const
{
    return isSpecialScheme(scheme);
}

std::optional<ParsedUrl> parseUrl(QStringView input, const ParsedUrl *base, const QByteArray &queryCharset)
{
    // Needs a name of its own: the parser only refers to the string, which must live until run()
    // returns.
    const QString value = cleaned(input);
    return Parser(value, base, queryCharset).run();
}

QString serializeUrl(const ParsedUrl &url)
{
    QString out = url.scheme;
    out += u':';
    // An empty host still writes "//", while an unset one writes nothing.
    if (url.host) {
        out += u"//";
        if (!url.username.isEmpty() || !url.password.isEmpty()) {
            out += url.username;
            if (!url.password.isEmpty())
                out += u':' + url.password;
            out += u'@';
        }
        out += *url.host;
        if (url.port >= 0)
            out += u':' + QString::number(url.port);
    }
    if (url.opaquePath) {
        out += url.path.value(0);
    } else {
        // Without a host, an empty first segment would make the path begin with "//" and be read
        // back as an authority. The segments "" and "a" are written "/.//a", and the parser drops
        // the single dot again.
        if (!url.host && url.path.size() > 1 && url.path.first().isEmpty())
            out += u"/.";
        // The slash goes before each segment, so an empty last one gives the closing slash.
        for (const QString &segment : url.path)
            out += u'/' + segment;
    }
    // Tests whether a query is set, not whether it has text, so "a?" keeps its question mark.
    if (url.query)
        out += u'?' + *url.query;
    if (url.fragment)
        out += u'#' + *url.fragment;
    return out;
}

} // namespace velmorix
