// The settings store, the version gate, the settings and help commands, and the settings read
// from the environment.
#include "browser/Browser.h"
#include "browser/BrowserCommands.h"
#include "browser/Desktop.h"
#include "browser/Registry.h"
#include "browser/Settings.h"
#include "tests/fixture/RecordingDesktop.h"
#include "tests/fixture/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

using namespace velmorix;

using velmorix::test::RecordingDesktop;

namespace {

// Root passes every permission check; to see what a user sees, drop the capabilities that let it
// (for this thread only) and take them back afterwards.
class WithoutFileOverride {
public:
    WithoutFileOverride()
    {
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        dropped = syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutFileOverride()
    {
        if (dropped)
            syscall(SYS_capset, &header, saved);
    }
    WithoutFileOverride(const WithoutFileOverride &) = delete;
    WithoutFileOverride &operator=(const WithoutFileOverride &) = delete;

private:
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2] = {};
    bool dropped = false;
};

QByteArray fileBytes(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &strPath, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QFile file(strPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

const QString kDword = QStringLiteral("REG_DWORD");
const QString kText = QStringLiteral("REG_SZ");

} // namespace

class TstRegistry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        test::resetTestHome();
        Registry::setLoaderVersionForTest(std::nullopt);
        setDesktop(nullptr);
        for (const char *name :
             {"VELMORIX_SERVICE", "VELMORIX_HELP_URL", "VELMORIX_LOAD_TIMEOUT_S", "VELMORIX_CONTACT"})
            qunsetenv(name);
    }
    void cleanup()
    {
        const QString strFolder = QFileInfo(Registry::storePath()).absolutePath();
        QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(Registry::storePath(), QFile::ReadOwner | QFile::WriteOwner);
    }

    void storeIsInTheProgramsConfigFolder()
    {
        QVERIFY(Registry::storePath().startsWith(qEnvironmentVariable("VELMORIX_TEST_HOME") +
                                                 QStringLiteral("/config/")));
        QVERIFY(Registry::storePath().contains(QStringLiteral("/velmorix/")));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("strPath");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("strType");
        QTest::addColumn<QString>("strReadPath");
        QTest::addColumn<QVariant>("expected");

        QTest::newRow("dword 1") << kOfflinePath << QVariant(1) << kDword << kOfflinePath << QVariant(1u);
        QTest::newRow("dword 0") << kOfflinePath << QVariant(0) << kDword << kOfflinePath << QVariant(0u);
        QTest::newRow("dword from text")
            << kOfflinePath << QVariant(QStringLiteral("42")) << kDword << kOfflinePath << QVariant(42u);
        QTest::newRow("dword -1 is its bit pattern")
            << kOfflinePath << QVariant(-1) << kDword << kOfflinePath << QVariant(4294967295u);
        QTest::newRow("text") << kInlineImagesPath << QVariant(QStringLiteral("no")) << kText
                              << kInlineImagesPath << QVariant(QStringLiteral("no"));
        const QString strOdd = QStringLiteral("a=b;c %41\r\nnext line\ttab \\ Привет");
        QTest::newRow("text with line breaks and escapes")
            << kBackgroundSoundsPath << QVariant(strOdd) << kText << kBackgroundSoundsPath
            << QVariant(strOdd);
        const QString strOddPath = QStringLiteral("HKEY_CURRENT_USER\\Software\\x=y;z\\%20\\Value");
        QTest::newRow("path with = ; %") << strOddPath << QVariant(QStringLiteral("v")) << kText << strOddPath
                                         << QVariant(QStringLiteral("v"));
        QTest::newRow("path case ignored") << kInlineVideosPath << QVariant(QStringLiteral("yes")) << kText
                                           << kInlineVideosPath.toUpper() << QVariant(QStringLiteral("yes"));
        QTest::newRow("HKCU stands for HKEY_CURRENT_USER")
            << QStringLiteral("HKCU\\Software\\Microsoft\\Internet Explorer\\Main\\Display Inline Videos")
            << QVariant(QStringLiteral("no")) << kText << kInlineVideosPath << QVariant(QStringLiteral("no"));
        QTest::newRow("other path reads invalid") << kInlineVideosPath << QVariant(QStringLiteral("no"))
                                                  << kText << kInlineImagesPath << QVariant();
    }
    void roundTrip()
    {
        QFETCH(QString, strPath);
        QFETCH(QVariant, value);
        QFETCH(QString, strType);
        QFETCH(QString, strReadPath);
        QFETCH(QVariant, expected);

        QVERIFY(!Registry::RegRead(strReadPath).isValid());
        QVERIFY(Registry::RegWrite(strPath, value, strType));
        const QVariant read = Registry::RegRead(strReadPath);
        QCOMPARE(read.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(read.metaType(), expected.metaType());
            QCOMPARE(read, expected);
        }
    }

    void overwriteKeepsOtherValues()
    {
        QVERIFY(Registry::RegWrite(kOfflinePath, 1, kDword));
        QVERIFY(Registry::RegWrite(kInlineImagesPath, QStringLiteral("no"), kText));
        QVERIFY(Registry::RegWrite(kOfflinePath, 0, kDword));
        QCOMPARE(Registry::RegRead(kOfflinePath), QVariant(0u));
        QCOMPARE(Registry::RegRead(kInlineImagesPath), QVariant(QStringLiteral("no")));
        // One line a value, however many times it was written and whatever line breaks it holds.
        QVERIFY(Registry::RegWrite(kBackgroundSoundsPath, QStringLiteral("a\r\nb\nc"), kText));
        const QList<QByteArray> lines = fileBytes(Registry::storePath()).trimmed().split('\n');
        QCOMPARE(lines.size(), 4); // the comment line and three values
        QVERIFY(lines.contains(
            QByteArrayLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                              "Settings\\GlobalUserOffline=REG_DWORD:0")));
    }

    void rejectedWrites_data()
    {
        QTest::addColumn<QString>("strPath");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("strType");
        QTest::newRow("dword not a number") << kOfflinePath << QVariant(QStringLiteral("one")) << kDword;
        QTest::newRow("dword too big") << kOfflinePath << QVariant(qint64(1) << 32) << kDword;
        QTest::newRow("unknown type") << kOfflinePath << QVariant(1) << QStringLiteral("REG_BINARY");
        QTest::newRow("type names are exact") << kOfflinePath << QVariant(1) << QStringLiteral("reg_dword");
        QTest::newRow("the loader's own version")
            << kLoaderVersionPath << QVariant(QStringLiteral("7.0")) << kText;
        QTest::newRow("empty path") << QString() << QVariant(QStringLiteral("x")) << kText;
    }
    void rejectedWrites()
    {
        QFETCH(QString, strPath);
        QFETCH(QVariant, value);
        QFETCH(QString, strType);
        QVERIFY(Registry::RegWrite(kOfflinePath, 1, kDword));
        const QByteArray before = fileBytes(Registry::storePath());
        QVERIFY(!Registry::RegWrite(strPath, value, strType));
        QCOMPARE(fileBytes(Registry::storePath()), before);
        QCOMPARE(Registry::RegRead(kOfflinePath), QVariant(1u));
        QVERIFY(Registry::RegRead(kLoaderVersionPath).toString().startsWith(QLatin1String("6.")));
    }

    void storeSurvivesANewProcess()
    {
        const QString strText = QStringLiteral("line 1\r\nline 2 = Привет");
        QVERIFY(Registry::RegWrite(kOfflinePath, 1, kDword));
        QVERIFY(Registry::RegWrite(kInlineImagesPath, strText, kText));

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--read"), kOfflinePath, kInlineImagesPath, kInlineVideosPath});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        QCOMPARE(lines.value(0), QByteArrayLiteral("uint:1"));
        QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(lines.value(1))),
                 QStringLiteral("QString:") + strText);
        QCOMPARE(lines.value(2), QByteArrayLiteral("invalid"));
    }

    void readOnlyFolderKeepsTheStore()
    {
        QVERIFY(Registry::RegWrite(kOfflinePath, 1, kDword));
        const QByteArray before = fileBytes(Registry::storePath());
        const QString strFolder = QFileInfo(Registry::storePath()).absolutePath();
        QVERIFY(QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::ExeOwner));
        {
            WithoutFileOverride asUser;
            QVERIFY(!Registry::RegWrite(kOfflinePath, 0, kDword));
            QString strError;
            QVERIFY(!runSettingsCommand(SettingsCommand::SetOnlineMode, &strError));
            QVERIFY(!strError.isEmpty());
            QCOMPARE(Registry::RegRead(kOfflinePath), QVariant(1u));
        }
        QCOMPARE(fileBytes(Registry::storePath()), before);
        QCOMPARE(QDir(strFolder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("registry.ini")});
    }

    void unreadableStore_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("bUnreadable");
        QTest::addColumn<bool>("bWritable");
        QTest::addColumn<QVariant>("offline");
        QTest::newRow("garbage") << QByteArrayLiteral(
                                        "\x01\xff\xfe garbage\nno equals sign\n=REG_SZ:x\n%zz=REG_SZ:1\n")
                                 << false << true << QVariant();
        QTest::newRow("broken lines around a good one")
            << QByteArrayLiteral("garbage\n"
                                 "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                                 "Settings\\GlobalUserOffline=REG_DWORD:1\r\n"
                                 "HKEY_CURRENT_USER\\x=REG_SZ:%4\n")
            << false << true << QVariant(1u);
        QTest::newRow("unknown type reads invalid")
            << QByteArrayLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                                 "Settings\\GlobalUserOffline=REG_QWORD:1\n")
            << false << true << QVariant();
        QTest::newRow("dword that is no number reads invalid")
            << QByteArrayLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                                 "Settings\\GlobalUserOffline=REG_DWORD:yes\n")
            << false << true << QVariant();
        QTest::newRow("unreadable file")
            << QByteArrayLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                                 "Settings\\GlobalUserOffline=REG_DWORD:1\n")
            << true << false << QVariant();
    }
    void unreadableStore()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, bUnreadable);
        QFETCH(bool, bWritable);
        QFETCH(QVariant, offline);
        writeFile(Registry::storePath(), content);
        if (bUnreadable)
            QVERIFY(QFile::setPermissions(Registry::storePath(), QFile::WriteOwner));
        WithoutFileOverride asUser;
        const QVariant read = Registry::RegRead(kOfflinePath);
        QCOMPARE(read.isValid(), offline.isValid());
        if (offline.isValid())
            QCOMPARE(read, offline);
        QCOMPARE(Browser().Offline(), offline == QVariant(1u));
        // A store that cannot be read is not replaced by one that holds only the new value.
        QCOMPARE(Registry::RegWrite(kInlineImagesPath, QStringLiteral("no"), kText), bWritable);
        if (bWritable) {
            QCOMPARE(Registry::RegRead(kInlineImagesPath), QVariant(QStringLiteral("no")));
            QCOMPARE(Registry::RegRead(kOfflinePath).isValid(), offline.isValid());
        } else {
            QFile::setPermissions(Registry::storePath(), QFile::ReadOwner | QFile::WriteOwner);
            QCOMPARE(fileBytes(Registry::storePath()), content);
        }
    }

    void storeThatIsAFolderReadsEmpty()
    {
        QVERIFY(QDir().mkpath(Registry::storePath()));
        QVERIFY(!Registry::RegRead(kOfflinePath).isValid());
        QVERIFY(!Registry::RegWrite(kOfflinePath, 1, kDword));
        QVERIFY(QFileInfo(Registry::storePath()).isDir());
        QVERIFY(!Browser().Offline());
    }

    void versionGate_data()
    {
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<bool>("bShows");
        QTest::newRow("6.0") << QVariant(QStringLiteral("6.0.2900.2180")) << true;
        QTest::newRow("5.50") << QVariant(QStringLiteral("5.50.4807.2300")) << true;
        QTest::newRow("7.0") << QVariant(QStringLiteral("7.0.5730.13")) << false;
        QTest::newRow("10.0") << QVariant(QStringLiteral("10.0.9200.16384")) << false;
        QTest::newRow("4.72") << QVariant(QStringLiteral("4.72.3110.0")) << false;
        QTest::newRow("5") << QVariant(QStringLiteral("5")) << false;
        QTest::newRow("6.") << QVariant(QStringLiteral("6.")) << true;
        QTest::newRow("x5. looks only at two characters") << QVariant(QStringLiteral("x5.0")) << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("unreadable") << QVariant() << false;
    }
    void versionGate()
    {
        QFETCH(QVariant, version);
        QFETCH(bool, bShows);
        Registry::setLoaderVersionForTest(version);
        QCOMPARE(getIeVersion().isValid(), version.isValid());
        QCOMPARE(versionGateShows(getIeVersion()), bShows);
    }

    void loaderVersionPassesTheGate()
    {
        const QString strVersion = getIeVersion().toString();
        QVERIFY2(strVersion.startsWith(QLatin1String("6.")), qPrintable(strVersion));
        QVERIFY(strVersion.contains(programVersion()));
        QVERIFY(versionGateShows(getIeVersion()));
        // The long form of the machine path reads the same value.
        QCOMPARE(Registry::RegRead(
                     QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Internet Explorer\\Version")),
                 getIeVersion());
    }

    void settingsCommands_data()
    {
        QTest::addColumn<SettingsCommand>("command");
        QTest::addColumn<QVariant>("offline");
        QTest::addColumn<QVariant>("media");
        QTest::addColumn<QString>("strConfirmation");
        QTest::newRow("Set Offline Mode")
            << SettingsCommand::SetOfflineMode << QVariant(1u) << QVariant()
            << QStringLiteral("Have set registry keys to force Offline Mode.\r\n(Search locally cached "
                              "Internet pages.)");
        QTest::newRow("Set Online Mode")
            << SettingsCommand::SetOnlineMode << QVariant(0u) << QVariant()
            << QStringLiteral("Have set registry keys to force Online Mode.\r\n( Search the online Internet "
                              "pages :-) )");
        QTest::newRow("Turn Graphics Off")
            << SettingsCommand::TurnGraphicsOff << QVariant() << QVariant(QStringLiteral("no"))
            << QStringLiteral("Have set IE 5.0 registry keys to turn off graphics.");
        QTest::newRow("Turn Graphics On")
            << SettingsCommand::TurnGraphicsOn << QVariant() << QVariant(QStringLiteral("yes"))
            << QStringLiteral("Have set IE 5.0 registry keys to turn on graphics, video and sounds.");
    }
    void settingsCommands()
    {
        QFETCH(SettingsCommand, command);
        QFETCH(QVariant, offline);
        QFETCH(QVariant, media);
        QFETCH(QString, strConfirmation);

        QString strError = QStringLiteral("stale");
        QVERIFY(runSettingsCommand(command, &strError));
        QVERIFY(strError.isEmpty());
        QCOMPARE(confirmationText(command), strConfirmation);
        QCOMPARE(Registry::RegRead(kOfflinePath), offline);
        for (const QString &strPath : {kInlineVideosPath, kInlineImagesPath, kBackgroundSoundsPath}) {
            const QVariant read = Registry::RegRead(strPath);
            QCOMPARE(read, media);
            if (media.isValid())
                QCOMPARE(read.metaType(), QMetaType::fromType<QString>());
        }
        // The loader honours the offline value from its next instance on.
        QCOMPARE(Browser().Offline(), offline == QVariant(1u));
        // Every click writes again, whatever is stored.
        QVERIFY(runSettingsCommand(command));
        QCOMPARE(Registry::RegRead(kOfflinePath), offline);
    }

    void offlinePairAlternates()
    {
        QVERIFY(runSettingsCommand(SettingsCommand::SetOfflineMode));
        QVERIFY(runSettingsCommand(SettingsCommand::TurnGraphicsOff));
        QCOMPARE(Registry::RegRead(kOfflinePath), QVariant(1u));
        QVERIFY(Browser().Offline());
        QVERIFY(runSettingsCommand(SettingsCommand::SetOnlineMode));
        QCOMPARE(Registry::RegRead(kInlineImagesPath), QVariant(QStringLiteral("no")));
        QVERIFY(!Browser().Offline());
    }

    void helpCommandHandsTheHelpAddressToTheDesktop()
    {
        RecordingDesktop recorder;
        setDesktop(&recorder);
        qputenv("VELMORIX_HELP_URL", "https://help.example.org/velmorix/help.ru.html");
        gotoHelpPage();
        setDesktop(nullptr);
        QCOMPARE(recorder.opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://help.example.org/velmorix/help.ru.html"))});
    }

    void shippedHelpPageIsAFile()
    {
        const QUrl help(helpUrl());
        QVERIFY2(help.isLocalFile(), qPrintable(help.toString()));
        QVERIFY(QFileInfo(help.toLocalFile()).isFile());
        QCOMPARE(help.fileName(), QStringLiteral("help.ru.html"));
        RecordingDesktop recorder;
        setDesktop(&recorder);
        gotoHelpPage();
        setDesktop(nullptr);
        QCOMPARE(recorder.opened, QList<QUrl>{help});
    }

    void serviceAddress_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<QString>("strExpected");
        QTest::newRow("unset") << QByteArray() << QStringLiteral("https://www.livejournal.com");
        QTest::newRow("as given") << QByteArrayLiteral("http://127.0.0.1:8080")
                                  << QStringLiteral("http://127.0.0.1:8080");
        QTest::newRow("trailing slashes")
            << QByteArrayLiteral("http://localhost:1// ") << QStringLiteral("http://localhost:1");
    }
    void serviceAddress()
    {
        QFETCH(QByteArray, env);
        QFETCH(QString, strExpected);
        if (!env.isNull())
            qputenv("VELMORIX_SERVICE", env);
        QCOMPARE(velmorix::serviceAddress(), strExpected);
    }

    void loadTimeout_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<int>("ms");
        QTest::newRow("unset") << QByteArray() << 60000;
        QTest::newRow("whole seconds") << QByteArrayLiteral("5") << 5000;
        QTest::newRow("fraction") << QByteArrayLiteral("0.5") << 500;
        QTest::newRow("zero") << QByteArrayLiteral("0") << 60000;
        QTest::newRow("negative") << QByteArrayLiteral("-3") << 60000;
        QTest::newRow("not a number") << QByteArrayLiteral("soon") << 60000;
        QTest::newRow("huge") << QByteArrayLiteral("1e12") << 86400000;
    }
    void loadTimeout()
    {
        QFETCH(QByteArray, env);
        QFETCH(int, ms);
        if (!env.isNull())
            qputenv("VELMORIX_LOAD_TIMEOUT_S", env);
        QCOMPARE(loadTimeoutMs(), ms);
    }

    void userAgent_data()
    {
        QTest::addColumn<QByteArray>("help");
        QTest::addColumn<QByteArray>("contact");
        QTest::addColumn<QString>("strExpected");
        const QString strStart = QStringLiteral("velmorix/") + programVersion();
        QTest::newRow("web help page") << QByteArrayLiteral("https://help.example.org/h.html") << QByteArray()
                                       << strStart + QStringLiteral(" (+https://help.example.org/h.html)");
        QTest::newRow("with contact")
            << QByteArrayLiteral("https://help.example.org/h.html") << QByteArrayLiteral("ops@example.org")
            << strStart + QStringLiteral(" (+https://help.example.org/h.html; ops@example.org)");
        QTest::newRow("contact that is no address")
            << QByteArrayLiteral("https://help.example.org/h.html") << QByteArrayLiteral("call me maybe")
            << strStart + QStringLiteral(" (+https://help.example.org/h.html)");
        QTest::newRow("contact with a line break")
            << QByteArrayLiteral("https://help.example.org/h.html")
            << QByteArrayLiteral("ops@example.org\r\nX-Evil: 1")
            << strStart + QStringLiteral(" (+https://help.example.org/h.html)");
        QTest::newRow("help address with a line break")
            << QByteArrayLiteral("https://help.example.org/h.html\r\nX-Evil: 1") << QByteArray()
            << strStart + QStringLiteral(" (+https://help.example.org/h.html%0D%0AX-Evil:%201)");
        QTest::newRow("local help file is not sent")
            << QByteArrayLiteral("file:///home/someone/velmorix/help.ru.html") << QByteArray()
            << strStart + QStringLiteral(" (+help.ru.html)");
    }
    void userAgent()
    {
        QFETCH(QByteArray, help);
        QFETCH(QByteArray, contact);
        QFETCH(QString, strExpected);
        qputenv("VELMORIX_HELP_URL", help);
        if (!contact.isNull())
            qputenv("VELMORIX_CONTACT", contact);
        const QString strAgent = velmorix::userAgent();
        QCOMPARE(strAgent, strExpected);
        QVERIFY(!strAgent.contains(QLatin1Char('\r')) && !strAgent.contains(QLatin1Char('\n')));
    }
};

int main(int argc, char *argv[])
{
    // A second process that reads the store, for storeSurvivesANewProcess.
    if (argc >= 2 && qstrcmp(argv[1], "--read") == 0) {
        QCoreApplication app(argc, argv);
        for (int i = 2; i < argc; ++i) {
            const QVariant value = Registry::RegRead(QString::fromLocal8Bit(argv[i]));
            const QByteArray line = value.isValid() ? QByteArray(value.typeName()) + ':' +
                                                          value.toString().toUtf8().toPercentEncoding(":")
                                                    : QByteArrayLiteral("invalid");
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fputc('\n', stdout);
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    TstRegistry tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_registry.moc"
