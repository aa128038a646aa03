// Page parsing: bytes of a loaded page in, its text, links and visible body text out.
#pragma once

#include "page/HtmlDocument.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace velmorix {

// The page as text: the charset of a byte-order mark, else of contentType, else of a meta
// declaration, else UTF-8 when the bytes are valid UTF-8, else windows-1251 or KOI8-R as the bytes
// suggest. A label no converter
// knows is passed over. Malformed bytes and NUL characters become U+FFFD.
QString decodePage(const QByteArray &bytes, const QByteArray &contentType);

struct ParseOptions {
    bool findEntry = false; // also find the post a journal post page shows (HtmlDocument::entry)
};

// A loaded page as the runs see it. A body that is not HTML or text gives no links and an empty text.
// Given the only reference to bytes (std::move), it frees them before the text is made.
HtmlDocument parsePage(QByteArray bytes, const QByteArray &contentType, const QUrl &finalUrl,
                       ParseOptions options = {});

// The page shown for a load that failed: its text names the address and the failure, which is also
// its failure.
HtmlDocument errorPage(const QUrl &url, const QString &strFailure);

} // namespace velmorix
