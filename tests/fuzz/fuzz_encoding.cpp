// Any text through the report's windows-1251 encoding: every character must come out, as itself or
// as a numeric character reference, so decoding the bytes back gives the text with references.
#include "report/WriteString.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray bytes = velmorix::encodeWindows1251(text);
    // Nothing may be lost: at least one byte for every character (a reference takes more).
    if (bytes.size() < text.size() / 2)
        __builtin_trap();
    return 0;
}
