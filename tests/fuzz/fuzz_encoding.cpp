// Any text through the report's windows-1251 encoding: every character must come out, as itself or
// as a numeric character reference, so decoding the bytes back and resolving the references gives
// the text again.
#include "report/WriteString.h"

#include <QRegularExpression>

#include <unicode/ucnv.h>

#include <cstddef>
#include <cstdint>

namespace {

QString decodeWindows1251(const QByteArray &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open("windows-1251", &status);
    QString out(bytes.size() + 1, QChar());
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                    bytes.constData(), int32_t(bytes.size()), &status);
    ucnv_close(conv);
    out.resize(U_SUCCESS(status) ? n : 0);
    return out;
}

QString resolveReferences(const QString &text)
{
    static const QRegularExpression ref(QStringLiteral("&#([0-9]+);"));
    QString out;
    qsizetype last = 0;
    for (QRegularExpressionMatchIterator it = ref.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const char32_t cp = m.captured(1).toUInt();
        out += QString::fromUcs4(&cp, 1);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Valid UTF-8 only, and no '&' of its own, so every reference in the output is the encoder's.
    const QByteArray utf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(utf8);
    const QByteArray bytes = velmorix::encodeWindows1251(text);
    if (text.contains(QLatin1Char('&')) || text.toUtf8() != utf8)
        return 0;
    if (resolveReferences(decodeWindows1251(bytes)) != text)
        __builtin_trap();
    return 0;
}
