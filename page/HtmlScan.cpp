// The page walk on libxml2's HTML parser events: which elements are rendered and how (block,
// inline, table parts, preformatted), which hold links, with an explicit stack of open elements
// instead of recursion. The markup is first rewritten by the standard's tokenizer rules
// (MarkupNormalizer), so libxml2 builds its events from what a browser's tokenizer would read.
#include "page/HtmlScan.h"

#include "core/Ascii.h"
#include "page/Charset.h"
#include "page/InlineStyle.h"
#include "page/InnerTextTee.h"
#include "page/MarkupNormalizer.h"

#include <QLocale>
#include <QString>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmorix {

namespace {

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
};

struct TagInfo {
    Display display = Display::Inline;
    unsigned flags = 0;
};

// What the browsers' default style sheet and the standard's rendering section give each element.
const std::unordered_map<std::string_view, TagInfo> &tagTable()
{
    static const std::unordered_map<std::string_view, TagInfo> table = [] {
        std::unordered_map<std::string_view, TagInfo> map;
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
        for (const char *name : {"img", "input", "textarea", "video", "audio", "canvas", "iframe", "embed",
                                 "meter", "progress", "keygen"}) {
            map[name].display = Display::InlineBlock;
            map[name].flags |= Replaced;
        }
        for (const char *name : {"button", "marquee", "select"})
            map[name].display = Display::InlineBlock;
        map["tr"].display = Display::Row;
        map["td"].display = Display::Cell;
        map["th"].display = Display::Cell;
        for (const char *name : {"thead", "tbody", "tfoot"})
            map[name].display = Display::RowGroup;
        for (const char *name : {"template", "noscript"})
            map[name].flags |= NoMarkup;
        for (const char *name : {"pre", "listing", "plaintext", "xmp", "textarea"})
            map[name].flags |= PreDefault;
        for (const char *name : {"pre", "listing", "textarea"})
            map[name].flags |= LeadingNewline;
        map["p"].flags |= Paragraph;
        map["table"].flags |= Table;
        map["body"].flags |= Body;
        map["br"].flags |= LineBreak;
        map["a"].flags |= Anchor;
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
        map["foreignobject"].flags |= ForeignObject;
        return map;
    }();
    return table;
}

// Beyond this much stack scanning for stray tags the parser is stopped, keeping what it has read:
// libxml2 looks through all open elements for each stray end tag, so 1 MB of unclosed elements and
// stray end tags would keep it busy for half a minute. A real page stays far below the budget.
constexpr unsigned long long kErrorWorkBudget = 200'000'000ULL;

struct TableState {
    bool rowSeen = false;
    bool cellSeen = false;
};

enum class SelectPart : std::uint8_t { Outside, Options, Option };

// What an element passes on to its content.
struct Context {
    bool none = false; // not rendered at all (display:none, the content of a replaced element)
    bool visible = true;
    bool flexParent = false;    // its element children are blocks, its text runs too
    bool closedDetails = false; // only the first summary of a closed details is rendered
    WhiteSpace whiteSpace = WhiteSpace::Normal;
    TextTransform transform = TextTransform::None;
    SelectPart select = SelectPart::Outside; // in a select only the options' text is rendered
    bool svg = false;                        // inside an svg element
    bool svgNoText = false;                  // in SVG outside a text element: its text is not drawn
    bool turkic = false;                     // lang tr or az: their own i and I in text-transform
};

enum Applied : unsigned {
    AppliedNoMarkup = 1u << 0,
    AppliedBody = 1u << 1,
    AppliedParagraph = 1u << 2,
    AppliedBlock = 1u << 3,
    AppliedInlineBlock = 1u << 4,
    AppliedTable = 1u << 5,
    AppliedCell = 1u << 6,
    AppliedPre = 1u << 7,
    SummarySeen = 1u << 8, // of a details: its first summary has come
};

struct Frame {
    Context saved; // the context around the element, back in force at its end
    unsigned applied = 0;
};

struct Walker {
    xmlParserCtxtPtr ctxt = nullptr;
    HtmlScan *scan = nullptr;
    ScanObserver *observer = nullptr;
    InnerTextTee text;
    std::vector<Frame> open;
    std::vector<TableState> tables{TableState{}}; // the first stands for cells outside any table
    Context context;
    int noMarkupDepth = 0;
    int bodyDepth = 0;
    bool bodyEnded = false; // content after the body's end still belongs to it, as in browsers
    bool preStart = false;  // a line break right after <pre> is no content
    bool stopped = false;
    unsigned long long errorWork = 0;
    unsigned long long workBudget = kErrorWorkBudget;
    qsizetype cutAt = 0;                                    // bytes read when the budget stopped the parser
    std::unordered_map<const xmlChar *, TagInfo> infoCache; // names come from the parser's dictionary
    std::string transformed;
};

TagInfo infoOf(Walker &w, const xmlChar *name)
{
    const auto cached = w.infoCache.find(name);
    if (cached != w.infoCache.end())
        return cached->second;
    const auto &table = tagTable();
    const auto found = table.find(std::string_view(reinterpret_cast<const char *>(name)));
    TagInfo info = found == table.end() ? TagInfo{} : found->second;
    // libxml2 wraps text that stands outside any element in a p of its own making (its name is not
    // from the parser's dictionary); a browser puts such text in the body as it is.
    if ((info.flags & Paragraph) && !xmlDictOwns(w.ctxt->dict, name))
        info = TagInfo{};
    w.infoCache.emplace(name, info);
    return info;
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

bool hasAttribute(const xmlChar **atts, const char *name)
{
    bool present = false;
    attribute(atts, name, present);
    return present;
}

QString fromXml(const xmlChar *value)
{
    return value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
}

bool inBody(const Walker &w)
{
    return w.bodyDepth > 0 || w.bodyEnded;
}

void noteMetaCharset(Walker &w, const xmlChar **atts)
{
    // A page with hundreds of meta elements would say nothing new after the first few.
    constexpr qsizetype kMostLabels = 8;
    if (w.scan->metaCharsets.size() >= kMostLabels)
        return;
    bool present = false;
    if (const xmlChar *charset = attribute(atts, "charset", present)) {
        w.scan->metaCharsets.append(QByteArray(reinterpret_cast<const char *>(charset)));
        return;
    }
    const xmlChar *httpEquiv = attribute(atts, "http-equiv", present);
    const xmlChar *content = attribute(atts, "content", present);
    if (httpEquiv && content &&
        equalsIgnoringAsciiCase(trimmedAscii(std::string_view(reinterpret_cast<const char *>(httpEquiv))),
                                "content-type")) {
        const QByteArray label = charsetFromMetaContent(reinterpret_cast<const char *>(content));
        if (!label.isEmpty())
            w.scan->metaCharsets.append(label);
    }
}

// The display an element gets from its tag, its attributes, its style and where it stands.
Display displayOf(Walker &w, const TagInfo &info, const xmlChar **atts, const InlineStyle &style)
{
    Display display = info.display;
    // A template's content is another document's, whatever its style says.
    if (info.flags & NoMarkup)
        return Display::None;
    if (style.display != Display::Unset)
        display = style.display;
    else if (hasAttribute(atts, "hidden"))
        display = Display::None;
    if ((info.flags & Dialog) && !hasAttribute(atts, "open"))
        display = Display::None;
    if (info.flags & Input) {
        bool present = false;
        const xmlChar *type = attribute(atts, "type", present);
        if (type && equalsIgnoringAsciiCase(reinterpret_cast<const char *>(type), "hidden"))
            display = Display::None;
    }
    if (w.context.closedDetails) {
        Frame &details = w.open.back();
        if ((info.flags & Summary) && !(details.applied & SummarySeen))
            details.applied |= SummarySeen;
        else
            display = Display::None;
    }
    if (w.context.select == SelectPart::Options && !(info.flags & (Option | OptGroup)))
        display = Display::None;
    if (display == Display::None)
        return display;
    if (display == Display::Contents)
        display = Display::Inline;
    if ((style.outOfFlow || w.context.flexParent) &&
        (display == Display::Inline || display == Display::InlineBlock))
        display = Display::Block;
    return display;
}

void onStartElement(void *userData, const xmlChar *name, const xmlChar **atts)
{
    auto &w = *static_cast<Walker *>(userData);
    if (w.stopped)
        return;
    const TagInfo info = infoOf(w, name);
    Frame frame{w.context, 0};
    if (w.observer)
        w.observer->startElement(reinterpret_cast<const char *>(name),
                                 reinterpret_cast<const char *const *>(atts));
    // Links belong to the document whether they are shown or not.
    if (w.noMarkupDepth == 0 && (info.flags & (Anchor | Base))) {
        bool present = false;
        const xmlChar *href = attribute(atts, "href", present);
        if (present) {
            if (info.flags & Anchor)
                w.scan->hrefs.append(fromXml(href));
            else if (!w.scan->baseHref)
                w.scan->baseHref = fromXml(href);
        }
    }
    if ((info.flags & Meta) && w.noMarkupDepth == 0)
        noteMetaCharset(w, atts);
    if (info.flags & NoMarkup) {
        ++w.noMarkupDepth;
        frame.applied |= AppliedNoMarkup;
    }
    if (info.flags & Body) {
        ++w.bodyDepth;
        frame.applied |= AppliedBody;
    }
    if (w.context.none) {
        w.open.push_back(frame);
        return;
    }
    bool present = false;
    const xmlChar *styleValue = attribute(atts, "style", present);
    const InlineStyle style =
        styleValue ? parseInlineStyle(reinterpret_cast<const char *>(styleValue)) : InlineStyle{};
    const Display display = displayOf(w, info, atts, style);
    Context &c = w.context;
    c.closedDetails = false;
    if (display == Display::None) {
        c.none = true;
        w.open.push_back(frame);
        return;
    }
    w.preStart = false;
    if (style.visibility != Visibility::Unset)
        c.visible = style.visibility == Visibility::Visible;
    if (style.whiteSpace != WhiteSpace::Unset)
        c.whiteSpace = style.whiteSpace;
    else if (info.flags & PreDefault)
        c.whiteSpace = WhiteSpace::Pre;
    if (style.transform != TextTransform::Unset)
        c.transform = style.transform;
    c.flexParent = display == Display::Flex;
    if (info.flags & Select)
        c.select = SelectPart::Options;
    else if (info.flags & Option)
        c.select = SelectPart::Option;
    else if ((info.flags & OptGroup) && c.select != SelectPart::Outside)
        c.select = SelectPart::Options; // outside a select an optgroup is a block like any other
    if ((info.flags & Details) && !hasAttribute(atts, "open"))
        c.closedDetails = true;
    if (info.flags & Svg) {
        c.svg = true;
        c.svgNoText = true;
    } else if (c.svg && (info.flags & SvgText)) {
        c.svgNoText = false;
    } else if (c.svg && (info.flags & ForeignObject)) {
        c.svg = false;
        c.svgNoText = false;
    }
    if (const xmlChar *lang = attribute(atts, "lang", present)) {
        const std::string_view l = trimmedAscii(std::string_view(reinterpret_cast<const char *>(lang)));
        const std::string_view primary = l.substr(0, l.find('-'));
        c.turkic = equalsIgnoringAsciiCase(primary, "tr") || equalsIgnoringAsciiCase(primary, "az");
    }

    if (inBody(w) && c.visible) {
        if (info.flags & Paragraph) {
            w.text.requiredLineBreaks(2);
            frame.applied |= AppliedParagraph;
        } else if (display == Display::Block || display == Display::Flex || display == Display::Caption) {
            w.text.requiredLineBreaks(1);
            frame.applied |= AppliedBlock;
        } else if (display == Display::InlineBlock) {
            w.text.inlineBlockStart();
            frame.applied |= AppliedInlineBlock;
        }
        if (info.flags & Table) {
            w.tables.push_back(TableState{});
            frame.applied |= AppliedTable;
        }
        if (display == Display::Row) {
            TableState &table = w.tables.back();
            if (table.rowSeen)
                w.text.lineBreak();
            table.rowSeen = true;
            table.cellSeen = false;
        }
        if (display == Display::Cell) {
            TableState &table = w.tables.back();
            if (table.cellSeen)
                w.text.tab();
            else
                w.text.cellEdge();
            table.cellSeen = true;
            frame.applied |= AppliedCell;
        }
        if (info.flags & LineBreak)
            w.text.lineBreak();
        if (info.flags & LeadingNewline)
            w.preStart = true;
    }
    if (info.flags & Replaced)
        c.none = true;
    w.open.push_back(frame);
}

void onEndElement(void *userData, const xmlChar *)
{
    auto &w = *static_cast<Walker *>(userData);
    if (w.stopped || w.open.empty())
        return;
    const Frame frame = w.open.back();
    w.open.pop_back();
    if (w.observer)
        w.observer->endElement();
    w.context = frame.saved;
    const unsigned applied = frame.applied;
    if (applied & AppliedNoMarkup)
        --w.noMarkupDepth;
    w.preStart = false;
    if (applied & AppliedCell)
        w.text.cellEdge();
    if (applied & AppliedTable)
        w.tables.pop_back();
    if (applied & AppliedParagraph)
        w.text.requiredLineBreaks(2);
    else if (applied & AppliedBlock)
        w.text.requiredLineBreaks(1);
    else if (applied & AppliedInlineBlock)
        w.text.inlineBlockEnd();
    if (applied & AppliedBody) {
        if (--w.bodyDepth == 0)
            w.bodyEnded = true;
    }
}

bool isBlank(const char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (!isAsciiSpace(p[i]))
            return false;
    }
    return true;
}

// The text as text-transform shows it. Capitalize raises the first letter of each word of the run.
void transform(std::string &out, const char *p, std::size_t n, TextTransform how, bool turkic)
{
    QString text = QString::fromUtf8(p, qsizetype(n));
    if (how == TextTransform::Upper) {
        text = turkic ? QLocale(QLocale::Turkish).toUpper(text) : text.toUpper();
    } else if (how == TextTransform::Lower) {
        text = turkic ? QLocale(QLocale::Turkish).toLower(text) : text.toLower();
    } else {
        bool wordStart = true;
        for (QChar &c : text) {
            if (c.isLetterOrNumber()) {
                if (wordStart)
                    c = c.toUpper();
                wordStart = false;
            } else {
                wordStart = c.isSpace() || c.isPunct();
            }
        }
    }
    out = text.toStdString();
}

void onCharacters(void *userData, const xmlChar *chars, int length)
{
    auto &w = *static_cast<Walker *>(userData);
    const Context &c = w.context;
    if (w.stopped || c.none || !c.visible || c.closedDetails || c.select == SelectPart::Options ||
        c.svgNoText || !inBody(w) || length <= 0)
        return;
    const char *p = reinterpret_cast<const char *>(chars);
    std::size_t n = std::size_t(length);
    if (c.transform != TextTransform::None && c.transform != TextTransform::Unset) {
        transform(w.transformed, p, n, c.transform, c.turkic);
        p = w.transformed.data();
        n = w.transformed.size();
    }
    // Text straight inside a flex or grid container is a block of its own.
    const bool anonymousBlock = c.flexParent && !isBlank(p, n);
    if (anonymousBlock)
        w.text.requiredLineBreaks(1);
    if (c.whiteSpace == WhiteSpace::Pre) {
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
    } else if (c.whiteSpace == WhiteSpace::PreLine) {
        w.text.preLine(p, n);
    } else {
        w.text.text(p, n);
    }
    if (anonymousBlock)
        w.text.requiredLineBreaks(1);
}

void onRawText(void *, const xmlChar *, int)
{
    // script and style content: never shown
}

void onError(void *userData, xmlErrorPtr error)
{
    auto &w = *static_cast<Walker *>(userData);
    // A p end tag with no p open makes an empty paragraph in browsers; libxml2 drops it.
    if (error && error->code == XML_ERR_TAG_NAME_MISMATCH && error->str1 &&
        std::strcmp(error->str1, "p") == 0 && !w.stopped && !w.context.none && w.context.visible && inBody(w))
        w.text.requiredLineBreaks(2);
    // Most costly errors are stray tags, each costing libxml2 a look through every open element. An
    // end tag that closes the elements left open inside its own costs one error per element closed.
    static constexpr char kClosed[] = "Opening and ending tag mismatch";
    const bool closed =
        error && error->message && std::strncmp(error->message, kClosed, sizeof kClosed - 1) == 0;
    w.errorWork += closed ? 1 : w.open.size() + 1;
    if (w.errorWork > w.workBudget && !w.stopped) {
        w.stopped = true;
        if (const xmlParserInputPtr input = w.ctxt->input; input && input->base && input->end > input->base)
            w.cutAt = qsizetype(input->consumed) + qsizetype(input->cur - input->base);
        xmlStopParser(w.ctxt);
    }
}

// One pass of the parser over utf8 into walker, whose scan and text it fills.
void runParser(QByteArrayView utf8, Walker &walker)
{
    // The parser reads the caller's bytes where they are: a copy of its own would cost as much again
    // at the page cap.
    htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
    if (!ctxt)
        return;
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateStatic(
        utf8.data(), int(qMin<qsizetype>(utf8.size(), INT_MAX)), XML_CHAR_ENCODING_NONE);
    xmlParserInputPtr input = buffer ? xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE) : nullptr;
    if (!input) {
        if (buffer)
            xmlFreeParserInputBuffer(buffer);
        htmlFreeParserCtxt(ctxt);
        return;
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

    walker.ctxt = ctxt;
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
    walker.ctxt = nullptr;
}

bool isTagNameByte(char c)
{
    return isAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.';
}

// Elements libxml2 opens and closes at once, and the ones whose end tags it treats apart (it makes
// them up, or they close what it made up): their end tags are always left in place.
bool isKeptEndTag(std::string_view name)
{
    static const std::string_view kept[] = {"html",  "head",     "body",    "p",      "br",    "area",
                                            "base",  "basefont", "col",     "embed",  "frame", "hr",
                                            "img",   "input",    "isindex", "keygen", "link",  "meta",
                                            "param", "source",   "track",   "wbr",    "form"};
    for (std::string_view k : kept)
        if (name == k)
            return true;
    return false;
}

// The page without its stray end tags: end tags of a name that no start tag before them has
// opened, counting starts and ends as they come (comments, script and style passed over). libxml2
// ignores such a tag, but only after looking through every open element, which on pages of many
// unclosed elements costs the square of their number. An element libxml2 closed on its own still
// counts as open here, so its stray end tags stay: the count only errs on the side of keeping.
QByteArray withoutStrayEndTags(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    std::unordered_map<std::string, qsizetype> open;
    const char *p = in.data();
    const char *const end = p + in.size();
    std::string name;
    auto readName = [&](const char *q) {
        name.clear();
        while (q < end && isTagNameByte(*q)) {
            name += asciiLower(*q);
            ++q;
        }
        return q;
    };
    auto find = [&](const char *from, std::string_view what) {
        const std::string_view rest(from, std::size_t(end - from));
        const std::size_t at = rest.find(what);
        return at == std::string_view::npos ? end : from + at + what.size();
    };
    while (p < end) {
        const char *lt = static_cast<const char *>(std::memchr(p, '<', std::size_t(end - p)));
        if (!lt) {
            out.append(p, end - p);
            break;
        }
        out.append(p, lt - p);
        p = lt;
        if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            const char *q = find(p + 4, "-->");
            out.append(p, q - p);
            p = q;
        } else if (end - p >= 2 && (p[1] == '!' || p[1] == '?')) {
            const char *q = find(p + 2, ">");
            out.append(p, q - p);
            p = q;
        } else if (end - p >= 3 && p[1] == '/' && isAsciiAlpha(p[2])) {
            readName(p + 2);
            const char *q = find(p + 2, ">");
            auto it = open.find(name);
            if (it != open.end() && it->second > 0) {
                --it->second;
                out.append(p, q - p);
            } else if (isKeptEndTag(name)) {
                out.append(p, q - p);
            }
            p = q;
        } else if (end - p >= 2 && isAsciiAlpha(p[1])) {
            const char *q = readName(p + 1);
            const std::string tag = name;
            // To the tag's end, past quoted attribute values.
            char quote = 0;
            while (q < end && (quote || *q != '>')) {
                if (quote && *q == quote)
                    quote = 0;
                else if (!quote && (*q == '"' || *q == '\''))
                    quote = *q;
                ++q;
            }
            const bool selfClosing = q < end && q[-1] == '/';
            if (q < end)
                ++q;
            if (!selfClosing)
                ++open[tag];
            out.append(p, q - p);
            p = q;
            if (tag == "script" || tag == "style") {
                // Raw text up to the element's own end tag, whatever it holds.
                const std::string closing = "</" + tag;
                const char *r = p;
                while (r < end) {
                    const char *next = static_cast<const char *>(std::memchr(r, '<', std::size_t(end - r)));
                    if (!next) {
                        r = end;
                        break;
                    }
                    if (std::size_t(end - next) >= closing.size() &&
                        std::equal(closing.begin(), closing.end(), next,
                                   [](char a, char b) { return a == asciiLower(b); })) {
                        r = next;
                        break;
                    }
                    r = next + 1;
                }
                out.append(p, r - p);
                p = r;
            }
        } else {
            out.append(p, 1);
            ++p;
        }
    }
    return out;
}

} // namespace

HtmlScan scanHtml(QByteArrayView utf8, const std::function<ScanObserver *()> &newObserver,
                  const std::function<void()> &inputRead)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    HtmlScan scan;
    if (utf8.isEmpty())
        return scan;
    // libxml2 reads the markup as the standard's tokenizer gives it.
    std::string normalized = normalizeMarkup(std::string_view(utf8.data(), std::size_t(utf8.size())));
    if (normalized.empty())
        return scan;
    // The parser reads the rewritten copy only, so the input can go before the parse, the largest
    // moment of a page at the cap.
    if (inputRead)
        inputRead();
    const QByteArrayView markup(normalized.data(), qsizetype(normalized.size()));
    auto newWalker = [&] {
        auto walker = std::make_unique<Walker>();
        walker->scan = &scan;
        walker->observer = newObserver ? newObserver() : nullptr;
        if (walker->observer)
            walker->text.follow(&walker->observer->followers());
        return walker;
    };
    // A first pass with a tenth of the budget: a page that spends it is read once more without its
    // stray end tags, with the whole budget, so that most such pages are read whole and in far less
    // time. A page that stays below it is read as it stands.
    std::unique_ptr<Walker> walker = newWalker();
    walker->workBudget = kErrorWorkBudget / 10;
    runParser(markup, *walker);
    qsizetype readSize = markup.size();
    if (walker->stopped) {
        const QByteArray cleaned = withoutStrayEndTags(markup);
        scan = HtmlScan();
        // The first pass's walker goes before its observer does.
        walker.reset();
        walker = newWalker();
        runParser(cleaned, *walker);
        readSize = cleaned.size();
    }
    // The share read, of the page as the parser had it.
    if (walker->stopped)
        scan.cutAtPercent =
            int(qBound(qsizetype(0), walker->cutAt * 100 / qMax<qsizetype>(1, readSize), qsizetype(99)));
    normalized = std::string();
    scan.innerText = walker->text.result();
    return scan;
}

} // namespace velmorix
