// Finds the post on a journal post page during the page walk: the regions EntryMarkup names, each
// with its own innerText, then the post's title, date, text and comments chosen from them.
#pragma once

#include "page/EntryMarkup.h"
#include "page/HtmlDocument.h"
#include "page/HtmlScan.h"
#include "page/InnerText.h"

#include <memory>
#include <string>
#include <vector>

namespace velmorix {

class EntryScan final : public ScanObserver {
public:
    EntryScan();
    ~EntryScan() override;
    EntryScan(const EntryScan &) = delete;
    EntryScan &operator=(const EntryScan &) = delete;

    void startElement(const char *name, const char *const *attributes) override;
    void endElement() override;
    const std::vector<InnerTextBuilder *> &followers() const override { return m_followers; }

    // After the walk. noScriptCommentsUrl stays empty: the address is refreshAddress(), as written.
    HtmlEntry entry() const;
    // The address of the first meta refresh inside a noscript element, as written; empty when none.
    const std::string &refreshAddress() const { return m_refresh; }

private:
    struct Region {
        EntryPart part = EntryPart::None;
        bool microdata = false;
        int comment = -1;    // the comment a comment part belongs to
        bool holder = false; // a Comments block, a comment only while nothing inside is one
        bool held = false;   // a holder with a comment inside
        int parent = -1;     // a Block's nearest Block around it
        InnerTextBuilder text;
        QString dateTime;
    };
    struct Open {
        int region = -1;
        bool comment = false;
        bool controls = false;
        bool noMarkup = false;
        bool collapseMark = false; // the element marks the comment in it as collapsed
        bool idPushed = false;     // the element's id named a comment
        bool chrome = false;
        bool font = false;
        bool italic = false;
    };

    void openRegion(EntryPart part, bool microdata, Open &open, const char *dateTime);
    bool isOpen(EntryPart part) const;
    void follow();
    int newComment();
    const Region *first(EntryPart part) const;
    // A light page's subject and its poster line's date, for an entry found by its largest block.
    void fallbackTitleAndDate(HtmlEntry &entry) const;
    // The block with the most text of its own; null when no block holds any.
    const Region *largestBlock() const;
    // The Comment region of a comment; null for words standing alone.
    Region *commentRegion(int comment);

    std::vector<Open> m_open;
    std::vector<std::unique_ptr<Region>> m_regions;
    std::vector<int> m_active;   // regions open now, innermost last
    std::vector<int> m_comments; // comments open now, innermost last
    int m_commentCount = 0;
    // Each comment's number and whether only its header shows, by its index.
    std::vector<long long> m_commentNumbers;
    std::vector<char> m_commentCollapsed;
    // The comment numbers and collapse marks of the elements open now; a comment takes those opened
    // since the comment around it, so a reply never takes its parent's.
    std::vector<long long> m_ids;
    int m_collapseMarks = 0;
    std::vector<std::size_t> m_idBase;
    std::vector<int> m_markBase;
    int m_controlsDepth = 0;
    int m_noMarkupDepth = 0;
    int m_chromeDepth = 0;
    int m_fontDepth = 0;
    int m_italicDepth = 0;
    std::vector<int> m_blocks; // Blocks open now, innermost last
    bool m_blocksOver = false; // once the text or the comments begin, no block can be the text
    std::vector<InnerTextBuilder *> m_followers;
    std::string m_refresh;
};

} // namespace velmorix
