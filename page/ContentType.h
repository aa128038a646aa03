// The parts of an HTTP Content-Type value a page loader needs: the media type and its parameters.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace velmorix {

// The media type, lower case, without parameters ("text/html"); empty when none is given.
QByteArray mediaType(QByteArrayView contentType);

// The value of the named parameter (name in lower case), unquoted; empty when absent.
QByteArray contentTypeParameter(QByteArrayView contentType, QByteArrayView name);

} // namespace velmorix
