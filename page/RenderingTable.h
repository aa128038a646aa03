// What the browsers' default style sheet and the standard's rendering rules give each element:
// its display and the few roles the page walk treats apart.
#pragma once

#include "page/InlineStyle.h"

#include <string_view>

namespace velmorix {

enum TagFlag : unsigned {
    Paragraph = 1u << 0,      // an empty line before and after
    PreDefault = 1u << 1,     // white space kept
    LeadingNewline = 1u << 2, // a line break right after the start tag is no content
    Table = 1u << 3,
    NoMarkup = 1u << 4, // its content is no part of the document: no links
    Body = 1u << 5,
    LineBreak = 1u << 6,
    Anchor = 1u << 7, // a, area
    Base = 1u << 8,
    Replaced = 1u << 9, // laid out whole, its content never shown
    Select = 1u << 10,
    Option = 1u << 11,
    OptGroup = 1u << 12,
    Details = 1u << 13,
    Summary = 1u << 14,
    Dialog = 1u << 15,
    Input = 1u << 16,
    Meta = 1u << 17,
    Svg = 1u << 18,
    SvgText = 1u << 19,       // text, the one SVG element whose own text is drawn
    ForeignObject = 1u << 20, // HTML again inside SVG
    MathRoot = 1u << 21,      // math: its element children are laid out as blocks
    MathToken = 1u << 22,     // mi, mn, mo, ms, mtext: their content is text again
};

struct TagInfo {
    Display display = Display::Inline;
    unsigned flags = 0;
};

// name in lower case; an element the table does not know is inline.
TagInfo renderingOf(std::string_view name);

} // namespace velmorix
