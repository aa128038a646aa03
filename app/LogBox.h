// The progress log's box: what the runs write (CR LF line ends, single dots), shown as lines,
// counted as written, cut to a warning line at the log's limit, and followed to its end only
// while the user has not scrolled away to read. The user reads, selects and copies; only the
// program writes.
#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

namespace velmorix {

class LogBox final : public QObject {
    Q_OBJECT

public:
    // Once the log holds this many characters, the next write replaces it with a warning line.
    static constexpr qsizetype kLimit = 65000;

    explicit LogBox(QPlainTextEdit *box);

    // The log becomes strText.
    void set(const QString &strText);
    // strText appended at the end (or the warning line and strText, at the limit).
    void append(const QString &strText);
    // The log's length as written: each CR LF counts two characters.
    qsizetype length() const { return m_length; }
    // While a run goes on, its writes are counted at once but reach the box together at the next
    // flush(), made where the window handles its events: the box shows the same text, laid out once
    // for many writes instead of once a write. Turning it off flushes.
    void setDeferred(bool bDeferred);
    void flush();
    // True while the view keeps to the end: the user has not scrolled away from it.
    bool following() const { return m_follow; }

private:
    QString displayForm(QString strText);
    bool endInView() const;
    void toEnd();

    QPlainTextEdit *m_box;
    qsizetype m_length = 0;
    bool m_pendingCr = false; // the last write ended in CR: a LF that starts the next is its pair
    bool m_follow = true;
    bool m_moving = false; // the box itself moves the view: no user's scroll
    bool m_deferred = false;
    QString m_pending; // written, in display form, not yet in the box
};

} // namespace velmorix
