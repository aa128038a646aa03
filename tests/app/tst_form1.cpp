// The main window under the offscreen platform: its opening state, menus, focus order, option
// interlock, layout pass, progress log, Wait, settings items, version gate, help item and closing.
#include "app/FileChooser.h"
#include "app/Form1.h"
#include "app/HostWait.h"
#include "app/MessageBox.h"
#include "app/Twips.h"
#include "core/Desktop.h"
#include "core/Environment.h"
#include "session/Session.h"
#include "settings/Registry.h"
#include "settings/SessionStore.h"
#include "settings/SettingsCommands.h"
#include "tests/fixture/FixtureServer.h"
#include "tests/fixture/RecordingDesktop.h"
#include "tests/fixture/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <memory>

using namespace velmorix;
using namespace velmorix::test;
using namespace Qt::StringLiterals;

namespace {

// The three leading spaces belong to the title; openingWindow() compares the whole string exactly.
const QString kCaption = u"   velmorix utility v.0.0.0.D"_s;

// Converts four twips values to a pixel rectangle, left and width with the form's horizontal DPI,
// top and height with its vertical DPI. Width and height are converted by themselves, not as
// differences of converted edges, so rounding applies to each value separately. At 96 DPI a pixel
// is 15 twips, so 120 twips become 8 pixels.
QRect pixels(const QWidget &form, int left, int top, int width, int height)
{
    const qreal x = form.logicalDpiX();
    const qreal y = form.logicalDpiY();
    return {twipsToPixels(left, x), twipsToPixels(top, y), twipsToPixels(width, x), twipsToPixels(height, y)};
}

// Finds a descendant at any depth by object name and type. A missing one ends the whole test
// program through qFatal, so callers use the result without a null check. The form keeps ownership
// of what is returned.
template <class T> T *child(const QObject &form, const QString &name)
{
    T *found = form.findChild<T *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// Lets one table row check any kind of control by trying each widget class in turn. The four
// classes don't derive from one another, so the order of the casts doesn't matter. Any other
// widget gives an empty string.
QString textOf(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *button = qobject_cast<const QPushButton *>(w))
        return button->text();
    if (auto *box = qobject_cast<const QPlainTextEdit *>(w))
        return box->toPlainText();
    return {};
}

// A text of exactly n characters counting CR LF as two, in lines of 15.
QString logOfLength(qsizetype n)
{
    // Each full line is 13 visible characters plus CR LF, which makes 15.
    QString s;
    // Stops when fewer than 15 characters are left to fill. For n = 65000 that is after 4333
    // lines, or 64995 characters.
    while (s.size() + 15 <= n)
        s += u"0123456789abc\r\n"_s;
    // The rest is filled without a line break, so the log ends in an open line: 5 characters for
    // 65000, 3 for 64998. When n is a multiple of 15 nothing is added.
    s += QString(n - s.size(), QLatin1Char('x'));
    return s;
}

// Geometry of the four controls that the layout pass moves or sizes, in pixels relative to their
// parent. expectedLayout() and actualLayout() fill it by position, so the order of the fields must
// match both return statements.
struct Layout {
    QRect output, cancel, search, searchString;
};

// What the five rules give for the window's outer size, in pixels.
Layout expectedLayout(const QWidget &form)
{
    // The frame counts: the rules start from the outer size, not from the client area that size()
    // would give.
    const QRect outer = form.frameGeometry();
    const int W = pixelsToTwips(outer.width(), form.logicalDpiX());
    const int H = pixelsToTwips(outer.height(), form.logicalDpiY());
    // A margin of 120 on the left plus 240 on the right, held at zero. An outer width of 7230
    // twips gives 6870.
    const int outputWidth = std::max(0, W - 3 * 120);
    // Not held at zero, so in a very low window the button's top may be negative. An outer height
    // of 6120 gives 4995.
    const int cancelTop = H - 3 * 375;
    // The box starts at 840 and ends 375 above the cancel button: with cancelTop at 4995 its
    // height is 4995 - 840 - 375 = 3780.
    const int outputHeight = std::max(0, cancelTop - 840 - 375);
    // The button keeps its width of 855 and moves with the right edge: 7230 - 855 - 240 = 6135.
    const int searchLeft = W - 855 - 2 * 120;
    // The field begins at 3360 and ends 120 before the search button, so this needs searchLeft
    // first: 6135 - 3360 - 120 = 2655.
    const int searchStringWidth = std::max(0, searchLeft - 3360 - 120);
    // Only the horizontal place of the search button and the width of the search field follow the
    // window; their tops and heights are fixed, as are the cancel button's left edge and size.
    return {pixels(form, 120, 840, outputWidth, outputHeight), pixels(form, 2640, cancelTop, 1455, 375),
            pixels(form, searchLeft, 240, 855, 375), pixels(form, 3360, 360, searchStringWidth, 285)};
}

// Reads the geometry as it is now, without waiting. A caller that has just resized the window must
// first wait for the new size to arrive.
Layout actualLayout(const QObject &form)
{
    return {child<QWidget>(form, u"Output2"_s)->geometry(),
            child<QWidget>(form, u"CancelSearchButton"_s)->geometry(),
            child<QWidget>(form, u"SearchButton"_s)->geometry(),
            child<QWidget>(form, u"SearchStringEdit"_s)->geometry()};
}

// A failed QCOMPARE leaves this helper, not the test that called it. The failure is still
// recorded, but the caller goes on with its next statement.
void compareLayout(const Layout &actual, const Layout &expected)
{
    QCOMPARE(actual.output, expected.output);
    QCOMPARE(actual.cancel, expected.cancel);
    QCOMPARE(actual.search, expected.search);
    QCOMPARE(actual.searchString, expected.searchString);
}

struct RunRecord {
    int calls = 0;
    RunKind kind = RunKind::Plain;
    RunParameters params;
    RunOptions options;
    bool cancelAtStart = true;
    bool searchEnabledDuring = true;
    bool cancelEnabledDuring = false;
    bool sawCancel = false;
};

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot ending in _data supplies
// the rows for the slot of the same name without that ending, and init() and cleanup() run around
// every row, not just around every function.
class TestForm1 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void openingControls_data();
    void openingControls();
    void openingWindow();
    void windowIcon();
    void menus_data();
    void menus();
    void menuBarOrder();
    void focusChain();
    void interlock_data();
    void interlock();
    void layoutAtOpen();
    void layoutAfterResize_data();
    void layoutAfterResize();
    void layoutNothingWhileMinimised();
    void layoutTinyWindow();
    void echoClearAndAppend();
    void echo2Limit_data();
    void echo2Limit();
    void echo2AppendsAtTheEnd_data();
    void echo2AppendsAtTheEnd();
    void echo2DotsShareALine();
    void echo2UserKeysLeaveTheLog_data();
    void echo2UserKeysLeaveTheLog();
    void echo2UserSelectsAndCopies();
    void waitClamps_data();
    void waitClamps();
    void waitHandlesPendingEvents();
    void searchCommand_data();
    void searchCommand();
    void searchReadsFieldsOnce();
    void enterInAFieldSearches_data();
    void enterInAFieldSearches();
    void searchCancelAndRestart();
    void searchServiceAddress();
    void settingsItems_data();
    void settingsItems();
    void settingsFlagsChangeAfterTheBox();
    void settingsUnwritableStore();
    void versionGate_data();
    void versionGate();
    void helpItem_data();
    void helpItem();
    void closeWhenIdle();
    void closeDuringRun();
    void realRunAsTheWindowOpens_data();
    void realRunAsTheWindowOpens();
    void realWholeJournalFromTheYearField();
    void realPlainRunRefusesOffline();
    void realRunStoppedWhileAPageLoads_data();
    void realRunStoppedWhileAPageLoads();
    void logInDialog();
    void useCookiesFromAFile();

private:
    // Kept out of the slots section, or Qt Test would try to run it as a test.
    std::unique_ptr<Form1> shownForm();
};

// Runs once before the first init(), so every form in these tests is created with MessageBox
// already in test mode.
void TestForm1::initTestCase()
{
    MessageBox::setTestMode(true);
}

// Runs before each data row. No row may see settings or a session left by an earlier one:
// settingsItems(), for example, expects values its row did not write to be absent from the store.
void TestForm1::init()
{
    test::resetTestHome();
    MessageBox::reset();
    // Takes back the version that a versionGate() row put in place, so that it doesn't decide the
    // menu's visibility in other tests.
    Registry::setLoaderVersionForTest(std::nullopt);
}

// Also runs after a row that failed. The two resets come first because a failing check below
// returns at once and would leave them undone.
void TestForm1::cleanup()
{
    Registry::setLoaderVersionForTest(std::nullopt);
    // Tests hand setDesktop() the address of a local RecordingDesktop, which no longer exists by
    // now; the pointer must not stay in use.
    setDesktop(nullptr);
    // Every box a test did not expect fails it; every box it expected came.
    QVERIFY2(MessageBox::unexpectedTexts().isEmpty(), qPrintable(MessageBox::unexpectedTexts().join(u'|')));
    QCOMPARE(MessageBox::pendingAnswers(), 0);
}

// Gives the caller a window that the window system has exposed, so geometry, scroll bars and focus
// can be tested. The caller owns it, and the object outlives close(), which lets tests ask about
// visibility afterwards. Failure to appear ends the program, since no check could be made.
std::unique_ptr<Form1> TestForm1::shownForm()
{
    auto form = std::make_unique<Form1>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qFatal("window not exposed");
    return form;
}

// The row's name is also the object name of the control, which openingControls() looks up.
// Rectangles are in twips relative to the central widget.
void TestForm1::openingControls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("NickLabel") << u"Username:"_s << QRect(120, 120, 1095, 255) << true;
    QTest::newRow("EditNick") << u"ivory_lamp"_s << QRect(120, 360, 1095, 285) << true;
    QTest::newRow("YearLabel") << u"Year:"_s << QRect(1320, 120, 615, 255) << true;
    QTest::newRow("EditYear") << u"2005"_s << QRect(1320, 360, 615, 285) << true;
    QTest::newRow("MonthsLabel") << u"Months:"_s << QRect(2040, 120, 1095, 255) << true;
    QTest::newRow("FromMonthEdit") << u"01"_s << QRect(2040, 360, 375, 285) << true;
    QTest::newRow("ToMonthEdit") << u"12"_s << QRect(2760, 360, 375, 285) << true;
    QTest::newRow("SearchStringLabel") << u"Search string:"_s << QRect(3360, 120, 2535, 255) << true;
    QTest::newRow("SearchStringEdit") << u"Intel"_s << QRect(3360, 360, 2535, 285) << true;
    QTest::newRow("SearchButton") << u"Search!"_s << QRect(6120, 240, 855, 375) << true;
    // The widget shows the CR LF as one line break.
    QTest::newRow("Output2") << u"no search performed\n"_s << QRect(120, 840, 6975, 4575) << true;
    QTest::newRow("CancelSearchButton") << u"Cancel Search"_s << QRect(2640, 5640, 1455, 375) << false;
}

void TestForm1::openingControls()
{
    QFETCH(QString, text);
    QFETCH(QRect, twips);
    QFETCH(bool, enabled);
    // Before the window is shown, so before the first layout pass.
    Form1 form;
    auto *w = child<QWidget>(form, QString::fromLatin1(QTest::currentDataTag()));
    // geometry() is relative to the parent, so the comparison with the table holds only if the
    // central widget is the direct parent.
    QCOMPARE(w->parentWidget(), form.centralWidget());
    QCOMPARE(textOf(w), text);
    // These are the design positions. Showing the window runs the layout pass, which replaces
    // those of the four controls in Layout.
    QCOMPARE(w->geometry(), pixels(form, twips.x(), twips.y(), twips.width(), twips.height()));
    QCOMPARE(w->isEnabled(), enabled);
    // The form has not been shown, so isVisible() would be false for every control. isVisibleTo()
    // asks whether the control would appear if the form did.
    QVERIFY(w->isVisibleTo(&form));
}

void TestForm1::openingWindow()
{
    Form1 form;
    QCOMPARE(form.windowTitle(), kCaption);
    QCOMPARE(form.logLength(), qsizetype(21)); // "no search performed" CR LF
    QVERIFY(!form.bCancel());

    auto *box = child<QPlainTextEdit>(form, u"Output2"_s);
    // Without wrapping, a long log line runs past the right edge, so the horizontal scroll bar has
    // to stay available, as checked below.
    QCOMPARE(box->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(box->isReadOnly());
    QVERIFY(box->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    QVERIFY(box->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);

    // The short line between the month boxes: from (2520, 480) to (2640, 480).
    auto *line = child<QFrame>(form, u"Line2"_s);
    QCOMPARE(line->frameShape(), QFrame::HLine);
    // The height given here is zero because the line has none in twips. Only left, width and top
    // are taken from the rectangle, and the height is checked as exactly one pixel.
    const QRect span = pixels(form, 2520, 480, 120, 0);
    QCOMPARE(line->geometry().left(), span.left());
    QCOMPARE(line->geometry().width(), span.width());
    QCOMPARE(line->geometry().top(), span.top());
    QCOMPARE(line->geometry().height(), 1);

    // The client area below the menu bar is 7230 x 6120 twips when the window opens.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Measured on the central widget because the form's own size includes the menu bar.
    QCOMPARE(form.centralWidget()->size(), pixels(form, 0, 0, 7230, 6120).size());
}

void TestForm1::windowIcon()
{
    // The window shows the very pictures the desktop entry's icon is installed from.
    Form1 form;
    const QIcon icon = form.windowIcon();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        // Asks for the exact size first: pixmap() may otherwise produce its picture by scaling one
        // of another size, and the comparison would fail with less to go on.
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(QString::number(size)));
        // The device pixel ratio of 1.0 makes the result size x size real pixels on any screen.
        // Both images are brought to the same format because QImage counts images of different
        // formats as unequal.
        const QImage shown = icon.pixmap(QSize(size, size), 1.0)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // One arg() call replaces both %1 markers, so size 16 reads from the folder 16x16. The
        // base directory is a string fixed when the test is built.
        const QImage installed =
            QImage(QStringLiteral(VELMORIX_SOURCE_DOCDIR
                                  "/icons/hicolor/%1x%1/apps/io.github.velmorix.Velmorix.png")
                       .arg(size))
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // An unreadable file gives a null image, so a wrong path is reported here and not as a
        // difference between pictures.
        QVERIFY(!installed.isNull());
        QCOMPARE(shown, installed);
    }
}

// Each row is named after the action's object name, and the menu column holds the object name of
// the menu that must contain it. The other columns are the action's state in a form that has just
// been created.
void TestForm1::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("visible");

    // Object names of the menus, not their titles; menuBarOrder() pairs the two.
    const QString ie5 = u"ie5"_s, adv = u"advanced"_s, other = u"other"_s, help = u"help"_s;
    QTest::newRow("ie5TurnGraphicsOff") << ie5 << u"Turn Graphics Off"_s << true << false << false << true;
    QTest::newRow("ie5TurnGraphicsOn") << ie5 << u"Turn Graphics On"_s << true << false << false << true;
    QTest::newRow("ie5SetOfflineMode") << ie5 << u"Set Offline Mode"_s << true << false << false << true;
    QTest::newRow("ie5SetOnlineMode") << ie5 << u"Set Online Mode"_s << true << false << false << true;
    QTest::newRow("ie5LogIn") << ie5 << u"Log In…"_s << true << false << false << true;
    QTest::newRow("ie5UseCookies") << ie5 << u"Use Cookies from a File…"_s << true << false << false << true;
    QTest::newRow("ie5LogOut") << ie5 << u"Log Out"_s << false << false << false << true;
    QTest::newRow("useRegExps") << adv << u"SearchString is a Regular Expression"_s << false << true << false
                                << true;
    QTest::newRow("assumeDosFilemasks")
        << adv << u"'*', '?' mean \"any chars\", \"any symbol\""_s << true << true << false << true;
    QTest::newRow("assumeOrAndNot") << adv << u"Understand 'OR' and 'THEN'"_s << true << true << true << true;
    QTest::newRow("searchEachPostOnce")
        << adv << u"Search Each Post Once (this journal's posts only)"_s << true << true << false << true;
    QTest::newRow("menuSavePages") << other << u"Save scanned pages"_s << true << false << false << true;
    QTest::newRow("menuSaveMatchingPagesOnly")
        << other << u"Save matching pages only"_s << false << false << false << true;
    QTest::newRow("gotoTheHelpPage") << help << u"Online help page... in Russian :-)"_s << true << false
                                     << false << true;
}

void TestForm1::menus()
{
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, visible);
    // Not shown on purpose: these states have to be in place from construction.
    Form1 form;
    auto *item = child<QAction>(form, QString::fromLatin1(QTest::currentDataTag()));
    auto *owner = child<QMenu>(form, menu);
    // child() finds the action anywhere below the form, so being listed in the right menu needs
    // its own check.
    QVERIFY(owner->actions().contains(item));
    QCOMPARE(item->text(), caption);
    QCOMPARE(item->isEnabled(), enabled);
    QCOMPARE(item->isCheckable(), checkable);
    QCOMPARE(item->isChecked(), checked);
    // This is the action's own flag. The items of the "ie5" menu and the "other" menu have it set
    // even when the menu itself is hidden from the bar.
    QCOMPARE(item->isVisible(), visible);
}

void TestForm1::menuBarOrder()
{
    Form1 form;
    QStringList names, titles;
    QList<bool> visible;
    const QList<QAction *> bar = form.menuBar()->actions();
    for (QAction *a : bar) {
        // Every entry of the bar must have a menu: the pointer is used unchecked, so a plain
        // action added to the bar would crash the test here.
        names << a->menu()->objectName();
        titles << a->text();
        visible << a->isVisible();
    }
    QCOMPARE(names, (QStringList{u"ie5"_s, u"advanced"_s, u"other"_s, u"help"_s}));
    QCOMPARE(titles,
             (QStringList{u"Internet Explorer Settings"_s, u"Advanced/Other"_s, u"Other"_s, u"Help!"_s}));
    // mid(1) leaves out the first entry. Of the other three, the "other" menu is the one built but
    // not visible.
    QCOMPARE(visible.mid(1), (QList<bool>{true, false, true})); // ie5: the version gate's

    // Lists a menu's actions by object name in their displayed order. Hidden and disabled actions
    // are included, so the lists check structure alone.
    auto itemNames = [&](const QString &menu) {
        QStringList list;
        const QList<QAction *> items = child<QMenu>(form, menu)->actions();
        for (QAction *a : items)
            list << a->objectName();
        return list;
    };
    // The login items after a separator (an unnamed action).
    QCOMPARE(itemNames(u"ie5"_s), (QStringList{u"ie5TurnGraphicsOff"_s, u"ie5TurnGraphicsOn"_s,
                                               u"ie5SetOfflineMode"_s, u"ie5SetOnlineMode"_s, QString(),
                                               u"ie5LogIn"_s, u"ie5UseCookies"_s, u"ie5LogOut"_s}));
    QCOMPARE(itemNames(u"advanced"_s), (QStringList{u"useRegExps"_s, u"assumeDosFilemasks"_s,
                                                    u"assumeOrAndNot"_s, u"searchEachPostOnce"_s}));
    QCOMPARE(itemNames(u"other"_s), (QStringList{u"menuSavePages"_s, u"menuSaveMatchingPagesOnly"_s}));
    QCOMPARE(itemNames(u"help"_s), (QStringList{u"gotoTheHelpPage"_s}));
}

void TestForm1::focusChain()
{
    // "Search!" comes before the log box, and the cancel button is last. The second half of the
    // test relies on these positions, so a control added here also changes the number of Tab
    // presses below.
    const QStringList order{u"EditNick"_s,    u"EditYear"_s,          u"FromMonthEdit"_s,
                            u"ToMonthEdit"_s, u"SearchStringEdit"_s,  u"SearchButton"_s,
                            u"Output2"_s,     u"CancelSearchButton"_s};
    auto form = shownForm();

    // The chain itself: the widgets that take Tab focus, in order (labels take none).
    QStringList chain;
    QWidget *w = child<QWidget>(*form, order.first());
    // The focus chain is a ring, so the loop ends when it is back at the first field. The test
    // comes after the step because it would be true before the first one.
    do {
        // Qt's chain also holds widgets that Tab does not stop at, and the window itself. The
        // policy test drops the former, and isAncestorOf() drops the window, which is not its own
        // ancestor.
        if ((w->focusPolicy() & Qt::TabFocus) && form->isAncestorOf(w))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != child<QWidget>(*form, order.first()));
    QCOMPARE(chain, order);

    // Walking it with Tab; the disabled "Cancel Search" is passed over.
    QApplication::setActiveWindow(form.get());
    // Keyboard focus needs an active window. Where that can't be had, only the walk is skipped;
    // the order of the chain has been checked already.
    if (!QTest::qWaitForWindowActive(form.get()))
        QSKIP("the window system does not activate windows here (no window manager)");
    child<QWidget>(*form, u"EditNick"_s)->setFocus();
    QStringList walked{QApplication::focusWidget()->objectName()};
    // Six presses go from the first field to the log box, index 6. The seventh passes over the
    // disabled cancel button at index 7 and wraps round to the first field.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    // Eight names are expected: the seven controls that can take focus, then the first again.
    QStringList expected = order.mid(0, 7);
    expected << order.first();
    QCOMPARE(walked, expected);
}

// Each row triggers the named items one after another on a new form and gives the state after the
// last. The item for regular expressions is available only while both others are unticked, and
// ticking it disables both of them.
void TestForm1::interlock_data()
{
    QTest::addColumn<QStringList>("clicks");
    // enabled and ticked: useRegExps, assumeDosFilemasks, assumeOrAndNot
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addColumn<QList<bool>>("ticked");

    const QString re = u"useRegExps"_s, dos = u"assumeDosFilemasks"_s, ot = u"assumeOrAndNot"_s;
    using B = QList<bool>;
    QTest::newRow("as it opens") << QStringList{} << B{false, true, true} << B{false, false, true};
    QTest::newRow("disabled regexps cannot be chosen")
        << QStringList{re} << B{false, true, true} << B{false, false, true};
    QTest::newRow("OR/THEN off frees regexps")
        << QStringList{ot} << B{true, true, true} << B{false, false, false};
    QTest::newRow("regexps on locks the others")
        << QStringList{ot, re} << B{true, false, false} << B{true, false, false};
    // The last two clicks fall on items that ticking useRegExps has disabled, so the result equals
    // that of the row before.
    QTest::newRow("locked items ignore clicks")
        << QStringList{ot, re, dos, ot} << B{true, false, false} << B{true, false, false};
    QTest::newRow("regexps off frees the others")
        << QStringList{ot, re, re} << B{true, true, true} << B{false, false, false};
    QTest::newRow("wildcards on") << QStringList{dos} << B{false, true, true} << B{false, true, true};
    QTest::newRow("OR/THEN off, wildcards still on")
        << QStringList{dos, ot} << B{false, true, true} << B{false, true, false};
    // The first click ticks the wildcards, the second unticks OR/THEN, the third unticks the
    // wildcards. Only then does useRegExps become available.
    QTest::newRow("both off") << QStringList{dos, ot, dos} << B{true, true, true} << B{false, false, false};
    QTest::newRow("wildcards on again")
        << QStringList{ot, dos} << B{false, true, true} << B{false, true, false};
    // Clicking OR/THEN a second time is possible only because the second click on useRegExps
    // released it; ticking it then disables useRegExps again.
    QTest::newRow("regexps, off, OR/THEN on")
        << QStringList{ot, re, re, ot} << B{false, true, true} << B{false, false, true};
    // Each post once goes with every reading of the text: it changes none of the three.
    const QString posts = u"searchEachPostOnce"_s;
    QTest::newRow("posts only") << QStringList{posts} << B{false, true, true} << B{false, false, true};
    QTest::newRow("posts only, regexps")
        << QStringList{posts, ot, re} << B{true, false, false} << B{true, false, false};
    QTest::newRow("regexps, then posts only")
        << QStringList{ot, re, posts} << B{true, false, false} << B{true, false, false};
}

void TestForm1::interlock()
{
    QFETCH(QStringList, clicks);
    QFETCH(QList<bool>, enabled);
    QFETCH(QList<bool>, ticked);
    Form1 form;
    // The same order as the lists in the table: index 0 is useRegExps, 1 is assumeDosFilemasks and
    // 2 is assumeOrAndNot.
    const QList<QAction *> items{child<QAction>(form, u"useRegExps"_s),
                                 child<QAction>(form, u"assumeDosFilemasks"_s),
                                 child<QAction>(form, u"assumeOrAndNot"_s)};
    // trigger() acts like a click on the menu item: a checkable item changes its tick, and a
    // disabled one ignores the call. The rows with locked items depend on the latter.
    for (const QString &name : clicks)
        child<QAction>(form, name)->trigger();
    QList<bool> isEnabled, isTicked;
    for (QAction *a : items) {
        isEnabled << a->isEnabled();
        isTicked << a->isChecked();
    }
    QCOMPARE(isEnabled, enabled);
    QCOMPARE(isTicked, ticked);
    // The two rules the interlock keeps.
    QCOMPARE(isEnabled[0], !isTicked[1] && !isTicked[2]);
    if (isTicked[0])
        QVERIFY(!isEnabled[1] && !isEnabled[2] && !isTicked[1] && !isTicked[2]);
}

void TestForm1::layoutAtOpen()
{
    auto form = shownForm();
    compareLayout(actualLayout(*form), expectedLayout(*form));
    // The rules use the outer size: with a frame, Output2 is narrower than the client area would give.
    const int frameTwips = pixelsToTwips(form->frameGeometry().width() - form->width(), form->logicalDpiX());
    // Client width plus frame is the outer width, and 360 is the sum of the margins. With a client
    // width of 7230 twips and no frame this is 6870.
    QCOMPARE(form->twipsGeometry(u"Output2"_s).width,
             pixelsToTwips(form->width(), form->logicalDpiX()) + frameTwips - 360);
}

// Client sizes in pixels. The last row changes width and height in opposite directions and ends
// smaller than it began, so a layout that carried anything over from the size before would show.
void TestForm1::layoutAfterResize_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::newRow("larger") << QList<QSize>{{800, 600}};
    QTest::newRow("narrower and shorter") << QList<QSize>{{400, 300}};
    QTest::newRow("several in turn") << QList<QSize>{{640, 480}, {500, 700}, {1000, 350}, {482, 427}};
}

void TestForm1::layoutAfterResize()
{
    QFETCH(QList<QSize>, sizes);
    auto form = shownForm();
    // Taken before the first resize; these controls lie in the top row beside those that move.
    const QRect nick = child<QWidget>(*form, u"EditNick"_s)->geometry();
    const QRect label = child<QWidget>(*form, u"SearchStringLabel"_s)->geometry();
    for (const QSize &size : sizes) {
        form->resize(size);
        // The window system may apply the size later, and the expected layout is worked out from
        // the window's current size. Comparing earlier could check the old size against itself.
        QTRY_COMPARE(form->size(), size);
        compareLayout(actualLayout(*form), expectedLayout(*form));
    }
    // No other control moves.
    QCOMPARE(child<QWidget>(*form, u"EditNick"_s)->geometry(), nick);
    QCOMPARE(child<QWidget>(*form, u"SearchStringLabel"_s)->geometry(), label);
}

void TestForm1::layoutNothingWhileMinimised()
{
    auto form = shownForm();
    // Moves away from the opening size first, so that the layout remembered here comes from a pass
    // run for a known size.
    form->resize(700, 500);
    QTRY_COMPARE(form->size(), QSize(700, 500));
    const Layout before = actualLayout(*form);

    form->showMinimized();
    QTRY_VERIFY(form->windowState() & Qt::WindowMinimized);
    // The size does change while the window is minimised; the controls must still stand where the
    // 700 x 500 pass put them.
    form->resize(520, 380);
    QTRY_COMPARE(form->size(), QSize(520, 380));
    compareLayout(actualLayout(*form), before);

    // Restoring runs the layout pass for the size the window has now.
    form->showNormal();
    QTRY_VERIFY(!(form->windowState() & Qt::WindowMinimized));
    compareLayout(actualLayout(*form), expectedLayout(*form));
    // Guards the test itself: if both sizes gave the same rectangle, the check that nothing moved
    // while minimised would prove nothing.
    QVERIFY(actualLayout(*form).output != before.output);
}

void TestForm1::layoutTinyWindow()
{
    auto form = shownForm();
    form->resize(1, 1);
    // Only lets pending events run. It does not wait for 1 x 1, because the window system may
    // refuse so small a window.
    QTest::qWait(0);
    // Whatever size the window system allows, the rules' sizes stay at zero or above.
    const Layout actual = actualLayout(*form);
    const Layout expected = expectedLayout(*form);
    compareLayout(actual, expected);
    for (const char *name : {"Output2", "CancelSearchButton", "SearchButton", "SearchStringEdit"}) {
        const TwipsRect t = form->twipsGeometry(QLatin1String(name));
        QVERIFY2(t.width >= 0 && t.height >= 0, name);
    }
    // So small that the rules alone would give negative sizes.
    const int W = pixelsToTwips(form->frameGeometry().width(), form->logicalDpiX());
    const int H = pixelsToTwips(form->frameGeometry().height(), form->logicalDpiY());
    // The height rule takes off 1125 (3 x 375) for the cancel button's top and 1215 (840 + 375)
    // for the box's own top and gap. Both sizes come out negative only when W is below 360 and H
    // below 2340 twips; otherwise the two checks for zero don't apply.
    if (W - 360 >= 0 || H - 1125 - 1215 >= 0)
        QSKIP("the window system keeps the window too large for negative sizes");
    QCOMPARE(actual.output.width(), 0);
    QCOMPARE(actual.output.height(), 0);
}

// Follows the second argument of Echo(): true replaces the log, false appends to it. The length
// counts CR LF as two characters, while the box shows it as one line break, so the two are checked
// separately.
void TestForm1::echoClearAndAppend()
{
    Form1 form;
    auto *box = child<QPlainTextEdit>(form, u"Output2"_s);
    form.Echo(u"nick: \"ivory_lamp\";\r\n"_s, true);
    QCOMPARE(box->toPlainText(), u"nick: \"ivory_lamp\";\n"_s);
    form.Echo(u"year: \"2005\";\r\n"_s, false);
    QCOMPARE(box->toPlainText(), u"nick: \"ivory_lamp\";\nyear: \"2005\";\n"_s);
    // The first text is 19 characters and CR LF, the second 13 and CR LF.
    QCOMPARE(form.logLength(), qsizetype(21 + 15));
    form.Echo(u"fresh\r\n"_s, true);
    QCOMPARE(box->toPlainText(), u"fresh\n"_s);
    // Replacing the log also starts the count again: 5 characters and CR LF.
    QCOMPARE(form.logLength(), qsizetype(7));
    // A CR LF split over two writes is one line break.
    form.Echo2(u"a\r"_s);
    form.Echo2(u"\nb"_s);
    QCOMPARE(box->toPlainText(), u"fresh\na\nb"_s);
    // Each of the two pieces counts 2, although together they show only one line break between two
    // letters. The total is 11.
    QCOMPARE(form.logLength(), qsizetype(7 + 2 + 2));
}

// The column is the length before the write. The limit is 65000: a log of that length or more is
// cut at the next write, and 64999 is the longest that still takes one.
void TestForm1::echo2Limit_data()
{
    QTest::addColumn<qsizetype>("before");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("64998") << qsizetype(64998) << false;
    QTest::newRow("64999") << qsizetype(64999) << false;
    QTest::newRow("65000") << qsizetype(65000) << true;
    QTest::newRow("65001") << qsizetype(65001) << true;
    QTest::newRow("70000") << qsizetype(70000) << true;
}

void TestForm1::echo2Limit()
{
    QFETCH(qsizetype, before);
    QFETCH(bool, truncated);
    Form1 form;
    auto *box = child<QPlainTextEdit>(form, u"Output2"_s);
    const QString log = logOfLength(before);
    QVERIFY(log.count(u"\r\n"_s) > 4000); // CR LF counted as two characters
    form.Echo(log, true);
    // Echo() itself applies no limit; even 70000 characters go in whole, and the test for length
    // waits for the next Echo2().
    QCOMPARE(form.logLength(), before);

    const QString piece = u"link(7): 'x' -- skipped\r\n"_s;
    form.Echo2(piece);
    if (truncated) {
        // The old log is dropped entirely. The warning takes its place on a line of its own, and
        // the new piece follows it, so the message being written is not lost.
        QCOMPARE(box->toPlainText(), u"warning, log too long, truncated...\nlink(7): 'x' -- skipped\n"_s);
        // The warning is 35 characters, its line break counts 2 and the piece 25, so the log
        // starts again at 62.
        QCOMPARE(form.logLength(), qsizetype(35 + 2 + piece.size()));
    } else {
        // Tested before appending: the log may pass the limit by one piece.
        QCOMPARE(form.logLength(), before + piece.size());
        // The piece continues the open line that logOfLength() left: three x for 64998, four for
        // 64999.
        QVERIFY(box->toPlainText().endsWith(QString(before % 15, QLatin1Char('x')) +
                                            u"link(7): 'x' -- skipped\n"_s));
        // The 4333 line breaks make 4334 blocks, the last being the open line. The piece's own
        // line break adds one more, which gives 4333 + 2.
        QCOMPARE(box->document()->blockCount(), int(log.count(u"\r\n"_s)) + 2);
        // The log is now past the limit, 65023 characters for the first row, so even a single dot
        // causes the cut.
        form.Echo2(u"."_s);
        QVERIFY(box->toPlainText().startsWith(u"warning, log too long, truncated...\n"_s));
        QCOMPARE(box->toPlainText(), u"warning, log too long, truncated...\n."_s);
    }
}

void TestForm1::echo2AppendsAtTheEnd_data()
{
    QTest::addColumn<bool>("atTheEnd");
    QTest::newRow("view at the end: the box follows") << true;
    // Reading an earlier line during a run: the dots must not pull the view away.
    QTest::newRow("scrolled up: view and selection stay") << false;
}

void TestForm1::echo2AppendsAtTheEnd()
{
    QFETCH(bool, atTheEnd);
    auto form = shownForm();
    auto *box = child<QPlainTextEdit>(*form, u"Output2"_s);
    QString lines;
    // Far more lines than the window can show, so the scroll bar has a range and its top and
    // bottom differ.
    for (int i = 0; i < 300; ++i)
        lines += u"line %1\r\n"_s.arg(i);
    form->Echo(lines, true);

    // A selection near the start, away from the place where text is appended. A write made through
    // the box's own cursor would move or replace it.
    QTextCursor selection(box->document());
    selection.setPosition(2);
    selection.setPosition(20, QTextCursor::KeepAnchor);
    box->setTextCursor(selection);
    QScrollBar *bar = box->verticalScrollBar();
    // Set after the selection, because setTextCursor() may itself scroll the box to show the
    // cursor.
    bar->setValue(atTheEnd ? bar->maximum() : 0);

    int changes = 0, removed = -1, position = -1;
    // The arguments are the position, the characters removed and the characters added. The
    // variables keep the values of the latest change, while the counter covers both writes.
    connect(box->document(), &QTextDocument::contentsChange, form.get(), [&](int pos, int rem, int) {
        ++changes;
        removed = rem;
        position = pos;
    });
    // A document's character count includes the final paragraph separator, so the position at the
    // end of the text is one less.
    const int endBefore = box->document()->characterCount() - 1;
    form->Echo2(u"appended\r\n"_s);
    form->Echo2(u"."_s);

    QVERIFY(box->toPlainText().endsWith(u"line 299\nappended\n."_s));
    // Insertions at the end, not a rewrite of the whole log.
    QCOMPARE(changes, 2);
    QCOMPARE(removed, 0);
    // The second write starts after "appended" and its line break. The document holds that break
    // as one character, hence 8 + 1 and not the 10 that the log's length would count.
    QCOMPARE(position, endBefore + 9);
    // The user's selection stays either way; only the view follows.
    QCOMPARE(box->textCursor().selectionStart(), 2);
    QCOMPARE(box->textCursor().selectionEnd(), 20);
    // The maximum is read again here because the new line has raised it; following the end means
    // standing at the new maximum, not at the old one.
    QCOMPARE(bar->value(), atTheEnd ? bar->maximum() : 0);
}

// Echo2() adds no line break of its own: text goes on the current line until a piece brings its
// own CR LF.
void TestForm1::echo2DotsShareALine()
{
    Form1 form;
    auto *box = child<QPlainTextEdit>(form, u"Output2"_s);
    form.Echo(u"Loading page ... \"x\";\r\n"_s, true);
    for (int i = 0; i < 3; ++i)
        form.Echo2(u"."_s);
    form.Echo2(u"Page loaded, parsing...\r\n"_s);
    form.Echo2(u"."_s);
    form.Echo2(u"Ok \r\n"_s);
    QCOMPARE(box->toPlainText(), u"Loading page ... \"x\";\n...Page loaded, parsing...\n.Ok \n"_s);
    // The sizes of the pieces in order, with each CR LF as two: the heading 23, three dots, 25 for
    // the parsing line, one dot and 5 for the end.
    QCOMPARE(form.logLength(), qsizetype(23 + 3 + 25 + 1 + 5));
}

// The first column is pressed before the attempt, to place the caret or to select everything. The
// second is typed as text, except for three markers that the test turns into keys: empty for
// paste, \x18 for cut and \r for Return.
void TestForm1::echo2UserKeysLeaveTheLog_data()
{
    QTest::addColumn<QKeySequence>("before");
    QTest::addColumn<QString>("typed");
    QTest::newRow("letters at the end") << QKeySequence(Qt::CTRL | Qt::Key_End) << u"xyz"_s;
    QTest::newRow("all selected, then a letter") << QKeySequence(QKeySequence::SelectAll) << u"Z"_s;
    QTest::newRow("line break") << QKeySequence(Qt::CTRL | Qt::Key_End) << u"\r"_s;
    QTest::newRow("paste") << QKeySequence(QKeySequence::SelectAll) << QString();
    QTest::newRow("cut") << QKeySequence(QKeySequence::SelectAll) << u"\x18"_s;
}

void TestForm1::echo2UserKeysLeaveTheLog()
{
    QFETCH(QKeySequence, before);
    QFETCH(QString, typed);
    auto form = shownForm();
    auto *box = child<QPlainTextEdit>(*form, u"Output2"_s);
    form->Echo(u"ab\r\ncd\r\n"_s, true);
    form->Echo2(u"."_s);
    box->setFocus();
    // Known contents, so that a paste that got through would change the text and be seen.
    QApplication::clipboard()->setText(u"pasted"_s);
    QTest::keySequence(box, before);
    // The markers are tested before the general case, which would otherwise type them as
    // characters.
    if (typed.isEmpty())
        QTest::keySequence(box, QKeySequence::Paste);
    else if (typed == u"\x18")
        QTest::keySequence(box, QKeySequence::Cut);
    else if (typed == u"\r")
        QTest::keyClick(box, Qt::Key_Return);
    else
        QTest::keyClicks(box, typed);
    QCOMPARE(box->toPlainText(), u"ab\ncd\n."_s);
    // Two lines of 2 + 2 and one dot. An edit that got past the box would also put this count out
    // of step with the text shown.
    QCOMPARE(form->logLength(), qsizetype(9));
    // The program's own writes go on as before: the dot on its line, the count as written.
    form->Echo2(u".Ok \r\n"_s);
    // The user's caret was moved or everything was selected above, yet the program still writes at
    // the end and on the open line. The piece adds 6, which makes 15.
    QCOMPARE(box->toPlainText(), u"ab\ncd\n..Ok \n"_s);
    QCOMPARE(form->logLength(), qsizetype(15));
}

void TestForm1::echo2UserSelectsAndCopies()
{
    auto form = shownForm();
    auto *box = child<QPlainTextEdit>(*form, u"Output2"_s);
    form->Echo(u"first line\r\nsecond line\r\n"_s, true);
    box->setFocus();
    // Emptied first, so that the text found later can only have come from the copy below.
    QApplication::clipboard()->clear();
    // With the keys: the caret moves and selects in a box no key can change.
    QTest::keySequence(box, QKeySequence(Qt::CTRL | Qt::Key_Home));
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(box->textCursor().selectedText(), u"second line"_s);
    QTest::keySequence(box, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), u"second line"_s);
    // With the mouse: a double click takes a word.
    QTextCursor inFirst(box->document());
    inFirst.setPosition(2);
    // cursorRect() and the mouse event both use the viewport's coordinates. Position 2 lies inside
    // "first", so the double click lands on that word at any font size.
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, box->cursorRect(inFirst).center());
    QCOMPARE(box->textCursor().selectedText(), u"first"_s);
}

// The request is held to the range 0 to 32767. Rows stand on the upper edge and just past it, and
// on both sides of zero.
void TestForm1::waitClamps_data()
{
    QTest::addColumn<int>("msec");
    QTest::addColumn<int>("slept");
    QTest::newRow("100") << 100 << 100;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("32767") << 32767 << 32767;
    QTest::newRow("32768 held") << 32768 << 32767;
    QTest::newRow("one million held") << 1000000 << 32767;
    QTest::newRow("negative sleeps not") << -1 << 0;
    QTest::newRow("below the range") << -40000 << 0;
}

void TestForm1::waitClamps()
{
    QFETCH(int, msec);
    QFETCH(int, slept);
    // Checks the calculation alone and sleeps for none of these times; the longest would take more
    // than half a minute.
    QCOMPARE(waitMilliseconds(msec), slept);
}

void TestForm1::waitHandlesPendingEvents()
{
    auto form = shownForm();
    auto *cancel = child<QPushButton>(*form, u"CancelSearchButton"_s);
    // click() does nothing on a disabled button, and without a run the cancel button is disabled.
    cancel->setEnabled(true);
    int handled = 0;
    // Queued calls wait for the next time events are handled. Both have been posted but not
    // carried out when bCancel() is first checked, so only Wait() can make the difference.
    QMetaObject::invokeMethod(
        form.get(), [&] { ++handled; }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(cancel, &QPushButton::click, Qt::QueuedConnection);
    QVERIFY(!form->bCancel());
    // Even a wait of zero must let events through; a run that calls it between steps depends on
    // this to notice the cancel button.
    form->Wait(0);
    QCOMPARE(handled, 1);
    QVERIFY(form->bCancel());
}

// The kind column is the run chosen and searchTo is the text handed to it. Only with all three
// reading options unticked does the form choose the plain run.
void TestForm1::searchCommand_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("searchTo");

    const int scan = int(RunKind::Plain), reg = int(RunKind::Regex);
    QTest::newRow("as it opens") << QStringList{} << u"Intel"_s << reg << u"Intel"_s;
    // OR with the spaces around it becomes |, THEN becomes .* and the spaces inside the brackets
    // go.
    QTest::newRow("OR/THEN") << QStringList{} << u"( red  OR blue ) THEN car"_s << reg
                             << u"(red|blue).*car"_s;
    // Without any option the text passes unchanged, double space and star included; the same text
    // in the next row goes unchanged to the other kind of run.
    QTest::newRow("all unticked") << QStringList{u"assumeOrAndNot"_s} << u"a  OR b*"_s << scan
                                  << u"a  OR b*"_s;
    QTest::newRow("regular expression")
        << QStringList{u"assumeOrAndNot"_s, u"useRegExps"_s} << u"a  OR b*"_s << reg << u"a  OR b*"_s;
    // A star becomes .* and a question mark becomes .?, so a*b?c turns into a.*b.?c.
    QTest::newRow("wildcards only") << QStringList{u"assumeDosFilemasks"_s, u"assumeOrAndNot"_s} << u"a*b?c"_s
                                    << reg << u"a.*b.?c"_s;
    // Both translations apply: the star gives x.* and THEN gives another .*, which then stand side
    // by side.
    QTest::newRow("both") << QStringList{u"assumeDosFilemasks"_s} << u"x* THEN y"_s << reg << u"x.*.*y"_s;
    const QString posts = u"searchEachPostOnce"_s;
    QTest::newRow("posts only, as it opens") << QStringList{posts} << u"a OR b"_s << reg << u"a|b"_s;
    QTest::newRow("posts only, plain")
        << QStringList{posts, u"assumeOrAndNot"_s} << u"a  OR b*"_s << scan << u"a  OR b*"_s;
    QTest::newRow("posts only, regular expression")
        << QStringList{u"assumeOrAndNot"_s, u"useRegExps"_s, posts} << u"a|b"_s << reg << u"a|b"_s;
    QTest::newRow("posts only, ticked twice") << QStringList{posts, posts} << u"Intel"_s << reg << u"Intel"_s;
}

void TestForm1::searchCommand()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, searchTo);
    auto form = shownForm();
    for (const QString &name : clicks)
        child<QAction>(*form, name)->trigger();
    child<QLineEdit>(*form, u"SearchStringEdit"_s)->setText(text);
    auto *search = child<QPushButton>(*form, u"SearchButton"_s);
    auto *cancel = child<QPushButton>(*form, u"CancelSearchButton"_s);

    RunRecord rec;
    // Takes the place of the real run and is called while the click is still being handled. It
    // notes the state of the buttons and the flag as a run would find them, then reports a normal
    // end.
    form->setRunnerForTest([&](RunKind k, RunHost &host, const RunOptions &o, const RunParameters &p) {
        ++rec.calls;
        rec.kind = k;
        rec.params = p;
        rec.options = o;
        rec.cancelAtStart = host.bCancel();
        rec.searchEnabledDuring = search->isEnabled();
        rec.cancelEnabledDuring = cancel->isEnabled();
        return RunEnd::Finished;
    });
    QTest::mouseClick(search, Qt::LeftButton);

    QCOMPARE(rec.calls, 1);
    QCOMPARE(int(rec.kind), kind);
    QCOMPARE(rec.params.strSearchTo, searchTo);
    QCOMPARE(rec.params.strNick, u"ivory_lamp"_s);
    QCOMPARE(rec.params.strYear, u"2005"_s);
    QCOMPARE(rec.params.strFromMonth, u"01"_s);
    QCOMPARE(rec.params.strToMonth, u"12"_s);
    QVERIFY(rec.options.openReport);
    // Each click switches the option, so an odd number leaves it on; the row that ticks it twice
    // expects it off.
    QCOMPARE(rec.options.postsOnly, clicks.count(u"searchEachPostOnce"_s) % 2 == 1);
    QVERIFY(!rec.cancelAtStart);
    QVERIFY(!rec.searchEnabledDuring);
    QVERIFY(rec.cancelEnabledDuring);
    // The runner has returned by now, so the buttons must be back as they were before the search.
    QVERIFY(search->isEnabled());
    QVERIFY(!cancel->isEnabled());
}

void TestForm1::searchReadsFieldsOnce()
{
    auto form = shownForm();
    auto *nick = child<QLineEdit>(*form, u"EditNick"_s);
    auto *text = child<QLineEdit>(*form, u"SearchStringEdit"_s);
    nick->setText(u" spaced nick "_s); // not trimmed
    child<QLineEdit>(*form, u"FromMonthEdit"_s)->setText(u"1"_s);
    QList<RunParameters> seen;
    QString textDuringRun;
    form->setRunnerForTest([&](RunKind, RunHost &host, const RunOptions &, const RunParameters &p) {
        // The user edits the fields while the run waits for a page.
        QMetaObject::invokeMethod(
            text, [text] { text->setText(u"changed"_s); }, Qt::QueuedConnection);
        host.Wait(0);
        textDuringRun = text->text();
        seen << p;
        return RunEnd::Finished;
    });
    form->SearchButton_Click();
    // Proves that the edit reached the field during the run; otherwise the check of the old text
    // below would pass without testing anything.
    QCOMPARE(textDuringRun, u"changed"_s);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].strNick, u" spaced nick "_s);
    QCOMPARE(seen[0].strFromMonth, u"1"_s);
    QCOMPARE(seen[0].strSearchTo, u"Intel"_s);
}

void TestForm1::enterInAFieldSearches_data()
{
    QTest::addColumn<QString>("field");
    for (const char *name : {"EditNick", "EditYear", "FromMonthEdit", "ToMonthEdit", "SearchStringEdit"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestForm1::enterInAFieldSearches()
{
    QFETCH(QString, field);
    auto form = shownForm();
    auto *edit = child<QLineEdit>(*form, field);
    // A pasted text longer than a line edit's default limit is taken whole.
    const QString pasted(100000, u'q');
    child<QLineEdit>(*form, u"SearchStringEdit"_s)->setText(pasted);
    QList<RunParameters> seen;
    int enterDuringRun = 0;
    form->setRunnerForTest([&](RunKind, RunHost &host, const RunOptions &, const RunParameters &p) {
        seen << p;
        // Enter again while the run runs: "Search!" is disabled, so nothing starts.
        if (enterDuringRun++ == 0) {
            QTest::keyClick(edit, Qt::Key_Return);
            // Lets anything that Enter may have queued happen while the run is still going.
            host.Wait(0);
        }
        return RunEnd::Finished;
    });
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].strSearchTo.size(), pasted.size());
}

void TestForm1::searchCancelAndRestart()
{
    auto form = shownForm();
    auto *search = child<QPushButton>(*form, u"SearchButton"_s);
    auto *cancel = child<QPushButton>(*form, u"CancelSearchButton"_s);
    QList<bool> cancelAtStart;
    int polls = 0;
    form->setRunnerForTest([&](RunKind, RunHost &host, const RunOptions &, const RunParameters &) {
        cancelAtStart << host.bCancel();
        // A busy wait: the user clicks "Cancel Search" while the run polls.
        QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
        // The upper bound turns a cancel button that has no effect into a failed check instead of
        // a loop without end.
        while (!host.bCancel() && polls < 1000) {
            host.Wait(1);
            ++polls;
        }
        return host.bCancel() ? RunEnd::Stopped : RunEnd::Finished;
    });
    QTest::mouseClick(search, Qt::LeftButton);
    // Still set after the run has returned; the second search therefore starts from a flag that is
    // true.
    QVERIFY(form->bCancel());
    QVERIFY(polls < 1000);
    QVERIFY(search->isEnabled());
    QVERIFY(!cancel->isEnabled());
    // The flag keeps its value until the next search clears it before starting.
    QTest::mouseClick(search, Qt::LeftButton);
    // The second entry is the one that matters: it is false although the first run left the flag
    // set.
    QCOMPARE(cancelAtStart, (QList<bool>{false, false}));
}

void TestForm1::searchServiceAddress()
{
    auto form = shownForm();
    QStringList addresses;
    form->setRunnerForTest([&](RunKind, RunHost &, const RunOptions &o, const RunParameters &) {
        addresses << o.serviceAddress;
        return RunEnd::Finished;
    });
    form->SearchButton_Click();
    form->setServiceAddress(u"http://127.0.0.1:9"_s);
    form->SearchButton_Click();
    // The first search uses the default from serviceAddress(). The address set later is picked up
    // by the next search, so it isn't fixed when the form is created.
    QCOMPARE(addresses, (QStringList{serviceAddress(), u"http://127.0.0.1:9"_s}));
}

// An invalid QVariant in the last two columns means that the value must be absent from the store,
// which differs from 0 or "no". Each pair of items works alone: a graphics item leaves the offline
// value unwritten, and the other way round.
void TestForm1::settingsItems_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("texts");
    // enabled: GraphicsOff, GraphicsOn, SetOffline, SetOnline
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addColumn<QVariant>("offline");
    QTest::addColumn<QVariant>("images");

    const QString off = confirmationText(SettingsCommand::SetOfflineMode);
    const QString on = confirmationText(SettingsCommand::SetOnlineMode);
    const QString gOff = confirmationText(SettingsCommand::TurnGraphicsOff);
    const QString gOn = confirmationText(SettingsCommand::TurnGraphicsOn);
    using B = QList<bool>;
    // The chosen item becomes disabled and its partner enabled. Both start enabled, so either can
    // be chosen first.
    QTest::newRow("online first") << QStringList{u"ie5SetOnlineMode"_s} << QStringList{on}
                                  << B{true, true, true, false} << QVariant(0) << QVariant();
    QTest::newRow("offline") << QStringList{u"ie5SetOfflineMode"_s} << QStringList{off}
                             << B{true, true, false, true} << QVariant(1) << QVariant();
    QTest::newRow("offline, then online")
        << QStringList{u"ie5SetOfflineMode"_s, u"ie5SetOnlineMode"_s} << QStringList{off, on}
        << B{true, true, true, false} << QVariant(0) << QVariant();
    QTest::newRow("graphics off") << QStringList{u"ie5TurnGraphicsOff"_s} << QStringList{gOff}
                                  << B{false, true, true, true} << QVariant() << QVariant(u"no"_s);
    QTest::newRow("graphics off, then on")
        << QStringList{u"ie5TurnGraphicsOff"_s, u"ie5TurnGraphicsOn"_s} << QStringList{gOff, gOn}
        << B{true, false, true, true} << QVariant() << QVariant(u"yes"_s);
    // After the first click the item is disabled, so the second brings no box and only one text is
    // expected.
    QTest::newRow("a disabled item does nothing")
        << QStringList{u"ie5TurnGraphicsOn"_s, u"ie5TurnGraphicsOn"_s} << QStringList{gOn}
        << B{true, false, true, true} << QVariant() << QVariant(u"yes"_s);
}

void TestForm1::settingsItems()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, enabled);
    QFETCH(QVariant, offline);
    QFETCH(QVariant, images);
    auto form = shownForm();
    // Set before the clicks, as each box appears inside trigger(). The number comes from the row,
    // and cleanup() fails the test if fewer boxes came.
    MessageBox::expect(int(texts.size()));
    for (const QString &name : clicks)
        child<QAction>(*form, name)->trigger();
    QCOMPARE(MessageBox::shownTexts(), texts);
    QList<bool> isEnabled;
    for (const char *name :
         {"ie5TurnGraphicsOff", "ie5TurnGraphicsOn", "ie5SetOfflineMode", "ie5SetOnlineMode"})
        isEnabled << child<QAction>(*form, QLatin1String(name))->isEnabled();
    QCOMPARE(isEnabled, enabled);

    // Compares as text, so it makes no difference whether the store returns 0 as a number or a
    // string. An invalid expected value matches only an invalid stored one.
    auto sameValue = [](const QVariant &stored, const QVariant &expected) {
        if (!expected.isValid())
            return !stored.isValid();
        return stored.toString() == expected.toString();
    };
    QVERIFY(sameValue(Registry::RegRead(kOfflinePath), offline));
    // One graphics command covers all three values, so they share the expected column.
    for (const QString &path : {kInlineVideosPath, kInlineImagesPath, kBackgroundSoundsPath})
        QVERIFY2(sameValue(Registry::RegRead(path), images), qPrintable(path));
}

void TestForm1::settingsFlagsChangeAfterTheBox()
{
    auto form = shownForm();
    auto *offline = child<QAction>(*form, u"ie5SetOfflineMode"_s);
    auto *online = child<QAction>(*form, u"ie5SetOnlineMode"_s);
    bool boxOpen = false, offlineEnabled = false, onlineEnabled = false;
    QVariant storedWhileOpen;
    // Runs inside the box's own event loop, before the box closes.
    QTimer::singleShot(0, form.get(), [&] {
        boxOpen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr;
        offlineEnabled = offline->isEnabled();
        onlineEnabled = online->isEnabled();
        storedWhileOpen = Registry::RegRead(kOfflinePath);
    });
    MessageBox::expect();
    offline->trigger();
    // The other checks mean something only if the timer found the box open; if it had not fired at
    // all, this would fail first.
    QVERIFY(boxOpen);
    // Both start as false, so the items were truly seen enabled while the box was open. The chosen
    // item is disabled only after it closes.
    QVERIFY(offlineEnabled && onlineEnabled);
    QCOMPARE(storedWhileOpen.toInt(), 1); // written before the box is shown
    QVERIFY(!offline->isEnabled());
    QVERIFY(online->isEnabled());
}

void TestForm1::settingsUnwritableStore()
{
    const QString folder = blockStoreFolder();
    QVERIFY(!folder.isEmpty());

    auto form = shownForm();
    for (const char *name : {"ie5SetOfflineMode", "ie5TurnGraphicsOff"}) {
        // Starts the record again for each item, so that the count of one refers to this item
        // alone.
        MessageBox::reset();
        MessageBox::expect();
        child<QAction>(*form, QLatin1String(name))->trigger();
        QCOMPARE(MessageBox::shownTexts().size(), 1);
        QVERIFY2(MessageBox::shownTexts().first().startsWith(u"The setting was not saved."_s),
                 qPrintable(MessageBox::shownTexts().first()));
    }
    // The flags follow a successful save. After a failure the items must stay enabled so that the
    // user can try again.
    for (const char *name :
         {"ie5TurnGraphicsOff", "ie5TurnGraphicsOn", "ie5SetOfflineMode", "ie5SetOnlineMode"})
        QVERIFY2(child<QAction>(*form, QLatin1String(name))->isEnabled(), name);
    QFile::remove(folder);
}

// The menu appears for the 5.50 and 6.0 rows and for no other. The 10.0 row would go wrong if only
// the first digit or the order of the text were looked at, and a bare "5" without further parts
// doesn't count.
void TestForm1::versionGate_data()
{
    QTest::addColumn<QVariant>("version");
    QTest::addColumn<bool>("shown");
    QTest::newRow("6.0") << QVariant(u"6.0.2900.2180"_s) << true;
    QTest::newRow("5.50") << QVariant(u"5.50.4522.1800"_s) << true;
    QTest::newRow("7.0") << QVariant(u"7.0.5730.13"_s) << false;
    QTest::newRow("10.0") << QVariant(u"10.0.1"_s) << false;
    QTest::newRow("4.72") << QVariant(u"4.72.3110"_s) << false;
    QTest::newRow("a single 5") << QVariant(u"5"_s) << false;
    QTest::newRow("empty") << QVariant(QString()) << false;
    QTest::newRow("unreadable") << QVariant() << false;
}

void TestForm1::versionGate()
{
    QFETCH(QVariant, version);
    QFETCH(bool, shown);
    // Must come before the form is created: the check is made on a form that is never shown, so
    // the decision belongs to construction.
    Registry::setLoaderVersionForTest(version);
    Form1 form;
    // A menu's own action stands for its entry in the bar, so hiding this action hides the whole
    // menu.
    QCOMPARE(child<QMenu>(form, u"ie5"_s)->menuAction()->isVisible(), shown);
    // The items keep their own state: every start begins with all four enabled.
    for (const char *name :
         {"ie5TurnGraphicsOff", "ie5TurnGraphicsOn", "ie5SetOfflineMode", "ie5SetOnlineMode"})
        QVERIFY(child<QAction>(form, QLatin1String(name))->isEnabled());
}

void TestForm1::helpItem_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("the item") << false;
    QTest::newRow("F1") << true;
}

void TestForm1::helpItem()
{
    QFETCH(bool, byKey);
    // Declared before the form, so it is destroyed after it and the form can't reach a recorder
    // that is gone.
    RecordingDesktop recorder;
    setDesktop(&recorder);
    auto shown = shownForm();
    Form1 &form = *shown;
    // The key goes to a text field and not to the menu, because F1 has to work wherever the focus
    // is in the window.
    if (byKey)
        QTest::keyClick(child<QLineEdit>(form, u"SearchStringEdit"_s), Qt::Key_F1);
    else
        child<QAction>(form, u"gotoTheHelpPage"_s)->trigger();
    QTRY_COMPARE(recorder.opened.size(), 1);
    const QUrl expected = QUrl::fromUserInput(helpUrl());
    // Both addresses are normalised, so that a difference in path segments alone, such as a dot
    // segment, doesn't count.
    QCOMPARE(recorder.opened.first().adjusted(QUrl::NormalizePathSegments),
             expected.adjusted(QUrl::NormalizePathSegments));
    // "Help!" itself has nothing to do.
    form.help_Click();
    // Still one: the call above must not open the page again.
    QCOMPARE(recorder.opened.size(), 1);
}

void TestForm1::closeWhenIdle()
{
    auto form = shownForm();
    // close() returns true when the window accepts it, which is the case with no run going.
    QVERIFY(form->close());
    QVERIFY(!form->isVisible());
}

void TestForm1::closeDuringRun()
{
    auto form = shownForm();
    bool closedDuringRun = true;
    bool visibleDuringRun = false;
    int polls = 0;
    form->setRunnerForTest([&](RunKind, RunHost &host, const RunOptions &, const RunParameters &) {
        // Fires inside host.Wait(). close() must return false there, since the run still uses the
        // form; the request sets the cancel flag, which ends the loop below.
        QTimer::singleShot(0, form.get(), [&] { closedDuringRun = form->close(); });
        while (!host.bCancel() && polls < 1000) {
            host.Wait(1);
            ++polls;
        }
        // Read after the flag was seen, so the window must still be there although closing has
        // been asked for.
        visibleDuringRun = form->isVisible();
        return host.bCancel() ? RunEnd::Stopped : RunEnd::Finished;
    });
    form->SearchButton_Click();
    QVERIFY(!closedDuringRun); // the close was a stop ...
    QVERIFY(visibleDuringRun);
    QVERIFY(polls < 1000);
    QVERIFY(!form->isRunning());
    QVERIFY(!form->isVisible()); // ... and the window closed once the run had returned
}

void TestForm1::realRunAsTheWindowOpens_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("searchTo");
    QTest::newRow("OR/THEN translated")
        << QStringList{} << u"( red  OR blue ) THEN car"_s << u"(red|blue).*car"_s;
    QTest::newRow("plain text as typed")
        << QStringList{u"assumeOrAndNot"_s} << u"a  OR b*"_s << u"a  OR b*"_s;
}

void TestForm1::realRunAsTheWindowOpens()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, text);
    QFETCH(QString, searchTo);
    // The real runs, with the first month after the last: no page is loaded, the report is complete.
    QTemporaryDir folder;
    // The report is written to the current directory, so the test moves into a temporary folder
    // and must move back. It does so before the checks, because a failing check returns at once
    // and the folder is deleted with its object.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    RecordingDesktop recorder;
    setDesktop(&recorder);
    auto form = shownForm();
    form->setServiceAddress(u"http://127.0.0.1:9"_s);
    for (const QString &name : clicks)
        child<QAction>(*form, name)->trigger();
    // From 2 to 1 is an empty range; the log and the report's name show the two months in that
    // order.
    child<QLineEdit>(*form, u"FromMonthEdit"_s)->setText(u"2"_s);
    child<QLineEdit>(*form, u"ToMonthEdit"_s)->setText(u"1"_s);
    child<QLineEdit>(*form, u"SearchStringEdit"_s)->setText(text);
    // Returns when the run has ended, because the run takes place inside the button's click; the
    // log can be read straight away.
    QTest::mouseClick(child<QPushButton>(*form, u"SearchButton"_s), Qt::LeftButton);

    const QString log = child<QPlainTextEdit>(*form, u"Output2"_s)->toPlainText();
    QDir::setCurrent(previous);
    QVERIFY2(log.startsWith(
                 u"nick: \"ivory_lamp\";\nyear: \"2005\";\nsearch-string: \""_s + searchTo +
                 u"\";\nlink: \"http://127.0.0.1:9/~ivory_lamp/2005/\";\nfrom month: 2;\nto month: 1;\n"_s),
             qPrintable(log));
    QVERIFY2(log.contains(u"results: 0 links found"_s), qPrintable(log));
    // The name is built from the nick, the year and the months as typed: 2-1 here, while the
    // untouched fields would give 01-12.
    const QString report = folder.filePath(u"results.tmp.ivory_lamp.2005.2-1.htm"_s);
    QVERIFY(QFile::exists(report));
    QCOMPARE(recorder.opened.size(), 1);
    // The temporary folder may be reached through a symbolic link, so both paths are resolved
    // first. A missing file would resolve to an empty path, which is why existence is checked
    // before.
    QCOMPARE(QFileInfo(recorder.opened.first().toLocalFile()).canonicalFilePath(),
             QFileInfo(report).canonicalFilePath());
    QVERIFY(child<QPushButton>(*form, u"SearchButton"_s)->isEnabled());
    QVERIFY(!child<QPushButton>(*form, u"CancelSearchButton"_s)->isEnabled());
}

void TestForm1::realWholeJournalFromTheYearField()
{
    // "all" in the Year field with "Search Each Post Once": the journal's calendar, every comment.
    test::FixtureServer server(QString(), u"long_tide"_s);
    QVERIFY(server.start());
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    RecordingDesktop recorder;
    setDesktop(&recorder);
    auto form = shownForm();
    form->setServiceAddress(server.serviceAddress());
    // Ticked in addition to OR/THEN, which stays on, so the search text still takes the
    // regular-expression run.
    child<QAction>(*form, u"searchEachPostOnce"_s)->trigger();
    child<QLineEdit>(*form, u"EditNick"_s)->setText(u"long_tide"_s);
    child<QLineEdit>(*form, u"EditYear"_s)->setText(u"all"_s);
    child<QLineEdit>(*form, u"SearchStringEdit"_s)->setText(u"kelpie"_s);
    QTest::mouseClick(child<QPushButton>(*form, u"SearchButton"_s), Qt::LeftButton);

    const QString log = child<QPlainTextEdit>(*form, u"Output2"_s)->toPlainText();
    QDir::setCurrent(previous);
    QVERIFY2(log.contains(u"    the journal's calendar has posts in 2003, 2007, 2011;\n"_s), qPrintable(log));
    // Within a year the calendar narrows the months too: of the twelve asked for, only May has
    // posts in 2007.
    QVERIFY(log.contains(u"    2007: posts in the months 05 (of 01-12);\n"_s));
    QVERIFY(log.contains(u"results: 1 links found"_s));
    // The year field goes into the name as typed, so "all" stands where a number usually does.
    QVERIFY(QFile::exists(folder.filePath(u"results.tmp.long_tide.all.01-12.htm"_s)));
    // The server's own record shows that the run did not ask for this month's page.
    QVERIFY(server.requests().filter(u"/2003/05/"_s).isEmpty());
}

void TestForm1::realPlainRunRefusesOffline()
{
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    auto form = shownForm();
    form->setServiceAddress(u"http://127.0.0.1:9"_s);
    // An empty range again, so neither run loads a page and the results depend only on the offline
    // check.
    child<QLineEdit>(*form, u"FromMonthEdit"_s)->setText(u"2"_s);
    child<QLineEdit>(*form, u"ToMonthEdit"_s)->setText(u"1"_s);
    child<QAction>(*form, u"ie5SetOfflineMode"_s)->trigger();
    auto *box = child<QPlainTextEdit>(*form, u"Output2"_s);

    // The regular-expression run, as the window opens, makes no offline check.
    form->SearchButton_Click();
    QVERIFY2(box->toPlainText().contains(u"results: 0 links found"_s), qPrintable(box->toPlainText()));

    // The plain-text run refuses: its message box, one log line, no report.
    child<QAction>(*form, u"assumeOrAndNot"_s)->trigger();
    // The first run has left a report of the same name. Unless it is removed, the last check could
    // not tell whether the refused run wrote one.
    QFile::remove(folder.filePath(u"results.tmp.ivory_lamp.2005.2-1.htm"_s));
    // Also drops the confirmation box of "Set Offline Mode" from the record, so that the count
    // below covers the refusal alone.
    MessageBox::reset();
    MessageBox::expect();
    form->SearchButton_Click();
    const QString log = box->toPlainText();
    QDir::setCurrent(previous);
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    // The stored text keeps CR LF, unlike the log box, where each line break reads as a single \n.
    QVERIFY(MessageBox::shownTexts().first().startsWith(u"Internet Explorer thinks it's offline.\r\n"_s));
    QVERIFY2(
        log.endsWith(u"to month: 1;\n\nDetected IE is offline; search stopped.\nUse \"Set Online Mode\" in "
                     u"the \"Internet Explorer Settings\" menu (velmorix settings online).\n"_s),
        qPrintable(log));
    QVERIFY(!QFile::exists(folder.filePath(u"results.tmp.ivory_lamp.2005.2-1.htm"_s)));
    QVERIFY(child<QPushButton>(*form, u"SearchButton"_s)->isEnabled());
    // A refused run must give the buttons back in the same way as one that finished.
    QVERIFY(!child<QPushButton>(*form, u"CancelSearchButton"_s)->isEnabled());
}

void TestForm1::realRunStoppedWhileAPageLoads_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("Cancel Search") << false;
    QTest::newRow("closing the window") << true;
}

void TestForm1::realRunStoppedWhileAPageLoads()
{
    QFETCH(bool, byClosing);
    test::FixtureServer server;
    QVERIFY(server.start());
    // A month page that never finishes loading.
    server.setFault(u"/~ivory_lamp/2005/01/"_s, test::Fault{test::FaultKind::Hang});
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    RecordingDesktop recorder;
    setDesktop(&recorder);
    auto form = shownForm();
    form->setServiceAddress(server.serviceAddress());
    // With the first month left at 01 the range is January alone, the month whose page hangs.
    child<QLineEdit>(*form, u"ToMonthEdit"_s)->setText(u"1"_s);
    auto *search = child<QPushButton>(*form, u"SearchButton"_s);
    auto *cancel = child<QPushButton>(*form, u"CancelSearchButton"_s);
    auto *box = child<QPlainTextEdit>(*form, u"Output2"_s);

    // Handled inside the run's Wait: once the dots show the page is loading, the user stops it.
    bool stopped = false, searchEnabled = true, cancelEnabled = false, closed = true;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, form.get(), [&] {
        // True only while the line after the link holds exactly two dots, so the page has been
        // asked for and Wait() has run. The stopped flag keeps later ticks from clicking or
        // closing again.
        if (stopped || !box->toPlainText().endsWith(u"/2005/01/\";\n.."_s))
            return;
        stopped = true;
        searchEnabled = search->isEnabled();
        cancelEnabled = cancel->isEnabled();
        if (byClosing)
            closed = form->close();
        else
            QTest::mouseClick(cancel, Qt::LeftButton);
    });
    watcher.start(10);
    // Blocks until the run has ended. The watcher works meanwhile because the run's own waiting
    // handles timer events; if the stop had no effect, this call would not return by it.
    QTest::mouseClick(search, Qt::LeftButton);
    watcher.stop();
    const QString log = box->toPlainText();
    QDir::setCurrent(previous);
    server.stop();

    QVERIFY2(stopped, qPrintable(log));
    QVERIFY(!searchEnabled);
    QVERIFY(cancelEnabled);
    // The last dot is followed by a line break, so the closing message starts on a line of its own
    // and not behind the dots.
    QVERIFY2(log.endsWith(u".\n --- stopped by user --- \n"_s), qPrintable(log));
    QVERIFY(recorder.opened.isEmpty()); // a stopped report is not opened
    QVERIFY(search->isEnabled());
    QVERIFY(!cancel->isEnabled());
    if (byClosing) {
        // The close was refused during the run and carried out after it, as in closeDuringRun(),
        // here with a real page load under way.
        QVERIFY(!closed);
        QVERIFY(!form->isVisible());
    } else {
        QVERIFY(form->isVisible());
    }
}

void TestForm1::logInDialog()
{
    FixtureServer server;
    server.setProxyMode(true);
    QVERIFY(server.start());
    server.setAccount(u"reader"_s, u"correct horse battery"_s);
    // Set once the server runs, since the proxy address is asked of it; the requests for the
    // service's address then reach this server.
    qputenv("http_proxy", server.proxyAddress().toUtf8());
    auto form = shownForm();
    form->setServiceAddress(server.serviceAddress());
    auto *logOut = child<QAction>(*form, u"ie5LogOut"_s);
    QVERIFY(!logOut->isEnabled());

    child<QAction>(*form, u"ie5LogIn"_s)->trigger();
    // trigger() has returned with the dialog still open, so the test can work with it directly.
    // The QPointer becomes null when the dialog is deleted, which is how its end is noticed below.
    QPointer<QDialog> dialog = form->findChild<QDialog *>(u"LoginDialog"_s);
    QVERIFY(dialog && dialog->isVisible());
    auto *user = dialog->findChild<QLineEdit *>(u"LoginUser"_s);
    auto *password = dialog->findChild<QLineEdit *>(u"LoginPassword"_s);
    auto *error = dialog->findChild<QLabel *>(u"LoginError"_s);
    auto *ok = dialog->findChild<QPushButton *>(u"LoginOk"_s);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // No name: said in the dialog, the focus kept in the name field, nothing asked of the service.
    QTest::keyClicks(password, u"secret"_s);
    // Empties nothing: the name is missing, so the password typed before is still in the field and
    // has to be cleared by hand below.
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QCOMPARE(error->text(), u"no user name"_s);
    QCOMPARE(dialog->focusWidget(), user);
    QVERIFY(server.requests().isEmpty());
    password->clear();
    QTest::keyClicks(user, u"reader"_s);
    QTest::keyClicks(password, u"wrong"_s);
    QTest::mouseClick(ok, Qt::LeftButton);
    // The service's own words, and the dialog still there for another try.
    QTRY_COMPARE(error->text(), u"Invalid password"_s);
    QVERIFY(dialog->isVisible());
    QVERIFY(error->isVisible());
    // The refused password is gone, so the next one can be typed without clearing the field.
    QVERIFY(password->text().isEmpty());
    // A refused login must leave no session file behind.
    QVERIFY(!QFile::exists(SessionStore::filePath()));

    QTest::keyClicks(password, u"correct horse battery"_s);
    // Announced before the click, because the box appears while the login is being completed.
    MessageBox::expect();
    QTest::mouseClick(ok, Qt::LeftButton);
    // Waits for the dialog to be deleted, not just hidden. From here on the pointers to its fields
    // are dangling and must not be used.
    QTRY_VERIFY(!dialog);
    QCOMPARE(MessageBox::shownTexts(), QStringList{u"logged in as reader."_s});
    QCOMPARE(sessionStatus(server.serviceAddress()), u"logged in as reader"_s);
    QVERIFY(logOut->isEnabled());

    // Forgets the login box, so that the list below holds only the one for logging out.
    MessageBox::reset();
    MessageBox::expect();
    logOut->trigger();
    QCOMPARE(MessageBox::shownTexts(), QStringList{u"Logged out."_s});
    QVERIFY(!logOut->isEnabled());
    QCOMPARE(sessionStatus(server.serviceAddress()), u"not logged in"_s);
    qunsetenv("http_proxy");
}

void TestForm1::useCookiesFromAFile()
{
    auto form = shownForm();
    // The host must fall within the cookie's domain, .lj.test, for the file's session to belong to
    // this service.
    form->setServiceAddress(u"http://www.lj.test"_s);
    QTemporaryDir folder;
    const QString file = folder.filePath(u"cookies.txt"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // One line of the usual cookies.txt format, its seven fields separated by tabs: domain,
    // subdomains, path, secure, expiry, name and value. The user name in the value is the one that
    // the message must show later.
    f.write(".lj.test\tTRUE\t/\tFALSE\t0\tljsession\tws:reader:5:abc\n");
    // Closing writes the buffered line out, so the form reads a complete file.
    f.close();

    // Cancelled: nothing happens.
    FileChooser::setNextAnswer(QString());
    child<QAction>(*form, u"ie5UseCookies"_s)->trigger();
    QVERIFY(MessageBox::shownTexts().isEmpty());

    MessageBox::expect();
    // A path inside the folder where no file exists, so reading fails and the user gets the reason
    // in a box.
    FileChooser::setNextAnswer(folder.filePath(u"none.txt"_s));
    child<QAction>(*form, u"ie5UseCookies"_s)->trigger();
    QCOMPARE(MessageBox::shownTexts().size(), 1);
    QVERIFY(MessageBox::shownTexts().first().startsWith(u"Not logged in.\r\ncannot read"_s));

    MessageBox::reset();
    MessageBox::expect();
    FileChooser::setNextAnswer(file);
    child<QAction>(*form, u"ie5UseCookies"_s)->trigger();
    QCOMPARE(MessageBox::shownTexts(), QStringList{u"logged in as reader."_s});
    // Enabled in the same way as after a login through the dialog, since a session now exists.
    QVERIFY(child<QAction>(*form, u"ie5LogOut"_s)->isEnabled());
}

// Provides main() with an application object and runs the class. The .moc file has to be included
// after it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
