// One pass of libxml2's HTML parser over a page: the link targets as written, the first base href
// and the body's innerText. It listens to the parser's events and builds no tree, so a page of any
// depth is read whole, in time and memory proportional to its size.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace velmorix {

struct HtmlScan {
    QList<QString> hrefs;            // href of every a and area, in document order, as written
    std::optional<QString> baseHref; // of the first base element that has one
    QString innerText;               // empty when the page has no body
};

// utf8 must be valid UTF-8 without NUL bytes; its own meta charset declarations are ignored.
HtmlScan scanHtml(QByteArrayView utf8);

} // namespace velmorix
