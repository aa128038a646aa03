// The regions of a post page and the choice among them: microdata before class names, the first of
// each in page order, nothing of the entry taken from inside a comment, no comment taken from
// inside the entry's text (a post's own markup may use the same class names).
#include "page/EntryScan.h"

#include "core/Ascii.h"

#include <cstring>

namespace velmorix {

namespace {

constexpr std::size_t kMaxBlockDepth = 12;

struct Attributes {
    std::string_view itemprop;
    std::string_view classNames;
    std::string_view id;
    std::string_view element; // the name of a block the parser was given as a div
    std::string_view httpEquiv;
    const char *content = nullptr;
    const char *dateTime = nullptr;
};

Attributes attributesOf(const char *const *attributes)
{
    Attributes a;
    for (const char *const *p = attributes; p && *p; p += 2) {
        const char *value = p[1];
        if (!value)
            continue;
        if (std::strcmp(*p, "itemprop") == 0)
            a.itemprop = value;
        else if (std::strcmp(*p, "class") == 0)
            a.classNames = value;
        else if (std::strcmp(*p, "id") == 0)
            a.id = value;
        else if (std::strcmp(*p, "x-element") == 0)
            a.element = value;
        else if (std::strcmp(*p, "http-equiv") == 0)
            a.httpEquiv = value;
        else if (std::strcmp(*p, "content") == 0)
            a.content = value;
        else if (std::strcmp(*p, "datetime") == 0)
            a.dateTime = value;
    }
    return a;
}

// One line, blanks collapsed: a title or a date as the report shows it.
QString oneLine(const QString &text)
{
    return text.simplified();
}

// A date as the report shows it: one line, without the "@" the poster line sets before it.
QString dateLine(const QString &text)
{
    QString line = oneLine(text);
    if (line.startsWith(QLatin1Char('@')))
        line = line.mid(1).trimmed();
    return line;
}

// The date on a poster line, "NAME wrote, @ DATE" or "NAME wrote in COMMUNITY, @ DATE"; the light
// pages break the line before the "@". Empty where the text has no poster line.
QString posterLineDate(const QString &text)
{
    static const QLatin1String kWrote(" wrote");
    constexpr qsizetype kMaxCommunity = 80;
    for (qsizetype at = text.indexOf(kWrote); at >= 0; at = text.indexOf(kWrote, at + 1)) {
        const qsizetype after = at + kWrote.size();
        const qsizetype comma = text.indexOf(QLatin1Char(','), after);
        if (comma < 0 || comma - after > kMaxCommunity)
            continue;
        const QStringView between = QStringView(text).mid(after, comma - after);
        if (between.contains(QLatin1Char('\r')) || between.contains(QLatin1Char('\n')) ||
            (!between.trimmed().isEmpty() && !between.startsWith(QLatin1String(" in "))))
            continue;
        qsizetype i = comma + 1;
        while (i < text.size() && text.at(i).isSpace())
            ++i;
        if (i >= text.size() || text.at(i) != QLatin1Char('@'))
            continue;
        const qsizetype end = text.indexOf(QLatin1Char('\r'), i);
        return dateLine(text.mid(i, end < 0 ? -1 : end - i));
    }
    return {};
}

} // namespace

EntryScan::EntryScan()
{
    m_open.reserve(64);
}

EntryScan::~EntryScan() = default;

bool EntryScan::isOpen(EntryPart part) const
{
    for (const int i : m_active) {
        if (m_regions[std::size_t(i)]->part == part)
            return true;
    }
    return false;
}

void EntryScan::openRegion(EntryPart part, bool microdata, Open &open, const char *dateTime)
{
    auto region = std::make_unique<Region>();
    region->part = part;
    region->microdata = microdata;
    if (part == EntryPart::CommentText || part == EntryPart::CommentSubject) {
        // A comment's words without a comment around them stand for a comment of their own.
        Region *holder = m_comments.empty() ? nullptr : commentRegion(m_comments.back());
        if (!m_comments.empty() && !(holder && holder->holder)) {
            region->comment = m_comments.back();
        } else {
            region->comment = newComment();
            if (holder)
                holder->held = true;
        }
    }
    if (dateTime)
        region->dateTime = QString::fromUtf8(dateTime).trimmed();
    open.region = int(m_regions.size());
    m_active.push_back(open.region);
    m_regions.push_back(std::move(region));
}

void EntryScan::startElement(const char *name, const char *const *attributes)
{
    Open open;
    const bool bNoMarkup = std::strcmp(name, "noscript") == 0 || std::strcmp(name, "template") == 0;
    if (m_noMarkupDepth > 0 || bNoMarkup) {
        // What a browser with scripts never shows; only its refresh says something.
        const Attributes a = attributesOf(attributes);
        if (m_noMarkupDepth > 0 && m_refresh.empty() && std::strcmp(name, "meta") == 0 &&
            equalsIgnoringAsciiCase(trimmedAscii(a.httpEquiv), "refresh") && a.content) {
            if (const std::optional<std::string> address = velmorix::refreshAddress(a.content))
                m_refresh = *address;
        }
        if (bNoMarkup) {
            open.noMarkup = true;
            ++m_noMarkupDepth;
        }
        m_open.push_back(open);
        return;
    }

    const Attributes a = attributesOf(attributes);
    if (isCollapsedCommentMark(a.classNames)) {
        open.collapseMark = true;
        ++m_collapseMarks;
    }
    if (const long long number = commentNumberOfId(a.id); number > 0) {
        open.idPushed = true;
        m_ids.push_back(number);
    }
    const EntryMark mark = entryMarkOf(a.itemprop, a.classNames, a.id);
    if (isChromeBlock(a.element.empty() ? std::string_view(name) : a.element, a.classNames, a.id)) {
        open.chrome = true;
        ++m_chromeDepth;
    }
    const bool bInComment = !m_comments.empty();
    const bool bInText = isOpen(EntryPart::Text);
    if (mark.part == EntryPart::Text || mark.part == EntryPart::Comment || mark.part == EntryPart::Comments)
        m_blocksOver = true;
    const bool bBlocksCount = !m_blocksOver && m_chromeDepth == 0 && m_comments.empty();
    if (std::strcmp(name, "font") == 0) {
        open.font = true;
        ++m_fontDepth;
    } else if (std::strcmp(name, "i") == 0) {
        open.italic = true;
        ++m_italicDepth;
    } else if (std::strcmp(name, "b") == 0 && mark.part == EntryPart::None && bBlocksCount &&
               m_fontDepth > 0 && m_italicDepth > 0 && !first(EntryPart::LooseTitle)) {
        openRegion(EntryPart::LooseTitle, false, open, nullptr);
    }
    switch (mark.part) {
    case EntryPart::None:
    case EntryPart::Block:
    case EntryPart::LooseTitle:
        // Deep nesting adds nothing a block around it lacks, only work.
        if (bBlocksCount && m_blocks.size() < kMaxBlockDepth && isTextBlock(name)) {
            openRegion(EntryPart::Block, false, open, nullptr);
            m_regions.back()->parent = m_blocks.empty() ? -1 : m_blocks.back();
            m_blocks.push_back(open.region);
        }
        break;
    case EntryPart::Title:
    case EntryPart::Text:
    case EntryPart::Date:
        if (!bInComment && !isOpen(mark.part))
            openRegion(mark.part, mark.microdata, open, a.dateTime ? a.dateTime : a.content);
        break;
    case EntryPart::Comment:
    case EntryPart::Comments:
        if (!bInText) {
            if (mark.part == EntryPart::Comment && !m_comments.empty()) {
                if (Region *holder = commentRegion(m_comments.back()); holder && holder->holder)
                    holder->held = true;
            }
            // The comment's own text stands for its words where no part of it is marked as them.
            open.comment = true;
            m_comments.push_back(newComment());
            m_idBase.push_back(m_ids.size());
            m_markBase.push_back(m_collapseMarks);
            openRegion(EntryPart::Comment, mark.microdata, open, nullptr);
            m_regions.back()->comment = m_comments.back();
            m_regions.back()->holder = mark.part == EntryPart::Comments;
        }
        break;
    case EntryPart::CommentText:
    case EntryPart::CommentSubject:
        // itemprop "text" is a comment's only inside one.
        if (!bInText && !isOpen(mark.part) && (bInComment || !mark.microdata))
            openRegion(mark.part, mark.microdata, open, nullptr);
        break;
    case EntryPart::Controls:
        if (!m_active.empty()) {
            open.controls = true;
            ++m_controlsDepth;
        }
        break;
    }
    m_open.push_back(open);
    if (open.region >= 0 || open.controls || open.chrome)
        follow();
}

void EntryScan::endElement()
{
    if (m_open.empty())
        return;
    const Open open = m_open.back();
    m_open.pop_back();
    if (open.noMarkup)
        --m_noMarkupDepth;
    if (open.comment) {
        m_comments.pop_back();
        m_idBase.pop_back();
        m_markBase.pop_back();
    }
    if (open.collapseMark)
        --m_collapseMarks;
    if (open.idPushed)
        m_ids.pop_back();
    if (open.controls)
        --m_controlsDepth;
    if (open.chrome)
        --m_chromeDepth;
    if (open.font)
        --m_fontDepth;
    if (open.italic)
        --m_italicDepth;
    if (open.region >= 0) {
        std::erase(m_active, open.region);
        std::erase(m_blocks, open.region);
    }
    if (open.region >= 0 || open.controls || open.chrome)
        follow();
}

int EntryScan::newComment()
{
    const std::size_t idBase = m_idBase.empty() ? 0 : m_idBase.back();
    const int markBase = m_markBase.empty() ? 0 : m_markBase.back();
    m_commentNumbers.push_back(m_ids.size() > idBase ? m_ids.back() : 0);
    m_commentCollapsed.push_back(m_collapseMarks > markBase ? 1 : 0);
    return m_commentCount++;
}

void EntryScan::follow()
{
    m_followers.clear();
    if (m_controlsDepth > 0)
        return;
    // A comment's own text is its own: the replies nested in it are not part of it.
    const int innermost = m_comments.empty() ? -1 : m_comments.back();
    // A block's text is never the site's or a comment's.
    const bool bBlocks = m_chromeDepth == 0 && m_comments.empty();
    for (const int i : m_active) {
        Region &region = *m_regions[std::size_t(i)];
        if (region.part == EntryPart::Block
                ? bBlocks
                : region.part != EntryPart::Comment || region.comment == innermost)
            m_followers.push_back(&region.text);
    }
}

void EntryScan::fallbackTitleAndDate(HtmlEntry &entry) const
{
    if (const Region *title = first(EntryPart::LooseTitle)) {
        entry.title = oneLine(title->text.result());
        // The subject stands on the text's first line: once is enough.
        const QString strFirstLine = entry.title + QStringLiteral("\r\n");
        if (!entry.title.isEmpty() && entry.text.startsWith(strFirstLine))
            entry.text.remove(0, strFirstLine.size());
    }
    for (const auto &region : m_regions) {
        if (region->part != EntryPart::Block)
            continue;
        entry.date = posterLineDate(region->text.result());
        if (!entry.date.isEmpty())
            break;
    }
}

const EntryScan::Region *EntryScan::largestBlock() const
{
    // A block's own text: its text less that of the blocks inside it.
    std::vector<qsizetype> own(m_regions.size(), 0);
    for (std::size_t i = 0; i < m_regions.size(); ++i) {
        const Region &region = *m_regions[i];
        if (region.part != EntryPart::Block)
            continue;
        const auto length = static_cast<qsizetype>(region.text.size());
        own[i] += length;
        if (region.parent >= 0)
            own[std::size_t(region.parent)] -= length;
    }
    const Region *best = nullptr;
    qsizetype bestOwn = 0;
    for (std::size_t i = 0; i < m_regions.size(); ++i) {
        if (m_regions[i]->part == EntryPart::Block && own[i] > bestOwn) {
            best = m_regions[i].get();
            bestOwn = own[i];
        }
    }
    return best;
}

EntryScan::Region *EntryScan::commentRegion(int comment)
{
    for (auto it = m_regions.rbegin(); it != m_regions.rend(); ++it) {
        if ((*it)->part == EntryPart::Comment && (*it)->comment == comment)
            return it->get();
    }
    return nullptr;
}

const EntryScan::Region *EntryScan::first(EntryPart part) const
{
    const Region *byClass = nullptr;
    for (const auto &region : m_regions) {
        if (region->part != part)
            continue;
        if (region->microdata)
            return region.get();
        if (!byClass)
            byClass = region.get();
    }
    return byClass;
}

HtmlEntry EntryScan::entry() const
{
    HtmlEntry entry;
    if (const Region *text = first(EntryPart::Text)) {
        entry.found = true;
        entry.text = text->text.result();
    } else if (const Region *block = largestBlock()) {
        entry.found = true;
        entry.text = block->text.result();
        fallbackTitleAndDate(entry);
    }
    if (const Region *title = first(EntryPart::Title))
        entry.title = oneLine(title->text.result());
    if (const Region *date = first(EntryPart::Date)) {
        entry.date = dateLine(date->text.result());
        entry.dateTime = date->dateTime;
    }

    // Each comment: its subject on a line of its own, then its words; its whole own text where no
    // part of it is marked.
    const auto count = static_cast<std::size_t>(m_commentCount);
    std::vector<QString> subjects(count);
    std::vector<QString> words(count);
    std::vector<QString> whole(count);
    for (const auto &region : m_regions) {
        if (region->comment < 0)
            continue;
        if (region->part == EntryPart::Comment) {
            if (!region->held)
                whole[std::size_t(region->comment)] = region->text.result();
            continue;
        }
        QString &into = region->part == EntryPart::CommentSubject ? subjects[std::size_t(region->comment)]
                                                                  : words[std::size_t(region->comment)];
        const QString text = region->text.result();
        if (text.isEmpty())
            continue;
        if (!into.isEmpty())
            into += QStringLiteral("\r\n");
        into += region->part == EntryPart::CommentSubject ? oneLine(text) : text;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (subjects[i].isEmpty() && words[i].isEmpty())
            words[i] = whole[i];
        QString comment = subjects[i];
        if (!comment.isEmpty() && !words[i].isEmpty())
            comment += QStringLiteral("\r\n");
        comment += words[i];
        const bool bCollapsed = m_commentCollapsed[i] != 0;
        if (bCollapsed || !comment.isEmpty())
            entry.commentList.append({m_commentNumbers[i], comment, bCollapsed});
        if (comment.isEmpty())
            continue;
        entry.eachComment << comment;
        ++entry.commentCount;
    }
    return entry;
}

} // namespace velmorix
