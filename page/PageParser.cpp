// Page parsing: what kind of body a load gave (HTML, text, anything else), its charset, and for
// HTML its links and innerText.
#include "page/PageParser.h"

#include "core/Ascii.h"
#include "core/WebAddress.h"
#include "page/Charset.h"
#include "page/ContentType.h"
#include "page/EntryScan.h"
#include "page/Href.h"
#include "page/HtmlScan.h"

namespace velmorix {

namespace {

enum class BodyKind { Html, Text, Other };

// How far a body is looked at to tell markup, text and binary data apart.
constexpr qsizetype kSniffLength = 1445;

bool isUtf16Bom(QByteArrayView bytes)
{
    return bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE");
}

bool startsLikeMarkup(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i].unicode() < 0x80 && isAsciiSpace(char(text[i].unicode()))))
        ++i;
    if (i + 1 >= text.size() || text[i] != u'<')
        return false;
    const QChar next = text[i + 1];
    return (next >= u'a' && next <= u'z') || (next >= u'A' && next <= u'Z') || next == u'!' || next == u'?' ||
           next == u'/';
}

// Bytes that never occur in text (the control characters other than tab, line ends, FF and ESC).
bool looksBinary(QByteArrayView bytes)
{
    for (const char c : bytes.first(qMin(bytes.size(), kSniffLength))) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1A) || (u >= 0x1C && u <= 0x1F))
            return true;
    }
    return false;
}

BodyKind sniffBody(QByteArrayView bytes)
{
    if (isUtf16Bom(bytes)) {
        const QString start =
            decodeBytes(bytes.first(qMin(bytes.size(), kSniffLength)), sniffCharset(bytes, {}, false));
        return startsLikeMarkup(start) ? BodyKind::Html : BodyKind::Text;
    }
    QByteArrayView start = bytes.first(qMin(bytes.size(), kSniffLength));
    if (start.startsWith("\xEF\xBB\xBF"))
        start = start.sliced(3);
    if (startsLikeMarkup(QString::fromLatin1(start)))
        return BodyKind::Html;
    return looksBinary(start) ? BodyKind::Other : BodyKind::Text;
}

BodyKind bodyKind(QByteArrayView contentType, QByteArrayView bytes)
{
    const QByteArray type = mediaType(contentType);
    if (type.isEmpty() || type == "unknown/unknown" || type == "application/unknown" || type == "*/*")
        return sniffBody(bytes);
    if (type == "text/html" || type == "application/xhtml+xml")
        return BodyKind::Html;
    if (type.startsWith("text/"))
        return BodyKind::Text;
    return BodyKind::Other;
}

// CR LF, CR and LF all become CR LF.
QString withCrLf(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32);
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    while (p < end) {
        const QChar *run = p;
        while (p < end && *p != u'\r' && *p != u'\n')
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        out += u"\r\n";
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        ++p;
    }
    return out;
}

// The page read in charset; release, when given, is let go once the parser is done with it.
HtmlScan scanInCharset(QByteArrayView bytes, const CharsetChoice &charset,
                       const std::function<ScanObserver *()> &newObserver = {}, QByteArray *release = nullptr)
{
    QByteArrayView utf8;
    QByteArray converted;
    bool asItIs = false;
    if (charset.utf8) {
        // Valid UTF-8 goes to the parser as it is; only malformed or NUL bytes need the decoder.
        utf8 = bytes.sliced(charset.bomLength);
        asItIs = (charset.checkedUtf8 || checkUtf8(utf8) == Utf8Check::Valid) && !utf8.contains('\0');
    }
    if (!asItIs) {
        converted = decodeToUtf8(bytes, charset);
        utf8 = converted;
    }
    return scanHtml(utf8, newObserver, [&] {
        if (release)
            *release = QByteArray();
        converted = QByteArray();
    });
}

// A meta declaration the prescan did not reach changes a guessed charset, as a browser's parser does:
// the first one that names a charset this build knows. True when the page must be read again.
bool changedByLaterMeta(CharsetChoice &charset, const QList<QByteArray> &labels)
{
    for (const QByteArray &label : labels) {
        QByteArray declared = charsetForLabel(label);
        if (declared.startsWith("UTF-16"))
            declared = QByteArrayLiteral("UTF-8");
        if (declared.isEmpty())
            continue;
        if (declared == charset.name)
            return false;
        charset = CharsetChoice{declared, 0, declared == "UTF-8", false, false};
        return true;
    }
    return false;
}

} // namespace

QString decodePage(const QByteArray &bytes, const QByteArray &contentType)
{
    CharsetChoice charset = sniffCharset(bytes, contentType, true);
    if (charset.tentative)
        changedByLaterMeta(charset, scanInCharset(bytes, charset).metaCharsets);
    return decodeBytes(bytes, charset);
}

HtmlDocument parsePage(QByteArray bytes, const QByteArray &contentType, const QUrl &finalUrl,
                       ParseOptions options)
{
    HtmlDocument document;
    document.url = finalUrl;
    if (options.findEntry)
        document.entry = HtmlEntry{}; // a page that is not HTML has no entry to find
    switch (bodyKind(contentType, bytes)) {
    case BodyKind::Other:
        return document;
    case BodyKind::Text:
        // A browser shows plain text as it stands, in a pre.
        document.body.innerText = withCrLf(decodeBytes(bytes, sniffCharset(bytes, contentType, false)));
        return document;
    case BodyKind::Html:
        break;
    }

    CharsetChoice charset = sniffCharset(bytes, contentType, true);
    std::unique_ptr<EntryScan> entryScan;
    std::function<ScanObserver *()> newEntryScan;
    if (options.findEntry) {
        newEntryScan = [&]() -> ScanObserver * {
            entryScan = std::make_unique<EntryScan>();
            return entryScan.get();
        };
    }
    // The page's bytes are done with before its text is made: at the page cap both together would
    // be the run's largest moment. A guessed charset keeps them for a later meta declaration, which
    // has the page read again in the charset it names.
    HtmlScan scan = scanInCharset(bytes, charset, newEntryScan, charset.tentative ? nullptr : &bytes);
    if (charset.tentative && changedByLaterMeta(charset, scan.metaCharsets))
        scan = scanInCharset(bytes, charset, newEntryScan, &bytes);
    const HrefResolver resolver(documentBaseUrl(finalUrl, scan.baseHref), charset.name);
    document.links.reserve(scan.hrefs.size());
    for (const QString &href : scan.hrefs)
        document.links.append(HtmlLink{resolver.resolve(href)});
    document.body.innerText = scan.innerText;
    document.cutAtPercent = scan.cutAtPercent;
    if (entryScan) {
        document.entry = entryScan->entry();
        if (!entryScan->refreshAddress().empty()) {
            const QUrl target(resolver.resolve(QString::fromStdString(entryScan->refreshAddress())));
            if (isWebAddress(target))
                document.entry->noScriptCommentsUrl = target;
        }
    }
    return document;
}

HtmlDocument errorPage(const QUrl &url, const QString &strFailure)
{
    HtmlDocument document;
    document.url = url;
    document.failure = strFailure.trimmed();
    document.body.innerText = QStringLiteral("The page cannot be displayed\r\n") +
                              url.toString(QUrl::FullyEncoded) + QStringLiteral("\r\n") +
                              withCrLf(strFailure.trimmed());
    return document;
}

} // namespace velmorix
