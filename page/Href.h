// Link addresses as a browser's href property gives them: resolved against the document's base
// address and serialised again.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <memory>
#include <optional>

namespace velmorix {

// The address relative links resolve against: the first base element's href, itself resolved
// against the page's own address, or that address when there is no usable base.
QString documentBaseUrl(const QUrl &pageUrl, const std::optional<QString> &baseHref);

struct ParsedUrl;

// Resolves the hrefs of one page against its base address. Web addresses in their plain form (the
// common case) are resolved by hand; everything else goes through the URL parser.
class HrefResolver {
public:
    // pageCharset is the charset the page was read in: the query of a link is written in it, as
    // browsers write it (UTF-8 when empty).
    explicit HrefResolver(const QString &base, const QByteArray &pageCharset = {});

    // An href attribute value resolved against the base; a value that is no address comes back as
    // written.
    QString resolve(const QString &href) const;

private:
    friend QString resolveHrefFully(const QString &base, QStringView href);
    QString resolve(const QString &href, bool bByHand) const;
    std::optional<QString> resolvePlain(const QString &href) const;

    std::shared_ptr<const ParsedUrl> m_base; // none when the base is no address
    QString m_origin;          // "https://host[:port]" when the base is a plain web address, else empty
    QString m_path;            // the base's path, from its first '/'
    QString m_query;           // the base's query with its '?', or empty
    QByteArray m_queryCharset; // empty for UTF-8
};

// The same through the parser alone, without the hand-made resolution: the two must agree.
QString resolveHrefFully(const QString &base, QStringView href);

} // namespace velmorix
