// Character references (&amp;, &#150;, &copy without its semicolon) read as the HTML standard's
// tokenizer reads them, on UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmorix {

// Reads the reference that starts at text[0] ('&') and appends what it stands for to out, as UTF-8.
// Returns the number of bytes it took; 0 when there is no reference there (the '&' is a plain
// character). In an attribute value, a named reference without its semicolon that is followed by
// '=' or a letter or digit is no reference, as in browsers (so "?a=1&copy=2" stays a query).
std::size_t readCharacterReference(std::string_view text, bool bInAttribute, std::string &out);

// The code point a numeric reference gives: windows-1252's reading for 0x80 to 0x9F, U+FFFD for 0,
// surrogates and values beyond Unicode.
char32_t numericReferenceValue(unsigned long value);

void appendUtf8(std::string &out, char32_t c);

} // namespace velmorix
