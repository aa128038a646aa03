// A page's links and innerText in one pass: the markup rewritten by the standard's tokenizer rules
// (MarkupNormalizer), read by libxml2's HTML parser (HtmlParserDriver) into the page walk.
#include "page/HtmlScan.h"

#include "page/HtmlParserDriver.h"
#include "page/MarkupNormalizer.h"
#include "page/PageWalk.h"

#include <libxml/parser.h>

#include <mutex>
#include <string>

namespace velmorix {

namespace {

// Beyond this much stack scanning for stray tags the parser is stopped, keeping what it has read:
// libxml2 looks through all open elements for each stray end tag. The rewrite drops the end tags
// no start tag opened, but not those of elements libxml2 closed on its own, so 1 MB of these would
// still keep it busy for half a minute. A real page stays far below the budget.
constexpr unsigned long long kErrorWorkBudget = 200'000'000ULL;

} // namespace

HtmlScan scanHtml(QByteArrayView utf8, const std::function<ScanObserver *()> &newObserver,
                  const std::function<void()> &inputRead)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });

    HtmlScan scan;
    if (utf8.isEmpty())
        return scan;
    // libxml2 reads the markup as the standard's tokenizer gives it.
    std::string normalized = normalizeMarkup(std::string_view(utf8.data(), std::size_t(utf8.size())));
    if (normalized.empty())
        return scan;
    // The parser reads the rewritten copy only, so the input can go before the parse, the largest
    // moment of a page at the cap.
    if (inputRead)
        inputRead();
    const QByteArrayView markup(normalized.data(), qsizetype(normalized.size()));
    ScanObserver *observer = newObserver ? newObserver() : nullptr;
    PageWalk walk(scan, observer);
    walk.reserve(std::size_t(markup.size() / 2));
    const qsizetype cutAt = walkHtml(markup, walk, kErrorWorkBudget);
    // The share read, of the page as the parser had it.
    if (cutAt >= 0)
        scan.cutAtPercent =
            int(qBound(qsizetype(0), cutAt * 100 / qMax<qsizetype>(1, markup.size()), qsizetype(99)));
    normalized = std::string();
    scan.innerText = walk.innerText();
    return scan;
}

} // namespace velmorix
