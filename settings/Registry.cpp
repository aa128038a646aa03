// The settings store behind RegRead and RegWrite.
//
// One text file, registry.ini in the program's config folder, one value a line:
//     <path>=<type>:<value>
// <type> is REG_DWORD (an unsigned 32-bit decimal number) or REG_SZ (a text). Path and value are
// UTF-8 with "%" followed by two hex digits standing for "%", "=", ";" and every control
// character (CR, LF, tab, ...), so each value is exactly one line and the first "=" ends the path. Lines
// starting with ";" are comments; lines that do not parse are ignored. Paths compare without
// regard to case, and "HKCU\" / "HKLM\" stand for their long forms, as in the registry.
// The file is replaced as a whole through QSaveFile, so a crash leaves the old store or the new.
#include "settings/Registry.h"

#include "core/Environment.h"
#include "core/PlainFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <map>

namespace velmorix {

namespace {

// A store of a few values is a few hundred bytes; one past this is not read at all.
constexpr qint64 kMaxStoreBytes = 1024 * 1024;
// How long a writer waits for another one to finish.
constexpr qint64 kLockWaitMs = 5000;

struct StoredValue {
    QString strPath; // as first written
    QString strType;
    QString strValue; // as text
};

// Keyed by the normalized path.
using Store = std::map<QString, StoredValue>;

QMutex loaderVersionMutex;
std::optional<QVariant> loaderVersionOverride;

QString normalizedPath(const QString &strPath)
{
    QString strKey = strPath.trimmed().toCaseFolded();
    if (strKey.startsWith(QLatin1String("hkcu\\")))
        strKey.replace(0, 4, QStringLiteral("hkey_current_user"));
    else if (strKey.startsWith(QLatin1String("hklm\\")))
        strKey.replace(0, 4, QStringLiteral("hkey_local_machine"));
    return strKey;
}

QByteArray escaped(const QString &strText)
{
    QByteArray result;
    const QByteArray utf8 = strText.toUtf8();
    result.reserve(utf8.size());
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '%' || c == '=' || c == ';') {
            result += '%';
            result += QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        } else {
            result += c;
        }
    }
    return result;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<QString> unescaped(const QByteArray &text)
{
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != '%') {
            result += text.at(i);
            continue;
        }
        if (i + 2 >= text.size() || !isHexDigit(text.at(i + 1)) || !isHexDigit(text.at(i + 2)))
            return std::nullopt;
        result += static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16));
        i += 2;
    }
    return QString::fromUtf8(result);
}

std::optional<QString> dwordText(const QVariant &value)
{
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    if (!ok || number < -2147483648LL || number > 4294967295LL)
        return std::nullopt;
    // A negative number is stored as its 32-bit pattern, as the registry does.
    return QString::number(static_cast<quint32>(number));
}

bool parseLine(const QByteArray &line, Store &store)
{
    if (line.isEmpty() || line.startsWith(';'))
        return true;
    const qsizetype eq = line.indexOf('=');
    const qsizetype colon = line.indexOf(':', eq + 1);
    if (eq <= 0 || colon < 0)
        return false;
    const std::optional<QString> strPath = unescaped(line.left(eq));
    const std::optional<QString> strValue = unescaped(line.mid(colon + 1));
    const QString strType = QString::fromLatin1(line.mid(eq + 1, colon - eq - 1));
    if (!strPath || !strValue)
        return false;
    store[normalizedPath(*strPath)] = StoredValue{*strPath, strType, *strValue};
    return true;
}

// The stored values; std::nullopt, and why in strWhy, when the file is there but is not read.
std::optional<Store> readStore(QString *strWhy = nullptr)
{
    // Not blocking on a FIFO, not reading a file of any size: the store is read on every start.
    const PlainFile file = readPlainFile(Registry::storePath(), kMaxStoreBytes, AtLink::Follow);
    QString strProblem;
    switch (file.status) {
    case PlainFileStatus::Missing:
        return Store();
    case PlainFileStatus::Read:
        break;
    case PlainFileStatus::TooLarge:
        strProblem = QStringLiteral("the store is larger than %1 MiB").arg(kMaxStoreBytes / (1024 * 1024));
        break;
    case PlainFileStatus::NotPlain:
        strProblem = QStringLiteral("the store is not a plain file");
        break;
    case PlainFileStatus::Unreadable:
        strProblem = QStringLiteral("the store cannot be read");
        break;
    }
    if (!strProblem.isEmpty()) {
        if (strWhy)
            *strWhy = strProblem;
        return std::nullopt;
    }
    Store store;
    for (QByteArray line : file.bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        parseLine(line, store);
    }
    return store;
}

// QLockFile takes over a lock whose owner it can see is gone, but waits out its 30 s stale time for
// a lock file that names no process it can check (left empty by a kill, or naming a zombie or a
// process that took the old one's number). A live owner holds a flock on its lock file, and
// removeStaleLockFile() removes only a file nobody holds: so a lock file a second old is tried at
// once (the second covers a writer between creating the file and locking it).
bool lockStore(QLockFile &lock, const QString &strLockPath)
{
    // Not a lock any writer made, and QLockFile would block reading a FIFO: gone with it.
    const QFileInfo found(strLockPath);
    if (found.isSymLink() || (found.exists() && !found.isFile()))
        QFile::remove(strLockPath);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lock.tryLock(100))
            return true;
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        const QDateTime made = QFileInfo(strLockPath).lastModified();
        if (made.isValid() && made.msecsTo(QDateTime::currentDateTime()) > 1000 && lock.removeStaleLockFile())
            continue;
        if (waited.elapsed() >= kLockWaitMs)
            return false;
    }
}

bool writeStore(const Store &store, QString *strWhy)
{
    QSaveFile file(Registry::storePath());
    if (!file.open(QIODevice::WriteOnly)) {
        if (strWhy)
            *strWhy = file.errorString();
        return false;
    }
    QByteArray content = "; velmorix settings store: <path>=<type>:<value>, %XX escapes\n";
    for (const auto &entry : store) {
        const StoredValue &value = entry.second;
        content +=
            escaped(value.strPath) + '=' + value.strType.toLatin1() + ':' + escaped(value.strValue) + '\n';
    }
    if (file.write(content) != content.size() || !file.commit()) {
        if (strWhy)
            *strWhy = file.errorString();
        return false;
    }
    return true;
}

QVariant typedValue(const StoredValue &value)
{
    if (value.strType == kRegText)
        return value.strValue;
    if (value.strType == kRegDword) {
        bool ok = false;
        const uint number = value.strValue.toUInt(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    return {};
}

} // namespace

QString Registry::storePath()
{
    // The program's own folder whatever the process is called, so the window, the command line
    // and the suites share one store.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velmorix/registry.ini");
}

QVariant Registry::RegRead(const QString &strPath)
{
    const QString strKey = normalizedPath(strPath);
    if (strKey == normalizedPath(kLoaderVersionPath)) {
        QMutexLocker lock(&loaderVersionMutex);
        if (loaderVersionOverride)
            return *loaderVersionOverride;
        // The loader honours exactly the settings a version-6 browser has.
        return QStringLiteral("6.0 velmorix/%1").arg(programVersion());
    }
    const std::optional<Store> store = readStore();
    if (!store)
        return {};
    const auto it = store->find(strKey);
    return it == store->end() ? QVariant() : typedValue(it->second);
}

bool Registry::RegWrite(const QString &strPath, const QVariant &value, const QString &strType,
                        QString *strWhy)
{
    const QString strKey = normalizedPath(strPath);
    // The machine values are the loader's own and cannot be written.
    if (strKey.isEmpty() || strKey.startsWith(QLatin1String("hkey_local_machine\\")))
        return false;
    std::optional<QString> strValue;
    if (strType == kRegDword)
        strValue = dwordText(value);
    else if (strType == kRegText && value.canConvert<QString>())
        strValue = value.toString();
    if (!strValue)
        return false;

    const QString strFile = storePath();
    if (!QDir().mkpath(QFileInfo(strFile).absolutePath())) {
        if (strWhy)
            *strWhy = QStringLiteral("its folder cannot be made");
        return false;
    }
    // Two processes writing at once must not lose each other's values.
    const QString strLock = strFile + QStringLiteral(".lock");
    QLockFile lock(strLock);
    if (!lockStore(lock, strLock)) {
        if (strWhy)
            *strWhy = lock.error() == QLockFile::LockFailedError
                          ? QStringLiteral("another program is writing the store")
                          : QStringLiteral("the store cannot be locked");
        return false;
    }
    std::optional<Store> store = readStore(strWhy);
    // A store that exists but cannot be read is left alone rather than replaced by one value.
    if (!store)
        return false;
    (*store)[strKey] = StoredValue{strPath.trimmed(), strType, *strValue};
    return writeStore(*store, strWhy);
}

void Registry::setLoaderVersionForTest(std::optional<QVariant> value)
{
    QMutexLocker lock(&loaderVersionMutex);
    loaderVersionOverride = std::move(value);
}

} // namespace velmorix
