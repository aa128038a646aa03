// The one message box of the program, and the auto-close switch the suites use.
#include "app/MessageBox.h"

#include <QMessageBox>
#include <QTimer>

namespace velmorix {

namespace {
bool autoClose = false;
QStringList texts;
} // namespace

void MessageBox::information(QWidget *parent, const QString &strText)
{
    // The texts carry CR LF line ends; a label wants plain line feeds.
    QString shown = strText;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Information, QStringLiteral("velmorix"), shown, QMessageBox::Ok, parent);
    // Reasons and texts may hold "<": never read them as markup.
    box.setTextFormat(Qt::PlainText);
    if (autoClose) {
        texts << strText;
        QTimer::singleShot(0, &box, &QMessageBox::accept);
    }
    box.exec();
}

void MessageBox::setAutoClose(bool bAutoClose)
{
    autoClose = bAutoClose;
}

QStringList MessageBox::shownTexts()
{
    return texts;
}

void MessageBox::clearShownTexts()
{
    texts.clear();
}

} // namespace velmorix
