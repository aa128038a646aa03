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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <map>

namespace velmorix {

namespace {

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

// The stored values; std::nullopt when the file exists but cannot be read.
std::optional<Store> readStore()
{
    Store store;
    QFile file(Registry::storePath());
    if (!file.exists())
        return store;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        parseLine(line, store);
    }
    return store;
}

bool writeStore(const Store &store)
{
    QSaveFile file(Registry::storePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray content = "; velmorix settings store: <path>=<type>:<value>, %XX escapes\n";
    for (const auto &entry : store) {
        const StoredValue &value = entry.second;
        content +=
            escaped(value.strPath) + '=' + value.strType.toLatin1() + ':' + escaped(value.strValue) + '\n';
    }
    if (file.write(content) != content.size())
        return false;
    return file.commit();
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

bool Registry::RegWrite(const QString &strPath, const QVariant &value, const QString &strType)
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
    if (!QDir().mkpath(QFileInfo(strFile).absolutePath()))
        return false;
    // Two processes writing at once must not lose each other's values.
    QLockFile lock(strFile + QStringLiteral(".lock"));
    if (!lock.tryLock(5000))
        return false;
    std::optional<Store> store = readStore();
    // A store that exists but cannot be read is left alone rather than replaced by one value.
    if (!store)
        return false;
    (*store)[strKey] = StoredValue{strPath.trimmed(), strType, *strValue};
    return writeStore(*store);
}

void Registry::setLoaderVersionForTest(std::optional<QVariant> value)
{
    QMutexLocker lock(&loaderVersionMutex);
    loaderVersionOverride = std::move(value);
}

} // namespace velmorix
