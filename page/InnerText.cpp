// The innerText line-break and white-space rules, on UTF-8 bytes so a whole page is converted once.
#include "page/InnerText.h"

#include "core/Ascii.h"

#include <algorithm>
#include <string_view>

namespace velmorix {

void InnerTextBuilder::flushBreaks()
{
    if (m_pendingBreaks > 0) {
        // Breaks before the first text are dropped: the result never starts with one.
        if (!m_out.empty()) {
            for (int i = 0; i < m_pendingBreaks; ++i)
                m_out += "\r\n";
        }
        m_pendingBreaks = 0;
    }
    m_afterCr = false;
}

void InnerTextBuilder::openInline()
{
    flushBreaks();
    if (m_pendingSpace && !m_lineStart)
        m_out += ' ';
    m_pendingSpace = false;
    m_lineStart = false;
}

void InnerTextBuilder::text(const char *data, std::size_t length)
{
    const char *p = data;
    const char *end = data + length;
    while (p < end && isAsciiSpace(*p))
        ++p;
    if (p > data)
        m_pendingSpace = true;
    if (p == end)
        return;
    openInline();
    // The rest only shrinks as blanks collapse: write it straight into the buffer.
    const std::size_t start = m_out.size();
    m_out.resize(start + std::size_t(end - p));
    char *out = m_out.data() + start;
    bool space = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (isAsciiSpace(c)) {
            space = true;
            continue;
        }
        if (space) {
            *out++ = ' ';
            space = false;
        }
        *out++ = c;
    }
    m_out.resize(std::size_t(out - m_out.data()));
    m_pendingSpace = space;
}

void InnerTextBuilder::preformatted(const char *data, std::size_t length)
{
    if (length == 0)
        return;
    const bool afterCr = m_afterCr;
    openInline();
    m_afterCr = afterCr;
    const char *p = data;
    const char *end = data + length;
    while (p < end) {
        const char *run = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        if (p > run) {
            m_out.append(run, std::size_t(p - run));
            m_afterCr = false;
        }
        if (p == end)
            break;
        if (*p == '\n' && m_afterCr) {
            m_afterCr = false; // the LF of a CR LF split across two pieces
        } else {
            m_out += "\r\n";
            m_afterCr = *p == '\r';
        }
        ++p;
    }
    m_lineStart = m_out.size() >= 2 && m_out.compare(m_out.size() - 2, 2, "\r\n") == 0;
}

void InnerTextBuilder::requiredLineBreaks(int lines)
{
    m_pendingBreaks = std::max(m_pendingBreaks, lines);
    m_pendingSpace = false;
    m_lineStart = true;
    m_afterCr = false;
}

void InnerTextBuilder::lineBreak()
{
    flushBreaks();
    m_out += "\r\n";
    m_pendingSpace = false;
    m_lineStart = true;
}

void InnerTextBuilder::tab()
{
    flushBreaks();
    m_out += '\t';
    m_pendingSpace = false;
    m_lineStart = true;
}

void InnerTextBuilder::cellEdge()
{
    m_pendingSpace = false;
    m_lineStart = true;
    m_afterCr = false;
}

void InnerTextBuilder::preLine(const char *data, std::size_t length)
{
    const char *p = data;
    const char *end = data + length;
    while (p < end) {
        const char *line = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        text(line, std::size_t(p - line));
        if (p == end)
            break;
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        ++p;
        m_pendingSpace = false;
        lineBreak();
    }
}

void InnerTextBuilder::inlineBlockStart()
{
    // Line breaks asked for before it wait for its text: a replaced element alone between blocks
    // gives no text, and the breaks on its two sides collapse into the larger.
    if (m_pendingBreaks > 0) {
        m_pendingSpace = false;
        m_lineStart = true;
        return;
    }
    openInline();
    m_lineStart = true;
}

void InnerTextBuilder::inlineBlockEnd()
{
    m_pendingSpace = false;
    m_lineStart = false;
    m_afterCr = false;
}

namespace {

// UTF-8 that the parser handed over (so well formed) as UTF-16, faster than the general decoder on
// Cyrillic text. Malformed input could not overrun: every byte read gives at most one unit.
QString fromParserUtf8(std::string_view text)
{
    QString out(qsizetype(text.size()), Qt::Uninitialized);
    auto *begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *d = begin;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *d++ = char16_t(c);
            ++p;
        } else if (c >= 0xC0 && c < 0xE0 && end - p >= 2) {
            *d++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c < 0xF0 && end - p >= 3) {
            *d++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else if (c >= 0xF0 && end - p >= 4) {
            const char32_t u =
                ((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            *d++ = char16_t(0xD7C0 + (u >> 10));
            *d++ = char16_t(0xDC00 | (u & 0x3FF));
            p += 4;
        } else {
            *d++ = 0xFFFD;
            ++p;
        }
    }
    out.truncate(d - begin);
    return out;
}

} // namespace

QString InnerTextBuilder::result() const
{
    std::string_view text(m_out);
    const auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    while (!text.empty() && isLineEnd(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isLineEnd(text.back()))
        text.remove_suffix(1);
    return fromParserUtf8(text);
}

} // namespace velmorix
