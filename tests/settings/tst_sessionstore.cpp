// The session store on its file (the suites have no secret store): what it keeps, how the file is
// written (owner only, replaced whole), and sessions of several services side by side.
#include "settings/SessionStore.h"
#include "tests/fixture/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace velmorix;
using namespace velmorix::test;
using namespace Qt::StringLiterals;

namespace {

// The braces fill StoredSession in member order: service, user, then a cookie list with just this
// one entry. Tests that need several cookies, or none, build the struct themselves.
StoredSession session(const QString &service, const QString &user, const QByteArray &cookie)
{
    return {service, user, {cookie}};
}

// Gives the permission bits of what the path leads to. stat follows symbolic links, so a link
// reports its target's mode. A failed call gives -1, which equals no real mode, so comparing a
// missing file with 0600 fails.
int modeOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky:
    // a regular file's 0100600 becomes 0600.
    return int(st.st_mode & 07777);
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests. A slot ending in
// _data is no test itself: it supplies the rows for the slot of the same name, which then runs
// once per row.
class TestSessionStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void keys_data();
    void keys();
    void encodeRoundTrip();
    void decodeRejects_data();
    void decodeRejects();
    void fileIsTheOwnersAlone();
    void writeReplacesAndKeepsOthers();
    void removeLastRemovesTheFile();
    void unreadableFileIsReplaced();
    void neverThroughALink_data();
    void neverThroughALink();
    void tooLargeIsRefused();
    void noSecretStoreHere();
};

// Qt Test calls this before every test and every data row. The tests depend on starting without a
// stored session: several compare the exact number of sessions, and the link test needs the
// session folder's name to be free.
void TestSessionStore::init()
{
    resetTestHome();
}

// The key is what makes two spellings one service. Scheme and port stay part of it, so http and
// https, or two ports on one host, have separate sessions; letter case, outer white space, the
// path and a trailing slash do not count.
void TestSessionStore::keys_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("key");
    QTest::newRow("as it is") << u"https://www.livejournal.com"_s << u"https://www.livejournal.com"_s;
    QTest::newRow("letter case, slash")
        << u"HTTPS://WWW.LiveJournal.com/"_s << u"https://www.livejournal.com"_s;
    QTest::newRow("path dropped") << u"http://www.lj.test/x/"_s << u"http://www.lj.test"_s;
    QTest::newRow("port kept") << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080"_s;
    QTest::newRow("white space") << u"  http://www.lj.test  "_s << u"http://www.lj.test"_s;
}

void TestSessionStore::keys()
{
    QFETCH(QString, service);
    QFETCH(QString, key);
    QCOMPARE(sessionKey(service), key);
}

void TestSessionStore::encodeRoundTrip()
{
    // Covers several cookies with attributes, an empty user beside a cookie whose quotes need
    // escaping in JSON, and a user name outside ASCII.
    const QList<StoredSession> sessions = {
        {u"https://www.livejournal.com"_s,
         u"nick"_s,
         {"ljsession=a; domain=.livejournal.com; path=/", "b=c"}},
        {u"http://www.lj.test"_s, QString(), {"ljsession=\"quoted;\""}},
        {u"http://x.test"_s, u"ёлка"_s, {"n=v"}},
    };
    QCOMPARE(decodeSessions(encodeSessions(sessions)).value_or(QList<StoredSession>()), sessions);
    // The fallback holds one default session, so it differs from the expected empty list. With an
    // empty fallback, a failed decode would pass for a store without sessions.
    QCOMPARE(decodeSessions(encodeSessions({})).value_or(QList<StoredSession>{{}}), QList<StoredSession>());
}

// "store" says whether the bytes count as a store at all, "count" how many sessions come out.
// Bytes that are no store give no value, while a store whose only entry is unusable gives an empty
// list.
void TestSessionStore::decodeRejects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("store");
    QTest::addColumn<int>("count");
    QTest::newRow("not JSON") << QByteArray("ljsession=abc") << false << 0;
    QTest::newRow("no list") << QByteArray("{\"x\":1}") << false << 0;
    QTest::newRow("session without cookies dropped")
        << QByteArray(R"({"sessions":[{"service":"http://a.test","user":"u","cookies":[]}]})") << true << 0;
    QTest::newRow("session without service dropped")
        << QByteArray(R"({"sessions":[{"user":"u","cookies":["a=b"]}]})") << true << 0;
    // Neither the missing user nor the number among the cookies costs the session its place.
    QTest::newRow("good one kept") << QByteArray(
                                          R"({"sessions":[{"service":"http://a.test","cookies":["a=b",7]}]})")
                                   << true << 1;
}

void TestSessionStore::decodeRejects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, store);
    QFETCH(int, count);
    const auto decoded = decodeSessions(bytes);
    QCOMPARE(decoded.has_value(), store);
    // An empty optional must not be dereferenced, so the rows that expect no store end with the
    // check above.
    if (decoded)
        QCOMPARE(decoded->size(), count);
}

void TestSessionStore::fileIsTheOwnersAlone()
{
    const QString file = SessionStore::filePath();
    QVERIFY(file.startsWith(qEnvironmentVariable("XDG_DATA_HOME") + u"/velmorix/"_s));
    QVERIFY(SessionStore::write(session(u"http://www.lj.test"_s, u"reader"_s, "ljsession=secret")));
    QCOMPARE(modeOf(file), 0600);
    // The folder did not have to exist beforehand: the first write makes it, open to its owner
    // only.
    QCOMPARE(modeOf(QFileInfo(file).absolutePath()), 0700);
    // Written again, over a file someone made readable: the new file is the owner's alone again.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QVERIFY(SessionStore::write(session(u"http://www.lj.test"_s, u"reader"_s, "ljsession=other")));
    QCOMPARE(modeOf(file), 0600);
    // Replaced whole: no temporary file is left beside it.
    const QStringList left = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    // Hidden is in the filter so that a leftover temporary file with a leading dot would show up
    // too.
    QCOMPARE(left, QStringList{u"session"_s});
    QVERIFY(readFile(file).contains("ljsession=other"));
    QVERIFY(!readFile(file).contains("ljsession=secret"));
}

void TestSessionStore::writeReplacesAndKeepsOthers()
{
    QVERIFY(SessionStore::write(session(u"http://www.lj.test"_s, u"one"_s, "a=1")));
    QVERIFY(SessionStore::write(session(u"https://www.livejournal.com/"_s, u"two"_s, "b=2")));
    QVERIFY(SessionStore::write(session(u"HTTP://WWW.LJ.TEST"_s, u"three"_s, "c=3")));
    const QList<StoredSession> all = SessionStore::readAll();
    QCOMPARE(all.size(), 2);
    QCOMPARE(SessionStore::read(u"http://www.lj.test"_s)->strUser, u"three"_s);
    QCOMPARE(SessionStore::read(u"http://www.lj.test"_s)->cookies, QList<QByteArray>{"c=3"});
    QCOMPARE(SessionStore::read(u"https://www.livejournal.com"_s)->strUser, u"two"_s);
    QVERIFY(!SessionStore::read(u"http://lj.test"_s));
}

void TestSessionStore::removeLastRemovesTheFile()
{
    QVERIFY(SessionStore::write(session(u"http://a.test"_s, u"a"_s, "a=1")));
    QVERIFY(SessionStore::write(session(u"http://b.test"_s, u"b"_s, "b=1")));
    QVERIFY(SessionStore::remove(u"http://a.test"_s));
    QVERIFY(!SessionStore::read(u"http://a.test"_s));
    QVERIFY(SessionStore::read(u"http://b.test"_s));
    // Looks at the raw bytes, since a removed cookie must be gone from the file and not merely
    // left out by read().
    QVERIFY(!readFile(SessionStore::filePath()).contains("a=1"));
    QVERIFY(SessionStore::remove(u"http://b.test"_s));
    QVERIFY(!QFileInfo::exists(SessionStore::filePath()));
    // Nothing to forget is no failure.
    QVERIFY(SessionStore::remove(u"http://b.test"_s));
}

void TestSessionStore::unreadableFileIsReplaced()
{
    const QString file = SessionStore::filePath();
    // Nothing has been written yet in this test, so the folder has to be made by hand before the
    // file can be opened in it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    // Content that does not decode reads as no sessions, and it does not block the next write,
    // which leaves exactly the new session.
    QVERIFY(SessionStore::readAll().isEmpty());
    QVERIFY(SessionStore::write(session(u"http://a.test"_s, u"a"_s, "a=1")));
    QCOMPARE(SessionStore::readAll().size(), 1);
}

void TestSessionStore::neverThroughALink_data()
{
    QTest::addColumn<bool>("folderLink"); // else the session file itself is the link
    QTest::newRow("session file") << false;
    QTest::newRow("session folder") << true;
}

void TestSessionStore::neverThroughALink()
{
    QFETCH(bool, folderLink);
    const QString file = SessionStore::filePath();
    const QString folder = QFileInfo(file).absolutePath();
    const QString shared = qEnvironmentVariable("XDG_DATA_HOME") + u"/shared"_s;
    QVERIFY(QDir().mkpath(shared));
    // This is mode 0705, unlike the 0700 the store gives its own folder. If a write tightened the
    // folder through the link, the later mode comparison would show it.
    QVERIFY(QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther));
    const QString target = shared + u"/notes"_s;
    QFile notes(target);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("the user's own notes");
    notes.close();
    // Both modes are taken before the store runs, as the reference for the checks after the
    // refused write.
    const int targetMode = modeOf(target);
    const int sharedMode = modeOf(shared);
    if (folderLink) {
        // The session folder itself becomes the link, so the session path would resolve to a file
        // inside "shared". The link can be made only while nothing else has that name.
        QVERIFY(QFile::link(shared, folder));
    } else {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(target, file));
    }
    QString why;
    QVERIFY(!SessionStore::write(session(u"http://www.lj.test"_s, u"reader"_s, "ljsession=secret"), &why));
    QVERIFY2(why.contains(u"symbolic link"_s), qPrintable(why));
    // The reason has to fit on one line.
    QVERIFY(!why.contains(u'\n'));
    QCOMPARE(readFile(target), QByteArray("the user's own notes"));
    QCOMPARE(modeOf(target), targetMode);
    QCOMPARE(modeOf(shared), sharedMode);
    // Only the notes may be here: with the folder linked, a session or temporary file written
    // through the link would land beside them.
    QCOMPARE(QDir(shared).entryList(QDir::Files | QDir::Hidden), QStringList{u"notes"_s});
    QVERIFY(SessionStore::readAll().isEmpty());
}

void TestSessionStore::tooLargeIsRefused()
{
    // Written only what the reader takes back: a session past the file's limit is refused whole.
    QVERIFY(SessionStore::write(session(u"http://a.test"_s, u"a"_s, "a=1")));
    StoredSession big{u"http://b.test"_s, u"b"_s, {}};
    // 300 cookies of about 4,000 bytes come to some 1.2 MB, which is over the limit. The 200 kept
    // further down come to about 0.8 MB and fit, so the limit lies between the two.
    for (int i = 0; i < 300; ++i)
        big.cookies.append("c" + QByteArray::number(i) + '=' + QByteArray(4000, 'v'));
    QString why;
    QVERIFY(!SessionStore::write(big, &why));
    QVERIFY2(why.contains(u"too large"_s), qPrintable(why));
    // The refused write leaves the earlier file as it was, with the small session still in it.
    QCOMPARE(SessionStore::readAll().size(), 1);
    // Shrinking keeps the first 200 cookies, and the read below must return them all in the same
    // order.
    big.cookies.resize(200);
    QVERIFY(SessionStore::write(big));
    QCOMPARE(SessionStore::read(u"http://b.test"_s)->cookies, big.cookies);
}

void TestSessionStore::noSecretStoreHere()
{
    // The suites' session bus is not there: the file is the store.
    QCOMPARE(SessionStore::backend(), SessionStore::Backend::File);
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
