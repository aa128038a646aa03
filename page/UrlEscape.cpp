// Percent-escaping by the sets of an address's parts.
#include "page/UrlEscape.h"

#include <unicode/ucnv.h>

#include <array>

namespace velmorix {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Takes one raw byte, whatever the charset, and writes it as three characters with capital digits:
// 0x2F becomes "%2F".
void appendByte(QString &out, unsigned char byte)
{
    out += u'%';
    out += QLatin1Char(kHex[byte >> 4]);
    out += QLatin1Char(kHex[byte & 0xF]);
}

// code must be 0x80 or more, since there is no one-byte form here; appendEscaped writes ASCII
// through appendByte itself. The first byte holds the length mark and the top bits, each later one
// 0x80 and six bits: U+20AC gives %E2%82%AC, the last byte coming from the line all three lengths
// share.
void appendUtf8(QString &out, char32_t code)
{
    if (code < 0x800) {
        appendByte(out, 0xC0 | (code >> 6));
    } else if (code < 0x10000) {
        appendByte(out, 0xE0 | (code >> 12));
        appendByte(out, 0x80 | ((code >> 6) & 0x3F));
    } else {
        appendByte(out, 0xF0 | (code >> 18));
        appendByte(out, 0x80 | ((code >> 12) & 0x3F));
        appendByte(out, 0x80 | ((code >> 6) & 0x3F));
    }
    appendByte(out, 0x80 | (code & 0x3F));
}

// The code point at text[i], and how many UTF-16 units it takes.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype &units)
{
    const QChar c = text[i];
    units = 1;
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    return c.isSurrogate() ? 0xFFFD : c.unicode();
}

// Owns the ICU handle and closes it in the destructor, so it must not be copied. A charset that
// ICU cannot open leaves handle null, which has to be tested before use.
struct Converter {
    explicit Converter(const QByteArray &charset)
    {
        UErrorCode err = U_ZERO_ERROR;
        handle = ucnv_open(charset.constData(), &err);
        if (U_FAILURE(err) && handle) {
            ucnv_close(handle);
            handle = nullptr;
        }
        if (handle) {
            err = U_ZERO_ERROR;
            // By default ICU writes a substitute for a character the charset lacks. Stopping with
            // an error lets appendEscapedQuery notice it and write the numeric reference.
            ucnv_setFromUCallBack(handle, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        }
    }
    ~Converter()
    {
        if (handle)
            ucnv_close(handle);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    UConverter *handle = nullptr;
};

} // namespace

bool isEscaped(char16_t c, EscapeSet set)
{
    // Shared by all sets, so the switch below only decides on printable ASCII. "%" is in none of
    // the sets: an escape already in the text, such as "%20", passes unchanged.
    if (c < 0x20 || c > 0x7E)
        return true;
    const bool query = c == u' ' || c == u'"' || c == u'#' || c == u'<' || c == u'>';
    const bool path = query || c == u'?' || c == u'^' || c == u'`' || c == u'{' || c == u'}' || c == u'|';
    switch (set) {
    case EscapeSet::C0Control:
        return false;
    case EscapeSet::Fragment:
        return c == u' ' || c == u'"' || c == u'<' || c == u'>' || c == u'`';
    case EscapeSet::Query:
        return query || c == u'\'';
    case EscapeSet::Path:
        return path;
    case EscapeSet::Userinfo:
        return path || c == u'/' || c == u':' || c == u';' || c == u'=' || c == u'@' || c == u'[' ||
               c == u'\\' || c == u']';
    }
    return false;
}

void appendEscaped(QString &out, QStringView text, EscapeSet set)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isEscaped(c, set)) {
            out += QChar(c);
            continue;
        }
        if (c < 0x80) {
            appendByte(out, static_cast<unsigned char>(c));
            continue;
        }
        qsizetype units = 1;
        appendUtf8(out, codePointAt(text, i, units));
        // The loop's own ++i takes one unit; this skips the second half of a surrogate pair.
        i += units - 1;
    }
}

void appendEscapedQuery(QString &out, QStringView text, const QByteArray &charset)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii || charset.isEmpty()) {
        appendEscaped(out, text, EscapeSet::Query);
        return;
    }
    const Converter converter(charset);
    if (!converter.handle) {
        appendEscaped(out, text, EscapeSet::Query);
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            appendEscaped(out, text.sliced(i, 1), EscapeSet::Query);
            continue;
        }
        qsizetype units = 1;
        const char32_t code = codePointAt(text, i, units);
        std::array<char, 16> bytes{};
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n =
            ucnv_fromUChars(converter.handle, bytes.data(), int32_t(bytes.size()),
                            reinterpret_cast<const UChar *>(text.utf16() + i), int32_t(units), &err);
        // Done before the failure test, so that a pair the charset lacks is also skipped whole.
        i += units - 1;
        // Too long a result for bytes counts as a failure as well. U+20AC in ISO-8859-1 becomes
        // "%26%238364%3B", the escaped form of "&#8364;".
        if (U_FAILURE(err) || n <= 0) {
            out += QStringLiteral("%26%23") + QString::number(quint32(code)) + QStringLiteral("%3B");
            continue;
        }
        for (int32_t b = 0; b < n; ++b)
            appendByte(out, static_cast<unsigned char>(bytes[b]));
    }
}

} // namespace velmorix
