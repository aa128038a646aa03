// The cache's eviction groups.
#include "loader/CacheGroups.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <tuple>

namespace velmorix {

namespace {

// A post and its comment pages share the address before any query or fragment.
QByteArray unitOf(const QByteArray &address)
{
    const qsizetype end = address.indexOf('?');
    const qsizetype hash = address.indexOf('#');
    // indexOf gives -1 for a missing mark, which std::min would take for the smaller position, so
    // the two are compared only when both are there. "/1.html?page=2#c" is cut at the question
    // mark and gives "/1.html".
    const qsizetype cut = end < 0 ? hash : hash < 0 ? end : std::min(end, hash);
    return cut < 0 ? address : address.first(cut);
}

} // namespace

// Works in three steps: entries are joined into units, units into groups, and the groups are
// sorted by age. Each entry gets one unit and each unit one group, so every index comes back
// exactly once.
std::vector<std::vector<std::size_t>> evictionGroups(const std::vector<CacheGroupEntry> &entries)
{
    // Units: the entries of one address with their query variants; an unknown address is a unit alone.
    QHash<QByteArray, std::size_t> unitByKey;
    std::vector<std::vector<std::size_t>> units;
    std::vector<bool> postUnit;
    std::vector<std::size_t> unitOfEntry(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QByteArray key = unitOf(entries[i].address);
        // The number the next new unit would get. An empty key keeps it, so entries without an
        // address are never joined with each other.
        std::size_t u = units.size();
        if (!key.isEmpty()) {
            auto it = unitByKey.find(key);
            if (it == unitByKey.end())
                it = unitByKey.insert(key, units.size());
            u = *it;
        }
        if (u == units.size()) {
            units.emplace_back();
            postUnit.push_back(false);
        }
        units[u].push_back(i);
        unitOfEntry[i] = u;
        // One entry with a post marks the whole unit. Its comment pages may look like listing
        // pages by themselves; the mark keeps them from becoming listers below.
        if (entries[i].post)
            postUnit[u] = true;
    }

    // Listing pages, oldest first, each take their own unit and the posts they name still free.
    std::vector<std::size_t> listers;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].lists && !postUnit[unitOfEntry[i]])
            listers.push_back(i);
    }
    // Equal times fall back to the address, so the result does not hang on the order the files
    // were found in.
    std::stable_sort(listers.begin(), listers.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(entries[a].written, entries[a].address) <
               std::tie(entries[b].written, entries[b].address);
    });
    constexpr std::size_t kNone = std::size_t(-1);
    std::vector<std::size_t> groupOfUnit(units.size(), kNone);
    std::vector<std::vector<std::size_t>> groupUnits;
    for (const std::size_t i : listers) {
        // The reference stays good through the loop because groupOfUnit is not resized. Two
        // listers of one unit share the group the first one opened.
        std::size_t &g = groupOfUnit[unitOfEntry[i]];
        if (g == kNone) {
            g = groupUnits.size();
            groupUnits.push_back({unitOfEntry[i]});
        }
        for (const QByteArray &link : entries[i].links) {
            const auto it = unitByKey.constFind(unitOf(link));
            // If months A (older) and B both link post P, A takes it and B goes without. The same
            // test drops a link repeated on one page.
            if (it == unitByKey.cend() || !postUnit[*it] || groupOfUnit[*it] != kNone)
                continue;
            groupOfUnit[*it] = g;
            groupUnits[g].push_back(*it);
        }
    }
    // Units no lister took, such as posts without a cached month page, each become a group of
    // their own.
    for (std::size_t u = 0; u < units.size(); ++u) {
        if (groupOfUnit[u] == kNone) {
            groupOfUnit[u] = groupUnits.size();
            groupUnits.push_back({u});
        }
    }

    std::vector<std::vector<std::size_t>> groups;
    groups.reserve(groupUnits.size());
    std::vector<QDateTime> age;
    for (const std::vector<std::size_t> &members : groupUnits) {
        std::vector<std::size_t> &group = groups.emplace_back();
        QDateTime newest;
        for (const std::size_t u : members) {
            for (const std::size_t i : units[u]) {
                group.push_back(i);
                // The newest page sets the age, so one freshly written comment page keeps its
                // whole group longer.
                if (!newest.isValid() || entries[i].written > newest)
                    newest = entries[i].written;
            }
        }
        age.push_back(newest);
    }
    std::vector<std::size_t> order(groups.size());
    std::iota(order.begin(), order.end(), 0);
    // Indexes are sorted, not the groups, as age and groups must stay in step while the comparison
    // reads both. No group is empty, so front() is valid.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(age[a], entries[groups[a].front()].address) <
               std::tie(age[b], entries[groups[b].front()].address);
    });
    std::vector<std::vector<std::size_t>> sorted;
    sorted.reserve(groups.size());
    for (const std::size_t g : order)
        sorted.push_back(std::move(groups[g]));
    return sorted;
}

} // namespace velmorix
