// The report file: pieces byte for byte, the writer on real files, names, paths and their escaping.
#include "core/Desktop.h"
#include "report/ReportPieces.h"
#include "report/ReportWriter.h"
#include "report/WriteString.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmorix;
using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class RecordingDesktop final : public Desktop {
public:
    bool openUrl(const QUrl &url) override
    {
        urls.append(url);
        return true;
    }
    QList<QUrl> urls;
};

const QString kEnglishPathLine = u"&nbsp;&nbsp;&nbsp;&nbsp;\"%1\"<br>\r\n"_s;

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wholeReportMatchesFile();
    void pieces_data();
    void pieces();
    void writeString_data();
    void writeString();
    void writeStringFailures();
    void writeStringNeverFollowsALink();
    void writeStringReadOnlyFolder();
    void encoding_data();
    void encoding();
    void reportFileName_data();
    void reportFileName();
    void reportFileNameTooLong();
    void folderAddress_data();
    void folderAddress();
    void absolutePathName();
    void pathsEscapedInFooter_data();
    void pathsEscapedInFooter();
    void openReportHandsOverDocument();
    void writerKeepsTheEarlierReport();
    void writerIsTheRunsAlone();
    void writerTakesOverALockWhoseOwnerIsGone();
};

void TestReport::wholeReportMatchesFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(velmorix::reportFileName(u"ivory_lamp"_s, u"2005"_s, u"01"_s, u"12"_s));
    const QString path = u"/tmp/reports/results.tmp.ivory_lamp.2005.01-12.htm"_s;

    const QStringList pieces = {
        reportHead1(),
        reportHead2(),
        reportHead3(),
        parameterBlock(RunKind::Plain, u"ivory_lamp"_s, u"2005"_s, u"fox"_s,
                       u"https://www.livejournal.com/~ivory_lamp/2005/"_s, u"01"_s, u"12"_s),
        matchLinkLine(RunKind::Plain, u"https://www.livejournal.com/~ivory_lamp/2005/03/1.html"_s, u"fox"_s,
                      1),
        matchContextLine(u"...  quick brown <b>fox</b> jumps over the  ... "_s),
        matchLinkLine(RunKind::Plain, u"https://example.com/p?a=1&b=\"2\"<>"_s, u"fox"_s, 2),
        matchContextLine(u"...  рыжая <b>fox</b> 日 😀 € ... "_s),
        summaryBlock(2, 5),
        footerEnglish(path, velmorix::folderAddress(path)),
        footerRussian(path),
        footerClosing(),
    };
    bool first = true;
    for (const QString &piece : pieces) {
        QString error;
        QVERIFY2(WriteString(file, piece, first ? 1 : 0, &error), qPrintable(error));
        first = false;
    }
    const QByteArray expected = readAll(QStringLiteral(REPORT_TEST_DATA "/plain-report.htm"));
    QCOMPARE(readAll(file), expected);
}

void TestReport::pieces_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("expected");

    QTest::newRow("regex parameter block")
        << parameterBlock(RunKind::Regex, u"n"_s, u"y"_s, u"a.c|\"q\""_s, u"http://h/~n/y/"_s, u"1"_s, u"3"_s)
        << u"\r\nnick: \"n\"; <br>\r\nyear: \"y\"; <br>\r\nsearch expression: \"a.c|&quot;q&quot;\"; <br>\r\n"
           u"link: \"http://h/~n/y/\"; <br>\r\nfrom month: 1; <br>\r\nto month: 3; <br><br>\r\n\r\n"_s;
    QTest::newRow("plain label")
        << parameterBlock(RunKind::Plain, {}, {}, u"x"_s, {}, {}, {}).section(u"\r\n"_s, 3, 3)
        << u"search-string: \"x\"; <br>"_s;
    QTest::newRow("regex link line") << matchLinkLine(RunKind::Regex, u"http://h/1.html"_s, u"a.c"_s, 3)
                                     << u"<a href=\"http://h/1.html\">\"a.c\"(3) </a><br>\r\n\r\n"_s;
    // A search text with markup in it would swallow the rest of the report.
    QTest::newRow("plain link line, search text escaped")
        << matchLinkLine(RunKind::Plain, u"http://h/1.html"_s, u"a\"<b"_s, 1234567)
        << u"<a href=\"http://h/1.html\">a&quot;&lt;b(1234567) </a><br>\r\n\r\n"_s;
    QTest::newRow("parameter block, script escaped")
        << parameterBlock(RunKind::Plain, u"n"_s, u"y"_s, u"<script>x</script>"_s, u"a"_s, u"1"_s, u"3"_s)
               .section(u"\r\n"_s, 3, 3)
        << u"search-string: \"&lt;script&gt;x&lt;/script&gt;\"; <br>"_s;
    // An address that runs code when clicked is written as text in the same place.
    QTest::newRow("javascript address as text")
        << matchLinkLine(RunKind::Regex, u"javascript:alert(1)"_s, u"z*"_s, 2)
        << u"javascript:alert(1): \"z*\"(2) <br>\r\n\r\n"_s;
    QTest::newRow("script scheme hidden by case, blanks and tabs")
        << matchLinkLine(RunKind::Plain, u" \tJava\tScript:x"_s, u"a"_s, 1)
        << u" \tJava\tScript:x: a(1) <br>\r\n\r\n"_s;
    QTest::newRow("data address as text") << matchLinkLine(RunKind::Plain, u"DATA:text/html,<b>"_s, u"a"_s, 1)
                                          << u"DATA:text/html,&lt;b&gt;: a(1) <br>\r\n\r\n"_s;
    QTest::newRow("mailto stays a link") << matchLinkLine(RunKind::Plain, u"mailto:a@b"_s, u"a"_s, 1)
                                         << u"<a href=\"mailto:a@b\">a(1) </a><br>\r\n\r\n"_s;
    QTest::newRow("a path named javascript stays a link")
        << matchLinkLine(RunKind::Plain, u"http://h/javascript"_s, u"a"_s, 1)
        << u"<a href=\"http://h/javascript\">a(1) </a><br>\r\n\r\n"_s;
    QTest::newRow("address with & and \"")
        << matchLinkLine(RunKind::Plain, u"http://h/?a=1&b=\"2\""_s, u"x"_s, 1)
        << u"<a href=\"http://h/?a=1&amp;b=&quot;2&quot;\">x(1) </a><br>\r\n\r\n"_s;
    QTest::newRow("post line, plain, in the comments")
        << postMatchLine(RunKind::Plain, u"http://h/5001.html"_s, u"Harbour lights"_s,
                         u"December 5 2008, 21:14"_s, FoundIn::Comments, u"gullwing"_s, 2)
        << u"<a href=\"http://h/5001.html\">Harbour lights</a> (December 5 2008, 21:14), in the comments: "
           u"gullwing(2)<br>\r\n\r\n"_s;
    QTest::newRow("post line, regex, no date, in both")
        << postMatchLine(RunKind::Regex, u"http://h/1.html"_s, u"T"_s, {}, FoundIn::EntryAndComments,
                         u"a|b"_s, 1)
        << u"<a href=\"http://h/1.html\">T</a>, in the entry and in the comments: \"a|b\"(1)<br>\r\n\r\n"_s;
    QTest::newRow("post line, no title: the address")
        << postMatchLine(RunKind::Plain, u"http://h/7.html?a=1&b=2"_s, {}, u"2009"_s, FoundIn::Entry, u"x"_s,
                         3)
        << u"<a href=\"http://h/7.html?a=1&amp;b=2\">http://h/7.html?a=1&amp;b=2</a> (2009), in the entry: "
           u"x(3)<br>\r\n\r\n"_s;
    // Titles and dates are the page's words: markup in them stays text.
    QTest::newRow("post line, title and date escaped")
        << postMatchLine(RunKind::Plain, u"http://h/1.html"_s, u"<b>\"R&D\"</b>"_s, u"<i>now</i>"_s,
                         FoundIn::Page, u"<x>"_s, 1)
        << u"<a href=\"http://h/1.html\">&lt;b&gt;&quot;R&amp;D&quot;&lt;/b&gt;</a> "
           u"(&lt;i&gt;now&lt;/i&gt;), in the "
           u"page: &lt;x&gt;(1)<br>\r\n\r\n"_s;
    QTest::newRow("context line") << matchContextLine(u"... a ... "_s)
                                  << u"&nbsp;&nbsp;&nbsp;&nbsp; ... a ... <br>\r\n"_s;
    QTest::newRow("empty summary") << summaryBlock(0, 0)
                                   << u"\r\n<br>summary: 0 links found; <br>\r\n0 links scanned;<br>\r\n"_s;
    QTest::newRow("closing") << footerClosing() << u"\r\n</body>\r\n\r\n</html>\r\n"_s;
}

void TestReport::pieces()
{
    QFETCH(QString, piece);
    QFETCH(QString, expected);
    QCOMPARE(piece, expected);
}

void TestReport::writeString_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file yet
    QTest::addColumn<int>("bRewrite");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("create") << QByteArray() << 1 << QByteArray("piece\r\n");
    QTest::newRow("replace an earlier report")
        << QByteArray("<html>old report, much longer than the piece</html>") << 1 << QByteArray("piece\r\n");
    QTest::newRow("rewrite with 2") << QByteArray("old") << 2 << QByteArray("piece\r\n");
    QTest::newRow("append") << QByteArray("head\r\n") << 0 << QByteArray("head\r\npiece\r\n");
    QTest::newRow("append with -1") << QByteArray("head\r\n") << -1 << QByteArray("head\r\npiece\r\n");
    QTest::newRow("append to a missing report starts it") << QByteArray() << 0 << QByteArray("piece\r\n");
}

void TestReport::writeString()
{
    QFETCH(QByteArray, before);
    QFETCH(int, bRewrite);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    const QString file = dir.filePath(u"results.tmp.a.b.c-d.htm"_s);
    if (!before.isNull())
        QVERIFY(writeRaw(file, before));
    QString error = u"stale"_s;
    QVERIFY(WriteString(file, u"piece\r\n"_s, bRewrite, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(readAll(file), after);
}

void TestReport::writeStringFailures()
{
    QTemporaryDir dir;
    // A regular file where a folder should be: fails for root too.
    const QString blocker = dir.filePath(u"somefile"_s);
    QVERIFY(writeRaw(blocker, "x"));
    for (int bRewrite : {1, 0}) {
        QString error;
        QVERIFY(!WriteString(blocker + u"/results.htm"_s, u"piece"_s, bRewrite, &error));
        QVERIFY2(error.contains(u"somefile/results.htm"_s), qPrintable(error));
    }
    QCOMPARE(readAll(blocker), QByteArray("x"));

    // A folder of that name.
    QString error;
    QVERIFY(!WriteString(dir.path(), u"piece"_s, 1, &error));
    QVERIFY(!error.isEmpty());

    // Not a regular file: a device would swallow the report, a FIFO would block the run.
    const QString fifo = dir.filePath(u"fifo.htm"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {u"/dev/full"_s, fifo}) {
        for (int bRewrite : {1, 0}) {
            error.clear();
            QVERIFY(!WriteString(path, u"piece"_s, bRewrite, &error));
            QVERIFY2(error.endsWith(u": it is not a regular file"_s), qPrintable(error));
        }
    }

    // The write itself fails (here: over the file size limit) and the system's reason is named.
    struct rlimit old = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    error.clear();
    const bool written = WriteString(dir.filePath(u"big.htm"_s), QString(10000, u'x'), 1, &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    QVERIFY(!written);
    QCOMPARE(error, u"cannot write "_s + dir.filePath(u"big.htm"_s) + u": File too large"_s);
}

void TestReport::writeStringNeverFollowsALink()
{
    // The report's name is predictable: a link of that name must not redirect the write.
    QTemporaryDir dir;
    const QString target = dir.filePath(u"target"_s);
    QVERIFY(writeRaw(target, "precious"));
    const QString link = dir.filePath(u"results.htm"_s);
    QVERIFY(QFile::link(target, link));
    const QString dangling = dir.filePath(u"dangling.htm"_s);
    QVERIFY(QFile::link(dir.filePath(u"elsewhere"_s), dangling));
    for (int bRewrite : {1, 0}) {
        QString error;
        QVERIFY(!WriteString(link, u"piece"_s, bRewrite, &error));
        QCOMPARE(error, u"cannot open "_s + link + u": it is a symbolic link"_s);
        QVERIFY(!WriteString(dangling, u"piece"_s, bRewrite, &error));
    }
    QCOMPARE(readAll(target), QByteArray("precious"));
    QVERIFY(!QFile::exists(dir.filePath(u"elsewhere"_s)));
}

void TestReport::writeStringReadOnlyFolder()
{
    if (geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"ro"_s);
    QVERIFY(QDir().mkdir(folder));
    const QString existing = folder + u"/old.htm"_s;
    QVERIFY(writeRaw(existing, "old"));
    QVERIFY(QFile::setPermissions(existing, QFileDevice::ReadOwner));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QString error;
    const bool created = WriteString(folder + u"/new.htm"_s, u"piece"_s, 1, &error);
    const bool appended = WriteString(existing, u"piece"_s, 0, &error);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(existing, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(!created);
    QVERIFY(!appended);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(existing), QByteArray("old"));
}

void TestReport::encoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty, no byte-order mark") << QString() << QByteArray("");
    QTest::newRow("ASCII and CR LF") << u"<b>a&b</b>\r\n"_s << QByteArray("<b>a&b</b>\r\n");
    QTest::newRow("Russian") << u"Привет, ёж"_s << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2, \xb8\xe6");
    QTest::newRow("euro is in the code page") << u"€"_s << QByteArray("\x88");
    QTest::newRow("CJK as a reference") << u"a日b"_s << QByteArray("a&#26085;b");
    QTest::newRow("outside the BMP: code point, not halves") << u"😀"_s << QByteArray("&#128512;");
    QTest::newRow("default-ignorable kept") << u"a\u200Db\U0001BCA0"_s << QByteArray("a&#8205;b&#113824;");
    QTest::newRow("half a pair") << QString(QChar(0xD83D)) + u"x"_s << QByteArray("&#65533;x");
    QTest::newRow("NUL passes") << QString(QChar(0)) << QByteArray("\0", 1);
}

void TestReport::encoding()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(encodeWindows1251(text), bytes);

    QTemporaryDir dir;
    const QString file = dir.filePath(u"r.htm"_s);
    QVERIFY(WriteString(file, text, 1));
    QCOMPARE(readAll(file), bytes);
}

void TestReport::reportFileName_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("name");

    QTest::newRow("defaults") << QStringList{u"ivory_lamp"_s, u"2005"_s, u"01"_s, u"12"_s}
                              << u"results.tmp.ivory_lamp.2005.01-12.htm"_s;
    QTest::newRow("months as typed") << QStringList{u"ivory_lamp"_s, u"2005"_s, u"1"_s, u"3"_s}
                                     << u"results.tmp.ivory_lamp.2005.1-3.htm"_s;
    QTest::newRow("not trimmed") << QStringList{u" a "_s, u"2005 "_s, u""_s, u"x"_s}
                                 << u"results.tmp. a .2005 .-x.htm"_s;
    QTest::newRow("no way out of the folder")
        << QStringList{u"../x"_s, u"..\\y"_s, u"/"_s, u"2"_s} << u"results.tmp..._x..._y._-2.htm"_s;
    QTest::newRow("NUL and controls")
        << QStringList{QString(QChar(0)) + u"a\tb\nc"_s, QString(QChar(0x7f)), QString(QChar(0x1f)), u"ok"_s}
        << u"results.tmp._a_b_c._._-ok.htm"_s;
    QTest::newRow("a range of years as typed")
        << QStringList{u"quiet_harbor"_s, u"2008-2009"_s, u"01"_s, u"12"_s}
        << u"results.tmp.quiet_harbor.2008-2009.01-12.htm"_s;
    QTest::newRow("Cyrillic kept") << QStringList{u"ёжик"_s, u"2005"_s, u"01"_s, u"02"_s}
                                   << u"results.tmp.ёжик.2005.01-02.htm"_s;
}

void TestReport::reportFileName()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, name);
    QCOMPARE(velmorix::reportFileName(fields[0], fields[1], fields[2], fields[3]), name);
}

void TestReport::reportFileNameTooLong()
{
    const QString longNick = QString(300, QChar(0x0436)); // two bytes each in UTF-8
    const QString name = velmorix::reportFileName(longNick, u"2005"_s, u"01"_s, u"12"_s);
    // Room for the earlier report's name and the lock beside it.
    QVERIFY(ReportWriter::previousFileName(name).toUtf8().size() <= 255);
    QVERIFY(name.toUtf8().size() + 5 <= 255);
    QVERIFY2(QRegularExpression(u"^results\\.tmp\\.ж{100,}\\.2005\\.01-12~[0-9a-f]{8}\\.htm$"_s)
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
    // The same fields always name the same file; different long nicks do not share one.
    QCOMPARE(velmorix::reportFileName(longNick, u"2005"_s, u"01"_s, u"12"_s), name);
    QVERIFY(velmorix::reportFileName(longNick + u"x"_s, u"2005"_s, u"01"_s, u"12"_s) != name);
    // The file can really be made.
    QTemporaryDir dir;
    QVERIFY(WriteString(dir.filePath(name), u"x"_s, 1));
    QVERIFY(QFile::exists(dir.filePath(name)));

    // Every field too long: each keeps a share, and the name still fits.
    const QString big(400, QLatin1Char('y'));
    const QString all = velmorix::reportFileName(big, big, big, big);
    QVERIFY(all.toUtf8().size() <= 255);
    QCOMPARE(all.count(QLatin1Char('y')) % 4, 0);
    QVERIFY(WriteString(dir.filePath(all), u"x"_s, 1));
}

void TestReport::folderAddress_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");

    QTest::newRow("ordinary") << u"/home/u/results.tmp.a.b.c-d.htm"_s << u"/home/u/"_s;
    QTest::newRow("root") << u"/results.htm"_s << u"/"_s;
    QTest::newRow("Cyrillic and blanks") << u"/home/u/Мои отчёты/r.htm"_s << u"/home/u/Мои отчёты/"_s;
#ifdef Q_OS_WIN
    QTest::newRow("backslashes") << u"C:\\Reports\\r.htm"_s << u"C:/Reports/"_s;
    QTest::newRow("drive root") << u"C:\\r.htm"_s << u"C:/"_s;
#else
    // A backslash is a character of a name here, not a separator.
    QTest::newRow("backslash in a name") << u"/home/a\\b/r.htm"_s << u"/home/a\\b/"_s;
#endif
}

void TestReport::folderAddress()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QCOMPARE(velmorix::folderAddress(path), folder);
}

void TestReport::absolutePathName()
{
    const QString name = velmorix::reportFileName(u"ivory_lamp"_s, u"2005"_s, u"01"_s, u"12"_s);
    const QString abs = velmorix::absolutePathName(name);
    QCOMPARE(abs, QDir::toNativeSeparators(QDir::current().path() + u"/"_s + name));
    QCOMPARE(velmorix::absolutePathName(u"./"_s + name), abs);
    QCOMPARE(velmorix::folderAddress(abs), QDir::fromNativeSeparators(QDir::current().path()) + u"/"_s);
}

void TestReport::pathsEscapedInFooter_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");  // in both notes
    QTest::addColumn<QString>("script"); // the folder address in the button

    QTest::newRow("ordinary, unchanged")
        << u"/home/u/Мои отчёты/r.htm"_s << u"/home/u/Мои отчёты/r.htm"_s << u"/home/u/Мои отчёты/"_s;
    QTest::newRow("quotes, markup, ampersand")
        << u"/t/it's \"x\" <b>&c/r.htm"_s << u"/t/it's &quot;x&quot; &lt;b&gt;&amp;c/r.htm"_s
        << u"/t/it%27s %22x%22 %3Cb%3E%26c/"_s;
    QTest::newRow("backslash, percent, URL delimiters, line break")
        << u"/t/a\\b%41#?\nz/r.htm"_s << u"/t/a\\b%41#?\nz/r.htm"_s << u"/t/a%5Cb%2541%23%3F%0Az/"_s;
}

void TestReport::pathsEscapedInFooter()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QFETCH(QString, script);

    const QString english = footerEnglish(path, velmorix::folderAddress(path));
    const QString russian = footerRussian(path);
    QVERIFY2(english.contains(kEnglishPathLine.arg(shown)), qPrintable(english));
    QVERIFY2(russian.contains(kEnglishPathLine.arg(shown)), qPrintable(russian));
    QVERIFY2(english.contains(u"onclick='window.open(\""_s + script + u"\");'><br>\r\n"_s),
             qPrintable(english));
    // Outside the script and the path, the attribute holds only its own quotes.
    const qsizetype start = english.indexOf(u"onclick='"_s) + 9;
    const qsizetype end = english.indexOf(u"'>"_s, start);
    QCOMPARE(english.mid(start, end - start), u"window.open(\""_s + script + u"\");"_s);
}

void TestReport::openReportHandsOverDocument()
{
    RecordingDesktop recorder;
    setDesktop(&recorder);
    const QString name = u"results.tmp.a#b.2005.01-12.htm"_s;
    const bool opened = openReport(name);
    setDesktop(nullptr);
    QVERIFY(opened);
    QCOMPARE(recorder.urls.size(), 1);
    const QUrl url = recorder.urls.first();
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.toLocalFile(), QDir::current().absoluteFilePath(name));
}

QTEST_GUILESS_MAIN(TestReport)
namespace {

const RunParameters kWriterParams{u"n"_s, u"2005"_s, u"01"_s, u"02"_s, u"fox"_s};
const QString kWriterFile = u"results.tmp.n.2005.01-02.htm"_s;

} // namespace

void TestReport::writerKeepsTheEarlierReport()
{
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(writeRaw(kWriterFile, "earlier results"));
    QStringList log;
    {
        ReportWriter writer(RunKind::Plain, kWriterParams, u"http://h/~n/2005/"_s,
                            [&log](const QString &s) { log << s; });
        writer.begin();
        writer.matched(u"http://h/1.html"_s, 1, u"... fox ... "_s);
        // Stopped here: no finish.
    }
    QVERIFY(log.isEmpty());
    QCOMPARE(readAll(u"results.tmp.n.2005.01-02.previous.htm"_s), QByteArray("earlier results"));
    const QByteArray report = readAll(kWriterFile);
    QVERIFY(report.startsWith("<html>"));
    QVERIFY(report.endsWith("&nbsp;&nbsp;&nbsp;&nbsp; ... fox ... <br>\r\n"));
    QVERIFY(!QFile::exists(kWriterFile + u".lock"_s));
}

void TestReport::writerIsTheRunsAlone()
{
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    QStringList first, second;
    ReportWriter one(RunKind::Plain, kWriterParams, u"a"_s, [&first](const QString &s) { first << s; });
    ReportWriter two(RunKind::Plain, kWriterParams, u"a"_s, [&second](const QString &s) { second << s; });
    one.begin();
    two.begin();
    QVERIFY(!one.failed());
    QVERIFY(two.failed());
    QCOMPARE(second, QStringList{u"report file \"results.tmp.n.2005.01-02.htm\" is being written by another "
                                 u"search; this search writes no report;\r\n"_s});
    two.matched(u"http://h/2.html"_s, 1, u"two"_s);
    two.finish(1, 1, false);
    one.matched(u"http://h/1.html"_s, 1, u"one"_s);
    one.finish(1, 1, false);
    QVERIFY(first.isEmpty());
    const QByteArray report = readAll(kWriterFile);
    QCOMPARE(report.count("<html>"), 1);
    QCOMPARE(report.count("summary:"), 1);
    QVERIFY(report.contains("one"));
    QVERIFY(!report.contains("two"));
    QVERIFY(!QFile::exists(u"results.tmp.n.2005.01-02.previous.htm"_s));
}

void TestReport::writerTakesOverALockWhoseOwnerIsGone()
{
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    QProcess gone;
    gone.start(u"true"_s, {});
    QVERIFY(gone.waitForStarted());
    const QByteArray pid = QByteArray::number(gone.processId());
    QVERIFY(gone.waitForFinished());
    QVERIFY(writeRaw(kWriterFile + u".lock"_s,
                     pid + "\nvelmorix\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
    QStringList log;
    ReportWriter writer(RunKind::Plain, kWriterParams, u"a"_s, [&log](const QString &s) { log << s; });
    writer.begin();
    QVERIFY2(!writer.failed(), qPrintable(log.join(QString())));
}

#include "tst_report.moc"
