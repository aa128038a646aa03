// Which cache entries go together when the cache makes room: a page that lists posts (a month
// page) with the posts it links to, and every post with the pages of its comments, so that no
// month is left with some of its posts gone and none is kept that no month page reaches.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <cstddef>
#include <vector>

namespace velmorix {

struct CacheGroupEntry {
    QByteArray address;      // the address the entry answers; empty when not known: it goes alone
    QDateTime written;       // when its page was written
    bool post = false;       // its kept texts hold an entry
    bool lists = false;      // its kept texts are of a page without an entry, which lists its links
    QList<QByteArray> links; // a listing page's links
};

// The entries (by index) in groups, in the order they go: the oldest group first, a group's age
// its newest page's, then by the first entry's address (a journal's months in their order). A
// listing page takes the posts its links name that no older listing page took; a post takes the
// pages of its address with a query (its comment pages, its threads).
std::vector<std::vector<std::size_t>> evictionGroups(const std::vector<CacheGroupEntry> &entries);

} // namespace velmorix
