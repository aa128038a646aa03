// Addresses read and written as a browser's URL parser does it: an attribute value, resolved against
// a base address, split into its parts and serialised again, each part escaped by its own rules.
// Where the browser the page text is checked against departs from the written rules (spaces and '*'
// in a host escaped, '|' in a path and the apostrophe in every query escaped, a page's charset used
// for every query, no drive letters in file addresses), it is followed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace velmorix {

struct ParsedUrl {
    QString scheme;                  // lower case, without ':'
    QString username;                // escaped
    QString password;                // escaped
    std::optional<QString> host;     // serialised: a domain in ASCII, an IPv4 or [IPv6] address
    int port = -1;                   // -1 when none or the scheme's default
    bool opaquePath = false;         // "mailto:x": the path is one string, not segments
    QStringList path;                // segments, escaped; one element when opaquePath
    std::optional<QString> query;    // escaped, without '?'
    std::optional<QString> fragment; // escaped, without '#'

    bool isSpecial() const;
};

// The value of an href attribute (blanks around it and tabs and line breaks in it are dropped)
// resolved against base; none when it is no address. queryCharset names the charset a query is
// written in (UTF-8 when empty).
std::optional<ParsedUrl> parseUrl(QStringView input, const ParsedUrl *base = nullptr,
                                  const QByteArray &queryCharset = {});

QString serializeUrl(const ParsedUrl &url);

// A host as written between "//" and the port, parsed as the part of a special (web) address or
// of another scheme's; none when it is no host.
std::optional<QString> parseHost(QStringView input, bool bSpecial);

} // namespace velmorix
