// Rewrites a page's markup into the form that libxml2's HTML parser (which follows the rules from
// before the HTML standard) reads the way the standard's tokenizer reads the original: references
// resolved, comments and bogus markup as browsers end them, void elements closed, the content of
// raw text elements kept away from the parser, and only the attributes the page walk reads.
#pragma once

#include <string>
#include <string_view>

namespace velmorix {

// utf8 is valid UTF-8 without NUL bytes; so is the result.
std::string normalizeMarkup(std::string_view utf8);

} // namespace velmorix
