// The rendering table as data: which elements are hidden, blocks, replaced, table parts, and
// which the walk treats apart.
#include "page/RenderingTable.h"

#include <unordered_map>

namespace velmorix {

namespace {

// What the browsers' default style sheet and the standard's rendering section give each element.
const std::unordered_map<std::string_view, TagInfo> &tagTable()
{
    // Built on the first call and shared by later ones. The keys are views of string literals,
    // which outlive the map, so no name is copied.
    static const std::unordered_map<std::string_view, TagInfo> table = [] {
        std::unordered_map<std::string_view, TagInfo> map;
        // map[name] makes an inline entry without flags when the name is new, so the lists may
        // overlap: each sets only the display or adds a flag. Apart from template and noscript, an
        // inline style can still show these elements.
        for (const char *name :
             {"head",    "script",   "style",    "title",    "meta",     "link", "base",
              "noembed", "noframes", "frameset", "frame",    "datalist", "rp",   "param",
              "source",  "track",    "area",     "template", "noscript", "col",  "colgroup"})
            map[name].display = Display::None;
        for (const char *name :
             {"address", "article",  "aside",     "blockquote", "center",   "dd",         "details", "dialog",
              "dir",     "div",      "dl",        "dt",         "fieldset", "figcaption", "figure",  "footer",
              "form",    "h1",       "h2",        "h3",         "h4",       "h5",         "h6",      "header",
              "hgroup",  "hr",       "legend",    "li",         "listing",  "main",       "menu",    "nav",
              "ol",      "p",        "plaintext", "pre",        "search",   "section",    "summary", "ul",
              "xmp",     "optgroup", "option",    "table",      "caption"})
            map[name].display = Display::Block;
        // PageWalk still gives such an element its inline-block edges, then drops everything
        // inside it.
        for (const char *name : {"img", "input", "textarea", "video", "audio", "canvas", "iframe", "embed",
                                 "meter", "progress", "keygen"}) {
            map[name].display = Display::InlineBlock;
            map[name].flags |= Replaced;
        }
        // An svg is laid out whole, like an image, though its text elements are drawn.
        for (const char *name : {"button", "marquee", "select", "svg"})
            map[name].display = Display::InlineBlock;
        map["tr"].display = Display::Row;
        map["td"].display = Display::Cell;
        map["th"].display = Display::Cell;
        // The walk adds no line break for a row group; the breaks come from its rows.
        for (const char *name : {"thead", "tbody", "tfoot"})
            map[name].display = Display::RowGroup;
        // PageWalk checks this flag before any style, so display: block cannot show the content of
        // these two, and links inside them are skipped.
        for (const char *name : {"template", "noscript"})
            map[name].flags |= NoMarkup;
        for (const char *name : {"pre", "listing", "plaintext", "xmp", "textarea"})
            map[name].flags |= PreDefault;
        for (const char *name : {"pre", "listing", "textarea"})
            map[name].flags |= LeadingNewline;
        // The walk tests this flag before the display, so p asks for two line breaks instead of
        // the single one of a block.
        map["p"].flags |= Paragraph;
        map["table"].flags |= Table;
        // body is in none of the display lists and stays inline, so it asks for no line break
        // itself.
        map["body"].flags |= Body;
        map["br"].flags |= LineBreak;
        map["a"].flags |= Anchor;
        // An area is not displayed, yet its href is collected, because the walk reads links before
        // it works out the display.
        map["area"].flags |= Anchor;
        map["base"].flags |= Base;
        map["select"].flags |= Select;
        map["option"].flags |= Option;
        map["optgroup"].flags |= OptGroup;
        map["details"].flags |= Details;
        map["summary"].flags |= Summary;
        map["dialog"].flags |= Dialog;
        map["input"].flags |= Input;
        map["meta"].flags |= Meta;
        map["svg"].flags |= Svg;
        map["text"].flags |= SvgText;
        // Keys are matched exactly, so this one is in lower case although SVG spells it
        // foreignObject.
        map["foreignobject"].flags |= ForeignObject;
        map["math"].flags |= MathRoot;
        for (const char *name : {"mi", "mn", "mo", "ms", "mtext"})
            map[name].flags |= MathToken;
        return map;
    }();
    return table;
}

} // namespace

// The answer depends on the name alone, which is what lets PageWalk cache it per name.
TagInfo renderingOf(std::string_view name)
{
    const auto &table = tagTable();
    const auto found = table.find(name);
    return found == table.end() ? TagInfo{} : found->second;
}

} // namespace velmorix
