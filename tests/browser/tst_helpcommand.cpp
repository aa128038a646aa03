// The help command: the help address, shipped or set, handed to the desktop.
#include "browser/HelpCommand.h"
#include "core/Desktop.h"
#include "core/Environment.h"
#include "tests/fixture/RecordingDesktop.h"
#include "tests/fixture/TestSupport.h"

#include <QFileInfo>
#include <QTest>
#include <QUrl>

using namespace velmorix;

using velmorix::test::RecordingDesktop;

class TstHelpCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
};

QTEST_GUILESS_MAIN(TstHelpCommand)
#include "tst_helpcommand.moc"
