// The progress log's box: what the runs write (CR LF line ends, single dots), shown as lines,
// counted as written, cut to a warning line at the log's limit, and followed to its end only
// while the user has not scrolled away to read.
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

private:
    QString displayForm(QString strText);

    QPlainTextEdit *m_box;
    qsizetype m_length = 0;
    bool m_writing = false;
    bool m_pendingCr = false; // the last write ended in CR: a LF that starts the next is its pair
};

} // namespace velmorix
