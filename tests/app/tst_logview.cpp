// What the log box's view shows during and after a search, on a real X server (Xvfb, the xcb
// platform): the offscreen platform lays out and scrolls otherwise. The suite starts its own Xvfb.
#include "app/Form1.h"
#include "app/MessageBox.h"
#include "search/Scan.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/RecordingDesktop.h"
#include "tests/fixture/TestSupport.h"
#include "tests/fixture/XvfbDisplay.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>

using namespace velmorix;
using namespace velmorix::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPosts = 120; // about 400 log lines: many screenfuls of the box

// The last line with text (the log ends with a line break, so an empty line follows it) lies
// whole inside the viewport.
bool lastLineShown(QPlainTextEdit *box)
{
    QTextBlock block = box->document()->lastBlock();
    while (block.isValid() && block.text().isEmpty())
        block = block.previous();
    return block.isValid() && box->viewport()->rect().contains(box->cursorRect(QTextCursor(block)));
}

bool atTheEnd(QPlainTextEdit *box)
{
    const QScrollBar *bar = box->verticalScrollBar();
    return bar->maximum() > 0 && bar->value() == bar->maximum();
}

int lineCount(QPlainTextEdit *box)
{
    return box->document()->blockCount();
}

} // namespace

class TestLogView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void followsTheRun();
    void scrolledUpStays();
    void emptyUserNameKeepsTheFocus();

private:
    // Runs the search from its button; fn runs every 10 ms meanwhile, inside the run's own waits.
    void search(const std::function<void()> &fn);
    QPlainTextEdit *box() const { return m_form->findChild<QPlainTextEdit *>(u"Output2"_s); }

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QTemporaryDir> m_cwd;
    std::unique_ptr<RecordingDesktop> m_desktop;
    std::unique_ptr<Form1> m_form;
    QString m_oldCwd;
};

void TestLogView::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    m_oldCwd = QDir::currentPath();
    MessageBox::setTestMode(true);
}

void TestLogView::init()
{
    resetTestHome();
    MessageBox::reset();
    m_server = std::make_unique<FixtureServer>();
    // One month of many posts: the month page lists them, each post a short page.
    QByteArray month = "<html><body><h1>January 2005</h1>";
    for (int i = 0; i < kPosts; ++i) {
        const QByteArray path = "/" + QByteArray::number(5000 + i) + ".html";
        month += "<p><a href=\"{{JOURNAL}}" + path + "\">post " + QByteArray::number(i) + "</a></p>";
        m_server->setPage(QString::fromLatin1(path), "<html><body><p>Post " + QByteArray::number(i) +
                                                         " of the month.</p></body></html>");
    }
    m_server->setPage(u"/2005/01/"_s, month + "</body></html>");
    QVERIFY(m_server->start());
    m_cwd = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(m_cwd->path()));
    m_desktop = std::make_unique<RecordingDesktop>();
    m_form = std::make_unique<Form1>();
    m_form->setServiceAddress(m_server->serviceAddress());
    // The real journal-aware run without the service's spacing between requests: many lines fast.
    m_form->setRunnerForTest(
        [](RunKind kind, RunHost &host, const RunOptions &options, const RunParameters &params) {
            RunOptions quick = options;
            quick.requestSpacingMs = 0;
            return runSearch(kind, host, quick, params);
        });
    m_form->findChild<QAction *>(u"searchEachPostOnce"_s)->trigger();
    m_form->findChild<QLineEdit *>(u"FromMonthEdit"_s)->setText(u"01"_s);
    m_form->findChild<QLineEdit *>(u"ToMonthEdit"_s)->setText(u"01"_s);
    m_form->findChild<QLineEdit *>(u"SearchStringEdit"_s)->setText(u"month"_s);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestLogView::cleanup()
{
    QVERIFY2(MessageBox::unexpectedTexts().isEmpty(), qPrintable(MessageBox::unexpectedTexts().join(u'|')));
    m_form.reset();
    m_desktop.reset();
    m_server.reset();
    QDir::setCurrent(m_oldCwd);
    m_cwd.reset();
}

void TestLogView::search(const std::function<void()> &fn)
{
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, fn);
    timer.start(10);
    QTest::mouseClick(m_form->findChild<QPushButton *>(u"SearchButton"_s), Qt::LeftButton);
    timer.stop();
    QVERIFY2(box()->toPlainText().contains(u"results: %1 links found"_s.arg(kPosts)),
             qPrintable(box()->toPlainText().right(300)));
    QVERIFY(lineCount(box()) > 3 * kPosts);
}

void TestLogView::followsTheRun()
{
    // Looked at while the run goes on, once the log is many screenfuls long.
    int looks = 0, shown = 0;
    search([&] {
        if (lineCount(box()) < 100)
            return;
        ++looks;
        if (lastLineShown(box()) && atTheEnd(box()))
            ++shown;
    });
    QVERIFY(looks > 0);
    QCOMPARE(shown, looks);
    QVERIFY(lastLineShown(box()));
    QVERIFY(atTheEnd(box()));
    QVERIFY(box()->toPlainText().endsWith(u"links scanned;\n"_s));
}

void TestLogView::scrolledUpStays()
{
    // Halfway through, the user turns the wheel up to read an earlier line, then selects a word.
    int value = -1;
    QString topLine;
    search([&] {
        if (value >= 0 || lineCount(box()) < 150)
            return;
        QWidget *viewport = box()->viewport();
        const QPoint at = viewport->rect().center();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 4 * 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QTest::mouseDClick(viewport, Qt::LeftButton, {},
                           box()->cursorRect(box()->cursorForPosition(at)).center());
        value = box()->verticalScrollBar()->value();
        topLine = box()->cursorForPosition(QPoint(2, 2)).block().text();
    });
    QVERIFY(value >= 0);
    QScrollBar *bar = box()->verticalScrollBar();
    QCOMPARE(bar->value(), value);
    QVERIFY(bar->value() < bar->maximum());
    QCOMPARE(box()->cursorForPosition(QPoint(2, 2)).block().text(), topLine);
    QVERIFY(box()->textCursor().hasSelection());
    QVERIFY(!lastLineShown(box()));

    // Back at the end (Ctrl+End), the box follows again.
    box()->setFocus();
    QTest::keyClick(box(), Qt::Key_End, Qt::ControlModifier);
    QVERIFY(lastLineShown(box()));
    for (int i = 0; i < 40; ++i)
        m_form->Echo2(u"one more line\r\n"_s);
    QVERIFY(lastLineShown(box()));
    QVERIFY(atTheEnd(box()));
}

void TestLogView::emptyUserNameKeepsTheFocus()
{
    m_form->findChild<QAction *>(u"ie5LogIn"_s)->trigger();
    QPointer<QDialog> dialog = m_form->findChild<QDialog *>(u"LoginDialog"_s);
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    auto *user = dialog->findChild<QLineEdit *>(u"LoginUser"_s);
    QCOMPARE(QApplication::focusWidget(), user);
    QTest::keyClick(user, Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->findChild<QLabel *>(u"LoginError"_s)->text(), u"no user name"_s);
    QCOMPARE(QApplication::focusWidget(), user);
    dialog->reject();
}

int main(int argc, char *argv[])
{
    XvfbDisplay xvfb;
    useRealDisplay(xvfb);
    resetTestHome();
    QApplication app(argc, argv);
    TestLogView suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_logview.moc"
