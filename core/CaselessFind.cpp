// The tables are made once a run: every UTF-16 unit that is no surrogate, folded as Qt folds it.
#include "core/CaselessFind.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmorix {

namespace {

// Every BMP code unit's case fold (none for a surrogate), made once for the process: each letter
// of a word then looks for the units that fold alike in a table, not through Qt's lookup 65,536
// times (a word of seven letters took a few milliseconds on each thread that searched).
const std::vector<char32_t> &foldsOfEveryUnit()
{
    static const std::vector<char32_t> folds = [] {
        std::vector<char32_t> f(0x10000);
        for (char32_t u = 0; u < 0x10000; ++u)
            f[u] = QChar::isSurrogate(u) ? char32_t(-1) : QChar::toCaseFolded(u);
        return f;
    }();
    return folds;
}

} // namespace

CaselessFind::CaselessFind(const QString &strWord) : m_word(strWord)
{
    m_bTables = !strWord.isEmpty() &&
                std::none_of(strWord.begin(), strWord.end(), [](QChar c) { return c.isSurrogate(); });
    if (!m_bTables)
        return;
    const std::vector<char32_t> &folds = foldsOfEveryUnit();
    for (const QChar c : strWord) {
        auto same = std::make_unique<std::bitset<65536>>();
        const char32_t folded = QChar::toCaseFolded(c.unicode());
        for (char32_t u = 0; u < 0x10000; ++u) {
            if (folds[u] == folded)
                same->set(u);
        }
        m_same.push_back(std::move(same));
    }
    for (char32_t u = 0; u < 0x10000; ++u) {
        if (m_same.front()->test(u))
            m_first.push_back(char16_t(u));
        if (m_same.back()->test(u))
            m_last.push_back(char16_t(u));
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
#if defined(__SSE2__)
    if (m_first.size() <= kMaxCases && m_last.size() <= kMaxCases)
        return inBlocks(strText);
#endif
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

#if defined(__SSE2__)
namespace {

// The lanes of eight characters that are any of cases (each repeated in a register).
inline __m128i anyOf(__m128i chars, const __m128i *cases, std::size_t count)
{
    __m128i hits = _mm_cmpeq_epi16(chars, cases[0]);
    for (std::size_t i = 1; i < count; ++i)
        hits = _mm_or_si128(hits, _mm_cmpeq_epi16(chars, cases[i]));
    return hits;
}

} // namespace

bool CaselessFind::inBlocks(QStringView strText) const
{
    const qsizetype n = m_word.size();
    const qsizetype last = strText.size() - n;
    const char16_t *text = strText.utf16();
    const auto rest = [&](qsizetype at) {
        qsizetype k = 1;
        while (k < n - 1 && m_same[std::size_t(k)]->test(text[at + k]))
            ++k;
        return k >= n - 1;
    };
    __m128i first[kMaxCases], lastCases[kMaxCases];
    for (std::size_t i = 0; i < m_first.size(); ++i)
        first[i] = _mm_set1_epi16(short(m_first[i]));
    for (std::size_t i = 0; i < m_last.size(); ++i)
        lastCases[i] = _mm_set1_epi16(short(m_last[i]));
    qsizetype at = 0;
    // Eight places a step: the word's first character at each, its last n - 1 further on.
    for (; at + 8 <= last + 1; at += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at + n - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(anyOf(a, first, m_first.size()), anyOf(b, lastCases, m_last.size()))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            if (rest(at + bit / 2))
                return true;
            mask &= ~(3u << bit);
        }
    }
    for (; at <= last; ++at) {
        if (m_same.front()->test(text[at]) && m_same.back()->test(text[at + n - 1]) && rest(at))
            return true;
    }
    return false;
}
#endif

} // namespace velmorix
