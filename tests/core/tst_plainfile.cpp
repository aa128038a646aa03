// Reading the program's own files when something else may stand in their place: only plain files
// are read, the open never waits, and nothing past the limit is taken.
#include "core/PlainFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velmorix;

Q_DECLARE_METATYPE(velmorix::PlainFileStatus)
Q_DECLARE_METATYPE(velmorix::AtLink)

class TstPlainFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString path(const QString &strName) const { return dir.path() + QLatin1Char('/') + strName; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QFile plain(path(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("0123456789");
        plain.close();
        QFile empty(path(QStringLiteral("empty")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600) == 0);
        QVERIFY(QFile::link(path(QStringLiteral("plain")), path(QStringLiteral("link"))));
        QVERIFY(QFile::link(path(QStringLiteral("fifo")), path(QStringLiteral("link-to-fifo"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("folder"))));
    }

    void reads_data()
    {
        QTest::addColumn<QString>("strName");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<AtLink>("atLink");
        QTest::addColumn<PlainFileStatus>("status");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QStringLiteral("plain") << qint64(100) << AtLink::Refuse
                               << PlainFileStatus::Read << QByteArray("0123456789");
        QTest::newRow("exactly the limit") << QStringLiteral("plain") << qint64(10) << AtLink::Refuse
                                           << PlainFileStatus::Read << QByteArray("0123456789");
        QTest::newRow("one byte past the limit") << QStringLiteral("plain") << qint64(9) << AtLink::Refuse
                                                 << PlainFileStatus::TooLarge << QByteArray();
        QTest::newRow("empty") << QStringLiteral("empty") << qint64(100) << AtLink::Refuse
                               << PlainFileStatus::Read << QByteArray();
        QTest::newRow("missing") << QStringLiteral("nothing") << qint64(100) << AtLink::Refuse
                                 << PlainFileStatus::Missing << QByteArray();
        QTest::newRow("a FIFO, which no one writes")
            << QStringLiteral("fifo") << qint64(100) << AtLink::Follow << PlainFileStatus::NotPlain
            << QByteArray();
        QTest::newRow("a folder") << QStringLiteral("folder") << qint64(100) << AtLink::Follow
                                  << PlainFileStatus::NotPlain << QByteArray();
        QTest::newRow("a device") << QStringLiteral("/dev/zero") << qint64(100) << AtLink::Follow
                                  << PlainFileStatus::NotPlain << QByteArray();
        QTest::newRow("a link, refused") << QStringLiteral("link") << qint64(100) << AtLink::Refuse
                                         << PlainFileStatus::NotPlain << QByteArray();
        QTest::newRow("a link, followed") << QStringLiteral("link") << qint64(100) << AtLink::Follow
                                          << PlainFileStatus::Read << QByteArray("0123456789");
        QTest::newRow("a link to a FIFO, followed")
            << QStringLiteral("link-to-fifo") << qint64(100) << AtLink::Follow << PlainFileStatus::NotPlain
            << QByteArray();
    }
    void reads()
    {
        QFETCH(QString, strName);
        QFETCH(qint64, maxBytes);
        QFETCH(AtLink, atLink);
        QFETCH(PlainFileStatus, status);
        QFETCH(QByteArray, bytes);
        const PlainFile file =
            readPlainFile(strName.startsWith(u'/') ? strName : path(strName), maxBytes, atLink);
        QCOMPARE(file.status, status);
        QCOMPARE(file.bytes, bytes);
    }
};

QTEST_GUILESS_MAIN(TstPlainFile)

#include "tst_plainfile.moc"
