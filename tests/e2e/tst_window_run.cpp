// Whole searches made from the window, as a user makes them, against the fixture journal.
#include "app/DesktopOpener.h"
#include "app/Form1.h"
#include "app/MessageBox.h"
#include "report/ReportPieces.h"
#include "settings/Registry.h"
#include "tests/e2e/Golden.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/RecordingDesktop.h"
#include "tests/fixture/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace velmorix;
using namespace velmorix::test;

namespace {

// Drives the real main window against a local fixture server and checks the log, the report file,
// the message boxes and the pages handed to the desktop. A test fills in the fields and clicks
// SearchButton; that click returns only when the search has ended, so the checks can follow it
// directly. Whatever must happen in the middle of a run is armed beforehand on a shared timer,
// which polls the shown log from inside the search's own waits. Boxes that a test means to cause
// must be announced before the action that raises them, because cleanup fails the test on an
// unexpected box and on an announced one that did not come.
const char *const kReport = "results.tmp.ivory_lamp.2005.01-03.htm";

// The log as the window shows it, with the progress dots of the busy waits (timing) taken out and
// the window's line breaks written as CR LF again.
QByteArray shownLog(const Form1 &form)
{
    // toPlainText() separates lines with a bare LF, while the golden files and the literals in
    // these tests use CR LF. The dots are taken out while the text still has its LF breaks; a text
    // such as "a\nb" then comes back as "a\r\nb".
    QString s =
        withoutProgressDots(form.findChild<QPlainTextEdit *>(QStringLiteral("Output2"))->toPlainText());
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s.toUtf8();
}

// A desktop where xdg-open finds nothing to open a page with: no desktop session, no display, no
// BROWSER, and data and config folders without a single application in them.
class DesktopWithoutPrograms {
public:
    // The environment is changed before the opener is installed, so nothing can be opened through
    // it while the old settings still hold. The two folder variables point at an empty temporary
    // folder; the others are removed.
    DesktopWithoutPrograms()
    {
        for (const char *name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
            set(name, m_empty.path().toLocal8Bit());
        for (const char *name :
             {"BROWSER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
              "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID"})
            set(name, QByteArray());
        setDesktop(&m_opener);
    }
    ~DesktopWithoutPrograms()
    {
        // Undoes the constructor in reverse: the opener is taken out of use first, then whatever
        // it started is ended, and only then do the variables get their old values back. Restoring
        // them earlier would let an opening still under way see the real desktop.
        setDesktop(nullptr);
        m_opener.endAll();
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }
    DesktopOpener &opener() { return m_opener; }

private:
    // Saves the old value before changing the variable. A name may go through here only once per
    // object: a second call would put the already changed value into m_saved, and the destructor
    // would restore that instead of the original. A null value removes the variable.
    void set(const char *name, const QByteArray &value)
    {
        m_saved.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Declared before m_opener, so it is destroyed after it, and the folder the variables point at
    // outlasts the opener.
    QTemporaryDir m_empty;
    QMap<QByteArray, QByteArray> m_saved; // a null value: the variable was not set
    DesktopOpener m_opener;
};

} // namespace

// Qt Test finds the tests as private slots and runs them in the order declared here. A slot whose
// name ends in _data supplies the rows for the slot of the same name, and init() and cleanup() run
// around each row, so rows share no window, server or folder.
class TestWindowRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void plainRunFromTheClick();
    void windowAsItOpensRunsTheExpression();
    void postsOnlyRunFromTheClick();
    void postsOnlyRunStoppedWhileAPostLoads();
    void cancelWhileAPageLoads_data();
    void cancelWhileAPageLoads();
    void offlineEnd();
    void closingTheWindowMidRunStopsIt();
    void fieldsAreReadOnceAtTheClick();
    void faultyJournal();
    void loggedInRunReadsFriendsOnlyPosts();
    void reportNotWrittenIsShown();
    void nothingOpensIsShown_data();
    void nothingOpensIsShown();

private:
    void setFields(const QString &from, const QString &to, const QString &text);
    void untickOrThen();
    // Runs fn every 20 ms while the search command runs (the window handles events inside Wait).
    void during(std::function<bool()> fn);
    QPushButton *button(const char *name) const
    {
        return m_form->findChild<QPushButton *>(QLatin1String(name));
    }
    QLineEdit *edit(const char *name) const { return m_form->findChild<QLineEdit *>(QLatin1String(name)); }
    QByteArray service() const { return m_server->serviceAddress().toUtf8(); }
    QByteArray journal() const { return m_server->journalAddress().toUtf8(); }

    // These are built anew by init() and released by cleanup() in an explicit order, not left to
    // the order of declaration.
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QTemporaryDir> m_cwd;
    std::unique_ptr<Form1> m_form;
    std::unique_ptr<RecordingDesktop> m_desktop;
    // The one timer behind during(). Only one callback can be armed at a time.
    QTimer m_timer;
    QString m_oldCwd;
};

void TestWindowRun::initTestCase()
{
    // Kept so that cleanup() can leave the temporary folder of each test again.
    m_oldCwd = QDir::currentPath();
    MessageBox::setTestMode(true);
}

void TestWindowRun::init()
{
    // The order matters below: the server must be started before its address is given to the
    // window, and the current folder must be changed before a search, since the reports are looked
    // up by relative names such as kReport.
    resetTestHome();
    MessageBox::reset();
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->start());
    m_cwd = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(m_cwd->path()));
    m_desktop = std::make_unique<RecordingDesktop>();
    m_form = std::make_unique<Form1>();
    m_form->setServiceAddress(m_server->serviceAddress());
    m_form->show();
    // The simulated clicks and keys need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestWindowRun::cleanup()
{
    // Every box a test did not expect fails it; every box it expected came.
    QVERIFY2(MessageBox::unexpectedTexts().isEmpty(), qPrintable(MessageBox::unexpectedTexts().join(u'|')));
    QCOMPARE(MessageBox::pendingAnswers(), 0);
    // The armed callback reads m_form, so the timer is stopped and disconnected before the window
    // is destroyed.
    m_timer.stop();
    m_timer.disconnect();
    m_form.reset();
    m_desktop.reset();
    m_server.reset();
    // The process leaves the temporary folder before QTemporaryDir deletes it; otherwise the next
    // test would start from a current folder that no longer exists.
    QDir::setCurrent(m_oldCwd);
    m_cwd.reset();
}

void TestWindowRun::setFields(const QString &from, const QString &to, const QString &text)
{
    // Nick and year are left as the window has them, which is why the report names contain
    // "ivory_lamp" and "2005" unless a test sets EditNick itself.
    edit("FromMonthEdit")->setText(from);
    edit("ToMonthEdit")->setText(to);
    edit("SearchStringEdit")->setText(text);
}

void TestWindowRun::untickOrThen()
{
    // The item starts ticked, and the text is then searched as an expression: the log says "found
    // match" and the report "search expression:". Unticked, the text is a plain string and the log
    // says "found string". The first check guards the default, since trigger() only toggles and
    // would otherwise tick the item.
    auto *item = m_form->findChild<QAction *>(QStringLiteral("assumeOrAndNot"));
    QVERIFY(item->isChecked());
    item->trigger();
    QVERIFY(!item->isChecked());
}

void TestWindowRun::during(std::function<bool()> fn)
{
    // Drops the callback of an earlier call; without this both would run on each tick. It must be
    // called before the click on SearchButton, because that click does not return until the search
    // is over. The callback returns true once it has done its work, which stops the timer, and
    // false to be asked again 20 ms later.
    m_timer.disconnect();
    connect(&m_timer, &QTimer::timeout, this, [this, fn] {
        if (fn())
            m_timer.stop();
    });
    m_timer.start(20);
}

void TestWindowRun::plainRunFromTheClick()
{
    untickOrThen();
    setFields(QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("Intel"));
    QTest::mouseClick(button("SearchButton"), Qt::LeftButton);

    // The addresses and, for the report, its full path are passed along because they belong to
    // this run and cannot stand as fixed text in a golden file.
    QVERIFY(matchesGolden(QStringLiteral("plain-01-03-Intel.log"), shownLog(*m_form), service(), journal()));
    const QString path = absolutePathName(QLatin1String(kReport));
    QVERIFY(matchesGolden(QStringLiteral("plain-01-03-Intel.htm"), readFile(QLatin1String(kReport)),
                          service(), journal(), path.toUtf8()));
    QCOMPARE(m_desktop->opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    // The two buttons are opposites: once the run is over a new search can start and there is
    // nothing left to cancel.
    QVERIFY(button("SearchButton")->isEnabled());
    QVERIFY(!button("CancelSearchButton")->isEnabled());
}

void TestWindowRun::windowAsItOpensRunsTheExpression()
{
    setFields(QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("Intel"));
    QTest::mouseClick(button("SearchButton"), Qt::LeftButton);
    const QByteArray log = shownLog(*m_form);
    // The same nine finds must show in three places: nine "found match" lines in the log, "9 links
    // found" in its summary, and "(9)" behind the expression in the report.
    QCOMPARE(log.count("    found match 'Intel' (occurrence "), 9);
    QVERIFY(log.endsWith("results: 9 links found (see log above);\r\n19 links scanned;\r\n"));
    const QByteArray report = readFile(QLatin1String(kReport));
    QVERIFY(report.contains("search expression: \"Intel\"; <br>"));
    QVERIFY(report.contains(">\"Intel\"(9) </a><br>"));
    QCOMPARE(m_desktop->opened.size(), 1);
}

void TestWindowRun::postsOnlyRunFromTheClick()
{
    untickOrThen();
    auto *postsOnly = m_form->findChild<QAction *>(QStringLiteral("searchEachPostOnce"));
    // trigger() toggles, so the item must start unticked for this to switch it on.
    QVERIFY(!postsOnly->isChecked());
    postsOnly->trigger();
    setFields(QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("Intel"));
    QTest::mouseClick(button("SearchButton"), Qt::LeftButton);

    // Each post once, the off-site page never: 4 of the every-link walk's 9 finds, 8 of its 19 loads.
    QVERIFY(matchesGolden(QStringLiteral("posts-01-03-Intel.log"), shownLog(*m_form), service(), journal()));
    const QString path = absolutePathName(QLatin1String(kReport));
    QVERIFY(matchesGolden(QStringLiteral("posts-01-03-Intel.htm"), readFile(QLatin1String(kReport)),
                          service(), journal(), path.toUtf8()));
    QCOMPARE(m_desktop->opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    QVERIFY(postsOnly->isChecked()); // the item keeps its tick for the next search
}

void TestWindowRun::postsOnlyRunStoppedWhileAPostLoads()
{
    // The fault keeps the load of this one page from finishing, so the run is still waiting there
    // when the timer presses Cancel.
    m_server->setFault(QStringLiteral("/1002.html"), Fault{FaultKind::Hang});
    m_form->findChild<QAction *>(QStringLiteral("searchEachPostOnce"))->trigger();
    setFields(QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("Intel"));
    during([this] {
        // The link's line alone is not enough: a dot must follow on the next line, so the button
        // is pressed during the wait for the page and not just before it.
        if (!shownLog(*m_form).contains("1002.html'\r\n."))
            return false;
        QTest::mouseClick(button("CancelSearchButton"), Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(button("SearchButton"), Qt::LeftButton);
    const QByteArray log = shownLog(*m_form);
    // On failure only the last 200 bytes of the log are printed, which is where the difference
    // would be.
    QVERIFY2(log.endsWith("/1002.html'\r\n\r\n --- stopped by user --- \r\n"), log.right(200).constData());
    QVERIFY(m_desktop->opened.isEmpty());
    QVERIFY(button("SearchButton")->isEnabled());
}

void TestWindowRun::cancelWhileAPageLoads_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Cancel Search") << false;
    QTest::newRow("Esc") << true;
}

void TestWindowRun::cancelWhileAPageLoads()
{
    QFETCH(bool, byEsc);
    m_server->setFault(QStringLiteral("/1002.html"), Fault{FaultKind::Hang});
    untickOrThen();
    setFields(QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("Intel"));
    during([this, byEsc] {
        if (!shownLog(*m_form).contains("1002.html'\r\n."))
            return false;
        // Esc goes to the log box and not to the button, so the row also shows that the key works
        // while the focus is elsewhere in the window.
        if (byEsc)
            QTest::keyClick(m_form->findChild<QPlainTextEdit *>(QStringLiteral("Output2")), Qt::Key_Escape);
        else
            QTest::mouseClick(button("CancelSearchButton"), Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(button("SearchButton"), Qt::LeftButton);
    const QByteArray log = shownLog(*m_form);
    QVERIFY2(log.endsWith("/1002.html'\r\n\r\n --- stopped by user --- \r\n"), log.right(200).constData());
    QVERIFY(m_desktop->opened.isEmpty());
    // A cancelled run leaves the report as far as it was written: three links, the last line cut
    // off after " ... <br>", and no summary. It stays on disk but is not opened.
    const QByteArray report = readFile(QLatin1String(kReport));
    QVERIFY(report.endsWith(" ... <br>\r\n"));
    QCOMPARE(report.count("<a href="), 3);
    QVERIFY(!report.contains("summary:"));
    QVERIFY(button("SearchButton")->isEnabled());
    QVERIFY(!button("CancelSearchButton")->isEnabled());
}

void TestWindowRun::offlineEnd()
{
    QFile::remove(QLatin1String(kReport));
    // Puts the setting in place before the click, as the search looks at it when it starts.
    QVERIFY(Registry::RegWrite(kOfflinePath, 1, QStringLiteral("REG_DWORD")));
    untickOrThen();
    setFields(QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("Intel"));
    // Announced before the click, because the box comes up inside it.
    MessageBox::expect();
    QTest::mouseClick(button("SearchButton"), Qt::LeftButton);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY(MessageBox::shownTexts().first().startsWith(
        QStringLiteral("Internet Explorer thinks it's offline.")));
    QVERIFY(shownLog(*m_form).endsWith("to month: 03;\r\n\r\nDetected IE is offline; search stopped.\r\n"
                                       "Use \"Set Online Mode\" in the \"Internet Explorer Settings\" menu "
                                       "(velmorix settings online).\r\n"));
    // The search must stop before it has any effect outside the window: no report file and not a
    // single request at the server.
    QVERIFY(!QFile::exists(QLatin1String(kReport)));
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(button("SearchButton")->isEnabled());
}

void TestWindowRun::closingTheWindowMidRunStopsIt()
{
    m_server->setFault(QStringLiteral("/1001.html"), Fault{FaultKind::Hang});
    untickOrThen();
    setFields(QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("Intel"));
    during([this] {
        if (!shownLog(*m_form).contains("1001.html'\r\n."))
            return false;
        // The window closes from inside the running search. The Form1 object itself lives on in
        // m_form until cleanup(), so the log can still be read afterwards.
        m_form->close();
        return true;
    });
    QTest::mouseClick(button("SearchButton"), Qt::LeftButton);
    QVERIFY(shownLog(*m_form).endsWith("\r\n --- stopped by user --- \r\n"));
    // Retried, because the window may disappear only after the click has returned and further
    // events have been handled.
    QTRY_VERIFY(!m_form->isVisible());
    QVERIFY(m_desktop->opened.isEmpty());
}

void TestWindowRun::fieldsAreReadOnceAtTheClick()
{
    untickOrThen();
    setFields(QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("Intel"));
    during([this] {
        // "Loading page" shows that the run has begun, so the changes that follow come after the
        // fields were read.
        if (!shownLog(*m_form).contains("Loading page"))
            return false;
        edit("EditNick")->setText(QStringLiteral("someone_else"));
        edit("SearchStringEdit")->setText(QStringLiteral("nothing"));
        return true;
    });
    QTest::mouseClick(button("SearchButton"), Qt::LeftButton);
    const QByteArray log = shownLog(*m_form);
    // Had the changed text been used, the four finds for "Intel" would be missing; had the changed
    // nick been used, the report would have another name than the one checked next.
    QVERIFY(log.endsWith("results: 4 links found (see log above);\r\n8 links scanned;\r\n"));
    QVERIFY(QFile::exists(QStringLiteral("results.tmp.ivory_lamp.2005.01-01.htm")));
}

void TestWindowRun::faultyJournal()
{
    // Shortens the load timeout so that pages which do not answer cost little time. The variable
    // is removed straight after the click, before the first check, so a failed check cannot carry
    // it into the next test.
    qputenv("VELMORIX_LOAD_TIMEOUT_S", "2");
    untickOrThen();
    edit("EditNick")->setText(QStringLiteral("old_pages"));
    setFields(QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("Intel"));
    QTest::mouseClick(button("SearchButton"), Qt::LeftButton);
    qunsetenv("VELMORIX_LOAD_TIMEOUT_S");
    // Bad pages must not end the run: the summary is written, the report is closed with its last
    // tags, and the page is opened as after any finished search.
    QVERIFY(shownLog(*m_form).endsWith("results: 2 links found (see log above);\r\n10 links scanned;\r\n"));
    const QByteArray report = readFile(QStringLiteral("results.tmp.old_pages.2005.02-03.htm"));
    QVERIFY(report.endsWith("\r\n</body>\r\n\r\n</html>\r\n"));
    QCOMPARE(m_desktop->opened.size(), 1);
}

void TestWindowRun::reportNotWrittenIsShown()
{
    // A folder where the report belongs.
    QVERIFY(QDir().mkdir(QLatin1String(kReport)));
    m_form->findChild<QAction *>(QStringLiteral("searchEachPostOnce"))->trigger();
    setFields(QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("Intel"));
    bool boxDuringRun = false;
    // Until the summary is written the run is going; the click's own event processing may tick
    // the timer once more after the box.
    during([&] {
        // Once set, the flag stays set. A box counts as too early only if it is there while the
        // log still has no "results: " line. The callback returns false throughout, so it watches
        // the whole run; cleanup() stops the timer.
        boxDuringRun =
            boxDuringRun || (!MessageBox::shownTexts().isEmpty() && !shownLog(*m_form).contains("results: "));
        return false;
    });
    MessageBox::expect();
    QTest::mouseClick(button("SearchButton"), Qt::LeftButton);
    // One box, once the run is over, with the file's full path and the system's reason.
    QVERIFY(!boxDuringRun);
    const QString path = absolutePathName(QLatin1String(kReport));
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    const QString text = MessageBox::shownTexts().first();
    QVERIFY2(
        text.startsWith(QStringLiteral("The report was not written:\r\n") + path + QStringLiteral("\r\n")),
        qPrintable(text));
    // The system's text for opening a folder as a file.
    QVERIFY2(text.endsWith(QStringLiteral("Is a directory")), qPrintable(text));
    // The log says it as it always did, and the run went to its end.
    const QByteArray log = shownLog(*m_form);
    // The log names the file as kReport has it, relative, whereas the box gives the full path.
    QVERIFY(log.contains(QByteArray(QByteArray("report file \"") + kReport + "\" cannot be written: ")));
    QVERIFY(log.contains("results: 4 links found"));
    QVERIFY(m_desktop->opened.isEmpty());
}

void TestWindowRun::nothingOpensIsShown_data()
{
    QTest::addColumn<bool>("help");
    QTest::newRow("the finished report") << false;
    QTest::newRow("the help page") << true;
}

void TestWindowRun::nothingOpensIsShown()
{
    QFETCH(bool, help);
    // Takes over from the recording desktop for this test. Being local, it is destroyed before
    // cleanup() releases the window, so the failure handler below does not outlive the m_form it
    // uses.
    DesktopWithoutPrograms desktop;
    desktop.opener().setFailureHandler([this](const QString &strTarget, const QString &strReason) {
        m_form->openFailed(strTarget, strReason);
    });
    QString path;
    QByteArray logBefore;
    MessageBox::expect();
    if (help) {
        // The space in the name is deliberate test data: it becomes %20 in the encoded address,
        // yet the box must show the plain path.
        path = QDir::current().absoluteFilePath(QStringLiteral("help page.html"));
        QFile page(path);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>help</body></html>");
        page.close();
        qputenv("VELMORIX_HELP_URL", QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8());
        // Taken before the key press here, but after the click in the other branch, since the
        // search writes to the log itself. In both cases the later comparison shows that the
        // failure adds nothing to the log.
        logBefore = shownLog(*m_form);
        QTest::keyClick(edit("EditNick"), Qt::Key_F1);
        qunsetenv("VELMORIX_HELP_URL");
    } else {
        m_form->findChild<QAction *>(QStringLiteral("searchEachPostOnce"))->trigger();
        setFields(QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("Intel"));
        QTest::mouseClick(button("SearchButton"), Qt::LeftButton);
        path = absolutePathName(QLatin1String(kReport));
        // The report must exist, so that the failure comes from the desktop without programs and
        // not from a missing file.
        QVERIFY(QFileInfo(path).isFile());
        logBefore = shownLog(*m_form);
    }
    // xdg-open's own answer, when it has ended: one box with the file's full path.
    QTRY_COMPARE_WITH_TIMEOUT(MessageBox::shownTexts().size(), 1, 15000);
    QCOMPARE(MessageBox::shownTexts().first(),
             QStringLiteral("This could not be opened:\r\n") + path +
                 QStringLiteral("\r\nthe desktop has no program set up to open it."));
    QCOMPARE(shownLog(*m_form), logBefore);
}

// The class with Q_OBJECT is defined in this .cpp, so the code moc makes for it has to be included
// here, after the class is complete.
QTEST_MAIN(TestWindowRun)
#include "tst_window_run.moc"

void TestWindowRun::loggedInRunReadsFriendsOnlyPosts()
{
    // A server of its own, since this test needs proxy mode. With http_proxy set to it, requests
    // for names such as locked-door.lj.test and offsite.test arrive here without those hosts
    // having to exist.
    FixtureServer server;
    server.setProxyMode(true);
    QVERIFY(server.start());
    server.setAccount(QStringLiteral("reader"), QStringLiteral("correct horse battery"));
    qputenv("http_proxy", server.proxyAddress().toUtf8());
    m_form->setServiceAddress(server.serviceAddress());
    untickOrThen();
    edit("EditNick")->setText(QStringLiteral("locked_door"));
    setFields(QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("moonstone"));

    auto search = [&] {
        // The list is emptied before each search, so the requests counted later belong to the
        // logged-in search alone and not to the anonymous one or the login.
        server.clearRequests();
        QTest::mouseClick(button("SearchButton"), Qt::LeftButton);
        return shownLog(*m_form);
    };
    const QByteArray anonymous = search();
    QVERIFY2(anonymous.endsWith("results: 0 links found (see log above);\r\n3 links scanned;\r\n"),
             anonymous.constData());

    m_form->findChild<QAction *>(QStringLiteral("ie5LogIn"))->trigger();
    // QPointer becomes null when the dialog is destroyed, so the wait further down sees that it is
    // really gone and not merely hidden.
    QPointer<QDialog> dialog = m_form->findChild<QDialog *>(QStringLiteral("LoginDialog"));
    QVERIFY(dialog);
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("LoginUser")), QStringLiteral("reader"));
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("LoginPassword")),
                     QStringLiteral("correct horse battery"));
    MessageBox::expect();
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("LoginOk")), Qt::LeftButton);
    QTRY_VERIFY(!dialog);

    const QByteArray loggedIn = search();
    QVERIFY2(
        loggedIn.contains("--> link 'http://locked-door.lj.test/3002.html':\r\n    found string 'moonstone' "
                          "(occurrence 1)\r\n"),
        loggedIn.constData());
    // The number of pages scanned is the same as without a login; only the content differs, so the
    // find goes from 0 to 1.
    QVERIFY(loggedIn.endsWith("results: 1 links found (see log above);\r\n3 links scanned;\r\n"));
    QVERIFY(loggedIn.contains("to month: 01;\r\nsession: logged in as \"reader\";\r\nLoading page ... "));
    QVERIFY(!anonymous.contains("session"));
    QVERIFY(readFile(QStringLiteral("results.tmp.locked_door.2005.01-01.htm")).contains("moonstone"));
    // The session went to the service's hosts, and never to the off-site page the month links.
    const QStringList requests = server.requests();
    const QList<QByteArray> cookies = server.cookieHeaders();
    QCOMPARE(requests.size(), 5);
    // Checks both directions for each request: the cookie must be there for the service's hosts
    // and must be absent for offsite.test. Entry i of both lists belongs to the same request.
    for (qsizetype i = 0; i < requests.size(); ++i)
        QCOMPARE(cookies.at(i).contains("ljsession="),
                 !requests.at(i).startsWith(QStringLiteral("offsite.test")));

    MessageBox::expect();
    m_form->findChild<QAction *>(QStringLiteral("ie5LogOut"))->trigger();
    // The texts add up over the whole test, so the box from the login comes first. The outer
    // parentheses keep the macro from taking the comma inside the braces as another argument.
    QCOMPARE(MessageBox::shownTexts(),
             (QStringList{QStringLiteral("logged in as reader."), QStringLiteral("Logged out.")}));
    // The same search once more must give the anonymous result again, which shows that logging out
    // really ended the session.
    const QByteArray loggedOut = search();
    QVERIFY(loggedOut.endsWith("results: 0 links found (see log above);\r\n3 links scanned;\r\n"));
    QVERIFY(!loggedOut.contains("session"));
    qunsetenv("http_proxy");
}
