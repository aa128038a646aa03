// Serving one page to headless Chromium through request interception, and reading its text back.
#include "tests/page/BrowserText.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace velmorix::test {

bool BrowserText::start()
{
    if (!m_chromium.start()) {
        m_error = m_chromium.error() + u"\n"_s + m_chromium.log().right(2000);
        return false;
    }
    const QString targetId = m_chromium.call(u"Target.createTarget"_s, {{u"url"_s, u"about:blank"_s}})
                                 .value(u"targetId"_s)
                                 .toString();
    m_session = m_chromium.call(u"Target.attachToTarget"_s, {{u"targetId"_s, targetId}, {u"flatten"_s, true}})
                    .value(u"sessionId"_s)
                    .toString();
    if (m_session.isEmpty()) {
        m_error = u"no page session: "_s + m_chromium.error();
        return false;
    }
    m_chromium.call(u"Page.enable"_s, {}, m_session);
    // Every request stops at the browser's edge: the page itself is answered from the case, the
    // rest (images, frames, stylesheets) fails, as the loader never fetches them.
    m_chromium.call(u"Fetch.enable"_s, {{u"patterns"_s, QJsonArray{QJsonObject{{u"urlPattern"_s, u"*"_s}}}}},
                    m_session);
    return m_chromium.error().isEmpty();
}

std::optional<QString> BrowserText::innerText(const QByteArray &bytes, const QByteArray &contentType,
                                              const QString &url)
{
    m_error.clear();
    // The answer to Page.navigate comes only once the page's request is answered, so it is not
    // waited for here.
    m_chromium.call(u"Page.navigate"_s, {{u"url"_s, url}}, m_session, 1);
    for (;;) {
        const QJsonObject event = m_chromium.waitForEvent(
            [&](const QJsonObject &e) {
                const QString method = e.value(u"method"_s).toString();
                return e.value(u"sessionId"_s).toString() == m_session &&
                       (method == u"Fetch.requestPaused"_s || method == u"Page.loadEventFired"_s);
            },
            60000);
        if (event.isEmpty()) {
            m_error = u"no load event for "_s + url;
            return std::nullopt;
        }
        if (event.value(u"method"_s).toString() == u"Page.loadEventFired"_s)
            break;
        const QJsonObject params = event.value(u"params"_s).toObject();
        const QString requestId = params.value(u"requestId"_s).toString();
        const QString requested = params.value(u"request"_s).toObject().value(u"url"_s).toString();
        if (requested == url) {
            const QJsonArray headers{
                QJsonObject{{u"name"_s, u"Content-Type"_s}, {u"value"_s, QString::fromLatin1(contentType)}},
                // No scripts, as in the loader (which still reads noscript as scripting browsers do), and
                // no style sheets but the style attributes.
                QJsonObject{{u"name"_s, u"Content-Security-Policy"_s},
                            {u"value"_s, u"script-src 'none'; style-src-elem 'none'"_s}}};
            m_chromium.call(u"Fetch.fulfillRequest"_s,
                            {{u"requestId"_s, requestId},
                             {u"responseCode"_s, 200},
                             {u"responseHeaders"_s, headers},
                             {u"body"_s, QString::fromLatin1(bytes.toBase64())}},
                            m_session);
        } else {
            m_chromium.call(u"Fetch.failRequest"_s,
                            {{u"requestId"_s, requestId}, {u"errorReason"_s, u"BlockedByClient"_s}},
                            m_session);
        }
    }
    const QJsonValue text = evaluate(u"document.body ? document.body.innerText : ''"_s);
    if (!text.isString()) {
        m_error = u"no text: "_s + m_chromium.error();
        return std::nullopt;
    }
    return text.toString();
}

QStringList BrowserText::links()
{
    QStringList hrefs;
    for (const QJsonValue &v :
         evaluate(u"Array.from(document.links, function (a) { return a.href; })"_s).toArray())
        hrefs << v.toString();
    return hrefs;
}

QJsonValue BrowserText::evaluate(const QString &expression)
{
    const QJsonObject r = m_chromium.call(
        u"Runtime.evaluate"_s, {{u"expression"_s, expression}, {u"returnByValue"_s, true}}, m_session, 60000);
    return r.value(u"result"_s).toObject().value(u"value"_s);
}

} // namespace velmorix::test
