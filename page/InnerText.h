// Builds a page's innerText from the pieces a document walk hands it, with the white-space and
// line-break rules of browsers' innerText (simplified): runs of blanks collapse to one, blanks at
// the start and end of a line go, block boundaries collapse into the largest break asked for.
#pragma once

#include <QString>

#include <string>

namespace velmorix {

class InnerTextBuilder {
public:
    void reserve(std::size_t bytes) { m_out.reserve(bytes); }

    // Text (UTF-8) whose white space collapses.
    void text(const char *data, std::size_t length);
    // Text (UTF-8) kept as it stands, line ends made CR LF (pre, textarea).
    void preformatted(const char *data, std::size_t length);
    // The start or end of a block: at least `lines` line breaks there, unless text is yet to come
    // on neither side.
    void requiredLineBreaks(int lines);
    // A br, or the line between two table rows: one CR LF that never collapses.
    void lineBreak();
    // Between two cells of a row.
    void tab();
    // The edge of a table cell: blanks do not carry over it.
    void cellEdge();
    // Text (UTF-8) whose blanks collapse but whose line ends stay (white-space: pre-line).
    void preLine(const char *data, std::size_t length);
    // The start and end of an inline box that is laid out whole (an image, a text field, an
    // inline-block): blanks on either side of it stay, blanks at its inner edges go.
    void inlineBlockStart();
    void inlineBlockEnd();

    // The text so far, without leading or trailing line breaks.
    QString result() const;
    // The bytes (UTF-8) of the text so far: a measure that needs no result().
    std::size_t size() const { return m_out.size(); }

private:
    void flushBreaks();
    void openInline();

    std::string m_out;
    int m_pendingBreaks = 0;
    bool m_pendingSpace = false;
    bool m_lineStart = true;
    bool m_afterCr = false; // preformatted text ended in CR: an LF that follows belongs to it
};

} // namespace velmorix
