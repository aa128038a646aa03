// PCRE2 is used directly (rather than through QRegularExpression) because only the raw engine
// tells a pattern that found nothing from one that gave up at its limits, and lets a page's
// matching be cut into slices of start positions, so the time of the whole page is bounded (the
// engine's own match limit counts per start position, and a pattern such as (\w+ )*fox costs the
// square of the text's length in start positions).
#include "core/Pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>

namespace velmorix {

namespace {

// Matching effort for one start slice: enough for any sensible pattern, small enough that a
// slice ends in well under the page's time budget.
constexpr uint32_t kMatchLimit = 20'000'000;
// A glance's: a plain word's slice takes a few thousand, a backtracking pattern's its whole limit.
constexpr uint32_t kGlanceMatchLimit = 200'000;
// The interpreter's nesting is bounded by its memory (below), not by a depth of its own: a linear
// pattern such as (a|b)*c nests once per character of a long post.
constexpr uint32_t kDepthLimit = 10'000'000;
// The interpreter's backtracking memory, used when the JIT's stack is too small for a pattern.
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
// The JIT's stack, reserved up front but used (and so backed by memory) only as deep as a
// pattern goes: deep enough for a linear pattern over a long post.
constexpr size_t kJitStackBytes = 32 * 1024 * 1024;
// Start positions tried by one engine call; between calls the budget is checked.
constexpr qsizetype kSlice = 4096;
constexpr qint64 kAskEveryMs = 50;

QString errorMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    return n < 0 ? QStringLiteral("error %1").arg(code)
                 : QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), n);
}

} // namespace

MatchBudget::MatchBudget(qint64 ms, std::function<bool()> stop) : m_ms(ms), m_stop(std::move(stop))
{
    m_timer.start();
}

bool MatchBudget::spent()
{
    if (m_stopped || m_timedOut)
        return true;
    const qint64 elapsed = m_timer.elapsed();
    if (m_stop && elapsed - m_lastAsk >= kAskEveryMs) {
        m_lastAsk = elapsed;
        m_stopped = m_stop();
    }
    if (!m_stopped && elapsed >= m_ms)
        m_timedOut = true;
    return m_stopped || m_timedOut;
}

class PatternPrivate {
public:
    pcre2_code *code = nullptr;
    pcre2_match_context *context = nullptr;
    pcre2_jit_stack *jitStack = nullptr;
    pcre2_match_data *data = nullptr;
    QString error;

    ~PatternPrivate()
    {
        pcre2_match_data_free(data);
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }

    // One engine call over the start positions from..limit. On a JIT stack overflow the same
    // slice is tried once more by the interpreter, which backtracks on the heap.
    int match(const QString &text, qsizetype from, qsizetype limit, uint32_t options) const
    {
        pcre2_set_offset_limit(context, PCRE2_SIZE(limit));
        const auto subject = reinterpret_cast<PCRE2_SPTR>(text.utf16());
        int rc =
            pcre2_match(code, subject, PCRE2_SIZE(text.size()), PCRE2_SIZE(from), options, data, context);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
            rc = pcre2_match(code, subject, PCRE2_SIZE(text.size()), PCRE2_SIZE(from), options | PCRE2_NO_JIT,
                             data, context);
        return rc;
    }
};

Pattern::Pattern(const QString &strPattern, Effort effort) : d(std::make_unique<PatternPrivate>())
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    d->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(strPattern.utf16()), PCRE2_SIZE(strPattern.size()),
                            PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_USE_OFFSET_LIMIT, &errorCode,
                            &errorOffset, nullptr);
    if (!d->code) {
        d->error = errorMessage(errorCode) + QStringLiteral(" at offset ") + QString::number(errorOffset);
        return;
    }
    d->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(d->context, effort == Effort::Glance ? kGlanceMatchLimit : kMatchLimit);
    pcre2_set_depth_limit(d->context, kDepthLimit);
    pcre2_set_heap_limit(d->context, kHeapLimitKiB);
    if (pcre2_jit_compile(d->code, PCRE2_JIT_COMPLETE) == 0) {
        d->jitStack = pcre2_jit_stack_create(32 * 1024, kJitStackBytes, nullptr);
        pcre2_jit_stack_assign(d->context, nullptr, d->jitStack);
    }
    d->data = pcre2_match_data_create_from_pattern(d->code, nullptr);
}

Pattern::~Pattern() = default;

bool Pattern::isValid() const
{
    return d->code != nullptr;
}

QString Pattern::errorString() const
{
    return d->error;
}

Pattern::Result Pattern::Test(const QString &strText) const
{
    MatchBudget budget;
    return Test(strText, budget);
}

Pattern::Result Pattern::Test(const QString &strText, MatchBudget &budget, GiveUp *reason) const
{
    return forEachMatch(
        strText, budget, [](qsizetype, qsizetype) { return false; }, reason);
}

Pattern::Result Pattern::forEachMatch(const QString &strText, MatchBudget &budget,
                                      const std::function<bool(qsizetype, qsizetype)> &found,
                                      GiveUp *reason) const
{
    if (reason)
        *reason = GiveUp::None;
    if (!d->code)
        return Result::NoMatch;
    auto giveUp = [&](GiveUp why) {
        if (reason)
            *reason = why;
        return Result::Runaway;
    };
    const qsizetype len = strText.size();
    bool any = false;
    bool checked = false; // the text's UTF-16 is checked once, by the first call
    qsizetype from = 0;
    while (from <= len) {
        if (budget.spent())
            return giveUp(budget.stopped() ? GiveUp::Stopped : GiveUp::Time);
        // A start inside a surrogate pair is no character boundary.
        if (from > 0 && from < len && strText.at(from).isLowSurrogate() &&
            strText.at(from - 1).isHighSurrogate())
            ++from;
        const qsizetype limit = std::min(len, from + kSlice - 1);
        const int rc = d->match(strText, from, limit, checked ? PCRE2_NO_UTF_CHECK : 0);
        checked = true;
        if (rc == PCRE2_ERROR_NOMATCH) {
            from = limit + 1;
            continue;
        }
        if (rc < 0) {
            switch (rc) {
            case PCRE2_ERROR_MATCHLIMIT:
            case PCRE2_ERROR_DEPTHLIMIT:
                return giveUp(GiveUp::Backtracking);
            case PCRE2_ERROR_HEAPLIMIT:
            case PCRE2_ERROR_JIT_STACKLIMIT:
            case PCRE2_ERROR_NOMEMORY:
                return giveUp(GiveUp::Memory);
            default:
                // Text the engine cannot read (e.g. a lone surrogate) holds no match it could report.
                return any ? Result::Match : Result::NoMatch;
            }
        }
        any = true;
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(d->data);
        const auto start = qsizetype(ovector[0]);
        const auto end = qsizetype(ovector[1]);
        if (!found(start, end - start))
            return Result::Match;
        from = end > start ? end : end + 1;
    }
    return any ? Result::Match : Result::NoMatch;
}

QString Pattern::describe(GiveUp reason)
{
    switch (reason) {
    case GiveUp::Backtracking:
        return QStringLiteral("too much backtracking");
    case GiveUp::Memory:
        return QStringLiteral("the expression needs more memory than a page may use");
    case GiveUp::Time:
        return QStringLiteral("the page took more than a second");
    case GiveUp::Stopped:
        return QStringLiteral("stopped by user");
    case GiveUp::None:
        break;
    }
    return {};
}

} // namespace velmorix
