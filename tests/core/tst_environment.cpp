// The settings read from the environment: service address, help page, load time-out, User-Agent.
#include "core/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace velmorix;

class TstEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        for (const char *name : {"VELMORIX_SERVICE", "VELMORIX_HELP_URL", "VELMORIX_LOAD_TIMEOUT_S",
                                 "VELMORIX_CONTACT", "VELMORIX_CACHE_MIB"})
            qunsetenv(name);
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
        // Held to the same rules as --service; an unusable one is not used at all.
        QTest::newRow("credentials dropped")
            << QByteArrayLiteral("https://user:secret@lj.example/") << QStringLiteral("https://lj.example");
        QTest::newRow("not http") << QByteArrayLiteral("file:///etc")
                                  << QStringLiteral("https://www.livejournal.com");
        QTest::newRow("fragment") << QByteArrayLiteral("http://lj.example/#x")
                                  << QStringLiteral("https://www.livejournal.com");
    }
    void serviceAddress()
    {
        QFETCH(QByteArray, env);
        QFETCH(QString, strExpected);
        if (!env.isNull())
            qputenv("VELMORIX_SERVICE", env);
        QCOMPARE(velmorix::serviceAddress(), strExpected);
    }

    // The shipped page is looked for in the data folders in their order (the user's own first), and
    // only a file that is there counts; the sources are never looked in.
    void shippedHelpPageFromTheDataFolders_data()
    {
        QTest::addColumn<QStringList>("holding"); // of "home", "first", "second"
        QTest::addColumn<QString>("found");
        QTest::newRow("only in the second")
            << QStringList{QStringLiteral("second")} << QStringLiteral("second");
        QTest::newRow("the first before the second")
            << QStringList{QStringLiteral("first"), QStringLiteral("second")} << QStringLiteral("first");
        QTest::newRow("the user's own before both")
            << QStringList{QStringLiteral("home"), QStringLiteral("first"), QStringLiteral("second")}
            << QStringLiteral("home");
        QTest::newRow("nowhere") << QStringList{} << QString();
    }
    void shippedHelpPageFromTheDataFolders()
    {
        QFETCH(QStringList, holding);
        QFETCH(QString, found);
        const QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString home = root.filePath(QStringLiteral("home"));
        for (const QString &name :
             {QStringLiteral("home"), QStringLiteral("first"), QStringLiteral("second")}) {
            QVERIFY(QDir().mkpath(root.filePath(name + QStringLiteral("/velmorix"))));
            if (holding.contains(name)) {
                QFile page(root.filePath(name + QStringLiteral("/velmorix/help.en.html")));
                QVERIFY(page.open(QIODevice::WriteOnly));
            }
        }
        const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
        const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(root.filePath(QStringLiteral("first")) + QLatin1Char(':') +
                                                   root.filePath(QStringLiteral("second"))));
        const QUrl help(helpUrl(QLocale(QLocale::English)));
        qputenv("XDG_DATA_HOME", oldHome);
        qputenv("XDG_DATA_DIRS", oldDirs);

        QVERIFY2(help.isLocalFile(), qPrintable(help.toString()));
        QVERIFY2(help.path().endsWith(QStringLiteral("/velmorix/help.en.html")), qPrintable(help.path()));
        if (found.isEmpty()) {
            QVERIFY(!QFileInfo::exists(help.toLocalFile()));
        } else {
            const QString expected =
                QFileInfo(root.filePath(found + QStringLiteral("/velmorix/help.en.html")))
                    .canonicalFilePath();
            QCOMPARE(help.toLocalFile(), expected);
        }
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

    void pageCacheLimit_data()
    {
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<qint64>("mib");
        QTest::newRow("unset") << QByteArray() << qint64(512);
        QTest::newRow("larger") << QByteArrayLiteral(" 2048 ") << qint64(2048);
        QTest::newRow("smallest") << QByteArrayLiteral("16") << qint64(16);
        QTest::newRow("too small") << QByteArrayLiteral("15") << qint64(512);
        QTest::newRow("too large") << QByteArrayLiteral("1048577") << qint64(512);
        QTest::newRow("not whole") << QByteArrayLiteral("1.5") << qint64(512);
    }
    void pageCacheLimit()
    {
        QFETCH(QByteArray, env);
        QFETCH(qint64, mib);
        if (!env.isNull())
            qputenv("VELMORIX_CACHE_MIB", env);
        QCOMPARE(pageCacheLimitBytes(), mib * 1024 * 1024);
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
            << strStart + QStringLiteral(" (+https://github.com/velmorix/velmorix)");
        QTest::newRow("the shipped help page: the project's address")
            << QByteArray() << QByteArrayLiteral("ops@example.org")
            << strStart + QStringLiteral(" (+https://github.com/velmorix/velmorix; ops@example.org)");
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

QTEST_GUILESS_MAIN(TstEnvironment)
#include "tst_environment.moc"
