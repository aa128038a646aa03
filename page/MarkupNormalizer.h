// Rewrites a page's markup into the form that libxml2's HTML parser (which follows the rules from
// before the HTML standard) reads the way the standard's tokenizer reads the original: references
// resolved, comments and bogus markup as browsers end them, void elements closed, the content of
// raw text elements kept away from the parser, and only the attributes the page walk reads.
#pragma once

#include <string>
#include <string_view>

namespace velmorix {

// utf8 is valid UTF-8; the result has no NUL bytes. Control characters of text (other than white
// space) come out as the private-use characters U+F781 to U+F79F, which libxml2 keeps.
std::string normalizeMarkup(std::string_view utf8);

// The control character a private-use character of the rewritten text stands for, or 0.
constexpr char controlStoodInBy(char32_t c)
{
    return c > 0xF780 && c < 0xF7A0 ? char(c - 0xF780) : 0;
}

} // namespace velmorix
