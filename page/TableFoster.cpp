// The tables are followed as a stack; the content fostered out of each is held apart and put in
// before the table's start tag once the table ends.
#include "page/TableFoster.h"

#include "core/Ascii.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace velmorix {

namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// Moves the text from mark to the end of out into the innermost table's fostered content; a table
// must be open. Blank text stays unless a fostered element is open. With out "<table>x" and mark
// 7, x is moved and out is "<table>" again.
void TableFoster::text(std::string &out, std::size_t mark)
{
    Table &t = m_tables.back();
    if (t.fosteredOpen.empty()) {
        bool blank = true;
        for (std::size_t i = mark; i < out.size() && blank; ++i)
            blank = isAsciiSpace(out[i]);
        if (blank)
            return;
    }
    t.fostered.append(out, mark, std::string::npos);
    out.resize(mark);
}

// Innermost first, so the tags nest: with b then i open it adds "</i></b>".
void TableFoster::endFostered(Table &t)
{
    for (auto it = t.fosteredOpen.rbegin(); it != t.fosteredOpen.rend(); ++it) {
        t.fostered += "</";
        t.fostered += *it;
        t.fostered += '>';
        m_ended(*it);
    }
    t.fosteredOpen.clear();
}

// Ending the fostered elements first keeps the inserted markup balanced. Outer tables start at or
// before t.start, so the insertion leaves their offsets valid. t must not be used after the pop.
void TableFoster::closeTable(std::string &out)
{
    Table &t = m_tables.back();
    endFostered(t);
    if (!t.fostered.empty())
        out.insert(t.start, t.fostered);
    m_tables.pop_back();
}

void TableFoster::closeAll(std::string &out)
{
    while (!m_tables.empty())
        closeTable(out);
}

bool TableFoster::tag(std::string_view n, bool end, bool opens, bool kept, std::string &out)
{
    if (n == "table") {
        // Tables past the limit are only counted, and their end tags lower the count before a
        // tracked table can close.
        if (m_untracked > 0 || (!end && m_tables.size() >= kMostTables)) {
            m_untracked += end ? -1 : 1;
        } else if (end) {
            if (!m_tables.empty())
                closeTable(out);
        } else {
            if (active()) // a table in a table's own content ends that table
                closeTable(out);
            // The offset is taken after closeTable, which may have lengthened out.
            m_tables.push_back(Table{out.size(), {}, {}, false});
        }
        return false;
    }
    // Inside an uncounted-for depth of tables, cells and rows must not change the state of the
    // last tracked one.
    if (m_tables.empty() || m_untracked > 0)
        return false;
    Table &t = m_tables.back();
    if (isOneOf(n, {"td", "th", "caption"})) {
        endFostered(t);
        t.inCell = !end;
        return false;
    }
    if (isOneOf(n, {"tr", "tbody", "thead", "tfoot", "col", "colgroup"})) {
        endFostered(t);
        t.inCell = false;
        return false;
    }
    if (t.inCell)
        return false;
    if (end) {
        const auto open = std::find(t.fosteredOpen.rbegin(), t.fosteredOpen.rend(), n);
        if (open == t.fosteredOpen.rend())
            return false;
        // next(open).base() points at the found element itself, so it goes with everything opened
        // after it: from b, i, u an end tag of i leaves b.
        t.fosteredOpen.erase(std::next(open).base(), t.fosteredOpen.end());
        return true;
    }
    if (kept || isOneOf(n, {"script", "style", "template", "form"}))
        return false;
    // Only tags that open an element are remembered, as the others will need no end tag.
    if (opens)
        t.fosteredOpen.emplace_back(n);
    return true;
}

} // namespace velmorix
