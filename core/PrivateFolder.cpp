// Private folders through file descriptors: each level is opened with O_NOFOLLOW | O_DIRECTORY
// relative to the one above, and its mode set with fchmod on what was opened, never on a name.
#include "core/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorix {

namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

} // namespace

QString makePrivateFolders(const QString &strBase, const QStringList &parts)
{
    if (!QDir().mkpath(strBase))
        return QStringLiteral("cannot make the folder %1").arg(strBase);
    Fd folder(::open(QFile::encodeName(strBase).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return QStringLiteral("cannot open the folder %1: %2").arg(strBase, qt_error_string(errno));
    QString strPath = strBase;
    for (const QString &part : parts) {
        strPath += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(part);
        if (::mkdirat(folder.get(), name.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot make the folder %1: %2").arg(strPath, qt_error_string(errno));
        const int fd = ::openat(folder.get(), name.constData(), kFolderFlags);
        if (fd < 0) {
            struct stat st {};
            const bool bLink = ::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISLNK(st.st_mode);
            if (bLink)
                return QStringLiteral("the folder %1 is a symbolic link").arg(strPath);
            if (errno == ENOTDIR)
                return QStringLiteral("%1 is not a folder").arg(strPath);
            return QStringLiteral("cannot open the folder %1: %2").arg(strPath, qt_error_string(errno));
        }
        folder.reset(fd);
        if (::fchmod(folder.get(), 0700) != 0)
            return QStringLiteral("cannot make the folder %1 private: %2")
                .arg(strPath, qt_error_string(errno));
    }
    return {};
}

bool isSymbolicLink(const QString &strPath)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(strPath).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace velmorix
