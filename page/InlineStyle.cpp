// A style attribute read for the few properties that change a page's visible text.
#include "page/InlineStyle.h"

#include "core/Ascii.h"

#include <string>

namespace velmorix {

namespace {

std::string withoutComments(std::string_view style)
{
    std::string out;
    out.reserve(style.size());
    for (std::size_t i = 0; i < style.size();) {
        if (style[i] == '/' && i + 1 < style.size() && style[i + 1] == '*') {
            const std::size_t end = style.find("*/", i + 2);
            i = end == std::string_view::npos ? style.size() : end + 2;
            out += ' ';
            continue;
        }
        out += style[i++];
    }
    return out;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = asciiLower(c);
    return out;
}

Display displayOf(const std::string &v)
{
    if (v == "none")
        return Display::None;
    if (v == "inline" || v == "inline flow" || v == "ruby")
        return Display::Inline;
    if (v == "block" || v == "list-item" || v == "flow-root" || v == "table" || v == "block flow" ||
        v == "block flow-root" || v == "run-in")
        return Display::Block;
    if (v == "inline-block" || v == "inline-table" || v == "inline-flex" || v == "inline-grid" ||
        v == "inline flow-root")
        return Display::InlineBlock;
    if (v == "flex" || v == "grid" || v == "block flex" || v == "block grid")
        return Display::Flex;
    if (v == "table-row")
        return Display::Row;
    if (v == "table-cell")
        return Display::Cell;
    if (v == "table-caption")
        return Display::Caption;
    if (v == "table-row-group" || v == "table-header-group" || v == "table-footer-group" ||
        v == "table-column" || v == "table-column-group")
        return Display::RowGroup;
    if (v == "contents")
        return Display::Contents;
    return Display::Unset;
}

Visibility visibilityOf(const std::string &v)
{
    if (v == "visible")
        return Visibility::Visible;
    if (v == "hidden" || v == "collapse")
        return Visibility::Hidden;
    return Visibility::Unset;
}

WhiteSpace whiteSpaceOf(const std::string &v)
{
    if (v == "normal" || v == "nowrap")
        return WhiteSpace::Normal;
    if (v == "pre" || v == "pre-wrap" || v == "break-spaces")
        return WhiteSpace::Pre;
    if (v == "pre-line")
        return WhiteSpace::PreLine;
    return WhiteSpace::Unset;
}

TextTransform transformOf(const std::string &v)
{
    if (v == "none")
        return TextTransform::None;
    if (v == "uppercase")
        return TextTransform::Upper;
    if (v == "lowercase")
        return TextTransform::Lower;
    if (v == "capitalize")
        return TextTransform::Capitalize;
    return TextTransform::Unset;
}

// One property's winning value so far, and whether it was !important.
template <typename T> struct Slot {
    T value{};
    bool important = false;

    void offer(T candidate, bool bImportant)
    {
        if (candidate == T{} || (important && !bImportant))
            return;
        value = candidate;
        important = bImportant;
    }
};

} // namespace

InlineStyle parseInlineStyle(std::string_view style)
{
    const std::string text = withoutComments(style);
    Slot<Display> display;
    Slot<Visibility> visibility;
    Slot<WhiteSpace> whiteSpace;
    Slot<TextTransform> transform;
    Slot<int> floated;           // 1 none, 2 floated
    Slot<int> positioned;        // 1 in flow, 2 out of it
    Slot<int> contentVisibility; // 1 shown, 2 hidden
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view declaration = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string property = lower(trimmedAscii(declaration.substr(0, colon)));
        std::string_view rawValue = trimmedAscii(declaration.substr(colon + 1));
        bool important = false;
        const std::size_t bang = rawValue.rfind('!');
        if (bang != std::string_view::npos) {
            if (!equalsIgnoringAsciiCase(trimmedAscii(rawValue.substr(bang + 1)), "important"))
                continue; // an invalid declaration
            important = true;
            rawValue = trimmedAscii(rawValue.substr(0, bang));
        }
        // Keywords separated by any white space, as one space.
        std::string value;
        for (const char c : lower(rawValue)) {
            if (isAsciiSpace(c)) {
                if (!value.empty() && value.back() != ' ')
                    value += ' ';
            } else {
                value += c;
            }
        }
        if (property == "display") {
            display.offer(displayOf(value), important);
        } else if (property == "visibility") {
            visibility.offer(visibilityOf(value), important);
        } else if (property == "white-space") {
            whiteSpace.offer(whiteSpaceOf(value), important);
        } else if (property == "text-transform") {
            transform.offer(transformOf(value), important);
        } else if (property == "float") {
            floated.offer(
                value == "left" || value == "right" || value == "inline-start" || value == "inline-end" ? 2
                : value == "none"                                                                       ? 1
                                                                                                        : 0,
                important);
        } else if (property == "content-visibility") {
            contentVisibility.offer(value == "hidden"                       ? 2
                                    : value == "visible" || value == "auto" ? 1
                                                                            : 0,
                                    important);
        } else if (property == "position") {
            positioned.offer(value == "absolute" || value == "fixed"                         ? 2
                             : value == "static" || value == "relative" || value == "sticky" ? 1
                                                                                             : 0,
                             important);
        }
    }
    InlineStyle result;
    result.display = display.value;
    result.visibility = visibility.value;
    result.whiteSpace = whiteSpace.value;
    result.transform = transform.value;
    result.outOfFlow = floated.value == 2 || positioned.value == 2;
    result.contentHidden = contentVisibility.value == 2;
    return result;
}

} // namespace velmorix
