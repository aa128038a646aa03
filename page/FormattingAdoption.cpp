#include "page/FormattingAdoption.h"

#include <algorithm>

namespace velmorix {

namespace {

bool isFormatting(std::string_view name)
{
    for (std::string_view f :
         {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"}) {
        if (name == f)
            return true;
    }
    return false;
}

// Blocks libxml2 ends with a formatting element's end tag, or whose end it stops at.
bool isBlock(std::string_view name)
{
    for (std::string_view b :
         {"address", "blockquote", "center", "dd", "details", "dialog", "dir",     "div", "dl",
          "dt",      "fieldset",   "form",   "h1", "h2",      "h3",     "h4",      "h5",  "h6",
          "li",      "listing",    "menu",   "ol", "p",       "pre",    "summary", "ul"}) {
        if (name == b)
            return true;
    }
    return false;
}

} // namespace

void FormattingAdoption::opened(std::string_view name, std::size_t tagStart, std::string &out, bool untracked)
{
    // Elements libxml2 ends on its own stay here; past this depth the search for an end tag's
    // element would cost the square of their number, so the mending starts afresh.
    if (untracked || m_open.size() >= kMostOpen) {
        m_open.clear();
        m_reopen.clear();
        if (untracked)
            return;
    }
    m_open.push_back({std::string(name), tagStart, out.size()});
}

long FormattingAdoption::find(std::string_view name) const
{
    for (std::size_t i = m_open.size(); i-- > 0;) {
        if (m_open[i].name == name)
            return long(i);
    }
    return -1;
}

void FormattingAdoption::closed(std::string_view name)
{
    const long index = find(name);
    if (index >= 0)
        m_open.resize(std::size_t(index));
}

// The formatting elements above index end with it, to start again later; of copies of one tag, as
// of a browser's list of them, only the last three.
void FormattingAdoption::popTo(std::size_t index, const std::string &out)
{
    for (std::size_t i = index + 1; i < m_open.size(); ++i) {
        const Open &o = m_open[i];
        if (!isFormatting(o.name))
            continue;
        std::string tag = out.substr(o.tagStart, o.tagEnd - o.tagStart);
        std::size_t same = 0;
        for (const Reopened &r : m_reopen)
            same += r.tag == tag ? 1 : 0;
        if (same >= 3) {
            m_reopen.erase(std::find_if(m_reopen.begin(), m_reopen.end(),
                                        [&](const Reopened &r) { return r.tag == tag; }));
        }
        if (m_reopen.size() >= kMostReopened)
            m_reopen.erase(m_reopen.begin());
        m_reopen.push_back({o.name, std::move(tag)});
    }
    m_open.resize(index);
}

bool FormattingAdoption::isParagraphOpen() const
{
    for (std::size_t i = m_open.size(); i-- > 0;) {
        const std::string &name = m_open[i].name;
        if (name == "p")
            return true;
        if (name == "button" || name == "object" || name == "applet" || name == "marquee" ||
            name == "template")
            return false;
    }
    return false;
}

void FormattingAdoption::forgetEnded(std::string_view name)
{
    for (std::size_t i = m_reopen.size(); i-- > 0;) {
        if (m_reopen[i].name == name) {
            m_reopen.erase(m_reopen.begin() + long(i));
            return;
        }
    }
}

void FormattingAdoption::closing(std::string_view name, std::string &out)
{
    long index = find(name);
    if (index < 0) {
        forgetEnded(name);
        return;
    }
    // Each round leaves a copy inside the next block, up to the browser's eight.
    for (int round = 0; round < 8 && isFormatting(name); ++round) {
        bool adopted = false;
        for (std::size_t i = std::size_t(index) + 1; i < m_open.size(); ++i) {
            if (isBlock(m_open[i].name)) {
                if (out.size() - m_open[i].tagStart <= m_budget) {
                    adopt(std::size_t(index), i, out);
                    index = find(name);
                    adopted = true;
                }
                break;
            }
        }
        if (!adopted)
            break;
    }
    popTo(std::size_t(index), out);
}

// Before the block: the formatting element and the elements between them end, the formatting ones
// among those start again around the block; inside the block, a copy of the formatting element.
void FormattingAdoption::adopt(std::size_t formatting, std::size_t block, std::string &out)
{
    const std::size_t at = m_open[block].tagStart;
    std::string before;
    for (std::size_t i = block; i-- > formatting;) {
        before += "</";
        before += m_open[i].name;
        before += '>';
    }
    std::vector<Open> kept(m_open.begin(), m_open.begin() + long(formatting));
    for (std::size_t i = formatting + 1; i < block; ++i) {
        if (!isFormatting(m_open[i].name))
            continue;
        const std::size_t start = at + before.size();
        before.append(out, m_open[i].tagStart, m_open[i].tagEnd - m_open[i].tagStart);
        kept.push_back({m_open[i].name, start, at + before.size()});
    }
    const std::string copy =
        out.substr(m_open[formatting].tagStart, m_open[formatting].tagEnd - m_open[formatting].tagStart);
    out.insert(at, before);
    const std::size_t blockEnd = m_open[block].tagEnd + before.size();
    out.insert(blockEnd, copy);
    m_budget -= std::min(m_budget, 2 * (out.size() - at));
    kept.push_back({m_open[block].name, at + before.size(), blockEnd});
    kept.push_back({m_open[formatting].name, blockEnd, blockEnd + copy.size()});
    for (std::size_t i = block + 1; i < m_open.size(); ++i) {
        Open moved = m_open[i];
        moved.tagStart += before.size() + copy.size();
        moved.tagEnd += before.size() + copy.size();
        kept.push_back(std::move(moved));
    }
    m_open = std::move(kept);
}

} // namespace velmorix
