// The innerText walk over a parser's element events: which elements are rendered and how, which
// hold links, with an explicit stack of open elements instead of recursion. Fed by libxml2's HTML
// parser (HtmlParserDriver) or by anything that gives the same events with names from one
// libxml2 dictionary.
#pragma once

#include "page/HtmlScan.h"
#include "page/InlineStyle.h"
#include "page/InnerTextTee.h"
#include "page/RenderingTable.h"

#include <libxml/xmlstring.h>
// after xmlstring.h, which it needs
#include <libxml/dict.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmorix {

class PageWalk {
public:
    // The walk fills scan's links and metadata.
    PageWalk(HtmlScan &scan, ScanObserver *observer);
    // Before the first event: names given to the walk come from dict, and a p whose name is not
    // from it is one the parser made up.
    void setDictionary(xmlDictPtr dict) { m_dict = dict; }

    // attributes: name, value, ..., nullptr, or nullptr for none.
    void startElement(const xmlChar *name, const xmlChar **attributes);
    void endElement();
    void characters(const char *text, std::size_t length);
    // A p end tag with no p open: an empty paragraph in browsers.
    void strayParagraphEnd();

    // Elements open now.
    std::size_t depth() const { return m_open.size(); }
    // Nothing after this point is read.
    void stop() { m_stopped = true; }
    bool stopped() const { return m_stopped; }

    void reserve(std::size_t bytes) { m_text.reserve(bytes); }
    QString innerText() const { return m_text.result(); }

private:
    enum class SelectPart : std::uint8_t { Outside, Options, Option };

    // What an element passes on to its content.
    struct Context {
        bool none = false; // not rendered at all (display:none, the content of a replaced element)
        bool visible = true;
        bool flexParent = false;    // its element children are blocks, its text runs too
        bool mathParent = false;    // a MathML element other than a token: its element children are blocks
        bool closedDetails = false; // only the first summary of a closed details is rendered
        WhiteSpace whiteSpace = WhiteSpace::Normal;
        TextTransform transform = TextTransform::None;
        SelectPart select = SelectPart::Outside; // in a select only the options' text is rendered
        bool svg = false;                        // inside an svg element
        bool svgNoText = false;                  // in SVG outside a text element: its text is not drawn
        bool turkic = false;                     // lang tr or az: their own i and I in text-transform
    };

    struct Frame {
        Context saved; // the context around the element, back in force at its end
        unsigned applied = 0;
    };

    struct TableState {
        bool rowSeen = false;
        bool cellSeen = false;
    };

    TagInfo infoOf(const xmlChar *name);
    bool inBody() const { return m_bodyDepth > 0 || m_bodyEnded; }
    void linksAndMetadata(const TagInfo &info, const xmlChar **attributes);
    void noteMetaCharset(const xmlChar **attributes);
    Display displayOf(const TagInfo &info, const xmlChar **attributes, const InlineStyle &style);
    void inheritContext(const TagInfo &info, const xmlChar **attributes, const InlineStyle &style,
                        Display display);
    void breakLines(const TagInfo &info, Display display, Frame &frame);

    HtmlScan &m_scan;
    ScanObserver *m_observer;
    xmlDictPtr m_dict = nullptr;
    InnerTextTee m_text;
    std::vector<Frame> m_open;
    std::vector<TableState> m_tables{TableState{}}; // the first stands for cells outside any table
    Context m_context;
    int m_noMarkupDepth = 0;
    int m_bodyDepth = 0;
    bool m_bodyEnded = false; // content after the body's end still belongs to it, as in browsers
    bool m_preStart = false;  // a line break right after <pre> is no content
    bool m_stopped = false;
    std::unordered_map<const xmlChar *, TagInfo> m_infoCache; // names come from the dictionary
    std::string m_transformed;
    std::string m_restored; // text with its control characters back
};

} // namespace velmorix
