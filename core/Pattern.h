// The program's one regular-expression engine: PCRE2, letter case ignored, Unicode word classes,
// bounded so that no pattern can hold a run on one page. The run's test and the report's snippets
// both go through it, so they find the same matches under the same limits.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

namespace velmorix {

// How much matching one page may cost: a time budget for the whole page, all start positions
// together, and a stop request that is asked now and then.
class MatchBudget {
public:
    // stop is asked every ~50 ms of matching; returning true ends the matching at once.
    explicit MatchBudget(qint64 ms = kDefaultMs, std::function<bool()> stop = {});

    // True once the time is used up or a stop was asked for; remembers which.
    bool spent();
    bool stopped() const { return m_stopped; }
    bool timedOut() const { return m_timedOut; }

    static constexpr qint64 kDefaultMs = 1000;

private:
    QElapsedTimer m_timer;
    qint64 m_ms;
    qint64 m_lastAsk = 0;
    std::function<bool()> m_stop;
    bool m_stopped = false;
    bool m_timedOut = false;
};

class PatternPrivate;

class Pattern {
public:
    enum class Result { Match, NoMatch, Runaway };
    // Why the engine gave up on a page.
    enum class GiveUp { None, Backtracking, Memory, Time, Stopped };

    // How far the engine goes on one slice of start positions before it gives up: Full for a
    // search's own test; Glance for a first look on another thread, which leaves any text that
    // needs real backtracking to the search (its answers, when it gives one, are Full's).
    enum class Effort { Full, Glance };

    explicit Pattern(const QString &strPattern, Effort effort = Effort::Full);
    ~Pattern();
    Pattern(const Pattern &) = delete;
    Pattern &operator=(const Pattern &) = delete;

    bool isValid() const;
    // The engine's reason for rejecting the pattern, with its offset ("missing closing parenthesis at offset
    // 2").
    QString errorString() const;

    // Whether strText holds at least one match. Runaway: the engine gave up before deciding
    // (the reason in *reason).
    Result Test(const QString &strText, MatchBudget &budget, GiveUp *reason = nullptr) const;
    Result Test(const QString &strText) const;

    // Calls found(start, length) for each match from the left, as a global search finds them
    // (after an empty match the search goes on one character further); found returns false to stop.
    // Runaway when the engine gave up on the way; the matches found until then were reported.
    Result forEachMatch(const QString &strText, MatchBudget &budget,
                        const std::function<bool(qsizetype, qsizetype)> &found,
                        GiveUp *reason = nullptr) const;

    // The log's words for a reason ("too much backtracking").
    static QString describe(GiveUp reason);

private:
    std::unique_ptr<PatternPrivate> d;
};

} // namespace velmorix
