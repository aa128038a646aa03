// The main window and everything it does itself; the runs and the settings commands live in the core.
#include "app/Form1.h"

#include "app/FileChooser.h"
#include "app/HelpCommand.h"
#include "app/HostWait.h"
#include "app/LogBox.h"
#include "app/LoginDialog.h"
#include "app/MessageBox.h"
#include "app/Twips.h"
#include "core/Ascii.h"
#include "core/Environment.h"
#include "session/Login.h"
#include "session/Session.h"
#include "settings/VersionGate.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <utility>

namespace velmorix {

namespace {

// A run that waits not at all between posts has the window's events handled at most this often:
// each pass may redraw the log, and a redraw costs far more than a cached post's search.
constexpr qint64 kEventPassGapMs = 100;

// The client area when the window opens, below the menu bar.
constexpr int kClientWidth = 7230;
constexpr int kClientHeight = 6120;

// The icon the desktop entry names, from the program's resources, every size it is drawn in.
QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

Form1::Form1(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("   velmorix utility v.0.0.0.D"));
    setWindowIcon(programIcon());
    // The boxes are sized for a small font: 8 points, whatever the desktop's default.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    createControls();
    createMenus();

    const int width = twipsToPixels(kClientWidth, logicalDpiX());
    const int height = twipsToPixels(kClientHeight, logicalDpiY());
    resize(width, height + menuBar()->heightForWidth(width));

    Form_Load();
}

Form1::~Form1() = default;

template <class W> W *Form1::addControl(W *widget, const char *name, TwipsRect rect)
{
    widget->setObjectName(QLatin1String(name));
    setTwips(widget, rect);
    return widget;
}

void Form1::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    auto label = [client](const QString &strCaption) {
        auto *l = new QLabel(strCaption, client);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    auto edit = [this, client](const QString &strText) {
        auto *e = new QLineEdit(strText, client);
        // A pasted text is taken whole (a line edit cuts at 32,767 characters by default).
        e->setMaxLength(std::numeric_limits<int>::max());
        // Enter in any field starts the search, as the default button of a form would.
        connect(e, &QLineEdit::returnPressed, this, [this] {
            if (SearchButton->isEnabled())
                SearchButton->click();
        });
        return e;
    };
    const RunParameters defaults = defaultRunParameters();

    NickLabel = addControl(label(QStringLiteral("Username:")), "NickLabel", {120, 120, 1095, 255});
    EditNick = addControl(edit(defaults.strNick), "EditNick", {120, 360, 1095, 285});
    YearLabel = addControl(label(QStringLiteral("Year:")), "YearLabel", {1320, 120, 615, 255});
    EditYear = addControl(edit(defaults.strYear), "EditYear", {1320, 360, 615, 285});
    MonthsLabel = addControl(label(QStringLiteral("Months:")), "MonthsLabel", {2040, 120, 1095, 255});
    FromMonthEdit = addControl(edit(defaults.strFromMonth), "FromMonthEdit", {2040, 360, 375, 285});
    ToMonthEdit = addControl(edit(defaults.strToMonth), "ToMonthEdit", {2760, 360, 375, 285});
    SearchStringLabel =
        addControl(label(QStringLiteral("Search string:")), "SearchStringLabel", {3360, 120, 2535, 255});
    SearchStringEdit = addControl(edit(defaults.strSearchTo), "SearchStringEdit", {3360, 360, 2535, 285});
    SearchButton =
        addControl(new QPushButton(QStringLiteral("Search!"), client), "SearchButton", {6120, 240, 855, 375});

    Output2 = addControl(new QPlainTextEdit(client), "Output2", {120, 840, 6975, 4575});
    Output2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Output2->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Output2->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab leaves the box as in every other field; undo would keep every write of a long run.
    Output2->setTabChangesFocus(true);
    Output2->setUndoRedoEnabled(false);
    m_log = new LogBox(Output2);
    m_log->set(QStringLiteral("no search performed") + kCrLf);

    CancelSearchButton = addControl(new QPushButton(QStringLiteral("Cancel Search"), client),
                                    "CancelSearchButton", {2640, 5640, 1455, 375});
    CancelSearchButton->setEnabled(false);

    // A line from (2520, 480) to (2640, 480), one pixel thick.
    Line2 = addControl(new QFrame(client), "Line2", {2520, 480, 120, 0});
    Line2->setFrameShape(QFrame::HLine);
    Line2->setFrameShadow(QFrame::Plain);
    Line2->setLineWidth(1);

    connect(SearchButton, &QPushButton::clicked, this, &Form1::SearchButton_Click);
    connect(CancelSearchButton, &QPushButton::clicked, this, &Form1::CancelSearchButton_Click);
    // Esc is the stop key of a running search, whichever control has the focus.
    auto *stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stop->setObjectName(QStringLiteral("stopKey"));
    connect(stop, &QShortcut::activated, this, [this] {
        if (CancelSearchButton->isEnabled())
            CancelSearchButton->click();
    });

    setTabOrder(EditNick, EditYear);
    setTabOrder(EditYear, FromMonthEdit);
    setTabOrder(FromMonthEdit, ToMonthEdit);
    setTabOrder(ToMonthEdit, SearchStringEdit);
    setTabOrder(SearchStringEdit, SearchButton);
    setTabOrder(SearchButton, Output2);
    setTabOrder(Output2, CancelSearchButton);
    EditNick->setFocus();
}

QAction *Form1::addItem(QMenu *menu, const char *name, const QString &strCaption)
{
    QAction *item = menu->addAction(strCaption);
    item->setObjectName(QLatin1String(name));
    return item;
}

void Form1::createMenus()
{
    QMenuBar *bar = menuBar();

    ie5 = bar->addMenu(QStringLiteral("Internet Explorer Settings"));
    ie5->setObjectName(QStringLiteral("ie5"));
    ie5TurnGraphicsOff = addItem(ie5, "ie5TurnGraphicsOff", QStringLiteral("Turn Graphics Off"));
    ie5TurnGraphicsOn = addItem(ie5, "ie5TurnGraphicsOn", QStringLiteral("Turn Graphics On"));
    ie5SetOfflineMode = addItem(ie5, "ie5SetOfflineMode", QStringLiteral("Set Offline Mode"));
    ie5SetOnlineMode = addItem(ie5, "ie5SetOnlineMode", QStringLiteral("Set Online Mode"));
    // Each item is element 1 of its control array; the handlers take the index and ignore it.
    connect(ie5TurnGraphicsOff, &QAction::triggered, this, [this] { ie5TurnGraphicsOff_Click(1); });
    connect(ie5TurnGraphicsOn, &QAction::triggered, this, [this] { ie5TurnGraphicsOn_Click(1); });
    connect(ie5SetOfflineMode, &QAction::triggered, this, [this] { ie5SetOfflineMode_Click(1); });
    connect(ie5SetOnlineMode, &QAction::triggered, this, [this] { ie5SetOnlineMode_Click(1); });
    ie5->addSeparator();
    ie5LogIn = addItem(ie5, "ie5LogIn", QStringLiteral("Log In…"));
    ie5UseCookies = addItem(ie5, "ie5UseCookies", QStringLiteral("Use Cookies from a File…"));
    ie5LogOut = addItem(ie5, "ie5LogOut", QStringLiteral("Log Out"));
    connect(ie5LogIn, &QAction::triggered, this, &Form1::ie5LogIn_Click);
    connect(ie5UseCookies, &QAction::triggered, this, &Form1::ie5UseCookies_Click);
    connect(ie5LogOut, &QAction::triggered, this, &Form1::ie5LogOut_Click);
    // Another process may have logged in or out meanwhile.
    connect(ie5, &QMenu::aboutToShow, this, &Form1::updateSessionItems);
    updateSessionItems();

    advanced = bar->addMenu(QStringLiteral("Advanced/Other"));
    advanced->setObjectName(QStringLiteral("advanced"));
    useRegExps = addItem(advanced, "useRegExps", QStringLiteral("SearchString is a Regular Expression"));
    assumeDosFilemasks = addItem(advanced, "assumeDosFilemasks",
                                 QStringLiteral("'*', '?' mean \"any chars\", \"any symbol\""));
    assumeOrAndNot = addItem(advanced, "assumeOrAndNot", QStringLiteral("Understand 'OR' and 'THEN'"));
    // The journal-aware run; any reading of the search text goes with it, so it stays out of the interlock.
    searchEachPostOnce = addItem(advanced, "searchEachPostOnce",
                                 QStringLiteral("Search Each Post Once (this journal's posts only)"));
    for (QAction *item : {useRegExps, assumeDosFilemasks, assumeOrAndNot, searchEachPostOnce})
        item->setCheckable(true);
    useRegExps->setEnabled(false);
    assumeOrAndNot->setChecked(true);
    // A checkable action flips its own tick before triggered() arrives: the handlers' first step.
    connect(useRegExps, &QAction::triggered, this, &Form1::useRegExps_Click);
    connect(assumeDosFilemasks, &QAction::triggered, this, &Form1::assumeDosFilemasks_Click);
    connect(assumeOrAndNot, &QAction::triggered, this, &Form1::assumeOrAndNot_Click);

    other = bar->addMenu(QStringLiteral("Other"));
    other->setObjectName(QStringLiteral("other"));
    other->menuAction()->setVisible(false);
    menuSavePages = addItem(other, "menuSavePages", QStringLiteral("Save scanned pages"));
    menuSaveMatchingPagesOnly =
        addItem(other, "menuSaveMatchingPagesOnly", QStringLiteral("Save matching pages only"));
    menuSaveMatchingPagesOnly->setEnabled(false);

    help = bar->addMenu(QStringLiteral("Help!"));
    help->setObjectName(QStringLiteral("help"));
    connect(help, &QMenu::aboutToShow, this, &Form1::help_Click);
    gotoTheHelpPage = addItem(help, "gotoTheHelpPage", QStringLiteral("Online help page... in Russian :-)"));
    gotoTheHelpPage->setShortcut(QKeySequence(Qt::Key_F1));
    connect(gotoTheHelpPage, &QAction::triggered, this, &Form1::gotoTheHelpPage_Click);
}

void Form1::setTwips(QWidget *widget, const TwipsRect &rect)
{
    m_twips.insert(widget, rect);
    place(widget);
}

void Form1::place(QWidget *widget)
{
    const TwipsRect r = m_twips.value(widget);
    const qreal dpiX = logicalDpiX();
    const qreal dpiY = logicalDpiY();
    // Line2 is a line: one pixel thick at any resolution.
    const bool bLine = widget->objectName() == u"Line2";
    const int height = bLine ? 1 : twipsToPixels(r.height, dpiY);
    widget->setGeometry(twipsToPixels(r.left, dpiX), twipsToPixels(r.top, dpiY), twipsToPixels(r.width, dpiX),
                        height);
}

TwipsRect Form1::twipsGeometry(const QString &name) const
{
    const auto *widget = findChild<QWidget *>(name);
    return widget ? m_twips.value(widget) : TwipsRect{};
}

void Form1::Form_Load()
{
    m_bCancel = false;
    ie5->menuAction()->setVisible(versionGateShows(getIeVersion()));
}

void Form1::Form_Resize()
{
    if (windowState() & Qt::WindowMinimized)
        return;
    // The outer size: frame, title bar and menu bar included.
    const QRect outer = frameGeometry();
    m_laidOutFor = outer.size();
    const int W = pixelsToTwips(outer.width(), logicalDpiX());
    const int H = pixelsToTwips(outer.height(), logicalDpiY());

    TwipsRect output = m_twips.value(Output2);
    TwipsRect cancel = m_twips.value(CancelSearchButton);
    TwipsRect search = m_twips.value(SearchButton);
    TwipsRect searchString = m_twips.value(SearchStringEdit);
    const int nickLeft = m_twips.value(EditNick).left;

    // A window smaller than the controls would give negative sizes: those stay at zero. Positions
    // may go negative; that only moves a control out of sight.
    output.width = std::max(0, W - 3 * output.left);
    cancel.top = H - 3 * cancel.height;
    output.height = std::max(0, cancel.top - output.top - cancel.height);
    search.left = W - search.width - 2 * nickLeft;
    searchString.width = std::max(0, search.left - searchString.left - nickLeft);

    setTwips(Output2, output);
    setTwips(CancelSearchButton, cancel);
    setTwips(SearchButton, search);
    setTwips(SearchStringEdit, searchString);
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void Form1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The frame is known only once the window is on the screen.
    Form_Resize();
}

void Form1::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // A window manager may add its frame after the first show, which moves the window without
    // resizing it; the outer size has then changed.
    if (frameGeometry().size() != m_laidOutFor)
        Form_Resize();
}

void Form1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        // Restoring a minimised window of the same size brings no resize event.
        if ((change->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
            Form_Resize();
    }
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // A close during a run is a stop; the window closes once the run has returned.
        m_bCancel = true;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void Form1::useRegExps_Click()
{
    const bool bTicked = useRegExps->isChecked();
    assumeDosFilemasks->setEnabled(!bTicked);
    assumeOrAndNot->setEnabled(!bTicked);
}

void Form1::assumeDosFilemasks_Click()
{
    if (assumeDosFilemasks->isChecked())
        useRegExps->setEnabled(false);
    else if (!assumeOrAndNot->isChecked())
        useRegExps->setEnabled(true);
}

void Form1::assumeOrAndNot_Click()
{
    if (assumeOrAndNot->isChecked())
        useRegExps->setEnabled(false);
    else if (!assumeDosFilemasks->isChecked())
        useRegExps->setEnabled(true);
}

void Form1::help_Click() {}

void Form1::SearchButton_Click()
{
    if (m_running)
        return; // a click queued before the button was disabled
    SearchButton->setEnabled(false);
    m_bCancel = false;
    CancelSearchButton->setEnabled(true);

    RunParameters params;
    params.strNick = EditNick->text();
    params.strYear = EditYear->text();
    params.strFromMonth = FromMonthEdit->text();
    params.strToMonth = ToMonthEdit->text();
    const QString strText = SearchStringEdit->text();
    const SearchPlan plan = planSearch(strText, useRegExps->isChecked(), assumeDosFilemasks->isChecked(),
                                       assumeOrAndNot->isChecked());
    params.strSearchTo = plan.strSearchTo;

    RunOptions options;
    options.serviceAddress = m_serviceAddress.isEmpty() ? serviceAddress() : m_serviceAddress;
    options.openReport = true;
    options.postsOnly = searchEachPostOnce->isChecked();

    m_running = true;
    m_reportFailure.clear();
    m_lastEventPass.invalidate(); // the run's first wait handles the events
    m_log->setDeferred(true);
    startRun(plan.run, options, params);
    m_log->setDeferred(false);
    m_running = false;
    if (!m_reportFailure.isEmpty())
        velmorix::MessageBox::information(this, std::exchange(m_reportFailure, QString()));

    CancelSearchButton->setEnabled(false);
    SearchButton->setEnabled(true);
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        close();
    }
}

RunEnd Form1::startRun(RunKind kind, const RunOptions &options, const RunParameters &params)
{
    if (m_runner)
        return m_runner(kind, *this, options, params);
    return runSearch(kind, *this, options, params);
}

void Form1::CancelSearchButton_Click()
{
    m_bCancel = true;
}

void Form1::runSettingsItem(SettingsCommand command, QAction *clicked, QAction *otherItem)
{
    QString strError;
    if (!runSettingsCommand(command, &strError)) {
        QString strText = QStringLiteral("The setting was not saved.");
        if (!strError.isEmpty())
            strText += kCrLf + strError;
        velmorix::MessageBox::information(this, strText);
        return;
    }
    velmorix::MessageBox::information(this, confirmationText(command));
    otherItem->setEnabled(true);
    clicked->setEnabled(false);
}

void Form1::ie5TurnGraphicsOff_Click(int)
{
    runSettingsItem(SettingsCommand::TurnGraphicsOff, ie5TurnGraphicsOff, ie5TurnGraphicsOn);
}

void Form1::ie5TurnGraphicsOn_Click(int)
{
    runSettingsItem(SettingsCommand::TurnGraphicsOn, ie5TurnGraphicsOn, ie5TurnGraphicsOff);
}

void Form1::ie5SetOfflineMode_Click(int)
{
    runSettingsItem(SettingsCommand::SetOfflineMode, ie5SetOfflineMode, ie5SetOnlineMode);
}

void Form1::ie5SetOnlineMode_Click(int)
{
    runSettingsItem(SettingsCommand::SetOnlineMode, ie5SetOnlineMode, ie5SetOfflineMode);
}

void Form1::gotoTheHelpPage_Click()
{
    gotoHelpPage();
}

QString Form1::currentService() const
{
    return m_serviceAddress.isEmpty() ? serviceAddress() : m_serviceAddress;
}

void Form1::updateSessionItems()
{
    ie5LogOut->setEnabled(sessionState(currentService()).loggedIn());
}

void Form1::ie5LogIn_Click()
{
    // Window-modal and not waited for: the window's event loop runs it like any other.
    auto *dialog = new LoginDialog(currentService(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this] {
        updateSessionItems();
        velmorix::MessageBox::information(this, sessionStatus(currentService()) + QLatin1Char('.'));
    });
    dialog->open();
}

void Form1::ie5UseCookies_Click()
{
    // Firefox's profiles are the likeliest place; any cookies.txt will do as well.
    QString strFolder = QDir::homePath() + QStringLiteral("/.mozilla/firefox");
    if (!QDir(strFolder).exists())
        strFolder = QDir::homePath();
    const QString strFile = FileChooser::openFile(
        this, QStringLiteral("Use Cookies from a File"), strFolder,
        QStringLiteral("Cookie files (cookies.sqlite cookies.txt *.txt);;All files (*)"));
    if (strFile.isEmpty())
        return;
    const LoginResult result = logInWithCookies(currentService(), strFile, QString());
    updateSessionItems();
    if (!result.bOk) {
        velmorix::MessageBox::information(this, QStringLiteral("Not logged in.") + kCrLf + result.strError);
        return;
    }
    velmorix::MessageBox::information(this, sessionStatus(currentService()) + QLatin1Char('.'));
}

void Form1::ie5LogOut_Click()
{
    QString strError;
    const bool ok = forgetSession(currentService(), &strError);
    updateSessionItems();
    if (!ok) {
        velmorix::MessageBox::information(this,
                                          QStringLiteral("The session was not removed.") + kCrLf + strError);
        return;
    }
    velmorix::MessageBox::information(this, QStringLiteral("Logged out."));
}

void Form1::Echo(const QString &strOutput, bool bClear)
{
    if (bClear)
        m_log->set(strOutput);
    else
        Echo2(strOutput);
}

void Form1::Echo2(const QString &strOutput)
{
    m_log->append(strOutput);
}

void Form1::Wait(int msec)
{
    if (msec <= 0 && m_lastEventPass.isValid() && !m_lastEventPass.hasExpired(kEventPassGapMs))
        return;
    m_log->flush(); // what the run wrote, on the screen in this pass
    hostWait(msec);
    m_lastEventPass.start();
}

bool Form1::bCancel() const
{
    return m_bCancel;
}

void Form1::MessageBox(const QString &strText)
{
    m_log->flush();
    velmorix::MessageBox::information(this, strText);
}

void Form1::reportNotWritten(const QString &strFile, const QString &strReason)
{
    // Said once the run is over, where the user looks: the log line scrolls away with the run.
    m_reportFailure = QStringLiteral("The report was not written:") + kCrLf + strFile + kCrLf + strReason;
}

void Form1::openFailed(const QString &strTarget, const QString &strReason)
{
    velmorix::MessageBox::information(this, QStringLiteral("This could not be opened:") + kCrLf + strTarget +
                                                kCrLf + strReason + QLatin1Char('.'));
}

void Form1::setServiceAddress(const QString &strAddress)
{
    m_serviceAddress = strAddress;
    updateSessionItems();
}

qsizetype Form1::logLength() const
{
    return m_log->length();
}

bool Form1::isRunning() const
{
    return m_running;
}

void Form1::setRunnerForTest(Runner runner)
{
    m_runner = std::move(runner);
}

} // namespace velmorix
