// Reading a plain file without blocking: O_NONBLOCK makes the open of a FIFO return at once, and
// fstat on the open file (not the name) decides what it is.
#include "core/PlainFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorix {

PlainFile readPlainFile(const QString &strPath, qint64 maxBytes, AtLink atLink)
{
    PlainFile result;
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (atLink == AtLink::Refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(strPath).constData(), flags);
    if (fd < 0) {
        result.status = errno == ENOENT  ? PlainFileStatus::Missing
                        : errno == ELOOP ? PlainFileStatus::NotPlain
                        : errno == ENXIO ? PlainFileStatus::NotPlain
                                         : PlainFileStatus::Unreadable;
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.status = PlainFileStatus::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        result.status = PlainFileStatus::NotPlain;
    } else if (st.st_size > maxBytes) {
        result.status = PlainFileStatus::TooLarge;
    } else {
        // Read to the end, which may come sooner or (a file still growing) later than fstat said;
        // one byte past maxBytes tells a file that grew too large.
        const qint64 limit = maxBytes + 1;
        QByteArray bytes(qsizetype(qMin<qint64>(st.st_size + 1, limit)), Qt::Uninitialized);
        qsizetype got = 0;
        result.status = PlainFileStatus::Read;
        for (;;) {
            if (got == bytes.size()) {
                if (bytes.size() >= limit)
                    break;
                bytes.resize(qsizetype(qMin<qint64>(limit, qint64(bytes.size()) * 2)));
            }
            const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result.status = PlainFileStatus::Unreadable;
                break;
            }
            if (n == 0)
                break;
            got += qsizetype(n);
        }
        if (result.status == PlainFileStatus::Read && got > maxBytes)
            result.status = PlainFileStatus::TooLarge;
        if (result.status == PlainFileStatus::Read) {
            bytes.resize(got);
            result.bytes = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

} // namespace velmorix
