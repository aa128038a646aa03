// The progress log's box.
#include "app/LogBox.h"

#include "core/Ascii.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace velmorix {

LogBox::LogBox(QPlainTextEdit *box) : QObject(box), m_box(box)
{
    connect(m_box->document(), &QTextDocument::contentsChange, this, [this](int, int, int) {
        if (m_writing)
            return;
        // Typed by the user: count the widget's text, each line break as the CR LF it stands for.
        const QTextDocument *doc = m_box->document();
        m_length = doc->characterCount() - 1 + doc->blockCount() - 1;
        m_pendingCr = false;
    });
}

QString LogBox::displayForm(QString strText)
{
    // A CR LF split over two writes is still one line break.
    if (m_pendingCr && strText.startsWith(QLatin1Char('\n')))
        strText.remove(0, 1);
    m_pendingCr = strText.endsWith(QLatin1Char('\r'));
    strText.replace(kCrLf, QStringLiteral("\n"));
    strText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return strText;
}

void LogBox::set(const QString &strText)
{
    m_writing = true;
    m_pendingCr = false;
    m_box->setPlainText(displayForm(strText));
    m_length = strText.size();
    m_writing = false;
}

void LogBox::append(const QString &strText)
{
    if (m_length >= kLimit) {
        set(QStringLiteral("warning, log too long, truncated...") + kCrLf + strText);
        return;
    }
    m_writing = true;
    // A user who scrolled up to read keeps the view and the selection; at the end, the caret
    // goes to the end (dropping a selection) and the box follows the new line.
    const QScrollBar *bar = m_box->verticalScrollBar();
    const bool bFollow = bar->value() >= bar->maximum();
    QTextCursor end(m_box->document());
    end.movePosition(QTextCursor::End);
    end.insertText(displayForm(strText));
    if (bFollow) {
        m_box->setTextCursor(end);
        m_box->ensureCursorVisible();
    }
    m_length += strText.size();
    m_writing = false;
}

} // namespace velmorix
