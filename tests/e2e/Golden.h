// Expected outputs kept as files under tests/e2e/data, with the fixture server's addresses, the
// report's path and its folder as placeholders. VELMORIX_UPDATE_GOLDEN=1 writes the actual output instead (to
// review).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace velmorix::test {

inline QString goldenPath(const QString &name)
{
    return QStringLiteral(VELMORIX_E2E_DATA "/") + name;
}

inline QByteArray folderOf(const QByteArray &path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

// The golden bytes with {{SERVICE}}, {{JOURNAL}}, {{PATH}} and {{FOLDER}} filled in.
inline QByteArray golden(const QString &name, const QByteArray &service, const QByteArray &journal,
                         const QByteArray &path = QByteArray())
{
    QFile f(goldenPath(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = f.readAll();
    bytes.replace("{{SERVICE}}", service).replace("{{JOURNAL}}", journal);
    if (!path.isEmpty())
        bytes.replace("{{PATH}}", path).replace("{{FOLDER}}", folderOf(path));
    return bytes;
}

// Compares actual with the golden file; with VELMORIX_UPDATE_GOLDEN set, rewrites the file instead.
inline bool matchesGolden(const QString &name, QByteArray actual, const QByteArray &service,
                          const QByteArray &journal, const QByteArray &path = QByteArray())
{
    if (qEnvironmentVariableIsSet("VELMORIX_UPDATE_GOLDEN")) {
        if (!path.isEmpty())
            actual.replace(path, "{{PATH}}").replace(folderOf(path), "{{FOLDER}}");
        actual.replace(journal, "{{JOURNAL}}").replace(service, "{{SERVICE}}");
        QFile f(goldenPath(name));
        return f.open(QIODevice::WriteOnly) && f.write(actual) == actual.size();
    }
    const QByteArray expected = golden(name, service, journal, path);
    if (actual == expected)
        return true;
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    qWarning("%s differs at byte %lld:\n  actual:   %s\n  expected: %s", qPrintable(name),
             static_cast<long long>(at), actual.mid(at, 80).toPercentEncoding(" <>/:;.'\"-()=").constData(),
             expected.mid(at, 80).toPercentEncoding(" <>/:;.'\"-()=").constData());
    return false;
}

} // namespace velmorix::test
