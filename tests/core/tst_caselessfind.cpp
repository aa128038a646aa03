// The caseless word search against Qt's own: the same answer for the letters whose cases fold
// in more than two ways, for Cyrillic and Latin, at the ends of a text, and over random texts.
#include "core/CaselessFind.h"

#include <QStringMatcher>
#include <QTest>

#include <random>

using namespace velmorix;

class TstCaselessFind : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void asQtFindsIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("found");
        QTest::newRow("Cyrillic, other case") << u"Купил ПЕНТИУМ вчера"_qs << u"пентиум"_qs << true;
        QTest::newRow("ё is not е") << u"ещё"_qs << u"ЕЩЕ"_qs << false;
        QTest::newRow("at the very end") << u"abc Intel"_qs << u"iNTEL"_qs << true;
        QTest::newRow("cut at the end") << u"abc Inte"_qs << u"intel"_qs << false;
        QTest::newRow("at the start") << u"Intel"_qs << u"intel"_qs << true;
        QTest::newRow("longer than the text") << u"In"_qs << u"Intel"_qs << false;
        QTest::newRow("Kelvin sign folds to k") << u"\u212Aey"_qs << u"key"_qs << true;
        QTest::newRow("long s folds to s") << u"\u017Fun"_qs << u"SUN"_qs << true;
        QTest::newRow("final sigma") << u"ΟΔΟΣ"_qs << u"οδος"_qs << true;
        QTest::newRow("sharp s stays one letter") << u"strasse"_qs << u"straße"_qs << false;
        QTest::newRow("dotted capital I") << u"\u0130stanbul"_qs << u"istanbul"_qs << false;
        QTest::newRow("a first letter that comes often") << u"ппппппппп пентиум"_qs << u"Пентиум"_qs << true;
        QTest::newRow("a word with a surrogate pair") << u"x \U00010400y"_qs << u"\U00010428Y"_qs << true;
        QTest::newRow("empty word") << u"abc"_qs << QString() << true;
        QTest::newRow("first and last in place, a middle letter not")
            << u"пенфиум ПЕНФИУМ пентиуп"_qs << u"пентиум"_qs << false;
        QTest::newRow("ends in the last block") << QString(37, u'п') + u"ПЕНТИУМ"_qs << u"пентиум"_qs << true;
        QTest::newRow("cut in the last block") << QString(37, u'п') + u"ПЕНТИУ"_qs << u"пентиум"_qs << false;
    }
    void asQtFindsIt()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QFETCH(bool, found);
        QCOMPARE(text.indexOf(word, 0, Qt::CaseInsensitive) >= 0, found);
        QCOMPARE(QStringMatcher(word, Qt::CaseInsensitive).indexIn(text) >= 0, found);
        QCOMPARE(CaselessFind(word).in(text), found);
    }

    // Texts and words of a small alphabet of many cases, so that near-misses abound.
    void randomTextsAsQt()
    {
        const QString alphabet = u"aAбБkK\u212AsS\u017FσςΣ \u0130i"_qs;
        std::mt19937 rng(22);
        auto random = [&](int n) {
            QString s;
            for (int i = 0; i < n; ++i)
                s += alphabet.at(qsizetype(rng() % alphabet.size()));
            return s;
        };
        // Words to 6 letters in texts to 200, so that the word ends on every side of a block of eight.
        for (int round = 0; round < 300; ++round) {
            const QString word = random(1 + int(rng() % 6));
            const CaselessFind find(word);
            for (int t = 0; t < 20; ++t) {
                const QString text = random(int(rng() % 200));
                QCOMPARE(find.in(text), text.indexOf(word, 0, Qt::CaseInsensitive) >= 0);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TstCaselessFind)
#include "tst_caselessfind.moc"
