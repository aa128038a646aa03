// The settings read from the environment: service address, load time-out, User-Agent.
#include "core/Environment.h"

#include <QTest>

using namespace velmorix;

class TstEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        for (const char *name :
             {"VELMORIX_SERVICE", "VELMORIX_HELP_URL", "VELMORIX_LOAD_TIMEOUT_S", "VELMORIX_CONTACT"})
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

QTEST_GUILESS_MAIN(TstEnvironment)
#include "tst_environment.moc"
