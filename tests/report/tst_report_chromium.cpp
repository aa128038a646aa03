// A finished report as a reader sees it in a real browser: the Russian footer decoded, the links,
// the bold marks, and the button that opens the report's folder.
#include "report/ReportPieces.h"
#include "report/Snippets.h"
#include "report/WriteString.h"
#include "tests/report/Chromium.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace velmorix;
using namespace Qt::Literals::StringLiterals;

namespace {

// Back to the folder the suite started in, however the test ends.
struct CurrentDirGuard {
    QString saved = QDir::currentPath();
    ~CurrentDirGuard() { QDir::setCurrent(saved); }
};

const QString kHref1 = u"http://127.0.0.1:9/~ivory_lamp/2005/03/1.html"_s;
const QString kHref2 = u"http://127.0.0.1:9/~ivory_lamp/2005/04/2.html?a=1&b=2"_s;

} // namespace

class TestReportChromium : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readerSeesReport();
};

void TestReportChromium::readerSeesReport()
{
    if (test::Chromium::binary().isEmpty()) {
        if (qEnvironmentVariable("CI") == u"true"_s)
            QFAIL("no chromium binary on CI");
        QSKIP("no chromium binary");
    }

    // The report, written as a plain run writes it, in a folder whose name needs encoding.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(u"мои отчёты"_s);
    QVERIFY(QDir().mkpath(folder));
    CurrentDirGuard guard;
    QVERIFY(QDir::setCurrent(folder));

    const QString name = reportFileName(u"ivory_lamp"_s, u"2005"_s, u"01"_s, u"12"_s);
    const QString search = u"Fox"_s;
    auto context = [&](const QString &text) {
        QString s = getNeighborhood(text, search);
        htmlSafeDecore(s);
        htmlMarkText(s, search);
        return s;
    };
    const QStringList pieces = {
        reportHead1(),
        reportHead2(),
        reportHead3(),
        parameterBlock(RunKind::Plain, u"ivory_lamp"_s, u"2005"_s, search,
                       u"http://127.0.0.1:9/~ivory_lamp/2005/"_s, u"01"_s, u"12"_s),
        matchLinkLine(RunKind::Plain, kHref1, search, 1),
        matchContextLine(context(u"Рыжая fox прыгает через ленивую собаку"_s)),
        matchLinkLine(RunKind::Plain, kHref2, search, 2),
        matchContextLine(context(u"a<b the FOX runs"_s)),
        summaryBlock(2, 7),
    };
    bool first = true;
    for (const QString &piece : pieces) {
        QVERIFY(WriteString(name, piece, first ? 1 : 0));
        first = false;
    }
    const QString absolute = absolutePathName(name);
    QVERIFY(WriteString(name, footerEnglish(absolute, folderAddress(absolute)), 0));
    QVERIFY(WriteString(name, footerRussian(absolute), 0));
    QVERIFY(WriteString(name, footerClosing(), 0));

    test::Chromium chromium;
    QVERIFY2(chromium.start(), qPrintable(chromium.error() + u"\n"_s + chromium.log().right(2000)));

    // The page the browser opened with, driven through its own session.
    chromium.call(u"Target.setDiscoverTargets"_s, {{u"discover"_s, true}});
    QVERIFY2(chromium.error().isEmpty(), qPrintable(chromium.error()));
    const QJsonArray targets = chromium.call(u"Target.getTargets"_s).value(u"targetInfos"_s).toArray();
    QString pageId;
    for (const QJsonValue &t : targets) {
        if (t.toObject().value(u"type"_s).toString() == u"page"_s)
            pageId = t.toObject().value(u"targetId"_s).toString();
    }
    QVERIFY2(!pageId.isEmpty(), qPrintable(chromium.error()));
    const QString session =
        chromium.call(u"Target.attachToTarget"_s, {{u"targetId"_s, pageId}, {u"flatten"_s, true}})
            .value(u"sessionId"_s)
            .toString();
    QVERIFY2(!session.isEmpty(), qPrintable(chromium.error()));
    chromium.call(u"Page.enable"_s, {}, session);

    const QUrl reportUrl = QUrl::fromLocalFile(QDir::fromNativeSeparators(absolute));
    const QJsonObject navigated =
        chromium.call(u"Page.navigate"_s, {{u"url"_s, reportUrl.toString(QUrl::FullyEncoded)}}, session);
    QVERIFY2(!navigated.isEmpty() && !navigated.contains(u"errorText"_s),
             qPrintable(chromium.error() + QString::fromUtf8(QJsonDocument(navigated).toJson())));
    QVERIFY2(!chromium
                  .waitForEvent([&](const QJsonObject &e) {
                      return e.value(u"method"_s).toString() == u"Page.loadEventFired"_s &&
                             e.value(u"sessionId"_s).toString() == session;
                  })
                  .isEmpty(),
             "the report did not load");

    auto evaluate = [&](const QString &expression, bool userGesture = false) {
        const QJsonObject r = chromium.call(
            u"Runtime.evaluate"_s,
            {{u"expression"_s, expression}, {u"returnByValue"_s, true}, {u"userGesture"_s, userGesture}},
            session);
        return r.value(u"result"_s).toObject().value(u"value"_s);
    };

    QCOMPARE(evaluate(u"document.characterSet"_s).toString(), u"windows-1251"_s);

    const QString text = evaluate(u"document.body.innerText"_s).toString();
    const QStringList seen = {
        u"nick: \"ivory_lamp\";"_s,
        u"Рыжая Fox прыгает"_s,
        u"a<b the Fox runs"_s,
        u"summary: 2 links found;"_s,
        u"This temporary file is located on Your hard disk at"_s,
        u"Этот временный файл лежит у Вас на диске по адресу"_s,
        u"\""_s + absolute + u"\""_s,
        u"Он не будет стерт автоматически, так что вопрос, когда его стирать, оставлен целиком на Ваше "
        u"усмотрение :-)"_s,
    };
    for (const QString &s : seen)
        QVERIFY2(text.contains(s), qPrintable(u"missing: "_s + s + u"\nin:\n"_s + text));

    const QJsonArray hrefs =
        QJsonDocument::fromJson(
            evaluate(u"JSON.stringify([...document.querySelectorAll('a')].map(a => a.href))"_s)
                .toString()
                .toUtf8())
            .array();
    QCOMPARE(hrefs, (QJsonArray{kHref1, kHref2}));

    const QJsonArray bolds =
        QJsonDocument::fromJson(
            evaluate(u"JSON.stringify([...document.querySelectorAll('b')].map(b => b.textContent))"_s)
                .toString()
                .toUtf8())
            .array();
    QCOMPARE(bolds, (QJsonArray{u"Fox"_s, u"Fox"_s}));

    // The button opens the report's folder in a new page.
    const QString folderUrl = QUrl::fromLocalFile(folder + u"/"_s).toString(QUrl::FullyEncoded);
    evaluate(u"document.querySelector('input[type=button]').click()"_s, true);
    QStringList opened;
    const QJsonObject event = chromium.waitForEvent([&](const QJsonObject &e) {
        const QString method = e.value(u"method"_s).toString();
        if (method != u"Target.targetCreated"_s && method != u"Target.targetInfoChanged"_s)
            return false;
        const QJsonObject info = e.value(u"params"_s).toObject().value(u"targetInfo"_s).toObject();
        if (info.value(u"targetId"_s).toString() == pageId)
            return false;
        opened << info.value(u"url"_s).toString();
        return info.value(u"url"_s).toString() == folderUrl;
    });
    QVERIFY2(!event.isEmpty(), qPrintable(u"expected "_s + folderUrl + u", saw: "_s + opened.join(u", "_s)));
    // The report page itself stays where it was.
    QCOMPARE(evaluate(u"location.href"_s).toString(), reportUrl.toString(QUrl::FullyEncoded));

    chromium.stop();
}

QTEST_GUILESS_MAIN(TestReportChromium)
#include "tst_report_chromium.moc"
