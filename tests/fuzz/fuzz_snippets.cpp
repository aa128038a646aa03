// Any text and search string through both snippet functions and the escaping and marking.
#include "report/Snippets.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // "text \0 needle": the text and the search string (or pattern) from one input.
    const QString all = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = all.indexOf(QChar(0));
    const QString text = cut < 0 ? all : all.left(cut);
    const QString needle = cut < 0 ? QStringLiteral("a") : all.mid(cut + 1, 64);
    QString plain = velmorix::getNeighborhood(text, needle);
    velmorix::htmlSafeDecore(plain);
    velmorix::htmlMarkText(plain, needle);
    (void)velmorix::getHtmlNghbrhdRgxSel(text, needle);
    return 0;
}
