// The journal service's flat client protocol: a form-encoded POST to <service>/interface/flat,
// answered by "key\nvalue\n" lines. Pure functions for the pieces that are text in, text out.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace velmorix {

// MD5 of the bytes as 32 lower-case hex digits.
QByteArray md5Hex(const QByteArray &data);
// The challenge-response proof: MD5-hex(challenge + MD5-hex(password)), the password as UTF-8.
QByteArray challengeResponse(const QByteArray &challenge, const QByteArray &password);
// The request body: letters and digits as they are, a space as "+", every other byte as %HH.
QByteArray flatForm(const QList<QPair<QByteArray, QByteArray>> &fields);
// The answer's pairs: the odd lines are keys, each followed by its value line (CR LF or LF).
// A key without a value line is dropped; a repeated key keeps its first value.
QHash<QByteArray, QByteArray> parseFlatAnswer(const QByteArray &body);

// The most of a service's message that is shown.
inline constexpr qsizetype kMaxServiceMessageChars = 300;
// A message of the service (errmsg) as a terminal or a dialog may show it: UTF-8 decoded, every
// control character and direction override replaced by U+FFFD, cut to kMaxServiceMessageChars
// with an ellipsis.
QString serviceMessage(const QByteArray &text);

} // namespace velmorix
