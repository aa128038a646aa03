// The settings store: values, types, the file, and what happens when it cannot be read or written.
#include "loader/Browser.h"
#include "settings/Registry.h"
#include "settings/SettingsCommands.h"
#include "tests/fixture/TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

using namespace velmorix;

namespace {

// Root passes every permission check; to see what a user sees, drop the capabilities that let it
// (for this thread only) and take them back afterwards.
class WithoutFileOverride {
public:
    // Clears three bits in the effective set and leaves the permitted set alone, which is what
    // lets the destructor raise them again.
    WithoutFileOverride()
    {
        // If the sets cannot be read, dropped stays false and the destructor changes nothing.
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        // Version 3 of the interface splits the capabilities over two 32-bit words. The three
        // dropped here are numbers 1, 2 and 3, so they lie in the first word and the second is
        // passed back unchanged.
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        reduced[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        dropped = syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutFileOverride()
    {
        // saved holds the sets as they were on entry, so it is written back only after a drop that
        // succeeded.
        if (dropped)
            syscall(SYS_capset, &header, saved);
    }
    // A copy would restore the capabilities when it died, while the original's scope still counted
    // on their absence.
    WithoutFileOverride(const WithoutFileOverride &) = delete;
    WithoutFileOverride &operator=(const WithoutFileOverride &) = delete;

private:
    // Pid 0 means the calling thread, so the object has to be destroyed on the thread that made
    // it.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2] = {};
    bool dropped = false;
};

// A file that cannot be opened gives the same empty result as an empty file, so a test that
// compares bytes needs a store with content in it first.
QByteArray fileBytes(const QString &strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, so a test can plant a store or a lock before any RegWrite has
// run. A failed check in here returns from this helper, not from the test that called it.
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
    // Qt Test runs this before each row of a data-driven test too, so no row sees the store of the
    // row before it.
    void init()
    {
        test::resetTestHome();
        Registry::setLoaderVersionForTest(std::nullopt);
    }
    // Runs after a failed test as well, where an early return skipped the test's own restoring.
    // The folder comes first because the file cannot be reached through a folder without its
    // search permission. Results are ignored, since some tests leave no store behind.
    void cleanup()
    {
        const QString strFolder = QFileInfo(Registry::storePath()).absolutePath();
        QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(Registry::storePath(), QFile::ReadOwner | QFile::WriteOwner);
    }

    void storeIsInTheProgramsConfigFolder()
    {
        // The other tests overwrite and damage whatever lies at this path, so it has to be under
        // the test home.
        QVERIFY(Registry::storePath().startsWith(qEnvironmentVariable("VELMORIX_TEST_HOME") +
                                                 QStringLiteral("/config/")));
        QVERIFY(Registry::storePath().contains(QStringLiteral("/velmorix/")));
    }

    // Each row writes value to strPath as strType, then reads strReadPath. An invalid expected
    // value means that nothing may be found there.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("strPath");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("strType");
        QTest::addColumn<QString>("strReadPath");
        QTest::addColumn<QVariant>("expected");

        // A signed 1 goes in and an unsigned 1u must come out: roundTrip compares the types as
        // well as the values.
        QTest::newRow("dword 1") << kOfflinePath << QVariant(1) << kDword << kOfflinePath << QVariant(1u);
        QTest::newRow("dword 0") << kOfflinePath << QVariant(0) << kDword << kOfflinePath << QVariant(0u);
        QTest::newRow("dword from text")
            << kOfflinePath << QVariant(QStringLiteral("42")) << kDword << kOfflinePath << QVariant(42u);
        // The 32 bits of -1 are all set, which read back unsigned is 4294967295.
        QTest::newRow("dword -1 is its bit pattern")
            << kOfflinePath << QVariant(-1) << kDword << kOfflinePath << QVariant(4294967295u);
        QTest::newRow("text") << kInlineImagesPath << QVariant(QStringLiteral("no")) << kText
                              << kInlineImagesPath << QVariant(QStringLiteral("no"));
        // In the file a line break ends a record, '=' parts path from type and '%' starts an
        // escape, so text holding these comes back whole only if it is escaped on writing.
        const QString strOdd = QStringLiteral("a=b;c %41\r\nnext line\ttab \\ Привет");
        QTest::newRow("text with line breaks and escapes")
            << kBackgroundSoundsPath << QVariant(strOdd) << kText << kBackgroundSoundsPath
            << QVariant(strOdd);
        // Here the path itself holds the separator. An unescaped '=' after the x would end the
        // path too early.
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

        // Nothing may be there before the write, so a value found afterwards must come from it.
        QVERIFY(!Registry::RegRead(strReadPath).isValid());
        QVERIFY(Registry::RegWrite(strPath, value, strType));
        const QVariant read = Registry::RegRead(strReadPath);
        QCOMPARE(read.isValid(), expected.isValid());
        if (expected.isValid()) {
            // QVariant's comparison converts between number types, so QVariant(1) equals
            // QVariant(1u). The type is checked apart to catch a signed result.
            QCOMPARE(read.metaType(), expected.metaType());
            QCOMPARE(read, expected);
        }
    }

    void overwriteKeepsOtherValues()
    {
        QVERIFY(Registry::RegWrite(kOfflinePath, 1, kDword));
        QVERIFY(Registry::RegWrite(kInlineImagesPath, QStringLiteral("no"), kText));
        // The second write to this path must replace its line; an appended one would make five
        // lines below.
        QVERIFY(Registry::RegWrite(kOfflinePath, 0, kDword));
        QCOMPARE(Registry::RegRead(kOfflinePath), QVariant(0u));
        QCOMPARE(Registry::RegRead(kInlineImagesPath), QVariant(QStringLiteral("no")));
        // One line a value, however many times it was written and whatever line breaks it holds.
        QVERIFY(Registry::RegWrite(kBackgroundSoundsPath, QStringLiteral("a\r\nb\nc"), kText));
        // Trimming drops the last newline, which would otherwise add an empty element. Left
        // unescaped, the two line breaks in "a\r\nb\nc" would make six lines out of four.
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
        // 1 << 32 is 4294967296, one more than 32 bits can hold.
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
        // Puts a known value in the store first. Without it, before would be empty, and the byte
        // comparison could not tell an untouched store from a missing one.
        QVERIFY(Registry::RegWrite(kOfflinePath, 1, kDword));
        const QByteArray before = fileBytes(Registry::storePath());
        QVERIFY(!Registry::RegWrite(strPath, value, strType));
        QCOMPARE(fileBytes(Registry::storePath()), before);
        QCOMPARE(Registry::RegRead(kOfflinePath), QVariant(1u));
        // The loader version reads as 6.x although this test stored none, and the row that tries
        // to write 7.0 must not change that.
        QVERIFY(Registry::RegRead(kLoaderVersionPath).toString().startsWith(QLatin1String("6.")));
    }

    void storeSurvivesANewProcess()
    {
        const QString strText = QStringLiteral("line 1\r\nline 2 = Привет");
        QVERIFY(Registry::RegWrite(kOfflinePath, 1, kDword));
        QVERIFY(Registry::RegWrite(kInlineImagesPath, strText, kText));

        QProcess child;
        // Starts this same program in the --read mode of main. The child inherits the environment,
        // VELMORIX_TEST_HOME included, and prints one line for each path in the order given.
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
        // Read and search permission without write: the store can still be opened, but no file can
        // be made, renamed or removed beside it.
        QVERIFY(QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::ExeOwner));
        {
            // The inner block ends the drop before the final checks, which then run with the
            // original capabilities.
            WithoutFileOverride asUser;
            QVERIFY(!Registry::RegWrite(kOfflinePath, 0, kDword));
            QString strError;
            QVERIFY(!runSettingsCommand(SettingsCommand::SetOnlineMode, &strError));
            QVERIFY(!strError.isEmpty());
            QCOMPARE(Registry::RegRead(kOfflinePath), QVariant(1u));
        }
        QCOMPARE(fileBytes(Registry::storePath()), before);
        // A failed write may leave neither a lock nor a temporary file. Hidden entries are listed
        // so that a dot file would show up too.
        QCOMPARE(QDir(strFolder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("registry.ini")});
    }

    // content is planted as the store, bUnreadable takes away its read permission, bWritable says
    // whether a later RegWrite must succeed, and offline is the value expected at kOfflinePath.
    void unreadableStore_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("bUnreadable");
        QTest::addColumn<bool>("bWritable");
        QTest::addColumn<QVariant>("offline");
        // Four kinds of broken line: stray bytes, no '=', an empty path, and an escape that is not
        // hexadecimal.
        QTest::newRow("garbage") << QByteArrayLiteral(
                                        "\x01\xff\xfe garbage\nno equals sign\n=REG_SZ:x\n%zz=REG_SZ:1\n")
                                 << false << true << QVariant();
        // The good line ends in \r\n and the last line in a cut-off escape, %4. Neither may cost
        // the value 1 between them.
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
        // The content is well formed and would read as 1, so the invalid result comes from the
        // permissions alone.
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
        // The file stays writable for its owner and so does its folder, so a refused write must
        // come from the failed read and not from a lack of write permission.
        if (bUnreadable)
            QVERIFY(QFile::setPermissions(Registry::storePath(), QFile::WriteOwner));
        WithoutFileOverride asUser;
        const QVariant read = Registry::RegRead(kOfflinePath);
        QCOMPARE(read.isValid(), offline.isValid());
        if (offline.isValid())
            QCOMPARE(read, offline);
        // An invalid offline does not equal 1u, so in those rows the browser must count as online.
        QCOMPARE(Browser().Offline(), offline == QVariant(1u));
        // A store that cannot be read is not replaced by one that holds only the new value.
        QCOMPARE(Registry::RegWrite(kInlineImagesPath, QStringLiteral("no"), kText), bWritable);
        if (bWritable) {
            QCOMPARE(Registry::RegRead(kInlineImagesPath), QVariant(QStringLiteral("no")));
            // The write of another value must carry the good line over, and must not turn a broken
            // one into a valid value.
            QCOMPARE(Registry::RegRead(kOfflinePath).isValid(), offline.isValid());
        } else {
            // Read permission has to come back first, or fileBytes would return an empty array. An
            // owner may change the mode without the dropped capabilities.
            QFile::setPermissions(Registry::storePath(), QFile::ReadOwner | QFile::WriteOwner);
            QCOMPARE(fileBytes(Registry::storePath()), content);
        }
    }

    // A lock left by a writer that is gone is taken over at once, whatever its file says; before,
    // such a lock turned every write away until it was 30 s old.
    void staleLockIsTakenOver_data()
    {
        // content is what the planted lock file holds. The FIFO row does not use it, as a FIFO is
        // made in place of the file.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("bFifo");
        QTest::newRow("empty, as a kill right after making it leaves it") << QByteArray() << false;
        QTest::newRow("garbage") << QByteArray("\x01\x02 not a lock\n") << false;
        // A number that is in use, by a process of the same name: QLockFile takes it for the owner.
        QTest::newRow("naming a live process that holds no lock")
            << QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                   QCoreApplication::applicationName().toUtf8() + '\n' +
                   QSysInfo::machineHostName().toUtf8() + '\n'
            << false;
        QTest::newRow("a FIFO") << QByteArray() << true;
    }
    void staleLockIsTakenOver()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, bFifo);
        const QString strLock = Registry::storePath() + QStringLiteral(".lock");
        // Creates the folder the lock goes into and stores 0, so that reading 1 at the end proves
        // the second write went through.
        QVERIFY(Registry::RegWrite(kOfflinePath, 0, kDword));
        if (bFifo) {
            QVERIFY(test::makeFifo(strLock));
        } else {
            writeFile(strLock, content);
            QFile file(strLock);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Ten seconds is well short of the 30 s age limit, so age alone cannot explain the
            // takeover.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-10),
                                     QFileDevice::FileModificationTime));
        }
        // Opening a FIFO for reading normally blocks until a writer opens it. The watchdog gets
        // the lock's path in the FIFO row and an empty list in the others.
        test::FifoWatchdog watchdog(bFifo ? QStringList{strLock} : QStringList{});
        QString strWhy;
        QVERIFY2(Registry::RegWrite(kOfflinePath, 1, kDword, &strWhy), qPrintable(strWhy));
        QVERIFY(watchdog.done());
        QCOMPARE(Registry::RegRead(kOfflinePath), QVariant(1u));
        // The write must also remove the lock when it is done, or the next writer would meet it.
        QVERIFY(!QFileInfo::exists(strLock));
    }

    // A writer that is alive keeps its lock; once it is killed, the next write goes through at once.
    void liveLockIsWaitedForUntilItsOwnerDies()
    {
        QVERIFY(Registry::RegWrite(kOfflinePath, 0, kDword));
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock")});
        // The holder prints only after it has the lock. Writing sooner could win the race and
        // succeed.
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine(), QByteArray("locked\n"));
        QString strWhy;
        QVERIFY(!Registry::RegWrite(kOfflinePath, 1, kDword, &strWhy));
        QCOMPARE(strWhy, QStringLiteral("another program is writing the store"));
        QCOMPARE(Registry::RegRead(kOfflinePath), QVariant(0u));
        // A killed process runs no destructors, so QLockFile does not remove its file, which the
        // exists check below confirms.
        holder.kill();
        // Besides waiting, this reaps the child. Until then its process id would still exist and
        // the lock's owner could pass for alive.
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(QFileInfo::exists(Registry::storePath() + QStringLiteral(".lock")));
        QVERIFY2(Registry::RegWrite(kOfflinePath, 1, kDword, &strWhy), qPrintable(strWhy));
        QCOMPARE(Registry::RegRead(kOfflinePath), QVariant(1u));
    }

    // A store of more than 1 MiB is not read (it would cost that much on every start) and not
    // written, as one that cannot be read; the settings command says why in its one line.
    void storeOverOneMebibyteIsRefused_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("bRead");
        // The limit itself is allowed: 1048576 bytes are read, 1048577 are refused.
        QTest::newRow("1 MiB") << qsizetype(1024 * 1024) << true;
        QTest::newRow("1 MiB and a byte") << qsizetype(1024 * 1024 + 1) << false;
        QTest::newRow("20 MiB") << qsizetype(20 * 1024 * 1024) << false;
    }
    void storeOverOneMebibyteIsRefused()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, bRead);
        // The value stands at the start, so padding and truncating cannot damage it, and a refusal
        // can only be due to the size.
        QByteArray content = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                             "Settings\\GlobalUserOffline=REG_DWORD:1\n";
        // Adds lines of up to 99 semicolons and a newline. With 100 bytes to go the last line fits
        // exactly; with 50 to go it adds 51, and truncate cuts the extra byte.
        while (content.size() < size)
            content += QByteArray(qMin<qsizetype>(size - content.size(), 99), ';') + '\n';
        content.truncate(size);
        writeFile(Registry::storePath(), content);
        QCOMPARE(Registry::RegRead(kOfflinePath).isValid(), bRead);
        // The stored value is 1, so the browser is offline when the store is read and online when
        // it is refused.
        QCOMPARE(Browser().Offline(), bRead);
        QString strError;
        QCOMPARE(runSettingsCommand(SettingsCommand::TurnGraphicsOff, &strError), bRead);
        if (!bRead) {
            QCOMPARE(strError, QStringLiteral("Could not save %1 in %2: the store is larger than 1 MiB.")
                                   .arg(kInlineVideosPath, Registry::storePath()));
            QCOMPARE(fileBytes(Registry::storePath()), content);
        }
    }

    void storeThatIsAFifoIsNotWaitedFor()
    {
        // No write has run in this test, so the folder for the FIFO has to be made here.
        QVERIFY(QDir().mkpath(QFileInfo(Registry::storePath()).absolutePath()));
        QVERIFY(test::makeFifo(Registry::storePath()));
        test::FifoWatchdog watchdog({Registry::storePath()});
        QVERIFY(!Registry::RegRead(kOfflinePath).isValid());
        QVERIFY(!Browser().Offline());
        QString strWhy;
        QVERIFY(!Registry::RegWrite(kOfflinePath, 1, kDword, &strWhy));
        // Checked after the read, the browser and the write, so it covers all three.
        QVERIFY(watchdog.done());
        QCOMPARE(strWhy, QStringLiteral("the store is not a plain file"));
    }

    void storeThatIsAFolderReadsEmpty()
    {
        // Makes a folder at the store's own path, not just its parent.
        QVERIFY(QDir().mkpath(Registry::storePath()));
        QVERIFY(!Registry::RegRead(kOfflinePath).isValid());
        QVERIFY(!Registry::RegWrite(kOfflinePath, 1, kDword));
        QVERIFY(QFileInfo(Registry::storePath()).isDir());
        QVERIFY(!Browser().Offline());
    }
};

// The helper modes are handled before qExec, which would otherwise take their arguments as its own
// options.
int main(int argc, char *argv[])
{
    // A second process that reads the store, for storeSurvivesANewProcess.
    if (argc >= 2 && qstrcmp(argv[1], "--read") == 0) {
        QCoreApplication app(argc, argv);
        for (int i = 2; i < argc; ++i) {
            const QVariant value = Registry::RegRead(QString::fromLocal8Bit(argv[i]));
            // Writes the type name, a colon and the encoded text, such as uint:1. Encoding turns
            // \r\n into %0D%0A, which keeps one value on one line for the parent to split.
            const QByteArray line = value.isValid() ? QByteArray(value.typeName()) + ':' +
                                                          value.toString().toUtf8().toPercentEncoding(":")
                                                    : QByteArrayLiteral("invalid");
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fputc('\n', stdout);
        }
        return 0;
    }
    // A second process that holds the store's lock until it is killed.
    if (argc >= 2 && qstrcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication app(argc, argv);
        // QLockFile cannot create its file in a folder that does not exist.
        QDir().mkpath(QFileInfo(Registry::storePath()).absolutePath());
        // The same name that staleLockIsTakenOver plants, so this lock stands in the way of
        // RegWrite.
        QLockFile lock(Registry::storePath() + QStringLiteral(".lock"));
        // On failure nothing is printed, so the parent's wait for output fails instead of going on
        // without a lock.
        if (!lock.tryLock(5000))
            return 1;
        std::fputs("locked\n", stdout);
        // Output to a pipe is buffered in full, so without the flush the parent would wait its 30
        // seconds for a line that never arrives.
        std::fflush(stdout);
        // Returning would destroy lock and remove its file. The endless loop leaves killing as the
        // way out, which is the case the parent tests.
        for (;;)
            QThread::sleep(60);
    }
    QCoreApplication app(argc, argv);
    TstRegistry tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_registry.moc"
