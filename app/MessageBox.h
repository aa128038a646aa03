// Message boxes behind one door, so a test can answer the next one instead of a user.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace velmorix {

class MessageBox {
public:
    // An information box with one OK button and the title "velmorix"; returns when it is closed.
    static void information(QWidget *parent, const QString &strText);
    // Tests: the next boxes close at once; their texts are kept in shownTexts().
    static void setAutoClose(bool bAutoClose);
    static QStringList shownTexts();
    static void clearShownTexts();
};

} // namespace velmorix
