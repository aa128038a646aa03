// Character references. The names and their characters are the standard's whole table, generated
// into NamedRefs.inc; the numbers 0x80 to 0x9F are read through ICU's windows-1252, as the standard
// says. What libxml2 itself does with references follows the older rules (the HTML 4 names only, no
// legacy names without semicolon, C1 controls for &#150;), so the page is given to it with
// references resolved.
#include "page/CharRefs.h"

#include "core/Ascii.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace velmorix {

namespace {

struct NamedRef {
    std::uint16_t offset; // of the name in kNamedRefNames
    std::uint8_t length;
    std::uint8_t legacy; // also read without its semicolon
    char32_t first;
    char32_t second; // 0, or the second code point of the few names that stand for two
};

#include "page/NamedRefs.inc"

std::string_view nameOf(const NamedRef &ref)
{
    return std::string_view(kNamedRefNames + ref.offset, ref.length);
}

const NamedRef *findNamed(std::string_view name)
{
    const auto found =
        std::lower_bound(std::begin(kNamedRefs), std::end(kNamedRefs), name,
                         [](const NamedRef &ref, std::string_view n) { return nameOf(ref) < n; });
    return found != std::end(kNamedRefs) && nameOf(*found) == name ? found : nullptr;
}

void appendNamed(std::string &out, const NamedRef &ref)
{
    appendUtf8(out, ref.first);
    if (ref.second)
        appendUtf8(out, ref.second);
}

const std::array<char32_t, 32> &windows1252Controls()
{
    static const std::array<char32_t, 32> table = [] {
        std::array<char32_t, 32> map{};
        UErrorCode err = U_ZERO_ERROR;
        UConverter *converter = ucnv_open("windows-1252", &err);
        for (unsigned i = 0; i < 32; ++i) {
            map[i] = 0x80 + i;
            if (!converter)
                continue;
            const char byte = char(0x80 + i);
            UChar unit = 0;
            err = U_ZERO_ERROR;
            ucnv_resetToUnicode(converter);
            // Bytes the code page leaves undefined keep their own value.
            if (ucnv_toUChars(converter, &unit, 1, &byte, 1, &err) == 1 && U_SUCCESS(err) && unit != 0xFFFD &&
                unit != 0x1A)
                map[i] = unit;
        }
        if (converter)
            ucnv_close(converter);
        return map;
    }();
    return table;
}

bool isAsciiAlnum(char c)
{
    return isAsciiAlpha(c) || (c >= '0' && c <= '9');
}

int digitValue(char c, bool bHex)
{
    const int value = asciiHexValue(c);
    return bHex || value < 10 ? value : -1;
}

std::size_t readNumeric(std::string_view text, std::string &out)
{
    std::size_t i = 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex)
        ++i;
    const std::size_t digitsStart = i;
    unsigned long value = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i], hex);
        if (digit < 0)
            break;
        // Anything beyond Unicode is one value; the count must not wrap around.
        value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + unsigned(digit);
    }
    if (i == digitsStart)
        return 0; // "&#" or "&#x" alone stays as written
    if (i < text.size() && text[i] == ';')
        ++i;
    appendUtf8(out, numericReferenceValue(value));
    return i;
}

} // namespace

char32_t numericReferenceValue(unsigned long value)
{
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F)
        return windows1252Controls()[value - 0x80];
    return char32_t(value);
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::size_t readCharacterReference(std::string_view text, bool bInAttribute, std::string &out)
{
    if (text.size() < 2)
        return 0;
    if (text[1] == '#')
        return readNumeric(text, out);
    // The longest name of the table has 31 letters.
    constexpr std::size_t kLongestName = 32;
    std::size_t end = 1;
    while (end < text.size() && end <= kLongestName && isAsciiAlnum(text[end]))
        ++end;
    if (end == 1)
        return 0;
    const std::string_view name = text.substr(1, end - 1);
    if (end < text.size() && text[end] == ';') {
        if (const NamedRef *found = findNamed(name)) {
            appendNamed(out, *found);
            return end + 1;
        }
    }
    // Without a semicolon only the legacy names count, the longest that starts the run.
    for (std::size_t length = name.size(); length >= 2; --length) {
        const NamedRef *found = findNamed(name.substr(0, length));
        if (!found || !found->legacy)
            continue;
        const std::size_t next = 1 + length;
        if (bInAttribute && next < text.size() && (text[next] == '=' || isAsciiAlnum(text[next])))
            return 0;
        appendNamed(out, *found);
        return next;
    }
    return 0;
}

} // namespace velmorix
