// The file dialog behind one door, so a test can choose the next file instead of a user.
#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace velmorix {

class FileChooser {
public:
    // The file the user chose to open; empty when the dialog was cancelled.
    static QString openFile(QWidget *parent, const QString &strCaption, const QString &strFolder,
                            const QString &strFilter);
    // Tests: the next dialog is not shown and answers this (an empty text: cancelled).
    static void setNextAnswer(std::optional<QString> strAnswer);
};

} // namespace velmorix
