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
        popTo(std::size_t(index));
}

void FormattingAdoption::closing(std::string_view name, std::string &out)
{
    long index = find(name);
    if (index < 0)
        return;
    if (isFormatting(name)) {
        for (std::size_t i = std::size_t(index) + 1; i < m_open.size(); ++i) {
            if (isBlock(m_open[i].name)) {
                if (out.size() - m_open[i].tagStart <= m_budget) {
                    adopt(std::size_t(index), i, out);
                    index = find(name);
                }
                break;
            }
        }
    }
    popTo(std::size_t(index));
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
