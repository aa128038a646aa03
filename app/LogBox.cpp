// The progress log's box.
#include "app/LogBox.h"

#include "core/Ascii.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

namespace velmorix {

LogBox::LogBox(QPlainTextEdit *box) : QObject(box), m_box(box)
{
    // Read-only to the keyboard, which still moves the caret and selects, so a user reads and
    // copies with the keys as with the mouse.
    m_box->setReadOnly(true);
    m_box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QScrollBar *bar = m_box->verticalScrollBar();
    // Whether to follow is the user's choice, read from where they left the view. The bar's range
    // lags behind text not yet laid out, so it cannot tell at a write whether the view was at the end.
    // The bar tells of the wheel and the bar's own controls; the keys and a drag that selects move
    // the view without a word from the bar, and only the view's scroll tells of them.
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!m_moving)
            m_follow = endInView();
    });
    connect(m_box, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int dy) {
        if (dy != 0 && !m_moving)
            m_follow = endInView();
    });
    // The range grows as the layout catches up: a following view goes along to the new end.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int) {
        if (m_follow)
            toEnd();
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

bool LogBox::endInView() const
{
    const QScrollBar *bar = m_box->verticalScrollBar();
    if (bar->value() >= bar->maximum())
        return true;
    // A caret taken to the end by the keys shows the last line a step short of the bar's end.
    QTextCursor end(m_box->document());
    end.movePosition(QTextCursor::End);
    return m_box->viewport()->rect().contains(m_box->cursorRect(end));
}

void LogBox::toEnd()
{
    QScrollBar *bar = m_box->verticalScrollBar();
    m_moving = true;
    bar->setValue(bar->maximum());
    m_moving = false;
}

void LogBox::set(const QString &strText)
{
    m_pending.clear();
    m_moving = true;
    m_pendingCr = false;
    m_box->setPlainText(displayForm(strText));
    m_length = strText.size();
    m_moving = false;
    m_follow = true;
    toEnd();
}

void LogBox::append(const QString &strText)
{
    if (m_length >= kLimit) {
        set(QStringLiteral("warning, log too long, truncated...") + kCrLf + strText);
        return;
    }
    m_length += strText.size();
    m_pending += displayForm(strText);
    if (!m_deferred)
        flush();
}

void LogBox::setDeferred(bool bDeferred)
{
    m_deferred = bDeferred;
    if (!bDeferred)
        flush();
}

void LogBox::flush()
{
    if (m_pending.isEmpty())
        return;
    // Written past the caret and any selection, which stay where the user put them.
    m_moving = true;
    QTextCursor end(m_box->document());
    end.movePosition(QTextCursor::End);
    end.insertText(std::exchange(m_pending, QString()));
    m_moving = false;
    if (m_follow)
        toEnd();
}

} // namespace velmorix
