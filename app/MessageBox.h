// Message boxes behind one door, so a test can answer the boxes it expects instead of a user.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace velmorix {

class MessageBox {
public:
    // An information box with one OK button and the title "velmorix"; returns when it is closed.
    static void information(QWidget *parent, const QString &strText);

    // Tests: boxes never wait for a user. The next `count` boxes are answered (closed at once,
    // their texts kept in shownTexts()); a box beyond them is closed too, but kept in
    // unexpectedTexts(), which a suite checks after each test.
    static void setTestMode(bool bTestMode);
    static void expect(int count = 1);
    static QStringList shownTexts();
    static QStringList unexpectedTexts();
    // Answers armed by expect() that no box took.
    static int pendingAnswers();
    // Clears the texts and the armed answers, for the next test.
    static void reset();
};

} // namespace velmorix
