// The help command: the help address, shipped or set, handed to the desktop.
#include "app/HelpCommand.h"
#include "core/Desktop.h"
#include "core/Environment.h"
#include "tests/fixture/RecordingDesktop.h"
#include "tests/fixture/TestSupport.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

using namespace velmorix;

using velmorix::test::RecordingDesktop;

// Checks that the help command resolves one address and passes it to the installed desktop. The
// address comes from VELMORIX_HELP_URL when that is set, otherwise from a shipped page picked by
// locale. A recording desktop stands in for the real one, so a test can compare the list of opened
// addresses. The desktop pointer and the environment are process-wide, so each test starts from a
// reset. The last test compares the structure of the two page sources.
class TstHelpCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so an address set by one
    // row cannot reach the next.
    void init()
    {
        test::resetTestHome();
        setDesktop(nullptr);
        qunsetenv("VELMORIX_HELP_URL");
    }

    void helpCommandHandsTheHelpAddressToTheDesktop()
    {
        RecordingDesktop recorder;
        setDesktop(&recorder);
        qputenv("VELMORIX_HELP_URL", "https://help.example.org/velmorix/help.ru.html");
        gotoHelpPage();
        // The recorder is a local and QCOMPARE returns on failure, so the pointer is dropped
        // before the comparison.
        setDesktop(nullptr);
        QCOMPARE(recorder.opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://help.example.org/velmorix/help.ru.html"))});
    }

    void shippedHelpPageInTheUsersLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("page");
        QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia)
                                 << QStringLiteral("help.ru.html");
        QTest::newRow("Russian, another country")
            << QLocale(QLocale::Russian, QLocale::Ukraine) << QStringLiteral("help.ru.html");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates)
                                 << QStringLiteral("help.en.html");
        // Paired with the Russian row for the same country, this shows that language decides the
        // page, not country.
        QTest::newRow("Ukrainian: English, not Russian")
            << QLocale(QLocale::Ukrainian, QLocale::Ukraine) << QStringLiteral("help.en.html");
        QTest::newRow("C") << QLocale::c() << QStringLiteral("help.en.html");
    }
    void shippedHelpPageInTheUsersLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, page);
        const QUrl help(helpUrl(locale));
        QVERIFY2(help.isLocalFile(), qPrintable(help.toString()));
        QVERIFY(QFileInfo(help.toLocalFile()).isFile());
        QCOMPARE(help.fileName(), page);
        // VELMORIX_HELP_URL replaces the page in every language.
        qputenv("VELMORIX_HELP_URL", "https://help.example.org/velmorix/");
        // The value comes back unchanged: no page name is added after the trailing slash.
        QCOMPARE(helpUrl(locale), QStringLiteral("https://help.example.org/velmorix/"));
    }

    void helpCommandOpensTheShippedPage()
    {
        const QUrl help(helpUrl());
        QVERIFY2(help.isLocalFile(), qPrintable(help.toString()));
        RecordingDesktop recorder;
        setDesktop(&recorder);
        gotoHelpPage();
        setDesktop(nullptr);
        QCOMPARE(recorder.opened, QList<QUrl>{help});
    }

    // The two pages say the same: the same sections in the same order, the same tables row for row.
    void helpPagesMatch()
    {
        const QString ru =
            QString::fromUtf8(test::readFile(QStringLiteral(VELMORIX_SOURCE_DOCDIR "/help.ru.html")));
        const QString en =
            QString::fromUtf8(test::readFile(QStringLiteral(VELMORIX_SOURCE_DOCDIR "/help.en.html")));
        QVERIFY(!ru.isEmpty() && !en.isEmpty());
        QVERIFY(ru.contains(QStringLiteral("<html lang=\"ru\">")));
        QVERIFY(en.contains(QStringLiteral("<html lang=\"en\">")));
        const auto shape = [](const QString &page) {
            // Keeps id values and opening tags in document order, without text: <h2 id="a"> yields
            // <h2, then id="a". The \b stops <li from matching <link.
            static const QRegularExpression marks(
                QStringLiteral("id=\"[^\"]*\"|<(?:h[1-3]|tr|li|pre|table)\\b"));
            QStringList found;
            for (const QRegularExpressionMatch &m : marks.globalMatch(page))
                found << m.captured();
            return found;
        };
        QCOMPARE(shape(en), shape(ru));
        // Two empty lists would compare equal, so a minimum count proves the pattern found
        // something.
        QVERIFY(shape(ru).size() > 50);
    }
};

QTEST_GUILESS_MAIN(TstHelpCommand)
#include "tst_helpcommand.moc"
