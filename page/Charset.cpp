// Charset sniffing as browsers do it (byte-order mark, HTTP header, meta prescan, UTF-8 check) and
// decoding with ICU converters.
#include "page/Charset.h"

#include "core/Ascii.h"
#include "page/ContentType.h"

#include <QList>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace velmorix {

namespace {

const QByteArray kUtf8 = QByteArrayLiteral("UTF-8");
const QByteArray kWindows1251 = QByteArrayLiteral("windows-1251");

struct LabelEntry {
    std::string_view label;
    const char *name;
};

// Labels whose meaning in browsers differs from ICU's reading of them, or that ICU does not know
// (Latin-1 and ASCII are read as windows-1252 by every browser; "utf-16" is little-endian).
constexpr LabelEntry kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    {"866", "ibm-866"},
    {"cp866", "ibm-866"},
    {"csibm866", "ibm-866"},
    {"ibm866", "ibm-866"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"cyrillic", "ISO-8859-5"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"cskoi8r", "KOI8-R"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"cp1251", "windows-1251"},
    {"windows-1251", "windows-1251"},
    {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"ascii", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"cp1254", "windows-1254"},
    {"csisolatin5", "windows-1254"},
    {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"},
    {"iso8859-9", "windows-1254"},
    {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"},
    {"l5", "windows-1254"},
    {"latin5", "windows-1254"},
    {"windows-1254", "windows-1254"},
    {"x-cp1254", "windows-1254"},
    {"dos-874", "windows-874"},
    {"iso-8859-11", "windows-874"},
    {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"},
    {"tis-620", "windows-874"},
    {"windows-874", "windows-874"},
    {"chinese", "GB18030"},
    {"csgb2312", "GB18030"},
    {"csiso58gb231280", "GB18030"},
    {"gb2312", "GB18030"},
    {"gb_2312", "GB18030"},
    {"gb_2312-80", "GB18030"},
    {"gbk", "GB18030"},
    {"iso-ir-58", "GB18030"},
    {"x-gbk", "GB18030"},
    {"gb18030", "GB18030"},
    {"cseuckr", "windows-949"},
    {"csksc56011987", "windows-949"},
    {"euc-kr", "windows-949"},
    {"iso-ir-149", "windows-949"},
    {"korean", "windows-949"},
    {"ks_c_5601-1987", "windows-949"},
    {"ks_c_5601-1989", "windows-949"},
    {"ksc5601", "windows-949"},
    {"ksc_5601", "windows-949"},
    {"windows-949", "windows-949"},
    {"csshiftjis", "windows-31j"},
    {"ms932", "windows-31j"},
    {"ms_kanji", "windows-31j"},
    {"shift-jis", "windows-31j"},
    {"shift_jis", "windows-31j"},
    {"sjis", "windows-31j"},
    {"windows-31j", "windows-31j"},
    {"x-sjis", "windows-31j"},
    {"big5", "Big5-HKSCS"},
    {"big5-hkscs", "Big5-HKSCS"},
    {"cn-big5", "Big5-HKSCS"},
    {"csbig5", "Big5-HKSCS"},
    {"x-x-big5", "Big5-HKSCS"},
    {"csunicode", "UTF-16LE"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"},
    {"utf-16", "UTF-16LE"},
    {"utf-16le", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
    {"utf-16be", "UTF-16BE"},
};

// ICU converters that no browser decodes pages with: a page labelled so is read by the next rule.
bool isRefusedConverter(std::string_view canonical)
{
    for (std::string_view prefix : {"UTF-7", "UTF-32", "UTF32", "UTF16_", "BOCU", "SCSU", "CESU", "IMAP"}) {
        if (canonical.substr(0, prefix.size()) == prefix)
            return true;
    }
    return false;
}

bool isUtf16(const QByteArray &name)
{
    return name == "UTF-16LE" || name == "UTF-16BE";
}

bool startsWithAt(QByteArrayView s, qsizetype pos, QByteArrayView prefix)
{
    return s.size() - pos >= prefix.size() &&
           s.sliced(pos, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

void skipSpaces(QByteArrayView s, qsizetype &pos)
{
    while (pos < s.size() && isAsciiSpace(s[pos]))
        ++pos;
}

// One attribute of a tag, read by the prescan's rules (names and values lower-cased); false at the
// end of the tag, which is left unread.
bool nextAttribute(QByteArrayView s, qsizetype &pos, QByteArray &name, QByteArray &value)
{
    while (pos < s.size() && (isAsciiSpace(s[pos]) || s[pos] == '/'))
        ++pos;
    if (pos >= s.size() || s[pos] == '>')
        return false;
    name.clear();
    value.clear();
    for (;;) {
        if (pos >= s.size())
            return true;
        const char c = s[pos];
        if (c == '=' && !name.isEmpty())
            break;
        if (isAsciiSpace(c)) {
            skipSpaces(s, pos);
            if (pos < s.size() && s[pos] == '=')
                break;
            return true;
        }
        if (c == '/' || c == '>')
            return true;
        name += asciiLower(c);
        ++pos;
    }
    ++pos; // '='
    skipSpaces(s, pos);
    if (pos >= s.size())
        return true;
    const char first = s[pos];
    if (first == '"' || first == '\'') {
        ++pos;
        while (pos < s.size() && s[pos] != first)
            value += asciiLower(s[pos++]);
        if (pos < s.size())
            ++pos;
        return true;
    }
    while (pos < s.size() && !isAsciiSpace(s[pos]) && s[pos] != '>')
        value += asciiLower(s[pos++]);
    return true;
}

} // namespace

// The charset named in the content attribute of a meta http-equiv declaration.
QByteArray charsetFromMetaContent(QByteArrayView content)
{
    qsizetype pos = 0;
    for (;;) {
        const qsizetype at = content.indexOf("charset", pos);
        if (at < 0)
            return {};
        pos = at + 7;
        skipSpaces(content, pos);
        if (pos < content.size() && content[pos] == '=') {
            ++pos;
            break;
        }
    }
    skipSpaces(content, pos);
    if (pos >= content.size())
        return {};
    const char first = content[pos];
    if (first == '"' || first == '\'') {
        const qsizetype end = content.indexOf(first, pos + 1);
        return end < 0 ? QByteArray() : content.sliced(pos + 1, end - pos - 1).toByteArray();
    }
    qsizetype end = pos;
    while (end < content.size() && !isAsciiSpace(content[end]) && content[end] != ';')
        ++end;
    return content.sliced(pos, end - pos).toByteArray();
}

namespace {

// The charset a meta element declares; empty when it declares none this build can decode.
QByteArray metaElementCharset(QByteArrayView s, qsizetype &pos)
{
    QByteArray name;
    QByteArray value;
    QList<QByteArray> seen;
    bool gotPragma = false;
    int needPragma = -1; // -1: no declaration yet
    QByteArray label;
    while (nextAttribute(s, pos, name, value)) {
        if (seen.contains(name))
            continue;
        seen.append(name);
        if (name == "http-equiv") {
            gotPragma = value == "content-type";
        } else if (name == "content" && label.isEmpty()) {
            const QByteArray found = charsetFromMetaContent(value);
            if (!found.isEmpty()) {
                label = found;
                needPragma = 1;
            }
        } else if (name == "charset") {
            label = value;
            needPragma = 0;
        }
    }
    if (needPragma < 0 || (needPragma == 1 && !gotPragma))
        return {};
    QByteArray charset = charsetForLabel(label);
    // A page cannot declare itself UTF-16 from inside: the declaration was read as ASCII.
    if (isUtf16(charset))
        charset = kUtf8;
    return charset;
}

// context, when given, is the converter's name: browsers read a lone 0x80 of GBK and GB18030 as
// the euro sign, which ICU's GB18030 leaves undefined.
void substituteReplacementChar(const void *context, UConverterToUnicodeArgs *args, const char *codeUnits,
                               int32_t length, UConverterCallbackReason reason, UErrorCode *err)
{
    if (reason > UCNV_IRREGULAR)
        return;
    const bool euro = context && std::strcmp(static_cast<const char *>(context), "GB18030") == 0 &&
                      length == 1 && codeUnits[0] == '\x80';
    const UChar replacement = euro ? 0x20AC : 0xFFFD;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

// Where browsers' reading of a single-byte charset's byte differs from ICU's: KOI8-U's 0xAE and
// 0xBE are the Belarusian short u in both cases, not box drawing.
UChar browserByte(const QByteArray &name, int byte)
{
    if (name == "KOI8-U" && byte == 0xAE)
        return 0x045E;
    if (name == "KOI8-U" && byte == 0xBE)
        return 0x040E;
    return 0;
}

UConverter *openConverter(const QByteArray &name)
{
    if (name.isEmpty())
        return nullptr; // ucnv_open would give the platform's default converter
    UErrorCode err = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(name.constData(), &err);
    if (U_FAILURE(err)) {
        if (converter)
            ucnv_close(converter);
        return nullptr;
    }
    return converter;
}

} // namespace

QByteArray charsetForLabel(QByteArrayView label)
{
    label = trimmedAscii(label);
    if (label.size() >= 2 && (label.front() == '"' || label.front() == '\'') && label.back() == label.front())
        label = trimmedAscii(label.sliced(1, label.size() - 2));
    if (label.isEmpty() || label.size() > 64)
        return {};
    QByteArray lower;
    lower.reserve(label.size());
    for (char c : label) {
        // Converter names are printable ASCII; anything else would only confuse ICU's alias lookup.
        if (c <= ' ' || c > '~')
            return {};
        lower += asciiLower(c);
    }
    const std::string_view key(lower.constData(), size_t(lower.size()));
    for (const LabelEntry &entry : kLabels) {
        if (entry.label == key)
            return QByteArray(entry.name);
    }
    UConverter *converter = openConverter(lower);
    if (!converter)
        return {};
    UErrorCode err = U_ZERO_ERROR;
    const char *canonical = ucnv_getName(converter, &err);
    QByteArray result = U_SUCCESS(err) && canonical ? QByteArray(canonical) : QByteArray();
    ucnv_close(converter);
    if (result == "UTF-8")
        return kUtf8;
    if (isRefusedConverter(std::string_view(result.constData(), size_t(result.size()))))
        return {};
    return result;
}

QByteArray metaCharset(QByteArrayView head)
{
    const QByteArrayView s = head;
    qsizetype pos = 0;
    while (pos < s.size()) {
        if (startsWithAt(s, pos, "<!--")) {
            const qsizetype end = s.indexOf("-->", pos + 2);
            if (end < 0)
                return {};
            pos = end + 3;
        } else if (startsWithAt(s, pos, "<meta") && pos + 5 < s.size() &&
                   (isAsciiSpace(s[pos + 5]) || s[pos + 5] == '/')) {
            pos += 6;
            const QByteArray charset = metaElementCharset(s, pos);
            if (!charset.isEmpty())
                return charset;
        } else if (s[pos] == '<' && pos + 1 < s.size() &&
                   (isAsciiAlpha(s[pos + 1]) ||
                    (s[pos + 1] == '/' && pos + 2 < s.size() && isAsciiAlpha(s[pos + 2])))) {
            // Another tag: its attributes are skipped whole, so a quoted "<meta" inside one is not read.
            while (pos < s.size() && !isAsciiSpace(s[pos]) && s[pos] != '>')
                ++pos;
            QByteArray name;
            QByteArray value;
            while (nextAttribute(s, pos, name, value)) {
            }
        } else if (startsWithAt(s, pos, "<!") || startsWithAt(s, pos, "</") || startsWithAt(s, pos, "<?")) {
            const qsizetype end = s.indexOf('>', pos + 2);
            if (end < 0)
                return {};
            pos = end + 1;
        } else {
            ++pos;
        }
    }
    return {};
}

Utf8Check checkUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                p += 8;
            }
            continue;
        }
        const unsigned lead = *p;
        // Two-byte sequences (Cyrillic and most other letters outside ASCII) first.
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (end - p < 2)
                return Utf8Check::TruncatedAtEnd;
            if ((p[1] & 0xC0) != 0x80)
                return Utf8Check::Invalid;
            p += 2;
            continue;
        }
        int trail = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return Utf8Check::Invalid;
        }
        ++p;
        for (int i = 0; i < trail; ++i, ++p) {
            if (p >= end)
                return Utf8Check::TruncatedAtEnd;
            if (*p < low || *p > high)
                return Utf8Check::Invalid;
            low = 0x80;
            high = 0xBF;
        }
    }
    return Utf8Check::Valid;
}

CharsetChoice sniffCharset(QByteArrayView bytes, QByteArrayView contentType, bool bMeta)
{
    // A byte-order mark wins over any label, as in browsers: a server's charset is often a default
    // that the document's own bytes contradict.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {kUtf8, 3, true};
    if (bytes.startsWith("\xFE\xFF"))
        return {QByteArrayLiteral("UTF-16BE"), 2, false};
    if (bytes.startsWith("\xFF\xFE"))
        return {QByteArrayLiteral("UTF-16LE"), 2, false};
    QByteArray name = charsetForLabel(contentTypeParameter(contentType, "charset"));
    if (!name.isEmpty())
        return {name, 0, name == kUtf8};
    if (bMeta)
        name = metaCharset(bytes.first(qMin<qsizetype>(bytes.size(), 1024)));
    if (!name.isEmpty())
        return {name, 0, name == kUtf8, false, true};
    const Utf8Check check = checkUtf8(bytes);
    if (check != Utf8Check::Invalid)
        return {kUtf8, 0, true, check == Utf8Check::Valid, true};
    return {guessCyrillicCharset(bytes), 0, false, false, true};
}

namespace {

// The bytes as text, NUL characters kept.
QString decodeKeepingNul(QByteArrayView bytes, const CharsetChoice &choice)
{
    bytes = bytes.sliced(qMin(choice.bomLength, bytes.size()));
    UConverter *converter = openConverter(choice.name);
    if (!converter)
        converter = openConverter(kWindows1251);
    if (!converter)
        return QString::fromLatin1(bytes);
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, substituteReplacementChar, choice.name.constData(), nullptr, nullptr,
                        &err);

    QString text;
    // One UTF-16 unit per byte is enough for nearly every charset; the loop grows it otherwise.
    text.resize(bytes.size() + 16);
    const char *source = bytes.data();
    const char *sourceEnd = source + bytes.size();
    auto *begin = reinterpret_cast<UChar *>(text.data());
    UChar *target = begin;
    for (;;) {
        err = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, begin + text.size(), &source, sourceEnd, nullptr, true, &err);
        if (err != U_BUFFER_OVERFLOW_ERROR)
            break;
        const qsizetype used = target - begin;
        text.resize(text.size() * 2);
        begin = reinterpret_cast<UChar *>(text.data());
        target = begin + used;
    }
    ucnv_close(converter);
    text.resize(target - begin);
    return text;
}

} // namespace

QString decodeBytes(QByteArrayView bytes, const CharsetChoice &choice)
{
    QString text = decodeKeepingNul(bytes, choice);
    if (text.contains(QChar(u'\0')))
        text.replace(QChar(u'\0'), QChar(0xFFFD));
    return text;
}

namespace {

// A single-byte charset (windows-1251, KOI8-R, ...) read through a table of the UTF-8 form of each
// byte: several times faster than a converter call per page.
QByteArray singleByteToUtf8(QByteArrayView source, UConverter *converter, const QByteArray &name)
{
    struct Sequence {
        char bytes[4];
        int length;
    };
    Sequence table[256];
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        UChar units[4];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        const int32_t count = ucnv_toUChars(converter, units, 4, &byte, 1, &err);
        QString text = U_SUCCESS(err) && count > 0 ? QString(reinterpret_cast<const QChar *>(units), count)
                                                   : QString(QChar(0xFFFD));
        if (const UChar own = browserByte(name, b))
            text = QChar(own);
        const QByteArray utf8 = text.toUtf8();
        Sequence &entry = table[b];
        entry.length = int(qMin<qsizetype>(utf8.size(), 4));
        std::memcpy(entry.bytes, utf8.constData(), std::size_t(entry.length));
    }
    QByteArray utf8(source.size() * 4, Qt::Uninitialized);
    char *out = utf8.data();
    for (const char c : source) {
        const Sequence &entry = table[static_cast<unsigned char>(c)];
        std::memcpy(out, entry.bytes, 4);
        out += entry.length;
    }
    utf8.truncate(out - utf8.data());
    return utf8;
}

} // namespace

QByteArray decodeToUtf8(QByteArrayView bytes, const CharsetChoice &choice)
{
    UConverter *converter = openConverter(choice.name);
    const bool singleByte =
        converter && ucnv_getMaxCharSize(converter) == 1 && ucnv_getMinCharSize(converter) == 1;
    QByteArray utf8;
    if (singleByte) {
        UErrorCode err = U_ZERO_ERROR;
        ucnv_setToUCallBack(converter, substituteReplacementChar, nullptr, nullptr, nullptr, &err);
        utf8 = singleByteToUtf8(bytes.sliced(qMin(choice.bomLength, bytes.size())), converter, choice.name);
    } else {
        utf8 = decodeKeepingNul(bytes, choice).toUtf8();
    }
    if (converter)
        ucnv_close(converter);
    return utf8;
}

} // namespace velmorix
