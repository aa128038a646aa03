// The limits browsers put on cookies, so that a service (or a cookie file) cannot make the jar, every
// request's Cookie header or the stored session grow without end. Pure functions, tested by tables.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>

namespace velmorix {

// One cookie's name and value together; a longer cookie is ignored, as browsers ignore it.
inline constexpr qsizetype kMaxCookieBytes = 4096;
// Cookies kept for one domain, and in all; past them the oldest go first.
inline constexpr qsizetype kMaxCookiesPerDomain = 180;
inline constexpr qsizetype kMaxCookies = 3000;
// The Cookie field of one request.
inline constexpr qsizetype kMaxCookieHeaderBytes = 16 * 1024;

// True when the cookie is small enough to be kept at all.
bool fitsOneCookie(const QNetworkCookie &cookie);
// The cookies (oldest first) within the limits, in their order: cookies too large dropped, of two
// with one name, domain and path the later kept, then the oldest of a domain past its limit, then
// the oldest of all past theirs.
QList<QNetworkCookie> withinCookieLimits(const QList<QNetworkCookie> &cookies);
// The Cookie field's value for these cookies, in their order, "; " between them; a cookie that
// would take the field past kMaxCookieHeaderBytes is left out.
QByteArray cookieHeader(const QList<QNetworkCookie> &cookies);

} // namespace velmorix
