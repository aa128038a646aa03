// ASCII helpers that are not constexpr.
#include "core/Ascii.h"

namespace velmorix {

QByteArrayView trimmedAscii(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QByteArrayView trimmedHttpSpace(QByteArrayView text)
{
    while (!text.isEmpty() && isHttpSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && (isHttpSpace(text.back()) || text.back() == '\r'))
        text.chop(1);
    return text;
}

} // namespace velmorix
