// PCRE2 is used directly here (rather than through QRegularExpression) because only the raw
// engine tells a pattern that found nothing from one that gave up at its match limit. The options
// are those QRegularExpression uses with CaseInsensitiveOption, so the report's snippets, which go
// through QRegularExpression, find the same matches.
#include "search/Pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace velmorix {

namespace {
// Matching effort allowed for one page: enough for any sensible pattern on a 32 MiB page
// (the engine counts backtracking steps, not characters), small enough to end in well under a second.
constexpr uint32_t kMatchLimit = 20'000'000;
constexpr uint32_t kDepthLimit = 250'000;

QString errorMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    return n < 0 ? QStringLiteral("error %1").arg(code)
                 : QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), n);
}
} // namespace

class PatternPrivate {
public:
    pcre2_code *code = nullptr;
    pcre2_match_context *context = nullptr;
    pcre2_jit_stack *jitStack = nullptr;
    QString error;

    ~PatternPrivate()
    {
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

Pattern::Pattern(const QString &strPattern) : d(std::make_unique<PatternPrivate>())
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    d->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(strPattern.utf16()), PCRE2_SIZE(strPattern.size()),
                            PCRE2_UTF | PCRE2_CASELESS, &errorCode, &errorOffset, nullptr);
    if (!d->code) {
        d->error = errorMessage(errorCode) + QStringLiteral(" at offset ") + QString::number(errorOffset);
        return;
    }
    d->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(d->context, kMatchLimit);
    pcre2_set_depth_limit(d->context, kDepthLimit);
    if (pcre2_jit_compile(d->code, PCRE2_JIT_COMPLETE) == 0) {
        d->jitStack = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
        pcre2_jit_stack_assign(d->context, nullptr, d->jitStack);
    }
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
    if (!d->code)
        return Result::NoMatch;
    pcre2_match_data *data = pcre2_match_data_create_from_pattern(d->code, nullptr);
    const int rc = pcre2_match(d->code, reinterpret_cast<PCRE2_SPTR>(strText.utf16()),
                               PCRE2_SIZE(strText.size()), 0, 0, data, d->context);
    pcre2_match_data_free(data);
    if (rc >= 0)
        return Result::Match;
    switch (rc) {
    case PCRE2_ERROR_NOMATCH:
        return Result::NoMatch;
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
    case PCRE2_ERROR_NOMEMORY:
        return Result::Runaway;
    default:
        // Text the engine cannot read (e.g. a lone surrogate) holds no match it could report.
        return Result::NoMatch;
    }
}

} // namespace velmorix
