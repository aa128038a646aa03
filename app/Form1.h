// The main window: the five fields, "Search!" and "Cancel Search", the progress log Output2 and the
// menus; their twips layout, the option interlock, the search command, and the window's side of a
// run (Echo, Echo2, Wait, bCancel, its message box).
#pragma once

#include "app/SearchPlan.h"
#include "search/RunHost.h"
#include "search/Scan.h"
#include "settings/SettingsCommands.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>

#include <functional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace velmorix {

class LogBox;

struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class Form1 final : public QMainWindow, public RunHost {
    Q_OBJECT

public:
    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    void Echo(const QString &strOutput, bool bClear) override;
    void Echo2(const QString &strOutput) override;
    void Wait(int msec) override;
    bool bCancel() const override;
    void MessageBox(const QString &strText) override;
    void reportNotWritten(const QString &strFile, const QString &strReason) override;
    // Nothing on the desktop opened strTarget (the report, the help page): one box says so.
    void openFailed(const QString &strTarget, const QString &strReason);

    // The journal service address of the next runs; empty: the setting serviceAddress().
    void setServiceAddress(const QString &strAddress);
    // A control's position and size in twips, as the window last set them.
    TwipsRect twipsGeometry(const QString &name) const;
    // The log's length as written: each CR LF counts two characters.
    qsizetype logLength() const;
    // True from the search command's first step until its run has returned.
    bool isRunning() const;

    using Runner = std::function<RunEnd(RunKind, RunHost &, const RunOptions &, const RunParameters &)>;
    // Tests: the run the search command calls instead of Scan/RegScan; an empty one restores them.
    void setRunnerForTest(Runner runner);

public Q_SLOTS:
    void Form_Load();
    void Form_Resize();
    void SearchButton_Click();
    void CancelSearchButton_Click();
    void useRegExps_Click();
    void assumeDosFilemasks_Click();
    void assumeOrAndNot_Click();
    void help_Click();
    void ie5TurnGraphicsOff_Click(int Index);
    void ie5TurnGraphicsOn_Click(int Index);
    void ie5SetOfflineMode_Click(int Index);
    void ie5SetOnlineMode_Click(int Index);
    void gotoTheHelpPage_Click();
    void ie5LogIn_Click();
    void ie5UseCookies_Click();
    void ie5LogOut_Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createMenus();
    QAction *addItem(QMenu *menu, const char *name, const QString &strCaption);
    template <class W> W *addControl(W *widget, const char *name, TwipsRect rect);
    void place(QWidget *widget);
    void setTwips(QWidget *widget, const TwipsRect &rect);
    void runSettingsItem(SettingsCommand command, QAction *clicked, QAction *other);
    RunEnd startRun(RunKind kind, const RunOptions &options, const RunParameters &params);
    QString currentService() const;
    void updateSessionItems();

    QLabel *NickLabel = nullptr;
    QLineEdit *EditNick = nullptr;
    QLabel *YearLabel = nullptr;
    QLineEdit *EditYear = nullptr;
    QLabel *MonthsLabel = nullptr;
    QLineEdit *FromMonthEdit = nullptr;
    QFrame *Line2 = nullptr;
    QLineEdit *ToMonthEdit = nullptr;
    QLabel *SearchStringLabel = nullptr;
    QLineEdit *SearchStringEdit = nullptr;
    QPushButton *SearchButton = nullptr;
    QPlainTextEdit *Output2 = nullptr;
    QPushButton *CancelSearchButton = nullptr;

    QMenu *ie5 = nullptr;
    QAction *ie5TurnGraphicsOff = nullptr;
    QAction *ie5TurnGraphicsOn = nullptr;
    QAction *ie5SetOfflineMode = nullptr;
    QAction *ie5SetOnlineMode = nullptr;
    QAction *ie5LogIn = nullptr;
    QAction *ie5UseCookies = nullptr;
    QAction *ie5LogOut = nullptr;
    QMenu *advanced = nullptr;
    QAction *useRegExps = nullptr;
    QAction *assumeDosFilemasks = nullptr;
    QAction *assumeOrAndNot = nullptr;
    QAction *searchEachPostOnce = nullptr;
    QMenu *other = nullptr;
    QAction *menuSavePages = nullptr;
    QAction *menuSaveMatchingPagesOnly = nullptr;
    QMenu *help = nullptr;
    QAction *gotoTheHelpPage = nullptr;

    QHash<const QWidget *, TwipsRect> m_twips;
    QSize m_laidOutFor; // the outer size of the last layout pass
    bool m_bCancel = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
    LogBox *m_log = nullptr;       // Output2's contents, owned by it
    QElapsedTimer m_lastEventPass; // when Wait last handled the window's events
    QString m_reportFailure;       // the box to show once the run is over, when its report was not written
    QString m_serviceAddress;
    Runner m_runner;
};

} // namespace velmorix
