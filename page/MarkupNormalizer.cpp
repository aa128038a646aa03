// The HTML standard's tokenizer, as far as text and links depend on it, writing a token stream that
// libxml2 2.9 cannot misread. libxml2's own tokenizer cannot be told to follow the standard, and
// neither ICU nor Qt has an HTML tokenizer, so this one is written here; the tree is still built by
// libxml2.
#include "page/MarkupNormalizer.h"

#include "core/Ascii.h"
#include "page/CharRefs.h"
#include "page/FormattingAdoption.h"
#include "page/InlineStyle.h"
#include "page/TableFoster.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmorix {

namespace {

// Elements that have no content and no end tag.
bool isVoid(std::string_view name)
{
    for (std::string_view v : {"br", "img", "input", "meta", "link", "hr", "area", "base", "col", "embed",
                               "source", "track", "wbr", "param", "keygen", "basefont", "bgsound", "frame"}) {
        if (name == v)
            return true;
    }
    return false;
}

enum class Content { Normal, Dropped, Literal, RestLiteral };

// How the tokenizer reads an element's content: markup, or text up to its end tag. The text of
// elements never shown (scripts, styles, text areas, frames' fallbacks) is dropped; the text of xmp
// and plaintext is shown as written, in a pre.
Content contentOf(std::string_view name)
{
    for (std::string_view d :
         {"script", "style", "textarea", "title", "noscript", "noembed", "noframes", "iframe"}) {
        if (name == d)
            return Content::Dropped;
    }
    if (name == "xmp")
        return Content::Literal;
    if (name == "plaintext")
        return Content::RestLiteral;
    return Content::Normal;
}

// The attributes the page walk and the entry scan read; the rest are not given to the parser.
bool isKeptAttribute(std::string_view name)
{
    for (std::string_view k : {"href", "style", "hidden", "open", "http-equiv", "content", "charset", "type",
                               "lang", "itemprop", "class", "datetime", "align", "id"}) {
        if (name == k)
            return true;
    }
    return false;
}

// Control characters other than white space, which libxml2 drops from text; browsers keep them.
constexpr bool isStoodInControl(char c)
{
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F);
}

constexpr std::array<bool, 256> kTextStop = [] {
    std::array<bool, 256> stop{};
    stop['<'] = true;
    stop['&'] = true;
    stop[0] = true;
    for (int c = 1; c < 0x20; ++c)
        stop[std::size_t(c)] = isStoodInControl(char(c));
    return stop;
}();

// A control character in text as the private-use character that stands in for it up to the page
// walk (controlStandIn in the header).
void appendControlStandIn(std::string &out, char c)
{
    out += char(0xEF);
    out += char(0x9E);
    out += char(0x80 + c);
}

bool isTagNameChar(char c)
{
    return isAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Elements libxml2 opens and closes at once, and the ones whose end tags it treats apart (it makes
// them up, or they close what it made up): their end tags are written even with none open.
bool isKeptEndTag(std::string_view name)
{
    for (std::string_view k : {"html", "head", "body", "p", "form", "isindex"}) {
        if (name == k)
            return true;
    }
    return false;
}

// Start tags written per element name, less their end tags. An end tag of a name no start tag has
// opened is dropped: libxml2 ignores it, but only after looking through every open element, which
// on pages of many unclosed elements costs the square of their number. An element libxml2 closed
// on its own still counts as open here, so its stray end tags stay: the count errs on keeping.
using OpenCounts = std::unordered_map<std::string, std::size_t>;

class Normalizer {
public:
    explicit Normalizer(std::string_view in) : m_in(in), m_counts(m_ownCounts)
    {
        reserve();
        m_adoption.setBudget(4 * in.size()); // mending stays linear on pages misnested throughout
    }

    // The content of a noscript, read on its own: browsers that run scripts read it as text, so
    // whatever it leaves open ends with it, and its end tags end nothing outside it.
    struct Nested {};
    Normalizer(std::string_view in, Nested) : m_in(in), m_nested(true), m_counts(m_ownCounts) { reserve(); }

    void reserve() { m_out.reserve(m_in.size() + m_in.size() / 16); }

    std::string run()
    {
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '<')
                markup();
            else if (c == '&')
                textToken([this] {
                    reopenFormatting();
                    reference();
                });
            else if (c == '\0')
                ++m_pos; // dropped from text, as browsers' tree construction drops it
            else if (isStoodInControl(c))
                textToken([this] {
                    reopenFormatting();
                    appendControlStandIn(m_out, m_in[m_pos++]);
                });
            else
                textToken([this] {
                    reopenFormatting();
                    textRun();
                });
        }
        m_foster.closeAll(m_out);
        for (auto it = m_openNames.rbegin(); it != m_openNames.rend(); ++it) {
            m_out += "</";
            m_out += *it;
            m_out += '>';
        }
        return std::move(m_out);
    }

private:
    bool at(std::size_t i, char c) const { return i < m_in.size() && m_in[i] == c; }

    bool startsWithIgnoringCase(std::size_t i, std::string_view lower) const
    {
        return i + lower.size() <= m_in.size() &&
               equalsIgnoringAsciiCase(m_in.substr(i, lower.size()), lower);
    }

    void textRun()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_in.size() && !kTextStop[static_cast<unsigned char>(m_in[m_pos])])
            ++m_pos;
        m_out.append(m_in, start, m_pos - start);
    }

    void appendEscaped(std::string_view text)
    {
        for (const char c : text) {
            if (c == '<')
                m_out += "&lt;";
            else if (c == '&')
                m_out += "&amp;";
            else if (c == '\0')
                m_out += "\uFFFD";
            else if (isStoodInControl(c))
                appendControlStandIn(m_out, c);
            else
                m_out += c;
        }
    }

    void reference()
    {
        m_scratch.clear();
        const std::size_t length = readCharacterReference(m_in.substr(m_pos), false, m_scratch);
        if (length == 0) {
            m_out += "&amp;";
            ++m_pos;
            return;
        }
        appendEscaped(m_scratch);
        m_pos += length;
    }

    // Skips to just past the next '>' (or the end): a bogus comment.
    void skipPast(char end)
    {
        const std::size_t found = m_in.find(end, m_pos);
        m_pos = found == std::string_view::npos ? m_in.size() : found + 1;
    }

    void comment()
    {
        std::size_t i = m_pos + 4;
        if (at(i, '>')) {
            m_pos = i + 1; // <!-->
            return;
        }
        if (at(i, '-') && at(i + 1, '>')) {
            m_pos = i + 2; // <!--->
            return;
        }
        for (;;) {
            const std::size_t dashes = m_in.find("--", i);
            if (dashes == std::string_view::npos) {
                m_pos = m_in.size();
                return;
            }
            if (at(dashes + 2, '>')) {
                m_pos = dashes + 3;
                return;
            }
            if (at(dashes + 2, '!') && at(dashes + 3, '>')) {
                m_pos = dashes + 4;
                return;
            }
            i = dashes + 1;
        }
    }

    void markup()
    {
        const std::size_t next = m_pos + 1;
        if (next < m_in.size() && isAsciiAlpha(m_in[next])) {
            tag(false);
        } else if (at(next, '/')) {
            if (next + 1 < m_in.size() && isAsciiAlpha(m_in[next + 1])) {
                tag(true);
            } else if (at(next + 1, '>')) {
                m_pos = next + 2; // </> is nothing
            } else if (next + 1 >= m_in.size()) {
                m_out += "&lt;/";
                m_pos = m_in.size();
            } else {
                skipPast('>');
            }
        } else if (at(next, '!')) {
            if (at(next + 1, '-') && at(next + 2, '-'))
                comment();
            else
                skipPast('>'); // a doctype, CDATA outside foreign content, <! x >: nothing to show
        } else if (at(next, '?')) {
            skipPast('>');
        } else {
            m_out += "&lt;";
            ++m_pos;
        }
    }

    struct Attribute {
        std::string name;
        std::string value;
    };

    // Reads a tag from '<' on. False when the page ends inside it (the tag then counts for nothing).
    bool readTag(bool bEnd, std::string &name, std::vector<Attribute> &attributes, bool &selfClosing)
    {
        std::size_t i = m_pos + (bEnd ? 2 : 1);
        name.clear();
        attributes.clear();
        selfClosing = false;
        while (i < m_in.size() && !isAsciiSpace(m_in[i]) && m_in[i] != '/' && m_in[i] != '>')
            name += asciiLower(m_in[i++]);
        for (;;) {
            while (i < m_in.size() && isAsciiSpace(m_in[i]))
                ++i;
            if (i >= m_in.size())
                return false;
            if (m_in[i] == '>') {
                m_pos = i + 1;
                return true;
            }
            if (m_in[i] == '/') {
                ++i;
                if (at(i, '>')) {
                    selfClosing = true;
                    m_pos = i + 1;
                    return true;
                }
                continue;
            }
            Attribute attribute;
            attribute.name += asciiLower(m_in[i++]); // may be '='
            while (i < m_in.size() && !isAsciiSpace(m_in[i]) && m_in[i] != '/' && m_in[i] != '>' &&
                   m_in[i] != '=')
                attribute.name += asciiLower(m_in[i++]);
            while (i < m_in.size() && isAsciiSpace(m_in[i]))
                ++i;
            if (at(i, '=')) {
                ++i;
                while (i < m_in.size() && isAsciiSpace(m_in[i]))
                    ++i;
                std::size_t valueStart = i;
                std::size_t valueEnd = i;
                if (at(i, '"') || at(i, '\'')) {
                    const std::size_t close = m_in.find(m_in[i], i + 1);
                    if (close == std::string_view::npos)
                        return false;
                    valueStart = i + 1;
                    valueEnd = close;
                    i = close + 1;
                } else {
                    while (i < m_in.size() && !isAsciiSpace(m_in[i]) && m_in[i] != '>')
                        ++i;
                    valueEnd = i;
                }
                if (!bEnd && isKeptAttribute(attribute.name))
                    attribute.value = attributeValue(m_in.substr(valueStart, valueEnd - valueStart));
            }
            if (bEnd || !isKeptAttribute(attribute.name))
                continue;
            bool seen = false;
            for (const Attribute &a : attributes)
                seen = seen || a.name == attribute.name;
            if (!seen)
                attributes.push_back(std::move(attribute));
        }
    }

    static std::string attributeValue(std::string_view raw)
    {
        std::string value;
        value.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size();) {
            if (raw[i] == '&') {
                const std::size_t length = readCharacterReference(raw.substr(i), true, value);
                if (length > 0) {
                    i += length;
                    continue;
                }
            }
            if (raw[i] == '\0') {
                value += "\uFFFD";
                ++i;
                continue;
            }
            value += raw[i++];
        }
        return value;
    }

    void writeStartTag(std::string_view name, const std::vector<Attribute> &attributes, bool bClosed)
    {
        const std::size_t tagStart = m_out.size();
        m_out += '<';
        m_out += parserName(name);
        // The entry scan tells the site's header, footer and navigation by their own names. No page's
        // attribute of this name reaches the parser, so it cannot say otherwise.
        if (isNewBlock(name)) {
            m_out += " x-element=\"";
            m_out += name;
            m_out += '"';
        }
        if (!bClosed) {
            ++m_counts[m_parserName];
            if (m_nested)
                m_openNames.push_back(m_parserName);
        }
        for (const Attribute &a : attributes) {
            m_out += ' ';
            m_out += a.name;
            m_out += "=\"";
            for (const char c : a.value) {
                if (c == '"')
                    m_out += "&quot;";
                else if (c == '&')
                    m_out += "&amp;";
                else if (c == '<')
                    m_out += "&lt;";
                else
                    m_out += c;
            }
            m_out += '"';
        }
        m_out += bClosed ? "/>" : ">";
        if (!bClosed)
            m_adoption.opened(m_parserName, tagStart, m_out, !tracked());
    }

    // Where the positions in m_out the adoption keeps stay valid: not in a noscript's content, not
    // while a table may move markup into another buffer, not in SVG or MathML.
    bool tracked() const { return !m_nested && !m_foster.inTable() && m_foreignDepth == 0; }

    // Text and inline elements start again the formatting elements an end tag ended with others.
    void reopenFormatting()
    {
        if (!m_adoption.mayReopen())
            return;
        if (!tracked() || m_inSelect) {
            m_adoption.forgetAllEnded();
            return;
        }
        m_adoption.reopen(m_out, [this](const std::string &name) { ++m_counts[name]; });
    }

    // Start tags that end an open p: blocks, lists and their items, headings.
    static bool closesParagraph(std::string_view name)
    {
        static constexpr std::array<std::string_view, 40> kNames{
            "address", "article", "aside",    "blockquote", "center",    "details", "dialog",  "dir",
            "div",     "dl",      "fieldset", "figcaption", "figure",    "footer",  "header",  "hgroup",
            "main",    "menu",    "nav",      "ol",         "p",         "search",  "section", "summary",
            "ul",      "h1",      "h2",       "h3",         "h4",        "h5",      "h6",      "pre",
            "listing", "form",    "hr",       "xmp",        "plaintext", "li",      "dd",      "dt"};
        return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
    }

    // Start tags before which a browser starts no formatting element again: those blocks (xmp
    // aside), and elements of the head, of tables and of ruby.
    static bool reopensNothing(std::string_view name)
    {
        static constexpr std::array<std::string_view, 36> kNames{
            "table",  "textarea", "iframe",   "noembed", "noscript", "noframes", "frameset", "frame",
            "html",   "body",     "head",     "base",    "basefont", "bgsound",  "link",     "meta",
            "script", "style",    "template", "title",   "caption",  "col",      "colgroup", "tbody",
            "td",     "tfoot",    "th",       "thead",   "tr",       "param",    "source",   "track",
            "rb",     "rp",       "rt",       "rtc"};
        if (closesParagraph(name))
            return name != "xmp";
        return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
    }

    // The blocks of the HTML standard newer than libxml2: they go to it as the div they render as,
    // so that their start ends an open p as in browsers.
    static bool isNewBlock(std::string_view name)
    {
        for (std::string_view block : {"article", "aside", "figcaption", "figure", "footer", "header",
                                       "hgroup", "main", "nav", "section", "search"}) {
            if (name == block)
                return true;
        }
        return false;
    }

    // A name libxml2 reads whole: characters it does not take in a name become '-'.
    const std::string &parserName(std::string_view name)
    {
        if (isNewBlock(name))
            name = "div";
        m_parserName.clear();
        for (const char c : name)
            m_parserName += isTagNameChar(c) ? c : '-';
        return m_parserName;
    }

    void writeEndTag(std::string_view name)
    {
        const std::string &written = parserName(name);
        if (m_adoption.mayReopen() && tracked() && !m_adoption.isOpen(written))
            m_adoption.forgetEnded(written);
        const auto open = m_counts.find(written);
        if (open != m_counts.end() && open->second > 0)
            --open->second;
        else if (!isKeptEndTag(written) || m_nested)
            return;
        if (tracked())
            m_adoption.closing(written, m_out);
        popOpen(written);
        m_out += "</";
        m_out += written;
        m_out += '>';
    }

    // An end tag the table fostering wrote itself.
    void ended(std::string_view name)
    {
        m_adoption.closed(name);
        const auto open = m_counts.find(std::string(name));
        if (open != m_counts.end() && open->second > 0)
            --open->second;
        popOpen(name);
    }

    // In a noscript's content, the elements still open: an end tag ends the last of its name and
    // those opened after it.
    void popOpen(std::string_view name)
    {
        const auto open = std::find(m_openNames.rbegin(), m_openNames.rend(), name);
        if (open != m_openNames.rend())
            m_openNames.erase(std::next(open).base(), m_openNames.end());
    }

    // Up to the end tag of a raw text element (or the end of the page), which it consumes.
    std::string_view rawContent(std::string_view name)
    {
        const std::size_t lt = name == "script" ? scriptDataEnd() : rawTextEnd(name);
        if (lt == std::string_view::npos) {
            const std::string_view content = m_in.substr(m_pos);
            m_pos = m_in.size();
            return content;
        }
        const std::string_view content = m_in.substr(m_pos, lt - m_pos);
        m_pos = lt;
        std::string endName;
        std::vector<Attribute> ignored;
        bool selfClosing = false;
        if (!readTag(true, endName, ignored, selfClosing))
            m_pos = m_in.size();
        return content;
    }

    // name at i, as a whole tag name: followed by white space, '/', '>' or the end.
    bool tagNameAt(std::size_t i, std::string_view name) const
    {
        const std::size_t after = i + name.size();
        return startsWithIgnoringCase(i, name) && (after >= m_in.size() || isAsciiSpace(m_in[after]) ||
                                                   m_in[after] == '/' || m_in[after] == '>');
    }

    // Where the end tag of a raw text element starts, from m_pos on.
    std::size_t rawTextEnd(std::string_view name) const
    {
        for (std::size_t i = m_pos;;) {
            const std::size_t lt = m_in.find("</", i);
            if (lt == std::string_view::npos || tagNameAt(lt + 2, name))
                return lt;
            i = lt + 2;
        }
    }

    // The same for a script, whose data may hide its end tag: after "<!--" a "<script" starts a
    // part where "</script>" only ends that part, and "-->" ends both.
    std::size_t scriptDataEnd() const
    {
        enum class State { Data, Escaped, DoubleEscaped } state = State::Data;
        for (std::size_t i = m_pos; i < m_in.size();) {
            const char c = m_in[i];
            if (state != State::Data && c == '-' && at(i + 1, '-')) {
                while (at(i, '-'))
                    ++i;
                if (at(i, '>')) {
                    state = State::Data;
                    ++i;
                }
                continue;
            }
            if (c != '<') {
                ++i;
                continue;
            }
            if (at(i + 1, '/') && tagNameAt(i + 2, "script")) {
                if (state != State::DoubleEscaped)
                    return i;
                state = State::Escaped;
                i += 8;
            } else if (state == State::Data && startsWithIgnoringCase(i, "<!--")) {
                state = State::Escaped;
                i += 2; // its dashes may end it at once: "<!-->"
            } else if (state == State::Escaped && tagNameAt(i + 1, "script")) {
                state = State::DoubleEscaped;
                i += 7;
            } else {
                ++i;
            }
        }
        return std::string_view::npos;
    }

    // Text goes into the table or before it; white space alone stays.
    template <typename Write> void textToken(Write write)
    {
        if ((m_foreignDepth > 0 && !m_foster.fostering()) || !m_foster.active()) {
            write();
            return;
        }
        const std::size_t mark = m_out.size();
        write();
        m_foster.text(m_out, mark);
    }

    bool isHiddenInput() const
    {
        if (m_name != "input")
            return false;
        for (const Attribute &a : m_attributes) {
            if (a.name == "type" &&
                equalsIgnoringAsciiCase(trimmedAscii(std::string_view(a.value)), "hidden"))
                return true;
        }
        return false;
    }

    void tag(bool bEnd)
    {
        if (!readTag(bEnd, m_name, m_attributes, m_selfClosing)) {
            m_pos = m_in.size();
            return;
        }
        if (m_name == "image")
            m_name = "img";
        if (m_foreignDepth == 0 && m_inSelect && !keptInSelect(bEnd))
            return;
        emit(bEnd);
    }

    // The tag in m_name, before its table when the table fosters it.
    void emit(bool bEnd)
    {
        // SVG or MathML moved before a table takes its content along.
        const bool foreignRootEnd = bEnd && m_foreignDepth == 1 && (m_name == "svg" || m_name == "math");
        if (m_foreignDepth > 0 && !foreignRootEnd && m_foster.fostering()) {
            std::swap(m_out, m_foster.fostered());
            writeTag(bEnd);
            std::swap(m_out, m_foster.fostered());
            return;
        }
        if ((m_foreignDepth == 0 || foreignRootEnd) &&
            m_foster.tag(m_name, bEnd, !isVoid(m_name) && contentOf(m_name) == Content::Normal,
                         isHiddenInput(), m_out)) {
            std::swap(m_out, m_foster.fostered());
            writeTag(bEnd);
            std::swap(m_out, m_foster.fostered());
            return;
        }
        writeTag(bEnd);
    }

    // In a select only its own parts are markup: other tags are dropped and their text stays in
    // it. A text field or (in a table) a table part ends the select first; another select ends it.
    bool keptInSelect(bool bEnd)
    {

        const std::string_view n = m_name;
        const bool tablePart = m_foster.inTable() &&
                               isOneOf(n, {"caption", "table", "tbody", "tfoot", "thead", "tr", "td", "th"});
        if (bEnd) {
            if (n == "select")
                m_inSelect = false;
            else if (tablePart)
                endSelect();
            return n == "select" || n == "option" || n == "optgroup" || n == "template" || n == "a" ||
                   tablePart;
        }
        // Links stay links there, as browsers that let a select hold any content keep them.
        if (n == "option" || n == "optgroup" || n == "hr" || n == "script" || n == "template" || n == "a" ||
            n == "area")
            return true;
        if (n == "select") {
            endSelect();
            return false;
        }
        if (isOneOf(n, {"input", "keygen", "textarea"}) || tablePart) {
            endSelect();
            return true;
        }
        return false;
    }

    void endSelect()
    {
        const std::string name = std::exchange(m_name, "select");
        const std::vector<Attribute> attributes = std::exchange(m_attributes, {});
        emit(true);
        m_name = name;
        m_attributes = attributes;
        m_inSelect = false;
    }

    static bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
    {
        for (std::string_view n : names) {
            if (name == n)
                return true;
        }
        return false;
    }

    void writeTag(bool bEnd)
    {
        if (!bEnd && m_foreignDepth == 0) {
            if (m_name == "a" && tracked()) {
                // A link inside a link ends the first, as its end tag would.
                m_adoption.forgetEnded("a");
                if (m_adoption.isOpen("a"))
                    writeEndTag("a");
            }
            // A block ends an open paragraph, and the formatting elements in it with it.
            if (tracked() && closesParagraph(m_name) && m_adoption.isParagraphOpen())
                writeEndTag("p");
            if (m_adoption.mayReopen() && !reopensNothing(m_name))
                reopenFormatting();
        }
        const bool foreign = m_name == "svg" || m_name == "math";
        if (bEnd) {
            if (foreign && m_foreignDepth > 0)
                --m_foreignDepth;
            if (m_name == "br")
                m_out += "<br/>"; // a browser reads </br> as <br>
            else if (!isVoid(m_name))
                writeEndTag(m_name);
            return;
        }
        if (m_foreignDepth > 0) {
            // Inside SVG and MathML a self-closing tag closes its element.
            writeStartTag(m_name, m_attributes, m_selfClosing);
            if (foreign && !m_selfClosing)
                ++m_foreignDepth;
            return;
        }
        if (foreign && !m_selfClosing)
            ++m_foreignDepth;
        if (m_name == "select")
            m_inSelect = true;
        if (isVoid(m_name)) {
            writeStartTag(m_name, m_attributes, true);
            return;
        }
        // Elsewhere the slash of <div/> means nothing: the element stays open.
        switch (contentOf(m_name)) {
        case Content::Normal:
            writeStartTag(m_name, m_attributes, foreign && m_selfClosing);
            break;
        case Content::Dropped:
            if ((m_name == "script" || m_name == "style") && shownByStyle(m_attributes)) {
                // A script or style made visible by its own style shows its source as text.
                writeStartTag("span", m_attributes, false);
                appendEscaped(rawContent(m_name));
                writeEndTag("span");
                break;
            }
            writeStartTag(m_name, m_attributes, false);
            if (m_name == "noscript" && !m_nested) {
                // Never shown, but its markup is read for what it offers without scripts (the
                // address of a page's no-script comments).
                m_out += Normalizer(rawContent(m_name), Nested{}).run();
            } else {
                rawContent(m_name);
            }
            writeEndTag(m_name);
            break;
        case Content::Literal: {
            // A pre drops a line break right after its start tag, which xmp keeps.
            m_out += "<pre>\n";
            appendEscaped(rawContent(m_name));
            m_out += "</pre>";
            break;
        }
        case Content::RestLiteral:
            m_out += "<pre>\n";
            appendEscaped(m_in.substr(m_pos));
            m_pos = m_in.size();
            break;
        }
    }

    static bool shownByStyle(const std::vector<Attribute> &attributes)
    {
        for (const Attribute &a : attributes) {
            if (a.name == "style") {
                const Display display = parseInlineStyle(a.value).display;
                return display != Display::Unset && display != Display::None;
            }
        }
        return false;
    }

    std::string_view m_in;
    std::size_t m_pos = 0;
    std::string m_out;
    std::string m_scratch;
    std::string m_name;
    std::vector<Attribute> m_attributes;
    bool m_selfClosing = false;
    int m_foreignDepth = 0;
    bool m_nested = false;
    bool m_inSelect = false;
    std::vector<std::string> m_openNames; // in a noscript's content
    std::string m_parserName;
    OpenCounts m_ownCounts;
    OpenCounts &m_counts;
    FormattingAdoption m_adoption;
    TableFoster m_foster{[this](std::string_view name) { ended(name); }};
};

} // namespace

std::string normalizeMarkup(std::string_view utf8)
{
    return Normalizer(utf8).run();
}

} // namespace velmorix
