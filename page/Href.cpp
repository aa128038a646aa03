// Link addresses: the URL parser's, with a shortcut for the plain web addresses most links are.
#include "page/Href.h"

#include "core/Ascii.h"
#include "page/UrlParser.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velmorix {

namespace {

bool isUrlBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

bool isTabOrNewline(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r';
}

// What a URL parser reads of an attribute value: no C0 controls or spaces around it, and no tab,
// LF or CR inside it. Most values need no change and are shared, not copied.
QString cleaned(const QString &href)
{
    qsizetype begin = 0;
    qsizetype end = href.size();
    while (begin < end && isUrlBlank(href[begin]))
        ++begin;
    while (end > begin && isUrlBlank(href[end - 1]))
        --end;
    const QStringView inner = QStringView(href).sliced(begin, end - begin);
    if (std::none_of(inner.begin(), inner.end(), isTabOrNewline))
        return begin == 0 && end == href.size() ? href : inner.toString();
    QString out;
    out.reserve(inner.size());
    for (const QChar c : inner) {
        if (!isTabOrNewline(c))
            out += c;
    }
    return out;
}

// The scheme of an address as written; empty for a relative reference.
QStringView schemeOf(QStringView href)
{
    if (href.isEmpty() || !isAsciiAlpha(href[0]))
        return {};
    for (qsizetype i = 1; i < href.size(); ++i) {
        const QChar c = href[i];
        if (c == u':')
            return href.first(i);
        if (!isAsciiAlpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return {};
    }
    return {};
}

// Characters the parser leaves as they are in a path, query or fragment.
constexpr std::array<bool, 128> kPlainUrlChars = [] {
    std::array<bool, 128> plain{};
    for (char16_t c = u'a'; c <= u'z'; ++c)
        plain[c] = true;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        plain[c] = true;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        plain[c] = true;
    for (char16_t c : std::u16string_view(u"-._~!$&'()*+,;=:@/?"))
        plain[c] = true;
    return plain;
}();

bool isDotSegment(const char16_t *s, qsizetype begin, qsizetype end)
{
    return (end - begin == 1 && s[begin] == u'.') ||
           (end - begin == 2 && s[begin] == u'.' && s[begin + 1] == u'.');
}

// The path (from `from`), query and fragment hold plain characters only, the path no "." or ".."
// segment (which resolution would remove).
bool isPlainTail(QStringView href, qsizetype from, bool bInPath)
{
    enum { Path, Query, Fragment } part = bInPath ? Path : Query;
    const char16_t *s = href.utf16();
    const qsizetype size = href.size();
    qsizetype segment = from;
    for (qsizetype i = from; i < size; ++i) {
        const char16_t c = s[i];
        if (c == u'#') {
            if (part == Fragment || (part == Path && isDotSegment(s, segment, i)))
                return false;
            part = Fragment;
            continue;
        }
        if (c >= kPlainUrlChars.size() || !kPlainUrlChars[c] || (c == u'\'' && part == Query))
            return false;
        if (part == Path && (c == u'/' || c == u'?')) {
            if (isDotSegment(s, segment, i))
                return false;
            segment = i + 1;
            if (c == u'?')
                part = Query;
        }
    }
    return part != Path || !isDotSegment(s, segment, size);
}

// A host the parser gives back unchanged: lower-case DNS labels, the last one starting with a letter
// (so it is no IPv4 number), none in punycode.
bool isPlainHost(QStringView host)
{
    if (host.isEmpty())
        return false;
    qsizetype label = 0;
    for (qsizetype i = 0; i <= host.size(); ++i) {
        if (i < host.size() && host[i] != u'.') {
            const QChar c = host[i];
            if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'))
                return false;
            continue;
        }
        const qsizetype length = i - label;
        if (length == 0 || (length >= 4 && host[label] == u'x' && host[label + 1] == u'n' &&
                            host[label + 2] == u'-' && host[label + 3] == u'-'))
            return false;
        if (i == host.size() && !(host[label] >= u'a' && host[label] <= u'z'))
            return false;
        label = i + 1;
    }
    return true;
}

// "http://" or "https://" in lower case, as the parser gives it back.
bool hasWebScheme(const QString &href)
{
    const char16_t *s = QStringView(href).utf16();
    const qsizetype size = href.size();
    if (size < 8 || s[0] != u'h' || s[1] != u't' || s[2] != u't' || s[3] != u'p')
        return false;
    const qsizetype colon = s[4] == u's' ? 5 : 4;
    return s[colon] == u':' && s[colon + 1] == u'/' && s[colon + 2] == u'/';
}

} // namespace

QString documentBaseUrl(const QUrl &pageUrl, const std::optional<QString> &baseHref)
{
    const QString page = pageUrl.toString(QUrl::FullyEncoded);
    if (!baseHref)
        return page;
    const std::optional<ParsedUrl> parsedPage = parseUrl(page);
    const std::optional<ParsedUrl> base = parseUrl(*baseHref, parsedPage ? &*parsedPage : nullptr);
    return base ? serializeUrl(*base) : page;
}

HrefResolver::HrefResolver(const QString &base, const QByteArray &pageCharset)
{
    if (!pageCharset.isEmpty() && pageCharset != "UTF-8" && !pageCharset.startsWith("UTF-16"))
        m_queryCharset = pageCharset;
    if (std::optional<ParsedUrl> parsed = parseUrl(base))
        m_base = std::make_shared<const ParsedUrl>(*std::move(parsed));
    if (!m_base || (m_base->scheme != u"http" && m_base->scheme != u"https"))
        return;
    ParsedUrl withoutFragment = *m_base;
    withoutFragment.fragment.reset();
    const QString serialised = serializeUrl(withoutFragment);
    const qsizetype authority = serialised.indexOf(u"://") + 3;
    const qsizetype path = serialised.indexOf(u'/', authority);
    if (authority < 3 || path < 0 || !isPlainTail(serialised, path, true))
        return;
    const qsizetype query = serialised.indexOf(u'?', path);
    m_origin = serialised.left(path);
    m_path = query < 0 ? serialised.sliced(path) : serialised.sliced(path, query - path);
    m_query = query < 0 ? QString() : serialised.sliced(query);
}

std::optional<QString> HrefResolver::resolvePlain(const QString &href) const
{
    if (href.isEmpty())
        return std::nullopt;
    if (hasWebScheme(href)) {
        const qsizetype authority = href.indexOf(u':') + 3;
        qsizetype end = authority;
        while (end < href.size() && href[end] != u'/' && href[end] != u'?' && href[end] != u'#')
            ++end;
        // Without a path the parsed form differs ("/" added); a port may be a default one.
        if (end == href.size() || href[end] != u'/' ||
            !isPlainHost(QStringView(href).sliced(authority, end - authority)) ||
            !isPlainTail(href, end, true))
            return std::nullopt;
        return href;
    }
    if (m_origin.isEmpty() || !schemeOf(href).isEmpty())
        return std::nullopt;
    QStringView path = m_path;
    QStringView query;
    switch (href[0].unicode()) {
    case u'#':
        if (!isPlainTail(href, 0, false))
            return std::nullopt;
        query = m_query;
        break;
    case u'?':
        if (!isPlainTail(href, 0, false))
            return std::nullopt;
        break;
    case u'/':
        if ((href.size() > 1 && href[1] == u'/') || !isPlainTail(href, 0, true))
            return std::nullopt;
        path = {};
        break;
    default:
        if (!isPlainTail(href, 0, true))
            return std::nullopt;
        path = path.first(path.lastIndexOf(u'/') + 1);
        break;
    }
    QString url;
    url.reserve(m_origin.size() + path.size() + query.size() + href.size());
    url.append(m_origin).append(path).append(query).append(href);
    return url;
}

QString HrefResolver::resolve(const QString &href) const
{
    return resolve(href, true);
}

QString HrefResolver::resolve(const QString &href, bool bByHand) const
{
    if (bByHand) {
        if (std::optional<QString> plain = resolvePlain(cleaned(href)))
            return *std::move(plain);
    }
    const std::optional<ParsedUrl> url = parseUrl(href, m_base.get(), m_queryCharset);
    // A value that is no address is the browser's href as written.
    return url ? serializeUrl(*url) : href;
}

QString resolveHrefFully(const QString &base, QStringView href)
{
    return HrefResolver(base).resolve(href.toString(), false);
}

} // namespace velmorix
