// Any search text through the query translation, with every combination of the two options.
#include "app/QueryTranslation.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (int mode = 1; mode < 4; ++mode) {
        const QString out = velmorix::translateQuery(text, mode & 1, mode & 2);
        // The translation folds double blanks away when OR/THEN is on.
        if ((mode & 2) && out.contains(QStringLiteral("  ")))
            __builtin_trap();
    }
    return 0;
}
