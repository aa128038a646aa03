// The page loader's rules shared by the online loader and the offline cache reader: which
// addresses are loaded, how far redirects are followed, how much of a page is read.
#pragma once

#include "core/WebAddress.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace velmorix {

// A browser gives up after this many redirects.
inline constexpr int kMaxRedirects = 20;
// The part of one page that is read, parsed and cached; the rest is dropped.
inline constexpr qint64 kMaxPageBytes = qint64(32) * 1024 * 1024;
// A longer Retry-After is not waited for.
inline constexpr int kMaxRetryAfterS = 120;

// True for the redirect status codes (301, 302, 303, 307, 308).
bool isRedirectStatus(int status);
// The address a Location header leads to, resolved against the address that answered.
QUrl redirectTarget(const QUrl &base, const QByteArray &location);
// True when host names this machine or a private network: "localhost" and its subdomains, a
// loopback, private, shared, link-local or unspecified IPv4 address, or a loopback, unique-local,
// link-local or unspecified IPv6 address (IPv4 in IPv6 judged as IPv4). Other names are not
// resolved here and count as public.
bool isLocalHost(const QString &host);
// Why a redirect from one address to the next is not followed, or empty when it is: a public
// host sending the loader to a local one (a service cannot be let at the user's own network).
QString refusedRedirect(const QUrl &from, const QUrl &to);
// Retry-After in whole seconds, when it is that and at most kMaxRetryAfterS.
std::optional<int> retryAfterSeconds(const QByteArray &value);
// The key of a page in the cache and in a request: the address without its fragment.
QUrl pageKey(const QUrl &url);

// The failure texts of the loader's own error pages.
QString tooManyRedirectsText();
QString notAvailableOfflineText();
QString timeOutText(int timeoutMs);
// What a failed load names when the page was not in the cache of an offline browser.
QString notCachedFailure();
// Why an answer is no page at all, or empty when it is one: a 304 (the loader asks with no
// validators, so it has no copy the 304 could mean), a 204 or 205, a status past 599. Such an
// answer is a failed load, and the page cache keeps what it had.
QString notAPageFailure(int status);
// An answer's status as a failure: "HTTP 404 (Not Found)", "HTTP 599"; empty below 400.
QString httpStatusFailure(int status);

} // namespace velmorix
