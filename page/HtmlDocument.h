// A parsed page as the runs read it: its final address, its links and its visible body text.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace velmorix {

struct HtmlLink {
    QString href; // the full address, resolved like a browser's href property
};

struct HtmlBody {
    QString innerText; // the visible text, CR LF between lines
};

// One comment as the page shows it.
struct HtmlComment {
    qint64 number = 0;      // from its element's id ("t123", "cmt123"); 0 when the page gives none
    QString text;           // its subject and words, as in HtmlEntry::comments
    bool collapsed = false; // only its header is shown: its words are behind an "Expand" link
};

// The post a page shows, found from the page's own markup (schema.org microdata first, then the
// entry and comment containers of the service's site schemes and journal styles). Each part follows
// the innerText rules of the body; the service's menus, sidebars and blocks around the post are in
// none of them.
struct HtmlEntry {
    bool found = false;      // the page has an entry text region; when false, only the page's body tells
    QString title;           // empty for a post without a title
    QString date;            // as the page shows it
    QString dateTime;        // the machine-readable date (a datetime or content attribute), when given
    QString text;            // the entry's text
    QStringList eachComment; // the comments the page shows, in page order, one text each
    int commentCount = 0;
    QList<HtmlComment> commentList; // the same comments one by one
    // Where the page sends a browser without scripts for its comments (a noscript refresh), resolved;
    // empty when it offers none. It can be the page's own address with a query such as "nojs=1".
    QUrl noScriptCommentsUrl;

    // The comments in one text, an empty line between two (made when asked: the runs read them one by one).
    QString comments() const { return eachComment.join(QStringLiteral("\r\n\r\n")); }
};

// What a reader made of a page while the page was read ahead of it, on the reading thread (the
// journal run's verdicts on its texts); each reader knows its own kind.
struct PageNotes {
    virtual ~PageNotes() = default;
};

// Immutable once made, so it stays readable after the browser has moved on.
struct HtmlDocument {
    QUrl url; // final address, after redirects
    QList<HtmlLink> links;
    HtmlBody body;
    // Why the load failed, as the log names it ("HTTP 404 (Not Found)", "connection refused");
    // empty when the page loaded. The body then holds the error page's text.
    QString failure;
    // The final answer's HTTP status; 0 when no answer came (no connection, a time-out, not cached).
    int status = 0;
    // What the log should say of a load that did not fail ("a redirect left https for plain http
    // at ..."); empty when there is nothing to say.
    QString notice;
    // Where the parser's work budget stopped a pathological page, in percent of its text; -1 when
    // the whole page was read.
    int cutAtPercent = -1;
    // Set when the parse was asked to find the entry (ParseOptions::findEntry), else empty.
    std::optional<HtmlEntry> entry;
    // Made by the reader's note when the page was read ahead (Browser::NoteAhead); else null.
    std::shared_ptr<const PageNotes> notes;
};

using DocumentPtr = std::shared_ptr<const HtmlDocument>;

} // namespace velmorix
