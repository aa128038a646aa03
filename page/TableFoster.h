// Foster parenting: a table's own content (outside its cells and caption) that the standard's tree
// construction moves before the table: text other than white space, and elements other than the
// table's parts, with their content. Works on the rewritten markup as it is written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorix {

class TableFoster {
public:
    // ended is told the name of each end tag the fostering writes itself.
    explicit TableFoster(std::function<void(std::string_view)> ended) : m_ended(std::move(ended)) {}

    bool inTable() const { return !m_tables.empty(); }
    // In a table's own content, where text and elements are moved out.
    bool active() const { return !m_tables.empty() && m_untracked == 0 && !m_tables.back().inCell; }

    // Follows the open tables through a tag about to be written at the end of out. True when the
    // tag goes before its table: then it is to be written into fostered(). opens: the tag opens an
    // element with content of its own; kept: a tag that stays in the table (a hidden input).
    bool tag(std::string_view name, bool end, bool opens, bool kept, std::string &out);
    // Text written to out from mark on: moved before the table, unless it is white space alone.
    void text(std::string &out, std::size_t mark);
    std::string &fostered() { return m_tables.back().fostered; }
    // Elements moved before the table are still open: what comes goes after them.
    bool fostering() const { return active() && !m_tables.back().fosteredOpen.empty(); }
    // At the end of the page: every table left open is ended.
    void closeAll(std::string &out);

private:
    struct Table {
        std::size_t start = 0; // of the table's start tag in the output
        std::string fostered;
        std::vector<std::string> fosteredOpen; // elements of the fostered content not yet ended
        bool inCell = false;                   // in a td, th or caption
    };
    static constexpr std::size_t kMostTables = 64; // deeper tables are read as they stand

    void endFostered(Table &t);
    void closeTable(std::string &out);

    std::function<void(std::string_view)> m_ended;
    std::vector<Table> m_tables;
    int m_untracked = 0;
};

} // namespace velmorix
