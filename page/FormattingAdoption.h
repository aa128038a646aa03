// Misnested formatting elements, as browsers mend them: the end tag of a b, a, font or the like
// with a block opened inside it still open ends the formatting element before that block and a
// copy of it inside, so the block and the text after the end tag stay together (libxml2 would end
// the block too). The rewrite keeps the elements it wrote and where, and mends its own output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmorix {

class FormattingAdoption {
public:
    // A start tag written into out from tagStart on; untracked forgets what was open, as the
    // positions stop being those of out.
    void opened(std::string_view name, std::size_t tagStart, std::string &out, bool untracked);

    // Before the end tag of name is written into out.
    void closing(std::string_view name, std::string &out);

    // An end tag written by others.
    void closed(std::string_view name);

    void setBudget(std::size_t bytes) { m_budget = bytes; }

private:
    struct Open {
        std::string name;
        std::size_t tagStart;
        std::size_t tagEnd;
    };
    void popTo(std::size_t index) { m_open.resize(index); }
    void adopt(std::size_t formatting, std::size_t block, std::string &out);
    long find(std::string_view name) const;

    static constexpr std::size_t kMostOpen = 512;
    std::vector<Open> m_open;
    std::size_t m_budget = 0; // bytes the mending may still move
};

} // namespace velmorix
