// The SAX glue between libxml2 and the page walk, with the work budget that stops the parser on
// pages whose stray tags would cost the square of their number.
#include "page/HtmlParserDriver.h"

#include "page/PageWalk.h"

#include <libxml/parserInternals.h>

#include <climits>
#include <cstring>

namespace velmorix {

void parseHtmlEvents(QByteArrayView utf8, htmlSAXHandler &sax, void *userData,
                     const std::function<void(htmlParserCtxtPtr)> &ready)
{
    // The parser reads the caller's bytes where they are: a copy of its own would cost as much again
    // at the page cap.
    htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
    if (!ctxt)
        return;
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateStatic(
        utf8.data(), int(qMin<qsizetype>(utf8.size(), INT_MAX)), XML_CHAR_ENCODING_NONE);
    xmlParserInputPtr input = buffer ? xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE) : nullptr;
    if (!input) {
        if (buffer)
            xmlFreeParserInputBuffer(buffer);
        htmlFreeParserCtxt(ctxt);
        return;
    }
    inputPush(ctxt, input);
    sax.initialized = XML_SAX2_MAGIC; // so that errors go to serror, never to stderr

    htmlSAXHandlerPtr ownSax = ctxt->sax;
    ctxt->sax = &sax;
    ctxt->userData = userData;
    htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                 HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    // The bytes are UTF-8 whatever the page declares; IGNORE_ENC keeps libxml2 from re-reading them.
    if (xmlCharEncodingHandlerPtr utf8Handler = xmlFindCharEncodingHandler("UTF-8"))
        xmlSwitchToEncoding(ctxt, utf8Handler);
    if (ready)
        ready(ctxt);
    htmlParseDocument(ctxt);
    ctxt->sax = ownSax;
    ctxt->userData = ctxt;
    if (ctxt->myDoc)
        xmlFreeDoc(ctxt->myDoc);
    htmlFreeParserCtxt(ctxt);
}

namespace {

struct Pass {
    PageWalk *walk = nullptr;
    htmlParserCtxtPtr ctxt = nullptr;
    unsigned long long errorWork = 0;
    unsigned long long workBudget = 0;
    qsizetype cutAt = -1;
};

void onStartElement(void *userData, const xmlChar *name, const xmlChar **atts)
{
    static_cast<Pass *>(userData)->walk->startElement(name, atts);
}

void onEndElement(void *userData, const xmlChar *)
{
    static_cast<Pass *>(userData)->walk->endElement();
}

void onCharacters(void *userData, const xmlChar *chars, int length)
{
    if (length > 0)
        static_cast<Pass *>(userData)->walk->characters(reinterpret_cast<const char *>(chars),
                                                        std::size_t(length));
}

void onRawText(void *, const xmlChar *, int)
{
    // script and style content: never shown
}

void onError(void *userData, xmlErrorPtr error)
{
    auto &pass = *static_cast<Pass *>(userData);
    // A p end tag with no p open makes an empty paragraph in browsers; libxml2 drops it.
    if (error && error->code == XML_ERR_TAG_NAME_MISMATCH && error->str1 &&
        std::strcmp(error->str1, "p") == 0)
        pass.walk->strayParagraphEnd();
    // Most costly errors are stray tags, each costing libxml2 a look through every open element. An
    // end tag that closes the elements left open inside its own costs one error per element closed.
    static constexpr char kClosed[] = "Opening and ending tag mismatch";
    const bool closed =
        error && error->message && std::strncmp(error->message, kClosed, sizeof kClosed - 1) == 0;
    pass.errorWork += closed ? 1 : pass.walk->depth() + 1;
    if (pass.errorWork > pass.workBudget && !pass.walk->stopped()) {
        pass.walk->stop();
        if (const xmlParserInputPtr input = pass.ctxt->input;
            input && input->base && input->end > input->base)
            pass.cutAt = qsizetype(input->consumed) + qsizetype(input->cur - input->base);
        else
            pass.cutAt = 0;
        xmlStopParser(pass.ctxt);
    }
}

} // namespace

qsizetype walkHtml(QByteArrayView utf8, PageWalk &walk, unsigned long long workBudget)
{
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = onStartElement;
    sax.endElement = onEndElement;
    sax.characters = onCharacters;
    sax.ignorableWhitespace = onCharacters;
    sax.cdataBlock = onRawText;
    sax.serror = onError;
    Pass pass;
    pass.walk = &walk;
    pass.workBudget = workBudget;
    parseHtmlEvents(utf8, sax, &pass, [&](htmlParserCtxtPtr ctxt) {
        pass.ctxt = ctxt;
        walk.setDictionary(ctxt->dict);
    });
    return pass.cutAt;
}

} // namespace velmorix
