// The settings menu's commands and the start-up version gate, through the real store.
#include "core/Environment.h"
#include "loader/Browser.h"
#include "settings/Registry.h"
#include "settings/SettingsCommands.h"
#include "settings/VersionGate.h"
#include "tests/fixture/TestSupport.h"

#include <QTest>

using namespace velmorix;

// Lets SettingsCommand serve as a test data column, whose values Qt Test passes by meta type. The
// macro has to stand outside any namespace, with the type's name written in full.
Q_DECLARE_METATYPE(velmorix::SettingsCommand)

class TstSettingsCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        test::resetTestHome();
        // The override is static and outlives a test. nullopt takes it away, so the loader's own
        // version is read again; an invalid QVariant would instead stay in force as an unreadable
        // version.
        Registry::setLoaderVersionForTest(std::nullopt);
    }

    // Only the first two characters decide, and they must be "5." or "6.". So "6." alone passes,
    // "5" is too short, "10.0" begins with "10" and "x5.0" with "x5".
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
        // An empty string is still a valid value, unlike the unreadable one; the gate stays shut
        // for both.
        QCOMPARE(getIeVersion().isValid(), version.isValid());
        QCOMPARE(versionGateShows(getIeVersion()), bShows);
    }

    // No override is set here, so this reads the version the loader itself reports. It has to
    // begin with "6." for the gate to open, and it carries the program's version as well.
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

    // An invalid QVariant in a column means the value must still be unset after the command. Each
    // row thus also checks that the offline commands leave the media values alone, and the
    // graphics commands the offline value.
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

        // Starts with text in it, so the check below proves that a successful command clears the
        // error and does not just leave it untouched.
        QString strError = QStringLiteral("stale");
        QVERIFY(runSettingsCommand(command, &strError));
        QVERIFY(strError.isEmpty());
        QCOMPARE(confirmationText(command), strConfirmation);
        QCOMPARE(Registry::RegRead(kOfflinePath), offline);
        for (const QString &strPath : {kInlineVideosPath, kInlineImagesPath, kBackgroundSoundsPath}) {
            const QVariant read = Registry::RegRead(strPath);
            QCOMPARE(read, media);
            // The media values must be stored as strings, so the type is checked beside the value.
            // An unset value has no type to compare.
            if (media.isValid())
                QCOMPARE(read.metaType(), QMetaType::fromType<QString>());
        }
        // The loader honours the offline value from its next instance on.
        QCOMPARE(Browser().Offline(), offline == QVariant(1u));
        // Every click writes again, whatever is stored.
        QVERIFY(runSettingsCommand(command));
        QCOMPARE(Registry::RegRead(kOfflinePath), offline);
    }

    // Runs commands of both kinds in turn on one store, where the rows above each start afresh.
    // The graphics command must not disturb the offline value, and going online must not bring the
    // graphics back.
    void offlinePairAlternates()
    {
        QVERIFY(runSettingsCommand(SettingsCommand::SetOfflineMode));
        QVERIFY(runSettingsCommand(SettingsCommand::TurnGraphicsOff));
        QCOMPARE(Registry::RegRead(kOfflinePath), QVariant(1u));
        // A new Browser is made for each check, because the stored value counts from the next
        // instance on.
        QVERIFY(Browser().Offline());
        QVERIFY(runSettingsCommand(SettingsCommand::SetOnlineMode));
        QCOMPARE(Registry::RegRead(kInlineImagesPath), QVariant(QStringLiteral("no")));
        QVERIFY(!Browser().Offline());
    }
};

QTEST_GUILESS_MAIN(TstSettingsCommands)
#include "tst_settingscommands.moc"
