// Placeholder parser.
#include "browser/PageParser.h"

namespace velmorix {
QString decodePage(const QByteArray &bytes, const QByteArray &) { return QString::fromUtf8(bytes); }
HtmlDocument parsePage(const QByteArray &, const QByteArray &, const QUrl &finalUrl) { return {finalUrl, {}, {}}; }
HtmlDocument errorPage(const QUrl &url, const QString &) { return {url, {}, {}}; }
} // namespace velmorix
