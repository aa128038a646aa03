// How a run tests a page and makes its context line: plain text or regular expression, chosen once
// before the walk, so the walk runs one loop over either.
#pragma once

#include "core/Pattern.h"
#include "core/RunParameters.h"

#include <QString>

#include <memory>

namespace velmorix {

class Matcher {
public:
    enum class Verdict { Match, NoMatch, GaveUp };
    struct Test {
        Verdict verdict = Verdict::NoMatch;
        QString strReason; // with GaveUp: why, in the log's words
    };

    virtual ~Matcher() = default;

    // Pages: the every-link walks' reading, as they always read. Posts: the journal-aware run's,
    // which keeps a text's line breaks (a plain text never matches across one, a regular expression
    // sees each as a blank) and quotes the post's own letters in the context.
    enum class Reading { Pages, Posts };
    // A matcher for the run of this kind over strSearchTo; an expression's engine goes as far as
    // effort says (a glance gives up where real backtracking starts).
    static std::unique_ptr<Matcher> make(RunKind kind, const QString &strSearchTo,
                                         Reading reading = Reading::Pages,
                                         Pattern::Effort effort = Pattern::Effort::Full);

    // False (with the engine's reason) when the search text cannot be used.
    virtual bool isValid() const { return true; }
    virtual QString errorString() const { return {}; }
    // The text the test reads, made from a page's innerText.
    virtual QString pageText(QString strInnerText) const = 0;
    virtual Test test(const QString &strText, MatchBudget &budget) const = 0;
    // The context line's content: windows around the occurrences, escaped and marked.
    virtual QString context(const QString &strText, MatchBudget &budget) const = 0;
};

// The text with one c for each line break (CR LF, CR or LF); the text itself when it has none to change.
// A text no one else holds is changed in place.
QString lineBreaksAs(QString strText, char16_t c);
// The text with one "\n" for each line break.
QString withLineBreaks(const QString &strText);

// The page text the regular-expression run tests: CR LF pairs, then lone CRs, then lone LFs removed.
QString normalised(const QString &strText);

} // namespace velmorix
