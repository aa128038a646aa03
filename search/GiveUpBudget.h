// What an expression may cost a whole journal run on the posts it gives up on. Each post keeps its
// own second; the posts given up on share one budget, and once it is spent the expression is tried
// on no further post of the run: a pattern that backtracks on every post would otherwise cost a
// second's share per post, half an hour over a 20-year journal.
#pragma once

#include "search/RunHost.h"

#include <QString>

namespace velmorix {

class GiveUpBudget {
public:
    explicit GiveUpBudget(qint64 ms) : m_ms(ms) {}

    // False once the budget is spent: the post counts as given up on without a try, and the first
    // such post logs the line that says so.
    bool tryPost(RunHost &host);
    // A post the expression was tried on and gave up on, after ns of its tests.
    void gaveUp(qint64 ns);

    // The posts the expression gave up on, tried or not.
    qint64 posts() const { return m_posts; }
    // Past the budget: the first give-up ends a budget of 0.
    bool spent() const { return spentWith(0); }
    // Past it with ns more.
    bool spentWith(qint64 ns) const { return m_spentNs + ns > m_ms * 1'000'000; }

private:
    qint64 m_ms;
    qint64 m_spentNs = 0;
    qint64 m_posts = 0;
    bool m_bTold = false;
};

// The summary line that counts them (nothing when there are none).
QString giveUpSummary(qint64 posts);

} // namespace velmorix
