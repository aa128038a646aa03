// The parts of an HTTP Content-Type value a page loader needs: the media type and its parameters.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace velmorix {

// The media type, lower case, without parameters ("text/html"); empty when none is given.
QByteArray mediaType(QByteArrayView contentType);

// The value of the named parameter (name in lower case), unquoted; empty when absent.
QByteArray contentTypeParameter(QByteArrayView contentType, QByteArrayView name);

// ASCII white space as HTML and URLs define it: space, tab, LF, FF, CR.
constexpr bool isAsciiSpace(char c)
{
    // One compare for the common case of a letter or a byte of a UTF-8 sequence.
    return static_cast<unsigned char>(c) <= ' ' &&
           (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r');
}

// Without leading and trailing ASCII white space.
QByteArrayView trimmedAscii(QByteArrayView text);

} // namespace velmorix
