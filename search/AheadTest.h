// The journal run's test made on the reading threads, while a page is read ahead of the walk: the
// verdict on each of the page's searched texts, kept in its notes, so that the walk tests only
// what was left open. An expression is only glanced at there (an engine that meets real
// backtracking leaves the text to the walk, which spends the run's give-up budget in its order),
// and once a few texts were left open it is not tried ahead at all.
#pragma once

#include "core/RunParameters.h"
#include "page/HtmlDocument.h"
#include "search/Matcher.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace velmorix {

// A verdict made ahead: Open when the walk has to test the text itself.
enum class Ahead : signed char { Open = -1, NoMatch = 0, Match = 1 };

struct PostNotes final : PageNotes {
    // The entry's title and text, joined as the run reads them; the page's whole text when it has
    // no entry.
    Ahead entry = Ahead::Open;
    std::vector<Ahead> comments; // one each of the entry's comments, in order; empty when none tested
    bool mayAskMore = true;      // CommentGather::mayAskMore of the page's comments and links
};

// The post's notes, when its page was read ahead with them.
const PostNotes *postNotes(const HtmlDocument &page);

// The text the journal run searches of an entry: its title, an empty line, its text.
QString entryText(const QString &strTitle, const QString &strText);

class AheadTest {
public:
    AheadTest(RunKind kind, const QString &strSearchTo);
    AheadTest(const AheadTest &) = delete;
    AheadTest &operator=(const AheadTest &) = delete;

    // The notes of a page; called on several threads at once.
    std::shared_ptr<const PageNotes> notes(const HtmlDocument &page);

private:
    Ahead test(const Matcher &matcher, const QString &strText);

    RunKind m_kind;
    QString m_search;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Matcher>> m_idle; // under m_mutex: the threads' matchers, not in use
    std::atomic<int> m_open{0};                   // texts left open so far
};

} // namespace velmorix
