// Any bytes as a cookies.txt and as the service's flat answer: no crash, every cookie kept within
// the jar's limits and back from its stored line, and the service's message safe to show.
#include "session/CookieLimits.h"
#include "session/CookieRules.h"
#include "session/FlatProtocol.h"
#include "session/Session.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QList<QNetworkCookie> cookies = velmorix::parseCookiesTxt(bytes);
    if (cookies.size() > velmorix::kMaxCookies ||
        velmorix::withinCookieLimits(cookies).size() != cookies.size())
        __builtin_trap();
    for (const QNetworkCookie &cookie : cookies) {
        if (cookie.name().isEmpty() || !velmorix::fitsOneCookie(cookie) || cookie.domain().isEmpty())
            __builtin_trap();
        if (!cookie.isSessionCookie() && cookie.expirationDate().toSecsSinceEpoch() > velmorix::kLatestExpiry)
            __builtin_trap();
        // Kept and read back, the cookie is still a cookie (Qt's own parser has the last word on
        // what its name and value become).
        velmorix::cookieOfLine(velmorix::storedLine(cookie));
    }
    if (velmorix::cookieHeader(cookies).size() > velmorix::kMaxCookieHeaderBytes)
        __builtin_trap();

    const QHash<QByteArray, QByteArray> pairs = velmorix::parseFlatAnswer(bytes);
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
        const QString shown = velmorix::serviceMessage(it.value());
        if (shown.toUcs4().size() > velmorix::kMaxServiceMessageChars + 1)
            __builtin_trap();
        for (const QChar c : shown) {
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
                __builtin_trap();
        }
        velmorix::userOfSessionCookie(it.value());
    }
    return 0;
}
