// The page walk on libxml2's HTML parser events: which elements are hidden, which break lines,
// which hold links, with an explicit stack of open elements instead of recursion.
#include "page/HtmlScan.h"

#include "core/Ascii.h"
#include "page/InnerTextTee.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmorix {

namespace {

enum ElementFlag : unsigned {
    Hidden = 1u << 0,    // not rendered by default
    Block = 1u << 1,     // starts and ends on its own line
    Paragraph = 1u << 2, // an empty line before and after
    Pre = 1u << 3,       // white space kept
    Table = 1u << 4,
    Row = 1u << 5,
    Cell = 1u << 6,
    NoMarkup = 1u << 7, // a browser reads its content as text or keeps it out of the document: no links
    Body = 1u << 8,
    LineBreak = 1u << 9,
    Anchor = 1u << 10, // a, area
    Base = 1u << 11,
};

const std::unordered_map<std::string_view, unsigned> &elementFlags()
{
    static const std::unordered_map<std::string_view, unsigned> flags = [] {
        std::unordered_map<std::string_view, unsigned> map;
        for (const char *name :
             {"head",    "script",   "style",    "title", "meta",     "link",  "base",  "iframe",
              "noembed", "noframes", "frameset", "frame", "datalist", "rp",    "video", "audio",
              "canvas",  "param",    "source",   "track", "area",     "embed", "select"})
            map[name] |= Hidden;
        for (const char *name : {"noscript", "template"})
            map[name] |= Hidden | NoMarkup;
        for (const char *name : {"title", "textarea", "xmp", "iframe", "noembed", "noframes", "plaintext"})
            map[name] |= NoMarkup;
        for (const char *name :
             {"address", "article",   "aside",   "blockquote", "center",   "dd",         "details", "dialog",
              "dir",     "div",       "dl",      "dt",         "fieldset", "figcaption", "figure",  "footer",
              "form",    "h1",        "h2",      "h3",         "h4",       "h5",         "h6",      "header",
              "hgroup",  "hr",        "legend",  "li",         "listing",  "main",       "menu",    "nav",
              "ol",      "plaintext", "pre",     "search",     "section",  "summary",    "table",   "caption",
              "ul",      "xmp",       "optgroup"})
            map[name] |= Block;
        for (const char *name : {"pre", "listing", "plaintext", "xmp", "textarea"})
            map[name] |= Pre;
        map["p"] |= Paragraph;
        map["table"] |= Table;
        map["tr"] |= Row;
        map["td"] |= Cell;
        map["th"] |= Cell;
        map["body"] |= Body;
        map["br"] |= LineBreak;
        map["a"] |= Anchor;
        map["area"] |= Anchor;
        map["base"] |= Base;
        return map;
    }();
    return flags;
}

// Beyond this much stack scanning for stray tags the parser is stopped, keeping what it has read:
// libxml2 looks through all open elements for each stray end tag, so 1 MB of unclosed elements and
// stray end tags would keep it busy for half a minute. A real page stays far below the budget.
constexpr unsigned long long kErrorWorkBudget = 200'000'000ULL;

struct TableState {
    bool rowSeen = false;
    bool cellSeen = false;
};

struct Walker {
    xmlParserCtxtPtr ctxt = nullptr;
    HtmlScan *scan = nullptr;
    ScanObserver *observer = nullptr;
    InnerTextTee text;
    std::vector<unsigned> open;                   // per open element: the flags whose effect its end undoes
    std::vector<TableState> tables{TableState{}}; // the first stands for cells outside any table
    int hiddenDepth = 0;
    int preDepth = 0;
    int noMarkupDepth = 0;
    int bodyDepth = 0;
    bool bodyEnded = false; // content after the body's end still belongs to it, as in browsers
    bool preStart = false;  // a line break right after <pre> is no content
    bool stopped = false;
    unsigned long long errorWork = 0;
    qsizetype cutAt = 0;                                     // bytes read when the budget stopped the parser
    std::unordered_map<const xmlChar *, unsigned> flagCache; // names come from the parser's dictionary
};

unsigned flagsOf(Walker &w, const xmlChar *name)
{
    const auto cached = w.flagCache.find(name);
    if (cached != w.flagCache.end())
        return cached->second;
    const auto &table = elementFlags();
    const auto found = table.find(std::string_view(reinterpret_cast<const char *>(name)));
    unsigned flags = found == table.end() ? 0u : found->second;
    // libxml2 wraps text that stands outside any element in a p of its own making (its name is not
    // from the parser's dictionary); a browser puts such text in the body as it is.
    if ((flags & Paragraph) && !xmlDictOwns(w.ctxt->dict, name))
        flags = 0;
    w.flagCache.emplace(name, flags);
    return flags;
}

bool equalsAscii(const xmlChar *value, const char *literal)
{
    return std::strcmp(reinterpret_cast<const char *>(value), literal) == 0;
}

const xmlChar *attribute(const xmlChar **atts, const char *name, bool &present)
{
    present = false;
    for (const xmlChar **a = atts; a && *a; a += 2) {
        if (equalsAscii(a[0], name)) {
            present = true;
            return a[1];
        }
    }
    return nullptr;
}

// An inline style that hides the element: display:none or visibility:hidden|collapse.
bool styleHides(std::string_view style)
{
    while (!style.empty()) {
        const std::size_t semicolon = style.find(';');
        const std::string_view declaration = style.substr(0, semicolon);
        style = semicolon == std::string_view::npos ? std::string_view() : style.substr(semicolon + 1);
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view property = trimmedAscii(declaration.substr(0, colon));
        std::string_view value = trimmedAscii(declaration.substr(colon + 1));
        const std::size_t bang = value.find('!');
        if (bang != std::string_view::npos)
            value = trimmedAscii(value.substr(0, bang));
        if (equalsIgnoringAsciiCase(property, "display") && equalsIgnoringAsciiCase(value, "none"))
            return true;
        if (equalsIgnoringAsciiCase(property, "visibility") &&
            (equalsIgnoringAsciiCase(value, "hidden") || equalsIgnoringAsciiCase(value, "collapse")))
            return true;
    }
    return false;
}

bool hiddenByAttributes(const xmlChar **atts)
{
    for (const xmlChar **a = atts; a && *a; a += 2) {
        if (equalsAscii(a[0], "hidden"))
            return true;
        if (a[1] && equalsAscii(a[0], "style") && styleHides(reinterpret_cast<const char *>(a[1])))
            return true;
    }
    return false;
}

QString fromXml(const xmlChar *value)
{
    return value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
}

bool inBody(const Walker &w)
{
    return w.bodyDepth > 0 || w.bodyEnded;
}

void onStartElement(void *userData, const xmlChar *name, const xmlChar **atts)
{
    auto &w = *static_cast<Walker *>(userData);
    if (w.stopped)
        return;
    const unsigned flags = flagsOf(w, name);
    unsigned applied = 0;
    if (w.observer)
        w.observer->startElement(reinterpret_cast<const char *>(name),
                                 reinterpret_cast<const char *const *>(atts));
    // Links belong to the document whether they are shown or not.
    if (w.noMarkupDepth == 0 && (flags & (Anchor | Base))) {
        bool present = false;
        const xmlChar *href = attribute(atts, "href", present);
        if (present) {
            if (flags & Anchor)
                w.scan->hrefs.append(fromXml(href));
            else if (!w.scan->baseHref)
                w.scan->baseHref = fromXml(href);
        }
    }
    if (flags & NoMarkup) {
        ++w.noMarkupDepth;
        applied |= NoMarkup;
    }
    if (w.hiddenDepth > 0 || (flags & Hidden) || hiddenByAttributes(atts)) {
        ++w.hiddenDepth;
        w.open.push_back(applied | Hidden);
        return;
    }
    w.preStart = false;
    if (flags & Body) {
        ++w.bodyDepth;
        applied |= Body;
    }
    if (inBody(w)) {
        if (flags & Paragraph) {
            w.text.requiredLineBreaks(2);
            applied |= Paragraph;
        } else if (flags & Block) {
            w.text.requiredLineBreaks(1);
            applied |= Block;
        }
        if (flags & Table) {
            w.tables.push_back(TableState{});
            applied |= Table;
        }
        if (flags & Row) {
            TableState &table = w.tables.back();
            if (table.rowSeen)
                w.text.lineBreak();
            table.rowSeen = true;
            table.cellSeen = false;
        }
        if (flags & Cell) {
            TableState &table = w.tables.back();
            if (table.cellSeen)
                w.text.tab();
            else
                w.text.cellEdge();
            table.cellSeen = true;
            applied |= Cell;
        }
        if (flags & LineBreak)
            w.text.lineBreak();
        if (flags & Pre) {
            ++w.preDepth;
            w.preStart = true;
            applied |= Pre;
        }
    }
    w.open.push_back(applied);
}

void onEndElement(void *userData, const xmlChar *)
{
    auto &w = *static_cast<Walker *>(userData);
    if (w.stopped || w.open.empty())
        return;
    const unsigned applied = w.open.back();
    w.open.pop_back();
    if (w.observer)
        w.observer->endElement();
    if (applied & NoMarkup)
        --w.noMarkupDepth;
    if (applied & Hidden) {
        --w.hiddenDepth;
        return;
    }
    if (applied & Pre) {
        --w.preDepth;
        w.preStart = false;
    }
    if (applied & Cell)
        w.text.cellEdge();
    if (applied & Table)
        w.tables.pop_back();
    if (applied & Paragraph)
        w.text.requiredLineBreaks(2);
    else if (applied & Block)
        w.text.requiredLineBreaks(1);
    if (applied & Body) {
        if (--w.bodyDepth == 0)
            w.bodyEnded = true;
    }
}

void onCharacters(void *userData, const xmlChar *chars, int length)
{
    auto &w = *static_cast<Walker *>(userData);
    if (w.stopped || w.hiddenDepth > 0 || !inBody(w) || length <= 0)
        return;
    const char *p = reinterpret_cast<const char *>(chars);
    std::size_t n = std::size_t(length);
    if (w.preDepth == 0) {
        w.text.text(p, n);
        return;
    }
    if (w.preStart) {
        w.preStart = false;
        if (*p == '\n') {
            ++p;
            --n;
        } else if (*p == '\r') {
            ++p;
            --n;
            if (n > 0 && *p == '\n') {
                ++p;
                --n;
            }
        }
    }
    w.text.preformatted(p, n);
}

void onRawText(void *, const xmlChar *, int)
{
    // script and style content: never shown
}

void onError(void *userData, xmlErrorPtr)
{
    auto &w = *static_cast<Walker *>(userData);
    // Most costly errors are stray tags, each costing libxml2 a look through every open element.
    w.errorWork += w.open.size() + 1;
    if (w.errorWork > kErrorWorkBudget && !w.stopped) {
        w.stopped = true;
        if (const xmlParserInputPtr input = w.ctxt->input; input && input->base && input->end > input->base)
            w.cutAt = qsizetype(input->consumed) + qsizetype(input->cur - input->base);
        xmlStopParser(w.ctxt);
    }
}

} // namespace

HtmlScan scanHtml(QByteArrayView utf8, ScanObserver *observer, const std::function<void()> &inputRead)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    HtmlScan scan;
    if (utf8.isEmpty())
        return scan;
    // The parser reads the caller's bytes where they are: a copy of its own would cost as much again
    // at the page cap.
    htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
    if (!ctxt)
        return scan;
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateStatic(
        utf8.data(), int(qMin<qsizetype>(utf8.size(), INT_MAX)), XML_CHAR_ENCODING_NONE);
    xmlParserInputPtr input = buffer ? xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE) : nullptr;
    if (!input) {
        if (buffer)
            xmlFreeParserInputBuffer(buffer);
        htmlFreeParserCtxt(ctxt);
        return scan;
    }
    inputPush(ctxt, input);

    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC; // so that errors go to serror, never to stderr
    sax.startElement = onStartElement;
    sax.endElement = onEndElement;
    sax.characters = onCharacters;
    sax.ignorableWhitespace = onCharacters;
    sax.cdataBlock = onRawText;
    sax.serror = onError;

    Walker walker;
    walker.ctxt = ctxt;
    walker.scan = &scan;
    walker.observer = observer;
    if (observer)
        walker.text.follow(&observer->followers());
    walker.text.reserve(std::size_t(utf8.size() / 2));
    walker.open.reserve(64);

    htmlSAXHandlerPtr ownSax = ctxt->sax;
    ctxt->sax = &sax;
    ctxt->userData = &walker;
    htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                 HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    // The bytes are UTF-8 whatever the page declares; IGNORE_ENC keeps libxml2 from re-reading them.
    if (xmlCharEncodingHandlerPtr utf8Handler = xmlFindCharEncodingHandler("UTF-8"))
        xmlSwitchToEncoding(ctxt, utf8Handler);
    htmlParseDocument(ctxt);
    ctxt->sax = ownSax;
    ctxt->userData = ctxt;
    if (ctxt->myDoc)
        xmlFreeDoc(ctxt->myDoc);
    htmlFreeParserCtxt(ctxt);

    if (walker.stopped)
        scan.cutAtPercent = int(qBound(qsizetype(0), walker.cutAt * 100 / utf8.size(), qsizetype(99)));
    if (inputRead)
        inputRead();
    scan.innerText = walker.text.result();
    return scan;
}

} // namespace velmorix
