// The percent-escaping of an address's parts: which characters each part escapes, and characters
// beyond ASCII as the bytes of UTF-8 or, in a query, of the page's charset.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace velmorix {

enum class EscapeSet {
    C0Control, // controls and everything beyond ASCII: opaque paths and hosts
    Fragment,  // and space " < > `
    Query,     // and space " # < > ' (the browser escapes the apostrophe in every query)
    Path,      // a query's and ? ^ ` { } |
    Userinfo,  // a path's and / : ; = @ [ \ ]
};

bool isEscaped(char16_t c, EscapeSet set);

// text appended to out, escaped by set, as UTF-8 (a lone surrogate as U+FFFD).
void appendEscaped(QString &out, QStringView text, EscapeSet set);

// A query appended to out, written in charset (UTF-8 when empty or unknown): a character the
// charset lacks becomes an escaped "&#NNNN;", as browsers write it.
void appendEscapedQuery(QString &out, QStringView text, const QByteArray &charset);

} // namespace velmorix
