// The session store on a real secret store: a private session bus and GNOME Keyring's Secret
// Service daemon of the suite's own (its keyring in the suite's data folder, unlocked with a test
// password), so nothing reaches the user's own keyring.
#include "settings/SecretStore.h"
#include "settings/SessionStore.h"
#include "tests/fixture/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace velmorix;
using namespace velmorix::test;
using namespace Qt::StringLiterals;

class TestSecretStore : public QObject {
    Q_OBJECT

private:
    QProcess bus;
    QProcess keyring;

    // Until the suite's daemon owns the Secret Service name, a call to that name makes the bus start
    // a daemon of its own from its service file, one without the suite's password: that daemon
    // would own the name, have no login keyring, and wait on a prompt no one answers for every
    // write. So nothing calls the service before the name is the suite's daemon's (asking the bus
    // starts nothing), nor before the daemon has made its login keyring from the password. On a
    // connection of its own: the application may have met the suite's bus-less address first.
    bool keyringReady(const QString &address) const
    {
        const QDBusConnection probe = QDBusConnection::connectToBus(address, u"keyring-probe"_s);
        QDBusMessage owner =
            QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                           u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s);
        owner << u"org.freedesktop.secrets"_s;
        const QDBusMessage pid = probe.call(owner, QDBus::Block, 2000);
        if (pid.type() != QDBusMessage::ReplyMessage ||
            pid.arguments().value(0).toLongLong() != keyring.processId())
            return false;
        QDBusMessage get = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s,
                                                          u"/org/freedesktop/secrets/collection/login"_s,
                                                          u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << u"org.freedesktop.Secret.Collection"_s << u"Label"_s;
        return probe.call(get, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
    }

    static StoredSession session(const QString &user)
    {
        return {u"http://www.lj.test"_s, user, {"ljsession=ws:" + user.toUtf8() + ":1:secret"}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString dbus = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        const QString daemon = QStandardPaths::findExecutable(u"gnome-keyring-daemon"_s);
        if (dbus.isEmpty() || daemon.isEmpty())
            QSKIP("dbus-daemon and gnome-keyring-daemon are needed (build.sh installs them)");
        resetTestHome();
        const QString address = u"unix:path=%1/runtime/bus"_s.arg(qEnvironmentVariable("VELMORIX_TEST_HOME"));
        bus.start(dbus,
                  {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s, u"--address=%1"_s.arg(address)});
        QVERIFY(bus.waitForStarted());
        QVERIFY(bus.waitForReadyRead(10000));
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        keyring.setProcessEnvironment(env);
        keyring.start(daemon, {u"--foreground"_s, u"--components=secrets"_s, u"--unlock"_s});
        QVERIFY(keyring.waitForStarted());
        keyring.write("suite password");
        // Written now: the store's calls do not run this thread's event loop, which would flush it.
        QVERIFY(keyring.waitForBytesWritten(5000));
        keyring.closeWriteChannel();
        QTRY_VERIFY_WITH_TIMEOUT(keyringReady(address), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(SessionStore::backend() == SessionStore::Backend::Keychain, 20000);
        QString strError;
        QTRY_VERIFY2_WITH_TIMEOUT(writeSecret("probe", &strError), qPrintable(strError), 20000);
        QVERIFY(deleteSecret(nullptr));
    }
    void init()
    {
        qunsetenv("VELMORIX_SECRET_STORE");
        QVERIFY(deleteSecret(nullptr));
        QFile::remove(SessionStore::filePath());
    }
    void cleanupTestCase()
    {
        for (QProcess *p : {&keyring, &bus}) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished();
        }
    }

    void sessionGoesToTheSecretStore()
    {
        QVERIFY(SessionStore::write(session(u"reader"_s)));
        QVERIFY(!QFileInfo::exists(SessionStore::filePath()));
        const SecretRead secret = readSecret();
        QCOMPARE(secret.answer, SecretRead::Answer::Found);
        QVERIFY(secret.data.contains("ws:reader:1:secret"));
        QCOMPARE(SessionStore::read(u"http://www.lj.test"_s)->strUser, u"reader"_s);
        QVERIFY(SessionStore::remove(u"http://www.lj.test"_s));
        QCOMPARE(readSecret().answer, SecretRead::Answer::NotFound);
        QVERIFY(SessionStore::readAll().isEmpty());
    }

    void fileSessionsMoveIntoTheSecretStore()
    {
        // Kept in the file while no secret store ran; the next write moves them and leaves no copy.
        qputenv("VELMORIX_SECRET_STORE", "file");
        QVERIFY(SessionStore::write({u"https://www.livejournal.com"_s, u"old"_s, {"a=b"}}));
        QVERIFY(QFileInfo::exists(SessionStore::filePath()));
        QCOMPARE(readSecret().answer, SecretRead::Answer::NotFound);
        qunsetenv("VELMORIX_SECRET_STORE");
        QCOMPARE(SessionStore::readAll().size(), 1);
        QVERIFY(SessionStore::write(session(u"reader"_s)));
        QVERIFY(!QFileInfo::exists(SessionStore::filePath()));
        QCOMPARE(SessionStore::readAll().size(), 2);
    }

    void fileOnlyWhenAskedFor()
    {
        qputenv("VELMORIX_SECRET_STORE", "file");
        QCOMPARE(SessionStore::backend(), SessionStore::Backend::File);
        QVERIFY(SessionStore::write(session(u"reader"_s)));
        QVERIFY(readFile(SessionStore::filePath()).contains("ws:reader:1:secret"));
        QCOMPARE(readSecret().answer, SecretRead::Answer::NotFound);
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
