// Whose cookies are whose: the service's domain, the hosts inside it, and the cookie files users
// export from their browsers. Pure functions, tested by tables.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

namespace velmorix {

// The domain a service's session cookies are for: its host in lower case without a leading "www."
// ("livejournal.com" for https://www.livejournal.com); an IP address stays as it is.
QString serviceDomain(const QUrl &service);
// True when host is the domain itself or one of its subdomains ("a.lj.test" is in "lj.test",
// "xlj.test" is not).
bool isInDomain(const QString &host, const QString &domain);
// A cookie's domain in lower case without the leading dot that marks a domain cookie.
QString bareCookieDomain(const QNetworkCookie &cookie);
// True when the cookie may only ever reach hosts inside domain (its own domain lies inside it).
bool isCookieOfDomain(const QNetworkCookie &cookie, const QString &domain);
// The cookies of domain alone, those already expired at now dropped.
QList<QNetworkCookie> cookiesOfDomain(const QList<QNetworkCookie> &cookies, const QString &domain,
                                      const QDateTime &now);

// The latest expiry a cookie file may give (the end of the year 9999), in Unix seconds.
inline constexpr qint64 kLatestExpiry = 253402300799LL;
// Gives the cookie the expiry a cookie file wrote in Unix seconds: 0 keeps it a session cookie.
// False when the expiry is negative or past kLatestExpiry: such a cookie is taken as expired (no
// browser would have sent it).
bool setFileExpiry(QNetworkCookie &cookie, qint64 seconds);

// The cookies of a Netscape cookies.txt (the format curl and wget read and write): one cookie a line,
// seven tab-separated fields (domain, subdomains TRUE/FALSE, path, secure TRUE/FALSE, expiry in Unix
// seconds or 0 for the session, name, value). "#HttpOnly_" before the domain marks an HTTP-only
// cookie; other lines starting with "#" are comments; lines that do not parse are skipped.
QList<QNetworkCookie> parseCookiesTxt(const QByteArray &text);
// True when the bytes look like a cookies.txt: some line parses as a cookie, or it has the header.
bool looksLikeCookiesTxt(const QByteArray &text);

// The user a session cookie names, from the "ws:<user>:<session>:<auth>" form of ljsession; empty
// when it names none.
QString userOfSessionCookie(const QByteArray &value);

// The cookie the login makes of a session: ljsession for the service's domain and its subdomains,
// secure when the service is reached over https.
QNetworkCookie sessionCookie(const QUrl &service, const QByteArray &value);
// Every cookie the login makes of a session: the ljsession above; a session in the master form
// ("v2:u<id>:s<n>:a<auth>//", as the code Dreamwidth and InsaneJournal run hands it out) also as
// ljmastersession, and as ljloggedin ("u<id>:s<n>") by which the journal hosts hand out their own
// sessions to a logged-in browser.
QList<QNetworkCookie> sessionCookies(const QUrl &service, const QByteArray &value);

} // namespace velmorix
