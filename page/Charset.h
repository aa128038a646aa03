// Which character set the bytes of a page are in, and their decoding to text (ICU converters).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace velmorix {

// How a page's bytes are to be read.
struct CharsetChoice {
    QByteArray name;         // a label ICU opens ("UTF-8", "windows-1251", "KOI8-R", ...)
    qsizetype bomLength = 0; // bytes of a byte-order mark to skip
    bool utf8 = false;
    bool checkedUtf8 = false; // utf8, and the bytes were found well formed while sniffing
    // Found by a guess (a meta prescan, the bytes' statistics, the default) rather than a byte-order
    // mark or the server: a meta declaration the parser meets later changes it.
    bool tentative = false;
};

enum class Utf8Check { Valid, TruncatedAtEnd, Invalid };

// The converter name for a charset label as browsers read it (surrounding blanks and quotes ignored,
// any case); empty when the label names no charset this build can decode.
QByteArray charsetForLabel(QByteArrayView label);

// The charset of the first meta declaration (<meta charset> or <meta http-equiv="Content-Type"
// content="...charset=...">) in the given start of a page that names one this build can decode, as
// charsetForLabel gives it; empty when there is none.
QByteArray metaCharset(QByteArrayView head);

// The charset label in the content attribute of a meta http-equiv="Content-Type" ("text/html;
// charset=koi8-r"); empty when it names none.
QByteArray charsetFromMetaContent(QByteArrayView content);

// Among windows-1251, KOI8-R, IBM866, ISO-8859-5 and x-mac-cyrillic for Cyrillic bytes without a
// label, by the Russian letters each would make of them; windows-1251 when nothing tells them apart.
QByteArray guessCyrillicCharset(QByteArrayView bytes);

// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF); a sequence cut off by
// the end of the bytes is told apart, since a page cut short still is UTF-8.
Utf8Check checkUtf8(QByteArrayView bytes);

// A byte-order mark first, then the charset parameter of contentType, then (when bMeta) a meta
// declaration in the first 1024 bytes, then UTF-8 when the bytes are UTF-8, else the Cyrillic guess.
CharsetChoice sniffCharset(QByteArrayView bytes, QByteArrayView contentType, bool bMeta);

// The bytes (after any byte-order mark) as text: malformed bytes become U+FFFD, and so do NUL
// characters, which would otherwise end the text early for the code that reads it.
QString decodeBytes(QByteArrayView bytes, const CharsetChoice &choice);

// The same text as UTF-8, converted in one pass (what the HTML parser reads), NUL characters kept:
// the markup's reading decides what becomes of them.
QByteArray decodeToUtf8(QByteArrayView bytes, const CharsetChoice &choice);

} // namespace velmorix
