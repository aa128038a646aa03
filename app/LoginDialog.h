// "Log In…": user name and password for the journal service; the service's own error text is shown
// in the dialog as it sends it, and the dialog stays open for another try.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmorix {

class LoginDialog final : public QDialog {
    Q_OBJECT

public:
    LoginDialog(const QString &strService, QWidget *parent = nullptr);

    // Who was logged in, once the dialog has been accepted.
    QString user() const { return m_strUser; }

private:
    void tryLogin();

    QString m_strService;
    QString m_strUser;
    QLineEdit *LoginUser = nullptr;
    QLineEdit *LoginPassword = nullptr;
    QLabel *LoginError = nullptr;
    QPushButton *LoginOk = nullptr;
};

} // namespace velmorix
