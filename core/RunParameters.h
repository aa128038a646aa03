// The vocabulary every room shares about one run: what was typed, how the run reads it, how it ended.
#pragma once

#include <QString>

namespace velmorix {

// Plain is the plain-text run (Scan), Regex the regular-expression run (RegScan).
enum class RunKind { Plain, Regex };

// The five fields as read at the click; a run never changes them.
struct RunParameters {
    QString strNick;
    QString strYear;
    QString strFromMonth;
    QString strToMonth;
    QString strSearchTo;
};

// What the fields hold when the window opens, and what the command line takes when one is not given.
inline RunParameters defaultRunParameters()
{
    return {QStringLiteral("ivory_lamp"), QStringLiteral("2005"), QStringLiteral("01"), QStringLiteral("12"),
            QStringLiteral("Intel")};
}

struct RunOptions {
    QString serviceAddress; // scheme and host, no trailing slash
    bool openReport = true; // open the finished report on the desktop
    // The journal-aware run: each post of the journal once, its entry and comments searched.
    bool postsOnly = false;
    // The journal-aware run's least time from the start of one request to the start of the next,
    // as the service's bot policy asks (one at a time, at most five a second).
    int requestSpacingMs = 200;
    // The journal-aware run's time in all for the posts its expression gives up on; past it the
    // expression is tried on no further post.
    int giveUpBudgetMs = 8000;
};

// ReportFailed: the run went to its end, but its report could not be written whole.
// NotAllSearched: the run went to its end with its report, but some posts could not be read.
enum class RunEnd { Finished, Stopped, Offline, ReportFailed, NotAllSearched };

} // namespace velmorix
