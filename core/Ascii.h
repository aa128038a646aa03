// ASCII character tests and case folding as HTML, HTTP and URLs define them: locale-free and byte-wise.
#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QLatin1String>

#include <string_view>

namespace velmorix {

// The line end of the log, the report and the page text.
inline constexpr QLatin1String kCrLf("\r\n");

// ASCII white space as HTML and URLs define it: space, tab, LF, FF, CR.
constexpr bool isAsciiSpace(char c)
{
    // One compare for the common case of a letter or a byte of a UTF-8 sequence.
    return static_cast<unsigned char>(c) <= ' ' &&
           (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r');
}

// HTTP's optional white space.
constexpr bool isHttpSpace(char c)
{
    return c == ' ' || c == '\t';
}

constexpr bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The value of a hexadecimal digit, or -1.
constexpr int asciiHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// text equals lowerLiteral with ASCII letters of text compared case-insensitively.
constexpr bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowerLiteral)
{
    if (text.size() != lowerLiteral.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (asciiLower(text[i]) != lowerLiteral[i])
            return false;
    }
    return true;
}

// Without leading and trailing ASCII white space.
QByteArrayView trimmedAscii(QByteArrayView text);
// Without HTTP's optional white space (spaces and tabs) at either end, nor a stray CR at the end
// of a header line.
QByteArrayView trimmedHttpSpace(QByteArrayView text);

constexpr std::string_view trimmedAscii(std::string_view s)
{
    while (!s.empty() && isAsciiSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isAsciiSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace velmorix
