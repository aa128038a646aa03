// The walk keeps one context per open element (what it passes on to its content) and the line
// breaks each element asked for, so an end tag undoes exactly what its start tag did.
#include "page/PageWalk.h"

#include "core/Ascii.h"
#include "page/Charset.h"
#include "page/MarkupNormalizer.h"

#include <QLocale>

#include <cstring>
#include <string_view>

namespace velmorix {

namespace {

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

bool isBlank(const char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (!isAsciiSpace(p[i]))
            return false;
    }
    return true;
}

// The rewritten markup gives control characters of text as private-use characters (EF 9E 81 to
// EF 9E 9F in UTF-8), which libxml2 keeps.
bool isControlStandIn(const char *p, std::size_t left)
{
    return left >= 3 && static_cast<unsigned char>(p[0]) == 0xEF &&
           static_cast<unsigned char>(p[1]) == 0x9E &&
           controlStoodInBy(char32_t(0xF780 + (static_cast<unsigned char>(p[2]) - 0x80))) != 0;
}

bool hasControlStandIn(const char *p, std::size_t n)
{
    for (const char *q = p; (q = static_cast<const char *>(std::memchr(q, 0xEF, n - std::size_t(q - p))));
         ++q) {
        if (isControlStandIn(q, n - std::size_t(q - p)))
            return true;
    }
    return false;
}

std::string withControls(const char *p, std::size_t n)
{
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n;) {
        if (isControlStandIn(p + i, n - i)) {
            out += controlStoodInBy(char32_t(0xF780 + (static_cast<unsigned char>(p[i + 2]) - 0x80)));
            i += 3;
        } else {
            out += p[i++];
        }
    }
    return out;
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

} // namespace

PageWalk::PageWalk(HtmlScan &scan, ScanObserver *observer) : m_scan(scan), m_observer(observer)
{
    if (m_observer)
        m_text.follow(&m_observer->followers());
    m_open.reserve(64);
}

TagInfo PageWalk::infoOf(const xmlChar *name)
{
    const auto cached = m_infoCache.find(name);
    if (cached != m_infoCache.end())
        return cached->second;
    TagInfo info = renderingOf(std::string_view(reinterpret_cast<const char *>(name)));
    // libxml2 wraps text that stands outside any element in a p of its own making (its name is not
    // from the parser's dictionary); a browser puts such text in the body as it is.
    if ((info.flags & Paragraph) && !xmlDictOwns(m_dict, name))
        info = TagInfo{};
    m_infoCache.emplace(name, info);
    return info;
}

void PageWalk::noteMetaCharset(const xmlChar **atts)
{
    // A page with hundreds of meta elements would say nothing new after the first few.
    constexpr qsizetype kMostLabels = 8;
    if (m_scan.metaCharsets.size() >= kMostLabels)
        return;
    bool present = false;
    if (const xmlChar *charset = attribute(atts, "charset", present)) {
        m_scan.metaCharsets.append(QByteArray(reinterpret_cast<const char *>(charset)));
        return;
    }
    const xmlChar *httpEquiv = attribute(atts, "http-equiv", present);
    const xmlChar *content = attribute(atts, "content", present);
    if (httpEquiv && content &&
        equalsIgnoringAsciiCase(trimmedAscii(std::string_view(reinterpret_cast<const char *>(httpEquiv))),
                                "content-type")) {
        const QByteArray label = charsetFromMetaContent(reinterpret_cast<const char *>(content));
        if (!label.isEmpty())
            m_scan.metaCharsets.append(label);
    }
}

// Links belong to the document whether they are shown or not.
void PageWalk::linksAndMetadata(const TagInfo &info, const xmlChar **atts)
{
    if (m_noMarkupDepth > 0)
        return;
    if (info.flags & (Anchor | Base)) {
        bool present = false;
        const xmlChar *href = attribute(atts, "href", present);
        if (present) {
            if (info.flags & Anchor)
                m_scan.hrefs.append(fromXml(href));
            else if (!m_scan.baseHref)
                m_scan.baseHref = fromXml(href);
        }
    }
    if (info.flags & Meta)
        noteMetaCharset(atts);
}

// The display an element gets from its tag, its attributes, its style and where it stands.
Display PageWalk::displayOf(const TagInfo &info, const xmlChar **atts, const InlineStyle &style)
{
    Display display = info.display;
    // A template's content is another document's, whatever its style says.
    if (info.flags & NoMarkup)
        return Display::None;
    // A select lists its options whatever their style says; content-visibility: hidden leaves the
    // element as unrendered as display: none does.
    const bool listedOption = (info.flags & Option) && m_context.select == SelectPart::Options;
    if (listedOption)
        display = info.display;
    else if (style.contentHidden)
        display = Display::None;
    else if (style.display != Display::Unset)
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
    if (m_context.closedDetails) {
        Frame &details = m_open.back();
        if ((info.flags & Summary) && !(details.applied & SummarySeen))
            details.applied |= SummarySeen;
        else
            display = Display::None;
    }
    if (m_context.select == SelectPart::Options && !(info.flags & (Option | OptGroup)))
        display = Display::None;
    if (display == Display::None)
        return display;
    if (display == Display::Contents)
        display = Display::Inline;
    // An image or frame aligned left or right floats, as a floated box does.
    bool aligned = false;
    if (info.flags & Replaced) {
        bool present = false;
        if (const xmlChar *align = attribute(atts, "align", present)) {
            const std::string_view a = trimmedAscii(std::string_view(reinterpret_cast<const char *>(align)));
            aligned = equalsIgnoringAsciiCase(a, "left") || equalsIgnoringAsciiCase(a, "right");
        }
    }
    if ((style.outOfFlow || aligned || m_context.flexParent || m_context.mathParent) &&
        (display == Display::Inline || display == Display::InlineBlock))
        display = Display::Block;
    return display;
}

// What a rendered element passes on to its content: white space, visibility, case, its part of a
// select or an SVG drawing, its language.
void PageWalk::inheritContext(const TagInfo &info, const xmlChar **atts, const InlineStyle &style,
                              Display display)
{
    Context &c = m_context;
    if (style.visibility != Visibility::Unset)
        c.visible = style.visibility == Visibility::Visible;
    if (style.whiteSpace != WhiteSpace::Unset)
        c.whiteSpace = style.whiteSpace;
    else if (info.flags & PreDefault)
        c.whiteSpace = WhiteSpace::Pre;
    if (style.transform != TextTransform::Unset)
        c.transform = style.transform;
    c.flexParent = display == Display::Flex;
    c.mathParent = (info.flags & MathRoot) || (c.mathParent && !(info.flags & (MathToken | ForeignObject)));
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
    bool present = false;
    if (const xmlChar *lang = attribute(atts, "lang", present)) {
        const std::string_view l = trimmedAscii(std::string_view(reinterpret_cast<const char *>(lang)));
        const std::string_view primary = l.substr(0, l.find('-'));
        c.turkic = equalsIgnoringAsciiCase(primary, "tr") || equalsIgnoringAsciiCase(primary, "az");
    }
}

// The line breaks, tabs and inline-block edges a rendered element's start asks for; frame notes
// what its end has to undo.
void PageWalk::breakLines(const TagInfo &info, Display display, Frame &frame)
{
    if (!inBody() || !m_context.visible)
        return;
    if (info.flags & Paragraph) {
        m_text.requiredLineBreaks(2);
        frame.applied |= AppliedParagraph;
    } else if (display == Display::Block || display == Display::Flex || display == Display::Caption) {
        m_text.requiredLineBreaks(1);
        frame.applied |= AppliedBlock;
    } else if (display == Display::InlineBlock) {
        m_text.inlineBlockStart();
        frame.applied |= AppliedInlineBlock;
    }
    if (info.flags & Table) {
        m_tables.push_back(TableState{});
        frame.applied |= AppliedTable;
    }
    if (display == Display::Row) {
        TableState &table = m_tables.back();
        if (table.rowSeen)
            m_text.lineBreak();
        table.rowSeen = true;
        table.cellSeen = false;
    }
    if (display == Display::Cell) {
        TableState &table = m_tables.back();
        if (table.cellSeen)
            m_text.tab();
        else
            m_text.cellEdge();
        table.cellSeen = true;
        frame.applied |= AppliedCell;
    }
    if (info.flags & LineBreak)
        m_text.lineBreak();
    if (info.flags & LeadingNewline)
        m_preStart = true;
}

void PageWalk::startElement(const xmlChar *name, const xmlChar **atts)
{
    if (m_stopped)
        return;
    const TagInfo info = infoOf(name);
    Frame frame{m_context, 0};
    if (m_observer)
        m_observer->startElement(reinterpret_cast<const char *>(name),
                                 reinterpret_cast<const char *const *>(atts));
    linksAndMetadata(info, atts);
    if (info.flags & NoMarkup) {
        ++m_noMarkupDepth;
        frame.applied |= AppliedNoMarkup;
    }
    if (info.flags & Body) {
        ++m_bodyDepth;
        frame.applied |= AppliedBody;
    }
    if (m_context.none) {
        m_open.push_back(frame);
        return;
    }
    bool present = false;
    const xmlChar *styleValue = attribute(atts, "style", present);
    const InlineStyle style =
        styleValue ? parseInlineStyle(reinterpret_cast<const char *>(styleValue)) : InlineStyle{};
    const Display display = displayOf(info, atts, style);
    m_context.closedDetails = false;
    if (display == Display::None) {
        m_context.none = true;
        m_open.push_back(frame);
        return;
    }
    m_preStart = false;
    inheritContext(info, atts, style, display);
    breakLines(info, display, frame);
    if (info.flags & Replaced)
        m_context.none = true;
    m_open.push_back(frame);
}

void PageWalk::endElement()
{
    if (m_stopped || m_open.empty())
        return;
    const Frame frame = m_open.back();
    m_open.pop_back();
    if (m_observer)
        m_observer->endElement();
    m_context = frame.saved;
    const unsigned applied = frame.applied;
    if (applied & AppliedNoMarkup)
        --m_noMarkupDepth;
    m_preStart = false;
    if (applied & AppliedCell)
        m_text.cellEdge();
    if (applied & AppliedTable)
        m_tables.pop_back();
    if (applied & AppliedParagraph)
        m_text.requiredLineBreaks(2);
    else if (applied & AppliedBlock)
        m_text.requiredLineBreaks(1);
    else if (applied & AppliedInlineBlock)
        m_text.inlineBlockEnd();
    if (applied & AppliedBody) {
        if (--m_bodyDepth == 0)
            m_bodyEnded = true;
    }
}

void PageWalk::characters(const char *p, std::size_t n)
{
    const Context &c = m_context;
    if (m_stopped || c.none || !c.visible || c.closedDetails || c.select == SelectPart::Options ||
        c.svgNoText || !inBody() || n == 0)
        return;
    if (hasControlStandIn(p, n)) {
        m_restored = withControls(p, n);
        p = m_restored.data();
        n = m_restored.size();
    }
    if (c.transform != TextTransform::None && c.transform != TextTransform::Unset) {
        transform(m_transformed, p, n, c.transform, c.turkic);
        p = m_transformed.data();
        n = m_transformed.size();
    }
    // Text straight inside a flex or grid container is a block of its own.
    const bool anonymousBlock = c.flexParent && !isBlank(p, n);
    if (anonymousBlock)
        m_text.requiredLineBreaks(1);
    if (c.whiteSpace == WhiteSpace::Pre) {
        if (m_preStart) {
            m_preStart = false;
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
        m_text.preformatted(p, n);
    } else if (c.whiteSpace == WhiteSpace::PreLine) {
        m_text.preLine(p, n);
    } else {
        m_text.text(p, n);
    }
    if (anonymousBlock)
        m_text.requiredLineBreaks(1);
}

void PageWalk::strayParagraphEnd()
{
    if (!m_stopped && !m_context.none && m_context.visible && inBody())
        m_text.requiredLineBreaks(2);
}

} // namespace velmorix
