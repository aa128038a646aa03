// Character references. The names and their characters come from libxml2's table (the HTML 4 set,
// which is what pages use); the numbers 0x80 to 0x9F are read through ICU's windows-1252, as the
// standard says. What libxml2 itself does with references follows the older rules (no legacy names
// without semicolon, C1 controls for &#150;), so the page is given to it with references resolved.
#include "page/CharRefs.h"

#include "core/Ascii.h"

#include <libxml/HTMLparser.h>
#include <unicode/ucnv.h>

#include <array>
#include <unordered_map>

namespace velmorix {

namespace {

struct NamedEntity {
    char32_t value = 0;
    bool legacy = false; // also read without its semicolon
};

using EntityTable = std::unordered_map<std::string, NamedEntity>;

const EntityTable &entityTable()
{
    static const EntityTable table = [] {
        EntityTable map;
        // libxml2 looks names up by value too: every character of its table has one name.
        for (unsigned c = 1; c < 0x10000; ++c) {
            const htmlEntityDesc *desc = htmlEntityValueLookup(c);
            if (!desc || desc->value != c)
                continue;
            const std::string name(desc->name);
            // The names older pages wrote without a semicolon: the Latin-1 ones and the four of markup.
            const bool legacy =
                (c >= 0xA0 && c <= 0xFF) || name == "amp" || name == "lt" || name == "gt" || name == "quot";
            map.emplace(name, NamedEntity{c, legacy});
        }
        map.emplace("apos", NamedEntity{U'\'', false});
        for (const char *upper : {"AMP", "LT", "GT", "QUOT", "COPY", "REG"}) {
            std::string lower(upper);
            for (char &ch : lower)
                ch = asciiLower(ch);
            const auto found = map.find(lower);
            if (found != map.end())
                map.emplace(upper, found->second);
        }
        return map;
    }();
    return table;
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
    // The longest names of the table are 8 letters; the run is looked at up to a little beyond.
    constexpr std::size_t kLongestName = 32;
    std::size_t end = 1;
    while (end < text.size() && end <= kLongestName && isAsciiAlnum(text[end]))
        ++end;
    if (end == 1)
        return 0;
    const EntityTable &table = entityTable();
    std::string name(text.substr(1, end - 1));
    if (end < text.size() && text[end] == ';') {
        const auto found = table.find(name);
        if (found != table.end()) {
            appendUtf8(out, found->second.value);
            return end + 1;
        }
    }
    // Without a semicolon only the legacy names count, the longest that starts the run.
    for (std::size_t length = name.size(); length >= 2; --length) {
        name.resize(length);
        const auto found = table.find(name);
        if (found == table.end() || !found->second.legacy)
            continue;
        const std::size_t next = 1 + length;
        if (bInAttribute && next < text.size() && (text[next] == '=' || isAsciiAlnum(text[next])))
            return 0;
        appendUtf8(out, found->second.value);
        return next;
    }
    return 0;
}

} // namespace velmorix
