// libxml2's HTML parser, set up once for every reader of pages: UTF-8 bytes read in place, whatever
// the page declares, no network, errors to the handler's serror and never to stderr.
#pragma once

#include <QByteArrayView>

#include <libxml/HTMLparser.h>

#include <functional>

namespace velmorix {

// One pass over utf8 with sax's events, userData handed to each. ready, when given, sees the
// parser's context before the parse (its name dictionary, a stop from a handler).
void parseHtmlEvents(QByteArrayView utf8, htmlSAXHandler &sax, void *userData,
                     const std::function<void(htmlParserCtxtPtr)> &ready = {});

class PageWalk;

// One pass of the parser into walk. workBudget bounds the parser's cost of stray tags; a pass that
// spends it is stopped, and the bytes read by then are returned (-1 when read whole).
qsizetype walkHtml(QByteArrayView utf8, PageWalk &walk, unsigned long long workBudget);

} // namespace velmorix
