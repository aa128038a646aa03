// The one message box of the program, and the answers the suites give it.
#include "app/MessageBox.h"

#include "core/Ascii.h"

#include <QMessageBox>
#include <QTimer>

namespace velmorix {

namespace {
bool testMode = false;
int answers = 0;
QStringList texts;
QStringList unexpected;
} // namespace

void MessageBox::information(QWidget *parent, const QString &strText)
{
    // The texts carry CR LF line ends; a label wants plain line feeds.
    QString shown = strText;
    shown.replace(kCrLf, QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Information, QStringLiteral("velmorix"), shown, QMessageBox::Ok, parent);
    // Reasons and texts may hold "<": never read them as markup.
    box.setTextFormat(Qt::PlainText);
    if (testMode) {
        if (answers > 0) {
            --answers;
            texts << strText;
        } else {
            unexpected << strText;
        }
        QTimer::singleShot(0, &box, &QMessageBox::accept);
    }
    box.exec();
}

void MessageBox::setTestMode(bool bTestMode)
{
    testMode = bTestMode;
}

void MessageBox::expect(int count)
{
    answers += count;
}

QStringList MessageBox::shownTexts()
{
    return texts;
}

QStringList MessageBox::unexpectedTexts()
{
    return unexpected;
}

int MessageBox::pendingAnswers()
{
    return answers;
}

void MessageBox::reset()
{
    answers = 0;
    texts.clear();
    unexpected.clear();
}

} // namespace velmorix
