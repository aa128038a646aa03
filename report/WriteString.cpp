// Writing the report piece by piece: windows-1251 through ICU, the file opened and closed each time.
#include "report/WriteString.h"

#include "core/Desktop.h"
#include "report/ReportPieces.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <memory>

namespace velmorix {

namespace {

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Half a surrogate pair is no character at all; it would come out as a reference to nothing.
QString withoutLoneSurrogates(const QString &strText)
{
    const qsizetype n = strText.size();
    const QChar *p = strText.constData();
    qsizetype i = 0;
    for (; i < n; ++i) {
        if (p[i].isHighSurrogate() && i + 1 < n && p[i + 1].isLowSurrogate())
            ++i;
        else if (p[i].isSurrogate())
            break;
    }
    if (i == n)
        return strText;
    QString out = strText;
    for (; i < n; ++i) {
        if (out.at(i).isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (out.at(i).isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// What the code page lacks becomes a decimal reference to its code point ("&#128512;"). ICU's own
// escape callback silently drops default-ignorable characters (zero-width joiners, format controls),
// which would lose text from the report.
void escapeAsReference(const void *, UConverterFromUnicodeArgs *args, const UChar *, int32_t,
                       UChar32 codePoint, UConverterCallbackReason reason, UErrorCode *err)
{
    if (reason > UCNV_IRREGULAR)
        return; // reset, close or clone: nothing to write
    const QByteArray ref = "&#" + QByteArray::number(codePoint) + ';';
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, ref.constData(), int32_t(ref.size()), 0, err);
}

// False with ICU's reason when the converter cannot be had (a broken ICU installation).
bool encode(const QString &strText, QByteArray *out, QString *strError)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter conv(ucnv_open("windows-1251", &status));
    if (U_SUCCESS(status)) {
        ucnv_setFromUCallBack(conv.get(), escapeAsReference, nullptr, nullptr, nullptr, &status);
    }
    if (U_FAILURE(status)) {
        if (strError)
            *strError =
                QStringLiteral("no windows-1251 converter: %1").arg(QLatin1String(u_errorName(status)));
        out->clear();
        return false;
    }

    const QString text = withoutLoneSurrogates(strText);
    const UChar *src = reinterpret_cast<const UChar *>(text.utf16());
    const UChar *srcEnd = src + text.size();

    // One byte per character is the rule; references need more, and the buffer grows for them.
    out->resize(text.size() + 16);
    qsizetype used = 0;
    for (;;) {
        char *dst = out->data() + used;
        char *dstEnd = out->data() + out->size();
        status = U_ZERO_ERROR;
        ucnv_fromUnicode(conv.get(), &dst, dstEnd, &src, srcEnd, nullptr, true, &status);
        used = dst - out->data();
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        out->resize(out->size() * 2);
    }
    out->resize(used);
    if (U_FAILURE(status)) {
        if (strError)
            *strError =
                QStringLiteral("windows-1251 conversion failed: %1").arg(QLatin1String(u_errorName(status)));
        return false;
    }
    return true;
}

} // namespace

QByteArray encodeWindows1251(const QString &strText)
{
    QByteArray out;
    encode(strText, &out, nullptr);
    return out;
}

bool WriteString(const QString &strFileName, const QString &strText, int bRewrite, QString *strError)
{
    QByteArray bytes;
    if (!encode(strText, &bytes, strError))
        return false;
    QFile file(strFileName);
    // A piece appended to a report that has gone missing starts the file again rather than being
    // lost; the run goes on either way.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered |
                                     (bRewrite > 0 ? QIODevice::Truncate : QIODevice::Append);
    auto fail = [&](const QString &what) {
        if (strError)
            *strError = what + QLatin1String(": ") + file.errorString();
        return false;
    };
    if (!file.open(mode))
        return fail(QStringLiteral("cannot open %1").arg(strFileName));
    if (file.write(bytes) != bytes.size())
        return fail(QStringLiteral("cannot write %1").arg(strFileName));
    if (!file.flush())
        return fail(QStringLiteral("cannot write %1").arg(strFileName));
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot close %1").arg(strFileName));
    if (strError)
        strError->clear();
    return true;
}

bool openReport(const QString &strFileName)
{
    return desktop().openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(absolutePathName(strFileName))));
}

} // namespace velmorix
