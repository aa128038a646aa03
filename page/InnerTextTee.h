// The walk's innerText calls, sent to the page's builder and to the builders following it at that
// point (the entry regions open there), so every part of a page keeps the same innerText rules.
#pragma once

#include "page/InnerText.h"

#include <vector>

namespace velmorix {

class InnerTextTee {
public:
    InnerTextBuilder page;

    // followers may change between calls; nullptr sends everything to the page alone.
    void follow(const std::vector<InnerTextBuilder *> *followers) { m_followers = followers; }

    void reserve(std::size_t bytes) { page.reserve(bytes); }
    void text(const char *data, std::size_t length)
    {
        page.text(data, length);
        for (InnerTextBuilder *b : others())
            b->text(data, length);
    }
    void preformatted(const char *data, std::size_t length)
    {
        page.preformatted(data, length);
        for (InnerTextBuilder *b : others())
            b->preformatted(data, length);
    }
    void requiredLineBreaks(int lines)
    {
        page.requiredLineBreaks(lines);
        for (InnerTextBuilder *b : others())
            b->requiredLineBreaks(lines);
    }
    void lineBreak()
    {
        page.lineBreak();
        for (InnerTextBuilder *b : others())
            b->lineBreak();
    }
    void tab()
    {
        page.tab();
        for (InnerTextBuilder *b : others())
            b->tab();
    }
    void cellEdge()
    {
        page.cellEdge();
        for (InnerTextBuilder *b : others())
            b->cellEdge();
    }
    void preLine(const char *data, std::size_t length)
    {
        page.preLine(data, length);
        for (InnerTextBuilder *b : others())
            b->preLine(data, length);
    }
    void inlineBlockStart()
    {
        page.inlineBlockStart();
        for (InnerTextBuilder *b : others())
            b->inlineBlockStart();
    }
    void inlineBlockEnd()
    {
        page.inlineBlockEnd();
        for (InnerTextBuilder *b : others())
            b->inlineBlockEnd();
    }
    QString result() const { return page.result(); }

private:
    const std::vector<InnerTextBuilder *> &others() const { return m_followers ? *m_followers : m_none; }

    const std::vector<InnerTextBuilder *> *m_followers = nullptr;
    const std::vector<InnerTextBuilder *> m_none{};
};

} // namespace velmorix
