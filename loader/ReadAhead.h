// The kept texts of the pages an offline walk reads next, read on threads of their own while the
// walk goes on, a few dozen pages ahead of it at most: the walk takes each page's texts in its own
// order, waiting only for the one it asks for. A page's no-script comments page, which the walk
// reads right after it, comes along.
#pragma once

#include "page/HtmlDocument.h"

#include <QList>
#include <QUrl>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace velmorix {

class ReadAhead {
public:
    // The texts of url (made from its page when they are not kept), adding what it wrote to
    // *written; nothing when the page cannot give them. Called on several threads at once.
    using Read = std::function<std::optional<HtmlDocument>(const QUrl &url, qint64 *written)>;

    // What the walk makes of a page on the reading thread, kept in its notes. Called on several
    // threads at once.
    using Note = std::function<std::shared_ptr<const PageNotes>(const HtmlDocument &page)>;

    explicit ReadAhead(Read read) : m_read(std::move(read)) {}
    // Waits for the reads under way and ends the threads.
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // Starts reading urls (by their keys) on up to threads threads; what an earlier start read and
    // the walk did not take is dropped, and what it did not read yet is not read. Each page read
    // gets note's notes, when a note is given.
    void start(const QList<QUrl> &keys, int threads, Note note = {});
    // The texts read for key, once; null when key was not asked for or gave none. Made on the
    // reading thread, so that its memory is that thread's to free.
    DocumentPtr take(const QUrl &key);
    // Waits for the reads under way; the bytes written by reads since the last finish.
    qint64 finish();

private:
    struct Batch;
    void work(const std::shared_ptr<Batch> &batch);
    void wait();
    // A reading thread's life: each batch offered to it, read, until the end.
    void run(std::size_t thread);

    qint64 m_written = 0;
    Read m_read;
    std::shared_ptr<Batch> m_batch;
    // The no-script comments page of the post taken last, until it is taken.
    QUrl m_commentsKey;
    DocumentPtr m_comments;
    // The same threads month after month, a walk reads hundreds of months. The walk wakes the
    // first for each new batch, and each thread the next it needs: a wake costs the waker more
    // than a page's read here.
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;                                            // for the five below
    std::vector<std::unique_ptr<std::condition_variable>> m_seats; // one a thread
    std::shared_ptr<Batch> m_offered;
    std::size_t m_offeredTo = 0; // the threads that read it
    quint64 m_generation = 0;    // one more each batch offered
    bool m_quit = false;
};

} // namespace velmorix
