// The parser decision, measured: the same page walk (display, white space, tables, links) fed once by
// libxml2's HTML parser over the rewritten markup, as the loader does, and once by Gumbo's tree
// (the standard's tokenizer and tree construction), on the same pages. For each: agreement with the
// text headless Chromium gave (tests/page/data/chromium.tsv, white space collapsed) over the
// documentation corpus, the written journal-shaped cases and the web-platform-tests cases; and the
// speed of parse and walk on the corpus and on generated journal pages.
//   bench_gumbo [--reps N] [--list]      --list names the cases where one of the two differs
//
// Both parsers drive the same page walk (PageWalk).
#include "bench/JournalPages.h"
#include "page/Charset.h"
#include "page/HtmlScan.h"
#include "page/PageParser.h"
#include "page/PageWalk.h"
#include "tests/page/Differential.h"

#include <QCoreApplication>
#include <QUrl>

#include <gumbo.h>
#include <libxml/parser.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

using namespace Qt::StringLiterals;
using namespace velmorix;
using namespace velmorix::test;

namespace {

void walkGumbo(PageWalk &w, xmlDictPtr dict, const GumboNode *node)
{
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        for (unsigned i = 0; i < node->v.document.children.length; ++i)
            walkGumbo(w, dict, static_cast<const GumboNode *>(node->v.document.children.data[i]));
        return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement &e = node->v.element;
        std::string name;
        if (e.tag != GUMBO_TAG_UNKNOWN) {
            name = gumbo_normalized_tagname(e.tag);
        } else {
            GumboStringPiece original = e.original_tag;
            gumbo_tag_from_original_text(&original);
            name.assign(original.data, original.length);
            for (char &c : name)
                c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        // Names from the parser's dictionary, as libxml2 gives them: the walk caches by address.
        const xmlChar *interned =
            xmlDictLookup(dict, reinterpret_cast<const xmlChar *>(name.data()), int(name.size()));
        std::vector<const xmlChar *> atts;
        atts.reserve(e.attributes.length * 2 + 1);
        for (unsigned i = 0; i < e.attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
            atts.push_back(reinterpret_cast<const xmlChar *>(a->name));
            atts.push_back(reinterpret_cast<const xmlChar *>(a->value));
        }
        atts.push_back(nullptr);
        w.startElement(interned, atts.size() > 1 ? atts.data() : nullptr);
        for (unsigned i = 0; i < e.children.length; ++i)
            walkGumbo(w, dict, static_cast<const GumboNode *>(e.children.data[i]));
        w.endElement();
        return;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        // Script and style text too: the walk hides it unless the element's own style shows it.
        w.characters(node->v.text.text, std::strlen(node->v.text.text));
        return;
    case GUMBO_NODE_COMMENT:
        return;
    }
}

HtmlScan scanWithGumbo(QByteArrayView utf8)
{
    HtmlScan scan;
    xmlDictPtr dict = xmlDictCreate();
    PageWalk walk(scan, nullptr);
    walk.setDictionary(dict);
    walk.reserve(std::size_t(utf8.size() / 2));
    GumboOutput *output =
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), std::size_t(utf8.size()));
    walkGumbo(walk, dict, output->document);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    scan.innerText = walk.innerText();
    xmlDictFree(dict);
    return scan;
}

// The page in UTF-8 as the loader reads it, a later meta declaration changing a guessed charset.
QByteArray utf8Of(const QByteArray &bytes, const QByteArray &contentType)
{
    CharsetChoice charset = sniffCharset(bytes, contentType, true);
    if (charset.tentative) {
        const QList<QByteArray> labels = scanHtml(decodeToUtf8(bytes, charset)).metaCharsets;
        for (const QByteArray &label : labels) {
            QByteArray declared = charsetForLabel(label);
            if (declared.startsWith("UTF-16"))
                declared = QByteArrayLiteral("UTF-8");
            if (declared.isEmpty())
                continue;
            if (declared != charset.name)
                charset = CharsetChoice{declared, 0, declared == "UTF-8"};
            break;
        }
    }
    return decodeToUtf8(bytes, charset);
}

void print(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

template <typename Scan> double megabytesPerSecond(const QList<QByteArray> &pages, int reps, Scan scan)
{
    qint64 bytes = 0;
    std::size_t sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r) {
        for (const QByteArray &page : pages) {
            sink += std::size_t(scan(page).innerText.size());
            bytes += page.size();
        }
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (sink == 0)
        print(u"no text at all"_s);
    return double(bytes) / 1e6 / spent.count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype repsAt = args.indexOf(u"--reps"_s);
    const int reps = repsAt > 0 && repsAt + 1 < args.size() ? qMax(1, args[repsAt + 1].toInt()) : 5;
    const bool list = args.contains(u"--list"_s);
    xmlInitParser();

    const QMap<QString, Expectation> expected = readExpectations(differentialDataDir() + u"/chromium.tsv"_s);
    QList<DiffCase> cases = corpusCases();
    cases += writtenCases();
    cases += ruleCases();

    // Agreement, by group: both parsers against the same record.
    QMap<QString, std::array<int, 3>> groups; // libxml2 agrees, Gumbo agrees, cases
    QList<QByteArray> corpusUtf8;
    for (const DiffCase &c : std::as_const(cases)) {
        const auto e = expected.constFind(c.id);
        if (e == expected.cend() || e->bytesHash != hashOf(c.bytes))
            continue;
        const QByteArray utf8 = utf8Of(c.bytes, c.contentType);
        const QString ours = collapsedText(parsePage(c.bytes, c.contentType, QUrl(c.url)).body.innerText);
        const QString gumbo = collapsedText(QString(scanWithGumbo(utf8).innerText));
        auto &g = groups[c.id.section(u':', 0, 0)];
        const bool oursAgrees = hashOf(ours.toUtf8()) == e->textHash;
        const bool gumboAgrees = hashOf(gumbo.toUtf8()) == e->textHash;
        g[0] += oursAgrees;
        g[1] += gumboAgrees;
        if (list && !(oursAgrees && gumboAgrees))
            print(u"%1 %2 %3"_s.arg(oursAgrees ? u"   "_s : u"ours"_s, gumboAgrees ? u"     "_s : u"gumbo"_s,
                                    c.id));
        if (list && oursAgrees && !gumboAgrees) {
            qsizetype i = 0;
            while (i < ours.size() && i < gumbo.size() && ours[i] == gumbo[i])
                ++i;
            const qsizetype from = qMax<qsizetype>(0, i - 60);
            print(u"    chromium: …"_s + ours.mid(from, 140) + u"\n    Gumbo:    …"_s + gumbo.mid(from, 140));
        }
        ++g[2];
        if (c.id.startsWith(u"corpus:"_s))
            corpusUtf8 << utf8;
    }
    print(u"text agreeing with chromium, white space collapsed:   libxml2 + rewrite   Gumbo"_s);
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        print(u"  %1 (%2 cases)   %3   %4"_s.arg(it.key()).arg((*it)[2]).arg((*it)[0]).arg((*it)[1]));

    // Speed of parse and walk on the same UTF-8 bytes, the two interleaved.
    QList<QByteArray> journal;
    for (unsigned seed = 1; seed <= 8; ++seed)
        journal << bench::journalPage(100 * 1024, seed).toUtf8();
    qint64 corpusBytes = 0;
    for (const QByteArray &p : std::as_const(corpusUtf8))
        corpusBytes += p.size();
    print(u"parse and walk, MB/s (%1 corpus pages, %2 MB; 8 journal pages of 100 KiB), median of %3:"_s
              .arg(corpusUtf8.size())
              .arg(double(corpusBytes) / 1e6, 0, 'f', 1)
              .arg(reps));
    for (const auto &[label, pages] :
         {std::pair{u"corpus"_s, corpusUtf8}, std::pair{u"journal"_s, journal}}) {
        QList<double> ours, gumbo;
        for (int r = 0; r < reps; ++r) {
            ours << megabytesPerSecond(pages, 3, [](const QByteArray &p) { return scanHtml(p); });
            gumbo << megabytesPerSecond(pages, 3, [](const QByteArray &p) { return scanWithGumbo(p); });
        }
        std::sort(ours.begin(), ours.end());
        std::sort(gumbo.begin(), gumbo.end());
        print(u"  %1   libxml2 + rewrite %2   Gumbo %3"_s.arg(label)
                  .arg(ours[reps / 2], 0, 'f', 1)
                  .arg(gumbo[reps / 2], 0, 'f', 1));
    }
    return 0;
}
