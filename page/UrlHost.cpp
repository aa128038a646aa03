// The host of an address: an [IPv6] address, an opaque host of a scheme that is not a web one, or a
// domain, percent-decoded, mapped to ASCII (punycode, through ICU) and read as an IPv4 number when
// its last label is one.
#include "page/UrlEscape.h"
#include "page/UrlParser.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>

namespace velmorix {

namespace {

// Applied as it stands to opaque hosts, and through isForbiddenDomainChar to domains. "%" is not
// in the list, so an opaque host keeps its escapes, while a domain, already decoded by then, may
// hold none.
bool isForbiddenHostChar(char16_t c)
{
    switch (c) {
    case 0x00:
    case u'\t':
    case u'\n':
    case u'\r':
    case u' ':
    case u'#':
    case u'/':
    case u':':
    case u'<':
    case u'>':
    case u'?':
    case u'@':
    case u'[':
    case u'\\':
    case u']':
    case u'^':
    case u'|':
        return true;
    default:
        return false;
    }
}

// The browser escapes a space in a domain rather than refusing it.
bool isForbiddenDomainChar(char16_t c)
{
    if (c == u' ')
        return false;
    return isForbiddenHostChar(c) || c < 0x20 || c == u'%' || c == 0x7F;
}

// Returns -1 for anything but a hexadecimal digit. ipv4Number uses it for all three radixes and
// refuses a digit that is not below the radix.
int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// One part of a dotted IPv4 address: decimal, octal after a leading 0, hexadecimal after 0x.
std::optional<std::uint64_t> ipv4Number(QStringView part)
{
    if (part.isEmpty())
        return std::nullopt;
    int radix = 10;
    // Two characters are needed for a prefix, so a lone "0" stays a decimal zero. "0x" with
    // nothing after it leaves an empty part, which the loop reads as 0.
    if (part.size() >= 2 && part[0] == u'0' && (part[1] == u'x' || part[1] == u'X')) {
        part = part.sliced(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == u'0') {
        part = part.sliced(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const QChar ch : part) {
        const int digit = hexValue(ch.unicode());
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        value = value * radix + digit;
        // The cap is above 2^32, the highest limit parseIpv4 tests, so a capped value is still
        // refused; multiplied by 16 it still fits in 64 bits.
        if (value > 0xFFFFFFFFull * 256)
            value = 0xFFFFFFFFull * 256; // too large either way; stop growing
    }
    return value;
}

// The last label (a final empty one aside) is a number, so the whole host must be an IPv4 address.
bool endsInNumber(QStringView domain)
{
    QList<QStringView> parts = domain.split(u'.');
    // split gives at least one part even for an empty domain, so last() is valid. One final dot is
    // ignored, as in "1.2.3.4.".
    if (parts.last().isEmpty()) {
        if (parts.size() == 1)
            return false;
        parts.removeLast();
    }
    const QStringView last = parts.last();
    if (!last.isEmpty() &&
        std::all_of(last.begin(), last.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return true;
    // Here the digits must be valid too: a last label "0xg" is an ordinary name.
    return last.size() >= 2 && last[0] == u'0' && (last[1] == u'x' || last[1] == u'X') && ipv4Number(last);
}

// Reads one to four parts, the last of which fills all the bytes the others leave, and writes the
// address back in the usual four. An empty part, as in "1..2", makes ipv4Number fail and with it
// the host.
std::optional<QString> parseIpv4(QStringView domain)
{
    QList<QStringView> parts = domain.split(u'.');
    if (parts.last().isEmpty() && parts.size() > 1)
        parts.removeLast();
    if (parts.size() > 4)
        return std::nullopt;
    std::array<std::uint64_t, 4> numbers{};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::optional<std::uint64_t> n = ipv4Number(parts[i]);
        // Each part but the last stands for a single byte.
        if (!n || (i + 1 < parts.size() && *n > 255))
            return std::nullopt;
        numbers[i] = *n;
    }
    const qsizetype n = parts.size();
    if (numbers[n - 1] >= (1ull << (8 * (5 - n))))
        return std::nullopt;
    std::uint64_t address = numbers[n - 1];
    for (qsizetype i = 0; i + 1 < n; ++i)
        address += numbers[i] << (8 * (3 - i));
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// Takes the text between the brackets. Pieces are filled from the left, those after a "::" are
// then moved to the right end, and the address is written back in its shortest form, with
// brackets. Without a "::" exactly eight pieces are required.
std::optional<QString> parseIpv6(QStringView input)
{
    std::array<std::uint16_t, 8> pieces{};
    int index = 0;
    int compress = -1;
    qsizetype p = 0;
    const qsizetype size = input.size();
    // Gives 0 past the end, which is neither a digit nor a separator, so looking ahead needs no
    // bounds checks.
    const auto at = [&](qsizetype i) -> char16_t { return i < size ? input[i].unicode() : 0; };
    if (at(p) == u':') {
        if (at(p + 1) != u':')
            return std::nullopt;
        p += 2;
        // The "::" takes one piece for itself, left at zero, and compress is the index just after
        // it.
        compress = ++index;
    }
    while (p < size) {
        if (index == 8)
            return std::nullopt;
        if (at(p) == u':') {
            // A second "::" would leave the number of zero pieces in each undecided.
            if (compress != -1)
                return std::nullopt;
            ++p;
            compress = ++index;
            continue;
        }
        int value = 0;
        int length = 0;
        // At most four digits belong to a piece. A fifth is still there after the loop and gets
        // the address refused as a stray character.
        while (length < 4 && hexValue(at(p)) >= 0) {
            value = value * 16 + hexValue(at(p));
            ++p;
            ++length;
        }
        if (at(p) == u'.') {
            // An IPv4 address in the last two pieces.
            if (length == 0 || index > 6)
                return std::nullopt;
            // The digits before the dot were read as hexadecimal, so the first number is read
            // again, as decimal.
            p -= length;
            int numbersSeen = 0;
            while (p < size) {
                int ipv4Piece = -1;
                if (numbersSeen > 0) {
                    if (at(p) == u'.' && numbersSeen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!(at(p) >= u'0' && at(p) <= u'9'))
                    return std::nullopt;
                while (at(p) >= u'0' && at(p) <= u'9') {
                    const int number = at(p) - u'0';
                    // -1 means no digit yet. A zero followed by another digit is refused, so "01"
                    // is no octal here, unlike in ipv4Number.
                    if (ipv4Piece == -1)
                        ipv4Piece = number;
                    else if (ipv4Piece == 0)
                        return std::nullopt;
                    else
                        ipv4Piece = ipv4Piece * 10 + number;
                    if (ipv4Piece > 255)
                        return std::nullopt;
                    ++p;
                }
                // Two numbers share a piece: 192 and then 168 give 192 * 256 + 168, or 0xC0A8.
                // index moves on after the second and the fourth.
                pieces[index] = std::uint16_t(pieces[index] * 0x100 + ipv4Piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4)
                    ++index;
            }
            if (numbersSeen != 4)
                return std::nullopt;
            break;
        }
        if (at(p) == u':') {
            ++p;
            // A single colon must have something after it: "1:" is refused, while in "1::" the
            // second colon is left for the next round.
            if (p >= size)
                return std::nullopt;
        } else if (p < size) {
            return std::nullopt;
        }
        pieces[index++] = std::uint16_t(value);
    }
    if (compress != -1) {
        // Moves the pieces read after the "::" to the end, last one first. For "1::2:3", compress
        // is 2 and index 4, so pieces[3] goes to 7 and pieces[2] to 6, with zeros left between.
        int swaps = index - compress;
        index = 7;
        while (index != 0 && swaps > 0) {
            std::swap(pieces[index], pieces[compress + swaps - 1]);
            --index;
            --swaps;
        }
    } else if (index != 8) {
        return std::nullopt;
    }
    // The first longest run of two or more zero pieces is written "::".
    int bestStart = -1;
    // Starting at 1 keeps a single zero piece written as "0", and the strict comparison below
    // keeps the first of two equal runs.
    int bestLength = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        // At a piece that is not zero j has not moved, so i must be advanced here or the loop
        // would never end.
        i = j == i ? i + 1 : j;
    }
    QString out = QStringLiteral("[");
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            // A piece before the run has already written one colon; at the very start both are
            // needed.
            out += i == 0 ? QStringLiteral("::") : QStringLiteral(":");
            i += bestLength - 1;
            continue;
        }
        out += QString::number(pieces[i], 16);
        if (i != 7)
            out += u':';
    }
    out += u']';
    return out;
}

// Percent-decoded bytes read as UTF-8.
QString percentDecoded(QStringView input)
{
    if (!input.contains(u'%'))
        return input.toString();
    const QByteArray utf8 = input.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        // An escape that is broken or cut short stays as text, and parseHost then refuses the
        // domain for its "%". Decoding is done once: "%2541" becomes "%41", which is refused
        // likewise.
        if (utf8[i] == '%' && i + 2 < utf8.size()) {
            const int high = hexValue(char16_t(uchar(utf8[i + 1])));
            const int low = hexValue(char16_t(uchar(utf8[i + 2])));
            if (high >= 0 && low >= 0) {
                bytes += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += utf8[i];
    }
    return QString::fromUtf8(bytes);
}

// A domain beyond ASCII in punycode; hyphen and length rules not checked, as browsers do not.
std::optional<QString> domainToAscii(const QString &domain)
{
    UErrorCode err = U_ZERO_ERROR;
    // Opened on the first call and kept for all later ones. If opening fails, the pointer stays
    // null and every call returns nothing.
    static UIDNA *const idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &err);
    if (!idna)
        return std::nullopt;
    err = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    std::array<UChar, 256> buffer{};
    QString out;
    int32_t length =
        uidna_nameToASCII(idna, reinterpret_cast<const UChar *>(domain.utf16()), int32_t(domain.size()),
                          buffer.data(), int32_t(buffer.size()), &info, &err);
    // ICU reports the length it needs, so the second call has room for the whole name. err must be
    // reset first, as ICU functions do nothing when handed a failure.
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(length);
        err = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        length =
            uidna_nameToASCII(idna, reinterpret_cast<const UChar *>(domain.utf16()), int32_t(domain.size()),
                              reinterpret_cast<UChar *>(out.data()), length, &info, &err);
    } else {
        out = QString(reinterpret_cast<const QChar *>(buffer.data()), length);
    }
    // Only these errors are let through; others, such as a disallowed character or broken
    // punycode, refuse the domain.
    constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                  UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if (U_FAILURE(err) || (info.errors & ~kIgnored) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

} // namespace

// Returns the host as it is to be stored, or nothing when the whole address is to fail. bSpecial
// selects the domain rules; an address in brackets is read the same way for both kinds of scheme.
std::optional<QString> parseHost(QStringView input, bool bSpecial)
{
    if (input.startsWith(u'[')) {
        if (!input.endsWith(u']'))
            return std::nullopt;
        return parseIpv6(input.sliced(1, input.size() - 2));
    }
    if (!bSpecial) {
        for (const QChar c : input) {
            if (isForbiddenHostChar(c.unicode()))
                return std::nullopt;
        }
        QString out;
        appendEscaped(out, input, EscapeSet::C0Control);
        return out;
    }
    // Decoding comes before the test, so "%2F" in a domain is refused just like "/". An empty
    // domain fails as well.
    QString domain = percentDecoded(input);
    if (domain.isEmpty() || std::any_of(domain.cbegin(), domain.cend(),
                                        [](QChar c) { return isForbiddenDomainChar(c.unicode()); }))
        return std::nullopt;
    // The browser escapes spaces and '*', before a domain beyond ASCII goes into punycode.
    const bool ascii =
        std::all_of(domain.cbegin(), domain.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // Must come before the escapes are put in, or "%2A" would be lowered to "%2a".
    if (ascii)
        domain = domain.toLower();
    if (domain.contains(u' ') || domain.contains(u'*')) {
        domain.replace(u' ', QStringLiteral("%20"));
        domain.replace(u'*', QStringLiteral("%2A"));
    }
    if (!ascii) {
        std::optional<QString> mapped = domainToAscii(domain);
        // Tested again because mapping can turn a character beyond ASCII into a forbidden one:
        // U+FF0F becomes "/". "%" is let through for the escapes just written.
        if (!mapped || mapped->isEmpty() || std::any_of(mapped->cbegin(), mapped->cend(), [](QChar c) {
                return c != u'%' && isForbiddenDomainChar(c.unicode());
            }))
            return std::nullopt;
        domain = *std::move(mapped);
        // Mapping lowered the escapes' hex digits.
        for (qsizetype i = domain.indexOf(u'%'); i >= 0 && i + 2 < domain.size();
             i = domain.indexOf(u'%', i + 1)) {
            domain[i + 1] = domain[i + 1].toUpper();
            domain[i + 2] = domain[i + 2].toUpper();
        }
    }
    // Decided on the mapped domain, since wide digits have become ASCII ones by now: U+FF11 is
    // "1".
    if (endsInNumber(domain))
        return parseIpv4(domain);
    return domain;
}

} // namespace velmorix
