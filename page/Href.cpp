// Resolving link addresses with QUrl, plus the few URL-standard rules QUrl does not apply itself
// (blanks dropped, backslashes as slashes, default ports and empty paths of web addresses).
#include "page/Href.h"

#include "core/Ascii.h"

#include <unicode/ucnv.h>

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

bool isScheme(QStringView scheme, QStringView lowerName)
{
    return scheme.compare(lowerName, Qt::CaseInsensitive) == 0;
}

bool isSpecialScheme(const QString &scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"ws" ||
           scheme == u"wss" || scheme == u"file";
}

int defaultPort(const QString &scheme)
{
    if (scheme == u"http" || scheme == u"ws")
        return 80;
    if (scheme == u"https" || scheme == u"wss")
        return 443;
    if (scheme == u"ftp")
        return 21;
    return -1;
}

// href (already cleaned) resolved against base, in the form browsers give; none when it is no
// address.
std::optional<QUrl> resolveUrl(const QUrl &base, QString href)
{
    QString scheme = schemeOf(href).toString().toLower();
    const QString baseScheme = base.scheme();
    // "http:page.html" on an http page is relative, as in browsers.
    if (!scheme.isEmpty() && scheme == baseScheme && isSpecialScheme(scheme) && scheme != u"file") {
        const QStringView rest = QStringView(href).sliced(scheme.size() + 1);
        if (!rest.startsWith(u"//") && !rest.startsWith(u"\\\\") && !rest.startsWith(u"/\\") &&
            !rest.startsWith(u"\\/")) {
            href = rest.toString();
            scheme.clear();
        }
    }
    if (isSpecialScheme(scheme.isEmpty() ? baseScheme : scheme)) {
        // Web addresses take a backslash for a slash, up to the query.
        for (qsizetype i = 0; i < href.size() && href[i] != u'?' && href[i] != u'#'; ++i) {
            if (href[i] == u'\\')
                href[i] = u'/';
        }
    }
    if (scheme.isEmpty()) {
        // A colon in the first segment of a relative path is no scheme (it follows no valid scheme
        // name); "./" keeps QUrl from reading one there.
        for (const QChar c : std::as_const(href)) {
            if (c == u'/' || c == u'?' || c == u'#')
                break;
            if (c == u':') {
                href.prepend(u"./");
                break;
            }
        }
    }
    QUrl url;
    if (href.isEmpty()) {
        url = base;
        url.setFragment(QString());
    } else {
        const QUrl relative(href, QUrl::TolerantMode);
        if (!relative.isValid())
            return std::nullopt;
        url = base.isEmpty() ? relative : base.resolved(relative);
    }
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    const QString resolvedScheme = url.scheme();
    if (isSpecialScheme(resolvedScheme)) {
        if (resolvedScheme != u"file" && url.host().isEmpty())
            return std::nullopt;
        if (url.port() != -1 && url.port() == defaultPort(resolvedScheme))
            url.setPort(-1);
        if (url.path().isEmpty())
            url.setPath(QStringLiteral("/"));
    }
    return url;
}

// Characters that QUrl's fully encoded form leaves as they are in a path, query or fragment.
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

// A host QUrl gives back unchanged: lower-case DNS labels, the last one starting with a letter (so it
// is no IPv4 number), none in punycode (QUrl checks those).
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

// "http://" or "https://" in lower case, as QUrl would give it back.
bool hasWebScheme(const QString &href)
{
    const char16_t *s = QStringView(href).utf16();
    const qsizetype size = href.size();
    if (size < 8 || s[0] != u'h' || s[1] != u't' || s[2] != u't' || s[3] != u'p')
        return false;
    const qsizetype colon = s[4] == u's' ? 5 : 4;
    return s[colon] == u':' && s[colon + 1] == u'/' && s[colon + 2] == u'/';
}

// QUrl decodes escapes of unreserved characters, raises the case of the others and escapes a whole
// query again when one of its '%' starts no escape; a browser keeps every '%' as written. So each
// '%' after the authority stands in for a character QUrl always escapes the same way, and comes
// back after serialisation.
constexpr char16_t kPercentStandIn = 0xE000;
const QString kPercentStandInEncoded = QStringLiteral("%EE%80%80");

bool protectPercents(QString &href)
{
    if (!href.contains(u'%') || href.contains(QChar(kPercentStandIn)))
        return false;
    qsizetype from = 0;
    const qsizetype slashes = href.indexOf(u"//");
    qsizetype firstBreak = 0;
    while (firstBreak < href.size() && href[firstBreak] != u'/' && href[firstBreak] != u'?' &&
           href[firstBreak] != u'#')
        ++firstBreak;
    if (slashes >= 0 && slashes == firstBreak) {
        from = slashes + 2;
        while (from < href.size() && href[from] != u'/' && href[from] != u'?' && href[from] != u'#')
            ++from;
    }
    bool changed = false;
    for (qsizetype i = from; i < href.size(); ++i) {
        if (href[i] == u'%') {
            href[i] = QChar(kPercentStandIn);
            changed = true;
        }
    }
    return changed;
}

// The query of href (up to its fragment) in the page's charset, every byte beyond ASCII escaped; a
// character the charset lacks is written as an escaped numeric character reference, as browsers do.
QString withQueryInCharset(const QString &href, const QByteArray &charset)
{
    const qsizetype question = href.indexOf(u'?');
    if (question < 0)
        return href;
    qsizetype end = href.indexOf(u'#', question);
    if (end < 0)
        end = href.size();
    const QStringView query = QStringView(href).sliced(question + 1, end - question - 1);
    if (std::all_of(query.begin(), query.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return href;
    UErrorCode err = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(charset.constData(), &err);
    if (U_FAILURE(err) || !converter) {
        if (converter)
            ucnv_close(converter);
        return href;
    }
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_DEC, nullptr, nullptr,
                          &err);
    QString out = href.left(question + 1);
    for (qsizetype i = 0; i < query.size(); ++i) {
        const QChar c = query[i];
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        qsizetype length = 1;
        if (c.isHighSurrogate() && i + 1 < query.size() && query[i + 1].isLowSurrogate())
            length = 2;
        char bytes[64];
        err = U_ZERO_ERROR;
        const int32_t n =
            ucnv_fromUChars(converter, bytes, sizeof bytes,
                            reinterpret_cast<const UChar *>(query.utf16() + i), int32_t(length), &err);
        i += length - 1;
        if (U_FAILURE(err))
            continue;
        for (int32_t b = 0; b < n; ++b) {
            const auto byte = static_cast<unsigned char>(bytes[b]);
            // The digits of an "&#8364;" written for a missing character stay as they are.
            if (byte >= '0' && byte <= '9') {
                out += QChar(char16_t(byte));
                continue;
            }
            out += u'%';
            out += QString::number(byte, 16).toUpper().rightJustified(2, u'0');
        }
    }
    ucnv_close(converter);
    out += QStringView(href).sliced(end);
    return out;
}

} // namespace

QUrl documentBaseUrl(const QUrl &pageUrl, const std::optional<QString> &baseHref)
{
    if (!baseHref)
        return pageUrl;
    const std::optional<QUrl> base = resolveUrl(pageUrl, cleaned(*baseHref));
    return base ? *base : pageUrl;
}

HrefResolver::HrefResolver(const QUrl &base, const QByteArray &pageCharset) : m_base(base)
{
    if (!pageCharset.isEmpty() && pageCharset != "UTF-8" && !pageCharset.startsWith("UTF-16"))
        m_queryCharset = pageCharset;
    const std::optional<QUrl> normalised = resolveUrl(base, QString());
    if (!normalised || (normalised->scheme() != u"http" && normalised->scheme() != u"https"))
        return;
    const QString serialised = normalised->toString(QUrl::FullyEncoded);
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
        // Without a path QUrl's form differs ("/" added); a port may be a default one.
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

namespace {

void appendEscapedUtf8(QString &out, QStringView text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char byte : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        out += u'%';
        out += QLatin1Char(kHex[b >> 4]);
        out += QLatin1Char(kHex[b & 0xF]);
    }
}

// An address with an opaque path (javascript:, mailto:, tel:) as a browser's href gives it: the
// scheme in lower case, the rest as written but for controls and characters beyond ASCII, escaped as
// UTF-8, in its query and fragment blanks, quotes and angle brackets too, and in its query the
// apostrophe.
QString opaqueAddress(const QString &href, qsizetype colon)
{
    enum { Path, Query, Fragment } part = Path;
    QString out = href.first(colon).toLower();
    out.reserve(href.size() + 8);
    for (qsizetype i = colon; i < href.size(); ++i) {
        const QChar c = href[i];
        if (c == u'?' && part == Path)
            part = Query;
        else if (c == u'#' && part != Fragment)
            part = Fragment;
        const char16_t u = c.unicode();
        bool escaped = u < 0x20 || u > 0x7E;
        if (part != Path)
            escaped = escaped || u == u' ' || u == u'"' || u == u'<' || u == u'>';
        if (part == Query)
            escaped = escaped || u == u'\'';
        if (part == Fragment)
            escaped = escaped || u == u'`';
        if (!escaped) {
            out += c;
            continue;
        }
        const qsizetype length =
            c.isHighSurrogate() && i + 1 < href.size() && href[i + 1].isLowSurrogate() ? 2 : 1;
        appendEscapedUtf8(out, QStringView(href).sliced(i, length));
        i += length - 1;
    }
    return out;
}

// QUrl's query and fragment as a browser's: '{', '}', '|', '^' as written (QUrl escapes them; any
// '%' of the page's own stood in for something else during resolution), and the apostrophe of a
// query escaped.
void asBrowserQuery(QString &url)
{
    const qsizetype question = url.indexOf(u'?');
    const qsizetype hash = url.indexOf(u'#');
    const qsizetype from = question >= 0 && (hash < 0 || question < hash) ? question : hash;
    if (from < 0)
        return;
    QString out = url.first(from);
    out.reserve(url.size() + 8);
    bool inQuery = from == question;
    for (qsizetype i = from; i < url.size(); ++i) {
        const QChar c = url[i];
        if (c == u'#')
            inQuery = false;
        if (c == u'\'' && inQuery) {
            out += u"%27";
            continue;
        }
        if (c == u'%' && i + 2 < url.size()) {
            const QStringView escape = QStringView(url).sliced(i + 1, 2);
            const char16_t plain = escape == u"7B"   ? u'{'
                                   : escape == u"7D" ? u'}'
                                   : escape == u"7C" ? u'|'
                                   : escape == u"5E" ? u'^'
                                                     : 0;
            if (plain) {
                out += QChar(plain);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    url = std::move(out);
}

} // namespace

QString HrefResolver::resolve(const QString &href) const
{
    return resolve(href, true);
}

QString HrefResolver::resolve(const QString &href, bool bByHand) const
{
    QString value = cleaned(href);
    const QStringView scheme = schemeOf(value);
    // The loader refuses to load these; a browser gives them nearly as written.
    if (isScheme(scheme, u"javascript") || isScheme(scheme, u"mailto") || isScheme(scheme, u"tel"))
        return opaqueAddress(value, scheme.size());
    if (bByHand) {
        if (std::optional<QString> plain = resolvePlain(value))
            return *std::move(plain);
    }
    QString input = value;
    if (!m_queryCharset.isEmpty()) {
        const QString target = scheme.isEmpty() ? m_base.scheme() : scheme.toString().toLower();
        if (isSpecialScheme(target) && target != u"ws" && target != u"wss")
            input = withQueryInCharset(input, m_queryCharset);
    }
    const bool protectedPercents = protectPercents(input);
    const std::optional<QUrl> url = resolveUrl(m_base, input);
    if (!url)
        return value;
    QString resolved = url->toString(QUrl::FullyEncoded);
    asBrowserQuery(resolved);
    if (protectedPercents)
        resolved.replace(kPercentStandInEncoded, QStringLiteral("%"));
    return resolved;
}

QString resolveHrefWithQUrl(const QUrl &base, QStringView href)
{
    return HrefResolver(base).resolve(href.toString(), false);
}

} // namespace velmorix
