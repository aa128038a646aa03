// A post's comment addresses as the journal writes them, and the once-each gathering of its comments.
#include "search/CommentPages.h"

#include "core/WebAddress.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace velmorix {

namespace {

constexpr qsizetype kMaxDigits = 18; // a comment number fits in 64 bits

qint64 digitsValue(QStringView s)
{
    if (s.isEmpty() || s.size() > kMaxDigits)
        return 0;
    qint64 n = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// The link as a URL when it leads to the post itself (any query or fragment).
std::optional<QUrl> ofPost(const QString &strLink, const QUrl &post)
{
    const QUrl link(strLink, QUrl::StrictMode);
    if (!isWebAddress(link) || link.host() != post.host() || link.port(-1) != post.port(-1) ||
        link.path(QUrl::FullyEncoded) != post.path(QUrl::FullyEncoded))
        return std::nullopt;
    return link;
}

// Whether a link's text may name the query key at all: a post lists hundreds of links, and most of
// them need no parse to tell. Only a link with a query names a key (an escaped "?" is the path's);
// keys are read as written, letter case kept; an escaped letter could spell one, so any escape may.
bool mayNameAny(const QString &strLink, std::initializer_list<QLatin1StringView> keys)
{
    const qsizetype q = strLink.indexOf(u'?');
    if (q < 0)
        return false;
    // One look at each character of the query (a post's links are mostly its comments' own).
    const QStringView query = QStringView(strLink).sliced(q + 1);
    for (qsizetype i = 0; i < query.size(); ++i) {
        const QChar c = query[i];
        if (c == u'%')
            return true;
        for (const QLatin1StringView key : keys) {
            if (c == key.front() && query.sliced(i).startsWith(key))
                return true;
        }
    }
    return false;
}

bool mayName(const QString &strLink, QLatin1StringView key)
{
    return mayNameAny(strLink, {key});
}

} // namespace

QList<int> commentPageNumbers(const QList<HtmlLink> &links, const QString &strPost)
{
    std::optional<QUrl> post; // read at the first link that needs it: most posts have none
    QList<int> pages;
    for (const HtmlLink &link : links) {
        if (!mayName(link.href, QLatin1StringView("page")))
            continue;
        if (!post)
            post.emplace(strPost);
        const std::optional<QUrl> url = ofPost(link.href, *post);
        if (!url)
            continue;
        const QUrlQuery query(*url);
        if (query.hasQueryItem(QStringLiteral("thread")))
            continue;
        const qint64 page = digitsValue(query.queryItemValue(QStringLiteral("page")));
        if (page > 1 && page <= 100000 && !pages.contains(int(page)))
            pages.append(int(page));
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

QString expandAllAddress(const QList<HtmlLink> &links, const QString &strPost)
{
    std::optional<QUrl> post;
    for (const HtmlLink &link : links) {
        if (!mayName(link.href, QLatin1StringView("expand")))
            continue;
        if (!post)
            post.emplace(strPost);
        const std::optional<QUrl> url = ofPost(link.href, *post);
        if (!url)
            continue;
        QUrlQuery query(*url);
        if (query.queryItemValue(QStringLiteral("expand_all")) != QLatin1String("1") &&
            query.queryItemValue(QStringLiteral("expand")) != QLatin1String("all"))
            continue;
        query.removeAllQueryItems(QStringLiteral("page"));
        QUrl view = url->adjusted(QUrl::RemoveFragment);
        view.setQuery(query);
        return view.toString(QUrl::FullyEncoded);
    }
    return {};
}

QString commentPageAddress(const QString &strView, int page)
{
    QUrl url(strView);
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("page"));
    if (page > 1)
        query.addQueryItem(QStringLiteral("page"), QString::number(page));
    url.setQuery(query.isEmpty() ? QString() : query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

qint64 threadNumber(const QString &strLink, const QString &strPost)
{
    const std::optional<QUrl> url = ofPost(strLink, QUrl(strPost));
    if (!url)
        return 0;
    return digitsValue(QUrlQuery(*url).queryItemValue(QStringLiteral("thread")));
}

QString threadAddress(const QString &strPost, qint64 thread)
{
    return strPost + QStringLiteral("?thread=") + QString::number(thread) + QStringLiteral("&format=light");
}

bool CommentGather::mayAskMore(const QList<PageComment> &firstPage, const QList<HtmlLink> &links)
{
    if (std::any_of(firstPage.cbegin(), firstPage.cend(), [](const PageComment &c) { return c.collapsed; }))
        return true;
    return std::any_of(links.cbegin(), links.cend(), [](const HtmlLink &link) {
        return mayNameAny(link.href, {QLatin1StringView("page"), QLatin1StringView("expand")});
    });
}

CommentGather::CommentGather(const QString &strPost, const QList<PageComment> &firstPage,
                             const QList<HtmlLink> &links, const QString &strView)
    : m_strPost(strPost)
{
    const QString strPlain = strView.isEmpty() ? strPost : strView;
    take(firstPage);
    const QString strExpanded = expandAllAddress(links, strPost);
    // One load of the expanded first page beats two thread loads; for a single collapsed comment its
    // thread costs the same and shows no more than the branch asked for.
    if (!strExpanded.isEmpty() && unreadCount() > 1)
        m_queue.append({strExpanded, Kind::Expanded});
    // The further pages cost one load each either way; expanded, they need no thread loads after.
    for (const int page : commentPageNumbers(links, strPost)) {
        if (strExpanded.isEmpty())
            m_queue.append({commentPageAddress(strPlain, page), Kind::Page});
        else
            m_queue.append({commentPageAddress(strExpanded, page), Kind::Expanded});
    }
}

CommentGather::Request CommentGather::next()
{
    if (!m_queue.isEmpty()) {
        const Request request = m_queue.takeFirst();
        ++m_requests[int(request.kind)];
        return request;
    }
    for (const qint64 number : std::as_const(m_collapsed)) {
        if (m_read.contains(number) || m_threadsAsked.contains(number))
            continue;
        m_threadsAsked.insert(number);
        ++m_requests[int(Kind::Thread)];
        return {threadAddress(m_strPost, number), Kind::Thread};
    }
    return {};
}

void CommentGather::read(const QList<PageComment> &comments)
{
    take(comments);
}

void CommentGather::take(const QList<PageComment> &comments)
{
    for (const PageComment &c : comments) {
        if (c.collapsed) {
            if (c.number > 0 && !m_read.contains(c.number) && !m_seenCollapsed.contains(c.number)) {
                m_seenCollapsed.insert(c.number);
                m_collapsed.append(c.number);
            }
            continue;
        }
        if (c.number > 0) {
            if (m_read.contains(c.number))
                continue;
            m_read.insert(c.number);
        }
        if (!c.text.isEmpty())
            m_texts.append(c.text);
    }
}

QString CommentGather::text() const
{
    return m_texts.join(QStringLiteral("\r\n\r\n"));
}

int CommentGather::unreadCount() const
{
    return int(std::count_if(m_collapsed.cbegin(), m_collapsed.cend(),
                             [this](qint64 number) { return !m_read.contains(number); }));
}

} // namespace velmorix
