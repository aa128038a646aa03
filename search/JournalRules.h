// The journal-aware run's rules: which journal a month page belongs to, which of its links are that
// journal's posts and under which address each is loaded, and the years a Year field names.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace velmorix {

// The journal's address, from a month page's final address: that address less its "YYYY/MM/"
// (and any query or fragment); nothing when its path does not end with a year and a month.
std::optional<QUrl> journalBase(const QUrl &monthPageUrl);

// The address of the post strLink names when it is the journal base's post: base (http or https,
// host letter case ignored, the same port, no user name) followed by digits and ".html", its query
// and fragment dropped; nothing for any other link.
std::optional<QString> postAddress(const QString &strLink, const QUrl &base);

// A post of the journal as a link names it: its address (as postAddress gives it) and its key
// (as postKey gives it), from one read of the link.
struct JournalPost {
    QString address;
    QString key;
};
std::optional<JournalPost> journalPost(const QUrl &link, const QUrl &base);

// The same rules for every link of one journal, its base's parts read once.
class JournalPosts {
public:
    explicit JournalPosts(const QUrl &base);
    // As journalPost.
    std::optional<JournalPost> post(const QUrl &link) const;
    // True when a loaded post's final address (after its redirects) is still a post of the journal.
    bool isPost(const QUrl &finalUrl) const;

private:
    // The link's path (FullyEncoded) when it is a post's, with its host and port.
    std::optional<QString> postPath(const QUrl &link, QString *host, int *port) const;

    QString m_host;
    int m_port = -1;
    QString m_path;
};

// True when strLink is plainly strPostAddress (as journalPost gave it) with only a simple query or
// fragment ("#comments", "?mode=reply"), so that it names the same post and needs no parse of its own.
bool namesSamePost(const QString &strLink, const QString &strPostAddress);

// What every address of one post shares, whatever its scheme: the run loads each key once.
QString postKey(const QString &strPostAddress);

// The years of a Year field: a range "2005-2009" gives each year from the first to the last; any
// other text is one year, as typed. strProblem says, in the log's words, why a range gives none.
struct JournalYears {
    QStringList years;
    QString strProblem;
};
JournalYears journalYears(const QString &strYear);

} // namespace velmorix
