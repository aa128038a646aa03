// Records what headless Chromium gives as the text of every differential case (the corpus pages,
// the written cases and the innerText rules) into data/chromium.tsv, or compares it with the
// loader's text at once; the same for the outside suites of a folder (see outsideCases):
//   record_chromium                        record
//   record_chromium --compare              print the cases where the loader's text differs
//   record_chromium --outside DIR [--record | --list]
//                                          agreement on DIR's suites; --record keeps their hashes
//                                          in data/outside.tsv, --list prints each difference
//   record_chromium --wpt FILE DIR         take the plain cases of the web-platform-tests innerText
//                                          getter table (getter-tests.js) into DIR/wpt-innertext.html
#include "page/PageParser.h"
#include "tests/page/BrowserText.h"
#include "tests/page/Differential.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace velmorix;
using namespace velmorix::test;

namespace {

QString ourText(const QByteArray &bytes, const QByteArray &contentType, const QString &url)
{
    QString text = parsePage(bytes, contentType, QUrl(url)).body.innerText;
    text.replace(u"\r\n"_s, u"\n"_s);
    return text;
}

QString ourLinks(const QByteArray &bytes, const QByteArray &contentType, const QString &url)
{
    QStringList hrefs;
    for (const HtmlLink &link : parsePage(bytes, contentType, QUrl(url)).links)
        hrefs << link.href;
    return joinedLinks(hrefs);
}

void print(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Where two collapsed texts part, with some context on both sides.
QString firstDifference(const QString &ours, const QString &theirs)
{
    qsizetype i = 0;
    while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i])
        ++i;
    const qsizetype from = qMax<qsizetype>(0, i - 60);
    return u"    ours:     …"_s + ours.mid(from, 160) + u"\n    chromium: …"_s + theirs.mid(from, 160);
}

enum class Output { Record, Differences, Counts };

int run(const QList<DiffCase> &cases, Output output, const QString &recordPath)
{
    BrowserText browser;
    if (!browser.start()) {
        print(u"chromium: "_s + browser.error());
        return 1;
    }
    QMap<QString, Expectation> expectations;
    int agreeing = 0;
    QMap<QString, std::pair<int, int>> groups; // agreeing and all, by the id's prefix
    for (const DiffCase &c : std::as_const(cases)) {
        const std::optional<QString> text = browser.innerText(c.bytes, c.contentType, c.url);
        if (!text) {
            print(c.id + u": "_s + browser.error());
            return 1;
        }
        const QString collapsed = collapsedText(*text);
        const QString links = joinedLinks(browser.links());
        Expectation e{hashOf(c.bytes), hashOf(collapsed.toUtf8()), hashOf(links.toUtf8()),
                      c.textKept ? *text : QString(), c.textKept ? links : QString()};
        expectations.insert(c.id, e);
        const QString ours = collapsedText(ourText(c.bytes, c.contentType, c.url));
        const QString oursLinks = ourLinks(c.bytes, c.contentType, c.url);
        auto &group = groups[c.id.section(u':', 0, 0)];
        ++group.second;
        if (ours == collapsed && oursLinks == links) {
            ++agreeing;
            ++group.first;
        } else if (output == Output::Differences && ours != collapsed)
            print(c.id + u"\n"_s + firstDifference(ours, collapsed));
        else if (output == Output::Differences)
            print(c.id + u" (links)\n"_s + firstDifference(oursLinks, links));
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        print(u"%1: %2 of %3 agree"_s.arg(it.key()).arg(it->first).arg(it->second));
    print(u"%1 of %2 cases agree with chromium (text and links)"_s.arg(agreeing).arg(cases.size()));
    if (output == Output::Record) {
        if (!writeExpectations(recordPath, expectations)) {
            print(u"cannot write "_s + recordPath);
            return 1;
        }
        print(u"recorded "_s + recordPath);
    }
    return 0;
}

QList<DiffCase> dataCases()
{
    QStringList missing;
    QList<DiffCase> cases = corpusCases(&missing);
    for (const QString &path : std::as_const(missing))
        print(u"not on this machine: "_s + path);
    cases += writtenCases();
    cases += ruleCases();
    return cases;
}

// The table's own calls collected instead of run, under the browser's own JavaScript.
const char kCollector[] = R"((function () {
  var cases = [];
  function testText(html, expected, name) { cases.push({html: html, expected: expected === undefined ? null : expected, name: name, svg: false}); }
  function testTextInSVG(html, expected, name) { cases.push({html: html, expected: expected, name: name, svg: true}); }
  var CSS = {supports: function () { return true; }};
  var document = {body: {attachShadow: function () {}}};
)";
const char kCollectorEnd[] = R"(
  return JSON.stringify(cases);
})())";

int runWpt(const QString &path, const QString &dir)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        print(u"cannot read "_s + path);
        return 1;
    }
    BrowserText browser;
    if (!browser.start() || !browser.innerText("<p>x", "text/html", u"http://wpt.test/"_s)) {
        print(u"chromium: "_s + browser.error());
        return 1;
    }
    const QJsonValue collected = browser.evaluate(
        QString::fromUtf8(kCollector) + QString::fromUtf8(file.readAll()) + QString::fromUtf8(kCollectorEnd));
    const QJsonArray cases = QJsonDocument::fromJson(collected.toString().toUtf8()).array();
    int plain = 0, outOfScope = 0, index = 0;
    // Each case as the table's call gives its markup, "\x0D" for a carriage return; the cases that
    // need the table's style sheet (class=), its script (a target element), an SVG or MathML
    // element as the one read are left out.
    QByteArray out;
    for (const QJsonValue &v : cases) {
        const QJsonObject c = v.toObject();
        const QString html = c.value(u"html"_s).toString();
        ++index;
        if (c.value(u"svg"_s).toBool() || c.value(u"expected"_s).isNull() || html.contains(u"class="_s) ||
            html.contains(u"id='target'"_s) || html.contains(u"id=target"_s)) {
            ++outOfScope;
            continue;
        }
        ++plain;
        QString name = c.value(u"name"_s).toString().simplified();
        name.remove(u'|');
        QByteArray markup = html.toUtf8();
        markup.replace("\r", "\\x0D");
        out += "## " + QByteArray::number(index) + ' ' + name.toUtf8() + '\n' + markup + '\n';
    }
    const QString targetPath = dir + u"/wpt-innertext.html"_s;
    QFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(out) != out.size()) {
        print(u"cannot write "_s + targetPath);
        return 1;
    }
    print(u"%1 cases in the table, %2 out of scope (style sheet, script, SVG or MathML), %3 plain: written "
          u"to %4;"
          u" record them with record-chromium.sh"_s.arg(cases.size())
              .arg(outOfScope)
              .arg(plain)
              .arg(targetPath));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == u"--wpt"_s)
        return runWpt(args[1], args[2]);
    if (args.isEmpty())
        return run(dataCases(), Output::Record, differentialDataDir() + u"/chromium.tsv"_s);
    if (args.size() == 1 && args[0] == u"--compare"_s)
        return run(dataCases(), Output::Differences, {});
    if ((args.size() == 2 || args.size() == 3) && args[0] == u"--outside"_s) {
        const QString how = args.value(2);
        if (!how.isEmpty() && how != u"--record"_s && how != u"--list"_s) {
            print(u"usage: record_chromium --outside DIR [--record | --list]"_s);
            return 2;
        }
        const Output output = how == u"--record"_s ? Output::Record
                              : how == u"--list"_s ? Output::Differences
                                                   : Output::Counts;
        return run(outsideCases(args[1]), output, differentialDataDir() + u"/outside.tsv"_s);
    }
    print(
        u"usage: record_chromium [--compare | --outside DIR [--record | --list] | --wpt getter-tests.js DIR]"_s);
    return 2;
}
