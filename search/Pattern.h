// The regular-expression run's matcher: one compiled pattern, letter case ignored, whose matching is
// bounded so that no pattern can hang the run on one page.
#pragma once

#include <QString>

#include <memory>

namespace velmorix {

class PatternPrivate;

class Pattern {
public:
    enum class Result { Match, NoMatch, Runaway };

    explicit Pattern(const QString &strPattern);
    ~Pattern();
    Pattern(const Pattern &) = delete;
    Pattern &operator=(const Pattern &) = delete;

    bool isValid() const;
    // The engine's reason for rejecting the pattern, with its offset ("missing closing parenthesis at offset
    // 2").
    QString errorString() const;
    // Whether strText holds at least one match. Runaway: the engine gave up (backtracking or
    // recursion limit) before deciding.
    Result Test(const QString &strText) const;

private:
    std::unique_ptr<PatternPrivate> d;
};

} // namespace velmorix
