// The charset of unlabelled Cyrillic bytes by the letters they give: each candidate charset reads
// the bytes from 0x80 up as letters of the Russian alphabet (scored by how often Russian text has
// them, lower case inside words, capitals mostly at their start) or as other characters (symbols
// seldom, box drawing and unmapped bytes almost never). One pass counts the bytes; the scores come
// from the counts, so the cost is one look at each byte whatever the candidates.
#include "page/Charset.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace velmorix {

namespace {

constexpr const char *kCandidates[] = {"windows-1251", "KOI8-R", "ibm-866", "ISO-8859-5", "x-mac-cyrillic"};
constexpr std::size_t kCandidateCount = std::size(kCandidates);

// Letters per thousand in Russian prose, а to я, then ё.
constexpr double kRussianLetters[33] = {80.1, 15.9, 45.4, 17.0,  29.8, 84.5, 9.4,  16.5, 73.5, 12.1, 34.9,
                                        44.0, 32.1, 67.0, 109.7, 28.1, 47.3, 54.7, 62.6, 26.2, 2.6,  9.7,
                                        4.8,  14.4, 7.3,  3.6,   0.4,  19.0, 17.4, 3.2,  6.4,  20.1, 0.4};

// A byte's weight (log of its likelihood) after a byte below 0x80 (a word's start) and after one
// from 0x80 up (inside a word), for one charset.
struct Weights {
    std::array<double, 128> start{};
    std::array<double, 128> inside{};
};

double letterFrequency(UChar32 lower)
{
    if (lower >= 0x430 && lower <= 0x44F)
        return kRussianLetters[lower - 0x430] / 1000.0;
    if (lower == 0x451)
        return kRussianLetters[32] / 1000.0;
    return 0.0;
}

Weights weightsOf(const char *name)
{
    Weights w;
    UErrorCode err = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(name, &err);
    for (int b = 0x80; b < 0x100; ++b) {
        UChar32 c = 0xFFFD;
        if (converter) {
            const char byte = char(b);
            UChar unit = 0;
            err = U_ZERO_ERROR;
            ucnv_resetToUnicode(converter);
            if (ucnv_toUChars(converter, &unit, 1, &byte, 1, &err) == 1 && U_SUCCESS(err))
                c = unit;
        }
        double start = 1e-7; // unmapped, a control, box drawing: not in text
        double inside = 1e-7;
        const double letter = letterFrequency(u_tolower(c));
        if (letter > 0) {
            const bool upper = u_isUUppercase(c);
            start = letter * (upper ? 0.3 : 0.7);
            inside = letter * (upper ? 0.01 : 0.99);
        } else if (u_isalpha(c)) {
            start = inside = 1e-4; // a letter of another alphabet
        } else if (c != 0xFFFD && (u_ispunct(c) || u_isUWhiteSpace(c) || u_charType(c) == U_CURRENCY_SYMBOL ||
                                   c == 0x2116 || c == 0xA9 || c == 0xAE || c == 0x2122)) {
            start = inside = 2e-3; // quotes, dashes, the no-break space, the number sign
        }
        w.start[std::size_t(b - 0x80)] = std::log(start);
        w.inside[std::size_t(b - 0x80)] = std::log(inside);
    }
    if (converter)
        ucnv_close(converter);
    return w;
}

const std::array<Weights, kCandidateCount> &candidateWeights()
{
    static const std::array<Weights, kCandidateCount> weights = [] {
        std::array<Weights, kCandidateCount> all;
        for (std::size_t i = 0; i < kCandidateCount; ++i)
            all[i] = weightsOf(kCandidates[i]);
        return all;
    }();
    return weights;
}

} // namespace

QByteArray guessCyrillicCharset(QByteArrayView bytes)
{
    // Counts of each byte from 0x80 up, at a word's start and inside one.
    std::array<std::uint32_t, 128> start{};
    std::array<std::uint32_t, 128> inside{};
    bool previousHigh = false;
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            previousHigh = false;
            continue;
        }
        ++(previousHigh ? inside : start)[b - 0x80];
        previousHigh = true;
    }
    const auto &weights = candidateWeights();
    std::size_t best = 0;
    double bestScore = -INFINITY;
    for (std::size_t i = 0; i < kCandidateCount; ++i) {
        double score = 0;
        for (std::size_t b = 0; b < 128; ++b)
            score += start[b] * weights[i].start[b] + inside[b] * weights[i].inside[b];
        // Ties (no bytes from 0x80 up) go to the first, the journals' own code page.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return QByteArray(kCandidates[best]);
}

} // namespace velmorix
