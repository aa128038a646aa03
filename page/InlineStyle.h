// The declarations of a style attribute that decide what text is rendered and how: display,
// visibility, white-space, text-transform, float, position and content-visibility.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmorix {

enum class Display : std::uint8_t {
    Unset,
    None,
    Inline,
    Block,       // block, list-item, flow-root, table and the like: a line of its own
    InlineBlock, // inline-block, inline-flex, inline-grid, inline-table
    Flex,        // flex and grid: their children are blocks
    Row,
    Cell,
    Caption,
    RowGroup, // table-row-group and its header and footer forms, columns
    Contents,
};
enum class Visibility : std::uint8_t { Unset, Visible, Hidden };
enum class WhiteSpace : std::uint8_t { Unset, Normal, Pre, PreLine };
enum class TextTransform : std::uint8_t { Unset, None, Upper, Lower, Capitalize };

struct InlineStyle {
    Display display = Display::Unset;
    Visibility visibility = Visibility::Unset;
    WhiteSpace whiteSpace = WhiteSpace::Unset;
    TextTransform transform = TextTransform::Unset;
    bool outOfFlow = false;     // floated or absolutely positioned: laid out as a block
    bool contentHidden = false; // content-visibility: hidden: neither it nor its content is drawn
};

// The declarations as CSS reads them: comments ignored, property names and keywords in any case,
// the last valid declaration of a property winning unless an earlier one is !important.
InlineStyle parseInlineStyle(std::string_view style);

} // namespace velmorix
