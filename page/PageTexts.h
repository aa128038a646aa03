// What the journal-aware run reads of a page, kept as bytes beside the page's cache entry so that a
// re-search need not parse the page again: the final address, the status, failure and cut marks,
// the links, the entry's parts (its comments one by one), and the body's text only for a page
// without an entry (a month page, a page the entry finder does not know). Text in, text out: a
// file cut short, of another address or of other text rules is told from a good one.
#pragma once

#include "page/HtmlDocument.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace velmorix {

// The version of the rules that make a page's texts: the charsets, the markup rewrite, innerText,
// the links and the entry finder. Raise it with any change to them that changes what a page gives:
// kept texts of another version are made again from their page.
constexpr int kPageTextRules = 2;

// doc as the journal-aware run reads it (doc.entry is set: the page was parsed to find it).
QByteArray encodePageTexts(const QUrl &key, const HtmlDocument &doc, int rules = kPageTextRules);
// The first line of texts kept under the current rules.
QByteArray pageTextsHead();
// The document kept in bytes when they are the texts of key under the current rules, whole.
std::optional<HtmlDocument> decodePageTexts(const QByteArray &bytes, const QUrl &key);

// What the first bytes of kept texts say (a few hundred bytes are enough): the address they are
// the texts of, and whether its page had an entry; nothing when they are no texts of these rules.
struct PageTextsPeek {
    QByteArray key;
    bool entryFound = false;
};
std::optional<PageTextsPeek> peekPageTexts(const QByteArray &prefix);

} // namespace velmorix
