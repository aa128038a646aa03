// Whether a text holds a word, letter case ignored, as QString::indexOf with Qt::CaseInsensitive
// finds it, but at the speed of a search for one character: the places where the word's first
// and last characters both stand, in any of their cases, are found eight at a time, and each is
// checked against tables of the characters that fold as the word's do.
#pragma once

#include <QString>
#include <QStringView>

#include <bitset>
#include <memory>
#include <vector>

namespace velmorix {

class CaselessFind {
public:
    explicit CaselessFind(const QString &strWord);

    // True when strText holds the word (an empty word is in every text).
    bool in(QStringView strText) const;

private:
    static constexpr std::size_t kMaxCases = 4; // more cases of a letter: the search of one at a time
    bool inBlocks(QStringView strText) const;

    QString m_word;
    bool m_bTables = false;        // false: the word has a surrogate, and Qt's own search is used
    std::vector<char16_t> m_first; // every character that folds as the word's first
    std::vector<char16_t> m_last;  // every character that folds as the word's last
    std::vector<std::unique_ptr<std::bitset<65536>>> m_same; // a table a character of the word
};

} // namespace velmorix
