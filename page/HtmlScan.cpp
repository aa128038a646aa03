// The page walk on libxml2's HTML parser events: which elements are hidden, which break lines,
// which hold links, with an explicit stack of open elements instead of recursion.
#include "page/HtmlScan.h"

#include "core/Ascii.h"
#include "page/InnerTextTee.h"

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
    unsigned long long workBudget = kErrorWorkBudget;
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

void onError(void *userData, xmlErrorPtr error)
{
    auto &w = *static_cast<Walker *>(userData);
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
    runParser(utf8, *walker);
    if (walker->stopped) {
        const QByteArray cleaned = withoutStrayEndTags(utf8);
        scan = HtmlScan();
        // The first pass's walker goes before its observer does.
        walker.reset();
        walker = newWalker();
        runParser(cleaned, *walker);
        // The share read, of the page as it came.
        walker->cutAt = walker->cutAt * utf8.size() / qMax<qsizetype>(1, cleaned.size());
    }
    if (walker->stopped)
        scan.cutAtPercent = int(qBound(qsizetype(0), walker->cutAt * 100 / utf8.size(), qsizetype(99)));
    if (inputRead)
        inputRead();
    scan.innerText = walker->text.result();
    return scan;
}

} // namespace velmorix
