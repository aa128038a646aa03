// One pass of libxml2's HTML parser over a page: the link targets as written, the first base href
// and the body's innerText. The walk listens to the parser's events and builds no tree, so a page
// of any depth is read whole, in time and memory proportional to its size.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmorix {

class InnerTextBuilder;

// Follows the walk for a reader of the page's structure (the entry of a journal post): sees every
// element open and close, and names the builders that take the innerText of the elements open at
// that point alongside the page's own, so every part keeps the page's innerText rules.
class ScanObserver {
public:
    virtual ~ScanObserver() = default;
    // attributes: name, value, name, value, ..., nullptr; UTF-8, a value nullptr when not given.
    virtual void startElement(const char *name, const char *const *attributes) = 0;
    virtual void endElement() = 0;
    // Read by the walk at every piece of text; the observer changes its content as elements open
    // and close.
    virtual const std::vector<InnerTextBuilder *> &followers() const = 0;
};

struct HtmlScan {
    QList<QString> hrefs;            // href of every a and area, in document order, as written
    std::optional<QString> baseHref; // of the first base element that has one
    QString innerText;               // empty when the page has no body
    // Where the work budget stopped the parser, in percent of the bytes read; -1 when read whole.
    int cutAtPercent = -1;
    // The charset labels of the page's meta declarations (a charset attribute, or the content of an
    // http-equiv="Content-Type"), in document order: a browser's parser switches to the first it knows.
    QList<QByteArray> metaCharsets;
};

// utf8 must be valid UTF-8 (NUL characters are read as browsers read them); its meta charset
// declarations are only collected.
// newObserver, when given, makes the observer of the walk over the page.
// inputRead, when given, is called once utf8 is no longer read (it has been rewritten for the
// parser), before the parse, so that the caller can let the bytes go first.
HtmlScan scanHtml(QByteArrayView utf8, const std::function<ScanObserver *()> &newObserver = {},
                  const std::function<void()> &inputRead = {});

} // namespace velmorix
