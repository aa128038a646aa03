// The differential comparison with a browser: the cases (pages of the corpus and written cases),
// the text both sides are compared on (white space collapsed), and the recorded expectations.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace velmorix::test {

struct DiffCase {
    QString id;       // "corpus:<path>", "case:<name>", "rule:<name>", or an outside suite's
    QByteArray bytes; // the page as served
    QByteArray contentType;
    QString url;           // the address it is served under
    bool textKept = false; // a written case: its expected text is recorded, not only its hash
};

// What the browser gave for one case.
struct Expectation {
    QByteArray bytesHash; // of the page, so a changed page is not compared with an old record
    QByteArray textHash;  // of the collapsed text
    QByteArray linksHash; // of the links' addresses, one a line
    QString text;         // the text as the browser gave it, for written cases
    QString links;        // the links' addresses, one a line, for written cases
};

// The folder of the recorded data (tests/page/data).
QString differentialDataDir();

// The corpus pages listed in corpus.txt that exist on this machine, and the paths that do not.
QList<DiffCase> corpusCases(QStringList *missing = nullptr);
// The written cases of cases.html: "## name" or "## name | content type" starts a case; "\xHH" in
// a case stands for that byte, so a case can hold bytes of another charset.
QList<DiffCase> writtenCases();
// The innerText rules, one case each, in the same form (innertext-rules.html).
QList<DiffCase> ruleCases();
// The suites and corpora of others, read from a folder where they are present and never kept in
// the project: dir/wpt-innertext.html (the plain cases of the web-platform-tests innerText table,
// as record_chromium --wpt writes them), dir/tree-construction/*.dat (html5lib's tree-construction
// tests, each test's data as a page), dir/news/*.html (news and blog pages). Only hashes of what the
// browser gave for them are recorded (outside.tsv).
QList<DiffCase> outsideCases(const QString &dir);

// Runs of white space (space, tab, CR, LF, FF) made one space, none at either end; no-break spaces
// stay, as the browser keeps them.
QString collapsedText(const QString &text);
QByteArray hashOf(QByteArrayView bytes);

// The addresses of a page's links, one a line, as document.links gives them.
QString joinedLinks(const QStringList &hrefs);

// chromium.tsv: id, page hash, text hash, links hash, then for written cases the text and the links;
// one case a line.
QMap<QString, Expectation> readExpectations(const QString &path);
bool writeExpectations(const QString &path, const QMap<QString, Expectation> &expectations);
// known-differences.txt: id, a tab, why our text differs; '#' starts a comment line.
QMap<QString, QString> readKnownDifferences(const QString &path);

} // namespace velmorix::test
