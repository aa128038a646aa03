// The loader's text of every differential case against the text headless Chromium gave for the
// same bytes (data/chromium.tsv), white space collapsed, and its links: the corpus of documentation pages and
// the written cases (journal-shaped pages) and the table of the innerText rules; with
// VELMORIX_OUTSIDE_SUITES naming a folder of outside suites, those too, against the hashes recorded
// in outside.tsv. A case listed in known-differences.txt must still differ, so that the list stays
// true.
#include "page/PageParser.h"
#include "tests/page/Differential.h"

#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace velmorix;
using namespace velmorix::test;

class TestDifferential : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void agreesWithChromium_data();
    void agreesWithChromium();

private:
    QMap<QString, Expectation> m_expected = readExpectations(differentialDataDir() + u"/chromium.tsv"_s);
    QMap<QString, QString> m_known =
        readKnownDifferences(differentialDataDir() + u"/known-differences.txt"_s);
};

void TestDifferential::agreesWithChromium_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("id");

    QStringList missing;
    QList<DiffCase> cases = corpusCases(&missing);
    if (!missing.isEmpty())
        qWarning("%lld corpus pages are not on this machine (first: %s)", qlonglong(missing.size()),
                 qPrintable(missing.first()));
    cases += writtenCases();
    cases += ruleCases();
    const QString outside = qEnvironmentVariable("VELMORIX_OUTSIDE_SUITES");
    if (!outside.isEmpty()) {
        m_expected.insert(readExpectations(differentialDataDir() + u"/outside.tsv"_s));
        cases += outsideCases(outside);
    }
    for (const DiffCase &c : std::as_const(cases))
        QTest::newRow(c.id.toUtf8().constData()) << c.bytes << c.contentType << c.url << c.id;
}

void TestDifferential::agreesWithChromium()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, url);
    QFETCH(QString, id);

    const auto expected = m_expected.constFind(id);
    if (expected == m_expected.cend())
        QFAIL("not recorded: run tests/page/record-chromium.sh");
    if (expected->bytesHash != hashOf(bytes))
        QSKIP("the page differs from the one recorded (another package version): re-record it");
    const HtmlDocument document = parsePage(bytes, contentType, QUrl(url));
    const QString ours = collapsedText(document.body.innerText);
    QStringList hrefs;
    for (const HtmlLink &link : document.links)
        hrefs << link.href;
    const QString links = joinedLinks(hrefs);
    const bool agrees =
        hashOf(ours.toUtf8()) == expected->textHash && hashOf(links.toUtf8()) == expected->linksHash;
    const auto known = m_known.constFind(id);
    if (known != m_known.cend()) {
        QVERIFY2(!agrees, "agrees now: remove it from known-differences.txt");
        QSKIP(qPrintable(u"known difference: "_s + *known));
    }
    if (!agrees && !expected->text.isNull()) {
        QCOMPARE(ours, collapsedText(expected->text));
        QCOMPARE(links, expected->links);
    }
    QVERIFY2(agrees, "differs from chromium: see record_chromium --compare");
}

QTEST_GUILESS_MAIN(TestDifferential)
#include "tst_differential.moc"
