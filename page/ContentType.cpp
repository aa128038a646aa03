// Splitting a Content-Type value into its media type and parameters, leniently, as browsers do.
#include "page/ContentType.h"

#include "core/Ascii.h"

namespace velmorix {

QByteArray mediaType(QByteArrayView contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArrayView type = semicolon < 0 ? contentType : contentType.first(semicolon);
    return trimmedAscii(type).toByteArray().toLower();
}

QByteArray contentTypeParameter(QByteArrayView contentType, QByteArrayView name)
{
    qsizetype pos = contentType.indexOf(';');
    while (pos >= 0 && pos < contentType.size()) {
        ++pos; // past ';'
        qsizetype end = pos;
        // A quoted value may hold a ';'.
        bool quoted = false;
        while (end < contentType.size() && (quoted || contentType[end] != ';')) {
            if (contentType[end] == '"')
                quoted = !quoted;
            ++end;
        }
        const QByteArrayView param = contentType.sliced(pos, end - pos);
        const qsizetype equals = param.indexOf('=');
        if (equals > 0 && trimmedAscii(param.first(equals)).compare(name, Qt::CaseInsensitive) == 0) {
            QByteArrayView value = trimmedAscii(param.sliced(equals + 1));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.sliced(1, value.size() - 2);
            return value.toByteArray();
        }
        pos = end;
    }
    return {};
}

} // namespace velmorix
