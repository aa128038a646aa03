// Every comment of a post, each read once: the addresses the journal gives its further comment pages,
// its expanded view and its threads, and the choice of the next page to load among them.
#pragma once

#include "page/HtmlDocument.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace velmorix {

// The pager's further pages of the post at strPost: links to that post whose query names a page
// above 1 ("?page=3", "?page=3&view=…"), ascending, each once.
QList<int> commentPageNumbers(const QList<HtmlLink> &links, const QString &strPost);

// The view the page offers that shows every comment of a page expanded: the first link to the same
// post that asks for it ("expand_all=1" as Dreamwidth writes it, "expand=all" in the older code), its
// fragment and page dropped; empty when the page offers none.
QString expandAllAddress(const QList<HtmlLink> &links, const QString &strPost);

// strView (the post's address or its expanded view) with "page=N" in its query, in place of any
// page it named; page 1 is strView without one.
QString commentPageAddress(const QString &strView, int page);

// The thread a link of the post at strPost opens ("?thread=123#t123"), or 0.
qint64 threadNumber(const QString &strLink, const QString &strPost);

// The light view of one thread: the comment and its replies, without the journal's style around
// them, "<post>?thread=N&format=light".
QString threadAddress(const QString &strPost, qint64 thread);

// One comment as a page shows it (page/HtmlDocument.h).
using PageComment = HtmlComment;

// The comments of one post gathered from its pages, each once, and which page to load next: the
// pager's further pages first (in the expanded view where the journal offers one and the first page
// left more than one comment collapsed), then the thread of each comment still collapsed, in the order
// the pages showed them. A thread page shows its comment's whole branch, so one load often opens many;
// a comment already read in full is never asked for again.
class CommentGather {
public:
    enum class Kind { Page, Expanded, Thread };
    struct Request {
        QString strAddress; // empty: nothing more to load
        Kind kind = Kind::Page;
    };

    // The post's first page: its comments, its links (the pager and the expanded view). strView is the
    // address that page was read at when not the post's own (its no-script view): its further pages
    // keep that view.
    CommentGather(const QString &strPost, const QList<PageComment> &firstPage, const QList<HtmlLink> &links,
                  const QString &strView = {});

    // False when a first page can ask for nothing more: no comment collapsed, no link naming a
    // further page or the expanded view (most posts: the gathering is then not needed at all).
    static bool mayAskMore(const QList<PageComment> &firstPage, const QList<HtmlLink> &links);

    Request next();
    // The comments of the page next() named.
    void read(const QList<PageComment> &comments);

    // Every comment read, once each, in the order first read, an empty line between two.
    QString text() const;
    // The same, one text each.
    QStringList texts() const { return m_texts; }
    int commentCount() const { return int(m_texts.size()); }
    // Comments still only a header (their thread asked for and still not shown: not the visitor's to read).
    int unreadCount() const;
    int requests(Kind kind) const { return m_requests.value(int(kind)); }

private:
    void take(const QList<PageComment> &comments);

    QString m_strPost;
    QList<Request> m_queue;
    QStringList m_texts;
    QSet<qint64> m_read;          // numbered comments read in full
    QList<qint64> m_collapsed;    // numbered comments seen collapsed, in the order seen
    QSet<qint64> m_seenCollapsed; // the same, to look up
    QSet<qint64> m_threadsAsked;  // threads already loaded
    QHash<int, int> m_requests;   // by Kind
};

} // namespace velmorix
