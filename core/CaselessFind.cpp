// The tables are made once a run: every UTF-16 unit that is no surrogate, folded as Qt folds it.
#include "core/CaselessFind.h"

#include <algorithm>

namespace velmorix {

CaselessFind::CaselessFind(const QString &strWord) : m_word(strWord)
{
    m_bTables = !strWord.isEmpty() &&
                std::none_of(strWord.begin(), strWord.end(), [](QChar c) { return c.isSurrogate(); });
    if (!m_bTables)
        return;
    for (const QChar c : strWord) {
        auto same = std::make_unique<std::bitset<65536>>();
        const char32_t folded = QChar::toCaseFolded(c.unicode());
        for (char32_t u = 0; u < 0x10000; ++u) {
            if (!QChar::isSurrogate(u) && QChar::toCaseFolded(u) == folded)
                same->set(u);
        }
        m_same.push_back(std::move(same));
    }
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (m_same.front()->test(u))
            m_first.push_back(char16_t(u));
    }
}

bool CaselessFind::in(QStringView strText) const
{
    if (!m_bTables)
        return strText.indexOf(m_word, 0, Qt::CaseInsensitive) >= 0;
    const qsizetype n = m_word.size();
    const qsizetype last = strText.size() - n; // the last place the word can start
    if (last < 0)
        return false;
    // The next place of each case of the first character, found again once passed.
    std::vector<qsizetype> next(m_first.size(), -2);
    qsizetype from = 0;
    while (from <= last) {
        qsizetype at = -1;
        for (std::size_t i = 0; i < m_first.size(); ++i) {
            if (next[i] != -1 && next[i] < from)
                next[i] = strText.indexOf(QChar(m_first[i]), from);
            if (next[i] >= 0 && (at < 0 || next[i] < at))
                at = next[i];
        }
        if (at < 0 || at > last)
            return false;
        qsizetype k = 1;
        while (k < n && m_same[std::size_t(k)]->test(strText[at + k].unicode()))
            ++k;
        if (k == n)
            return true;
        from = at + 1;
    }
    return false;
}

} // namespace velmorix
