// The desktop's secret store (the Secret Service or KWallet, through QtKeychain), holding one
// entry: the program's sessions. Every call waits for its answer, bounded, without an event loop of its own.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmorix {

struct SecretRead {
    enum class Answer { Found, NotFound, Unavailable };
    Answer answer = Answer::Unavailable;
    QByteArray data;
};

SecretRead readSecret();
bool writeSecret(const QByteArray &data, QString *strError);
// True when the entry is gone (or never was).
bool deleteSecret(QString *strError);

} // namespace velmorix
