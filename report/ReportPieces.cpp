// The exact text of every report piece, the report's file name, its absolute path and folder address.
#include "report/ReportPieces.h"

#include "core/Ascii.h"

#include <QCryptographicHash>
#include <QDir>

namespace velmorix {

namespace {

const QLatin1Char kQuote('"');

// What a Linux (or any common) file system takes as the longest name, in bytes, less room for
// the names kept beside the report: "….previous.htm" (9 more) and "….htm.lock" (5 more).
constexpr qsizetype kMaxNameBytes = 255 - 9;

bool badInFileName(char16_t c)
{
    return c == u'/' || c == u'\\' || c < 0x20 || c == 0x7f;
}

QString sanitizeField(const QString &field)
{
    QString out = field;
    for (QChar &c : out) {
        if (badInFileName(c.unicode()))
            c = QLatin1Char('_');
    }
    return out;
}

// At most maxBytes of utf8, never ending inside a character.
QByteArray cutUtf8(const QByteArray &utf8, qsizetype maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    qsizetype end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

// `&`, `<`, `>` and `"` as character references, for text shown in the page.
QString htmlEscaped(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The folder address goes into a JavaScript string inside a single-quoted attribute. Whatever
// could end either, or change what the address means to a URL parser, is percent-encoded.
QString scriptSafeAddress(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        const bool encode = c < 0x20 || c == 0x7f || c == u'\'' || c == u'"' || c == u'\\' || c == u'<' ||
                            c == u'>' || c == u'&' || c == u'%' || c == u'#' || c == u'?';
        if (!encode) {
            out += QChar(c);
            continue;
        }
        // All of these are ASCII: one byte each.
        const char *hex = "0123456789ABCDEF";
        out += QLatin1Char('%');
        out += QLatin1Char(hex[c >> 4]);
        out += QLatin1Char(hex[c & 0xf]);
    }
    return out;
}

} // namespace

QString reportFileName(const QString &strNick, const QString &strYear, const QString &strFromMonth,
                       const QString &strToMonth)
{
    const QLatin1String prefix("results.tmp.");
    const QLatin1String suffix(".htm");
    QString fields[4] = {sanitizeField(strNick), sanitizeField(strYear), sanitizeField(strFromMonth),
                         sanitizeField(strToMonth)};
    const QString name = prefix + fields[0] + QLatin1Char('.') + fields[1] + QLatin1Char('.') + fields[2] +
                         QLatin1Char('-') + fields[3] + suffix;
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;

    // Too long for the file system: every field is cut to a common cap, longest first, and a
    // digest of the full name is added, so the same fields always give the same file and
    // different long fields do not share one.
    const QByteArray digest =
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    const qsizetype fixedBytes = prefix.size() + 3 + 1 + digest.size() + suffix.size();
    const qsizetype budget = kMaxNameBytes - fixedBytes;
    QByteArray utf8[4];
    for (int i = 0; i < 4; ++i)
        utf8[i] = fields[i].toUtf8();
    auto total = [&](qsizetype cap) {
        qsizetype sum = 0;
        for (const QByteArray &f : utf8)
            sum += cutUtf8(f, cap).size();
        return sum;
    };
    qsizetype lowCap = 0;
    qsizetype highCap = kMaxNameBytes;
    while (lowCap < highCap) {
        const qsizetype mid = (lowCap + highCap + 1) / 2;
        if (total(mid) <= budget)
            lowCap = mid;
        else
            highCap = mid - 1;
    }
    for (int i = 0; i < 4; ++i)
        fields[i] = QString::fromUtf8(cutUtf8(utf8[i], lowCap));
    return prefix + fields[0] + QLatin1Char('.') + fields[1] + QLatin1Char('.') + fields[2] +
           QLatin1Char('-') + fields[3] + QLatin1Char('~') + QString::fromLatin1(digest) + suffix;
}

QString reportHead1()
{
    return QLatin1String("<html>") + kCrLf + kCrLf + QLatin1String("<head>") + kCrLf;
}

QString reportHead2()
{
    return QLatin1String("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">") +
           kCrLf;
}

QString reportHead3()
{
    return QLatin1String("</head>") + kCrLf + kCrLf + QLatin1String("<body>") + kCrLf + kCrLf;
}

QString parameterBlock(RunKind kind, const QString &strNick, const QString &strYear,
                       const QString &strSearchTo, const QString &strYearAddress, const QString &strFromMonth,
                       const QString &strToMonth)
{
    const QLatin1String label =
        kind == RunKind::Plain ? QLatin1String("search-string: ") : QLatin1String("search expression: ");
    // Whatever was typed is shown as text: a '<' in it must not turn the rest of the report into markup.
    QString s = kCrLf;
    s += QLatin1String("nick: ") + kQuote + htmlEscaped(strNick) + kQuote + QLatin1String("; <br>") + kCrLf;
    s += QLatin1String("year: ") + kQuote + htmlEscaped(strYear) + kQuote + QLatin1String("; <br>") + kCrLf;
    s += label + kQuote + htmlEscaped(strSearchTo) + kQuote + QLatin1String("; <br>") + kCrLf;
    s += QLatin1String("link: ") + kQuote + htmlEscaped(strYearAddress) + kQuote + QLatin1String("; <br>") +
         kCrLf;
    s += QLatin1String("from month: ") + htmlEscaped(strFromMonth) + QLatin1String("; <br>") + kCrLf;
    s += QLatin1String("to month: ") + htmlEscaped(strToMonth) + QLatin1String("; <br><br>") + kCrLf + kCrLf;
    return s;
}

QString matchLinkLine(RunKind kind, const QString &strHref, const QString &strSearchTo, qint64 found)
{
    const QString strSearch = htmlEscaped(strSearchTo);
    const QString text = kind == RunKind::Plain ? strSearch : kQuote + strSearch + kQuote;
    const QString strCount = QLatin1Char('(') + QString::number(found) + QLatin1String(") ");
    // An address that runs code when clicked is shown, never linked.
    if (runsCode(strHref))
        return htmlEscaped(strHref) + QLatin1String(": ") + text + strCount + QLatin1String("<br>") + kCrLf +
               kCrLf;
    return QLatin1String("<a href=") + kQuote + htmlEscaped(strHref) + kQuote + QLatin1Char('>') + text +
           strCount + QLatin1String("</a><br>") + kCrLf + kCrLf;
}

QString foundInText(FoundIn where)
{
    switch (where) {
    case FoundIn::Entry:
        return QStringLiteral("in the entry");
    case FoundIn::Comments:
        return QStringLiteral("in the comments");
    case FoundIn::EntryAndComments:
        return QStringLiteral("in the entry and in the comments");
    case FoundIn::Page:
        break;
    }
    return QStringLiteral("in the page");
}

QString postMatchLine(RunKind kind, const QString &strAddress, const QString &strTitle,
                      const QString &strDate, FoundIn where, const QString &strSearchTo, qint64 found)
{
    const QString strSearch = htmlEscaped(strSearchTo);
    const QString text = kind == RunKind::Plain ? strSearch : kQuote + strSearch + kQuote;
    const QString strLinkText = htmlEscaped(strTitle.isEmpty() ? strAddress : strTitle);
    QString s = runsCode(strAddress) ? strLinkText
                                     : QLatin1String("<a href=") + kQuote + htmlEscaped(strAddress) + kQuote +
                                           QLatin1Char('>') + strLinkText + QLatin1String("</a>");
    if (!strDate.isEmpty())
        s += QLatin1String(" (") + htmlEscaped(strDate) + QLatin1Char(')');
    s += QLatin1String(", ") + foundInText(where) + QLatin1String(": ") + text + QLatin1Char('(') +
         QString::number(found) + QLatin1String(")<br>") + kCrLf + kCrLf;
    return s;
}

bool runsCode(const QString &strHref)
{
    // As a browser parses an address: leading blanks and control characters go, then tabs and line
    // breaks anywhere, then the scheme is read case-insensitively.
    QString strScheme;
    bool bLeading = true;
    bool bColon = false;
    for (const QChar c : strHref) {
        const char16_t u = c.unicode();
        if (bLeading && u <= 0x20)
            continue;
        bLeading = false;
        if (u == u'\t' || u == u'\n' || u == u'\r')
            continue;
        if (u == u':') {
            bColon = true;
            break;
        }
        strScheme += c.toLower();
        if (strScheme.size() > 10)
            return false;
    }
    return bColon && (strScheme == QLatin1String("javascript") || strScheme == QLatin1String("vbscript") ||
                      strScheme == QLatin1String("data"));
}

QString matchContextLine(const QString &strContext)
{
    return QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp; ") + strContext + QLatin1String("<br>") + kCrLf;
}

QString summaryBlock(qint64 found, qint64 scanned)
{
    return kCrLf + QLatin1String("<br>summary: ") + QString::number(found) +
           QLatin1String(" links found; <br>") + kCrLf + QString::number(scanned) +
           QLatin1String(" links scanned;<br>") + kCrLf;
}

QString footerEnglish(const QString &strAbsolutePath, const QString &strFolderAddress)
{
    QString s = kCrLf + QLatin1String("<br>") + kCrLf;
    s += QLatin1String("<i>This temporary file is located on Your hard disk at </i><br>") + kCrLf;
    s += QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;") + kQuote + htmlEscaped(strAbsolutePath) + kQuote +
         QLatin1String("<br>") + kCrLf;
    s += QLatin1String("<i>it's up to You to remove it.</i><br>") + kCrLf;
    s += QLatin1String("<br>") + kCrLf;
    s += QLatin1String("<Input type ='button' value = 'Open Containing Folder' onclick='window.open(") +
         kQuote + scriptSafeAddress(strFolderAddress) + kQuote + QLatin1String(");'><br>") + kCrLf;
    return s;
}

QString footerRussian(const QString &strAbsolutePath)
{
    QString s = kCrLf + QLatin1String("<br>") + kCrLf;
    s += QStringLiteral("<i>Этот временный файл лежит у Вас на диске по адресу </i><br>") + kCrLf;
    s += QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;") + kQuote + htmlEscaped(strAbsolutePath) + kQuote +
         QLatin1String("<br>") + kCrLf;
    s += QStringLiteral("<i> Он не будет стерт автоматически, так что вопрос, когда его стирать, оставлен "
                        "целиком на Ваше усмотрение :-) </i><br>") +
         QLatin1String("<br>") + kCrLf;
    return s;
}

QString footerClosing()
{
    return kCrLf + QLatin1String("</body>") + kCrLf + kCrLf + QLatin1String("</html>") + kCrLf;
}

QString absolutePathName(const QString &strFileName)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(strFileName)));
}

QString folderAddress(const QString &strAbsolutePath)
{
    // The platform's separators only: on Linux a backslash is an ordinary character of a folder
    // name, and turning it into '/' would point the button at another folder.
    const QString path = QDir::fromNativeSeparators(strAbsolutePath);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    return path.left(slash + 1);
}

} // namespace velmorix
