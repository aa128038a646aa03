// The login dialog. The password field is emptied as soon as it has been read, whatever the answer.
#include "app/LoginDialog.h"

#include "session/Login.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmorix {

LoginDialog::LoginDialog(const QString &strService, QWidget *parent)
    : QDialog(parent), m_strService(strService)
{
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Log In"));
    auto *layout = new QVBoxLayout(this);
    auto *where = new QLabel(QStringLiteral("Log in to %1").arg(strService), this);
    where->setTextFormat(Qt::PlainText);
    layout->addWidget(where);

    auto *form = new QFormLayout;
    LoginUser = new QLineEdit(this);
    LoginUser->setObjectName(QStringLiteral("LoginUser"));
    LoginPassword = new QLineEdit(this);
    LoginPassword->setObjectName(QStringLiteral("LoginPassword"));
    LoginPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("User name:"), LoginUser);
    form->addRow(QStringLiteral("Password:"), LoginPassword);
    layout->addLayout(form);

    LoginError = new QLabel(this);
    LoginError->setObjectName(QStringLiteral("LoginError"));
    // The service's text may hold "<": never read it as markup.
    LoginError->setTextFormat(Qt::PlainText);
    LoginError->setWordWrap(true);
    LoginError->hide();
    layout->addWidget(LoginError);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    LoginOk = buttons->button(QDialogButtonBox::Ok);
    LoginOk->setObjectName(QStringLiteral("LoginOk"));
    LoginOk->setText(QStringLiteral("Log In"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("LoginCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogin);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    LoginUser->setFocus();
}

void LoginDialog::tryLogin()
{
    if (LoginUser->text().trimmed().isEmpty()) {
        // Nothing to ask the service: the name is what is missing, so the focus stays there.
        LoginError->setText(QStringLiteral("no user name"));
        LoginError->show();
        LoginUser->setFocus();
        return;
    }
    QByteArray password = LoginPassword->text().toUtf8();
    LoginPassword->clear();
    LoginOk->setEnabled(false);
    // The answer comes through the window's event loop: the window goes on meanwhile.
    logInWithPassword(m_strService, LoginUser->text(), password, this, [this](const LoginResult &result) {
        LoginOk->setEnabled(true);
        if (!result.bOk) {
            LoginError->setText(result.strError);
            LoginError->show();
            LoginPassword->setFocus();
            return;
        }
        m_strUser = result.strUser;
        accept();
    });
}

} // namespace velmorix
