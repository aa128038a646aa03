#include "app/MessageBox.h"
namespace velmorix {
void MessageBox::information(QWidget *, const QString &) {}
void MessageBox::setAutoClose(bool) {}
QStringList MessageBox::shownTexts() { return {}; }
void MessageBox::clearShownTexts() {}
} // namespace velmorix
