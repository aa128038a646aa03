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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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

// Holds back SIGINT and SIGTERM while it lives; one that came meanwhile is delivered after.
class StopSignalsHeld {
public:
    StopSignalsHeld()
    {
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, &m_old);
    }
    ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    StopSignalsHeld(const StopSignalsHeld &) = delete;
    StopSignalsHeld &operator=(const StopSignalsHeld &) = delete;

private:
    sigset_t m_old;
};

// The system's words for a failed open or write, with our own for the two refusals.
QString reason(int error)
{
    if (error == ELOOP)
        return QStringLiteral("it is a symbolic link");
    if (error == ENXIO) // a FIFO without a reader, a device
        return QStringLiteral("it is not a regular file");
    return qt_error_string(error);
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
    auto fail = [&](const QString &what, int error) {
        if (strError)
            *strError = what + QLatin1String(": ") + reason(error);
        return false;
    };
    // Never through a symbolic link (the name is predictable, the link could point anywhere) and
    // never into a FIFO or device (which would block or swallow the report). A piece appended to a
    // report that has gone missing starts the file again rather than being lost.
    const QByteArray path = QFile::encodeName(strFileName);
    const int flags =
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (bRewrite > 0 ? O_TRUNC : O_APPEND);
    int fd = -1;
    do
        fd = ::open(path.constData(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(QStringLiteral("cannot open %1").arg(strFileName), errno);
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("cannot open %1").arg(strFileName), ENXIO);
    }
    // A second Ctrl+C ends the program at once, but after this piece: a report never ends in
    // half a piece.
    const StopSignalsHeld held;
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return fail(QStringLiteral("cannot write %1").arg(strFileName), error);
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0 && errno != EINTR)
        return fail(QStringLiteral("cannot close %1").arg(strFileName), errno);
    if (strError)
        strError->clear();
    return true;
}

bool openReport(const QString &strFileName)
{
    return desktop().openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(absolutePathName(strFileName))));
}

} // namespace velmorix
