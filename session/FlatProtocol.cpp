// The flat protocol's pieces.
#include "session/FlatProtocol.h"

#include <QCryptographicHash>

namespace velmorix {

QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray challengeResponse(const QByteArray &challenge, const QByteArray &password)
{
    QByteArray hashed = md5Hex(password);
    const QByteArray proof = md5Hex(challenge + hashed);
    // The password's hash opens the account as well as the password does: not kept either.
    hashed.fill('\0');
    return proof;
}

QByteArray flatForm(const QList<QPair<QByteArray, QByteArray>> &fields)
{
    static const char hex[] = "0123456789ABCDEF";
    auto encode = [](const QByteArray &text, QByteArray &out) {
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
                out += c;
            } else if (u == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[u >> 4];
                out += hex[u & 0xf];
            }
        }
    };
    QByteArray body;
    for (const auto &field : fields) {
        if (!body.isEmpty())
            body += '&';
        encode(field.first, body);
        body += '=';
        encode(field.second, body);
    }
    return body;
}

QHash<QByteArray, QByteArray> parseFlatAnswer(const QByteArray &body)
{
    QList<QByteArray> lines = body.split('\n');
    // The text after the last line break is a line only when it holds something.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QHash<QByteArray, QByteArray> pairs;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        QByteArray key = lines.at(i);
        QByteArray value = lines.at(i + 1);
        if (key.endsWith('\r'))
            key.chop(1);
        if (value.endsWith('\r'))
            value.chop(1);
        if (!pairs.contains(key))
            pairs.insert(key, value);
    }
    return pairs;
}

namespace {

// Characters that would act on a terminal or reorder what is shown rather than be shown.
bool isUnsafe(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f || c == 0x061c;
}

} // namespace

QString serviceMessage(const QByteArray &text)
{
    const QString decoded = QString::fromUtf8(text.left(kMaxServiceMessageChars * 4 + 4));
    QString shown;
    qsizetype count = 0;
    for (const char32_t c : decoded.toUcs4()) {
        if (count == kMaxServiceMessageChars) {
            shown += QChar(0x2026);
            break;
        }
        if (isUnsafe(c))
            shown += QChar(QChar::ReplacementCharacter);
        else
            shown += QString::fromUcs4(&c, 1);
        ++count;
    }
    return shown.trimmed();
}

} // namespace velmorix
