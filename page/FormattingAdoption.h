// Misnested formatting elements, as browsers mend them: the end tag of a b, a, font or the like
// with a block opened inside it still open ends the formatting element before that block and a
// copy of it inside, so the block and the text after the end tag stay together (libxml2 would end
// the block too). The rewrite keeps the elements it wrote and where, and mends its own output.
// Formatting elements an end tag ends along with an element they are in start again, as copies,
// where the next text or inline element comes (so a link left open in a block goes on after it).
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

    // Whether a p is open with no button, object or the like opened in it since.
    bool isParagraphOpen() const;

    // Whether an element of name is open.
    bool isOpen(std::string_view name) const { return find(name) >= 0; }

    // The formatting elements ended with others and not started again, started again at the end of
    // out; each one's name is given to started.
    template <typename Started> void reopen(std::string &out, Started started)
    {
        std::vector<Reopened> pending = std::move(m_reopen);
        m_reopen.clear();
        for (Reopened &r : pending) {
            const std::size_t start = out.size();
            out += r.tag;
            m_open.push_back({std::move(r.name), start, out.size()});
            started(m_open.back().name);
        }
    }
    bool mayReopen() const { return !m_reopen.empty(); }

    // An end tag or a new element of name: an ended one of that name is not started again.
    void forgetEnded(std::string_view name);
    void forgetAllEnded() { m_reopen.clear(); }

    void setBudget(std::size_t bytes) { m_budget = bytes; }

private:
    struct Open {
        std::string name;
        std::size_t tagStart;
        std::size_t tagEnd;
    };
    struct Reopened {
        std::string name;
        std::string tag;
    };
    void popTo(std::size_t index, const std::string &out);
    void adopt(std::size_t formatting, std::size_t block, std::string &out);
    long find(std::string_view name) const;

    static constexpr std::size_t kMostOpen = 512;
    static constexpr std::size_t kMostReopened = 12;
    std::vector<Open> m_open;
    std::vector<Reopened> m_reopen; // outermost first
    std::size_t m_budget = 0;       // bytes the mending may still move
};

} // namespace velmorix
