// The one file dialog of the program.
#include "app/FileChooser.h"

#include <QFileDialog>

namespace velmorix {

namespace {
std::optional<QString> nextAnswer;
} // namespace

QString FileChooser::openFile(QWidget *parent, const QString &strCaption, const QString &strFolder,
                              const QString &strFilter)
{
    if (nextAnswer) {
        const QString strAnswer = *nextAnswer;
        nextAnswer.reset();
        return strAnswer;
    }
    return QFileDialog::getOpenFileName(parent, strCaption, strFolder, strFilter);
}

void FileChooser::setNextAnswer(std::optional<QString> strAnswer)
{
    nextAnswer = std::move(strAnswer);
}

} // namespace velmorix
