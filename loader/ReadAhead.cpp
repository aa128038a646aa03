// The read-ahead of kept texts.
#include "loader/ReadAhead.h"

#include "loader/LoadRules.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace velmorix {

struct ReadAhead::Batch {
    QList<QUrl> keys;
    Note note;
    // The walk's alone: it takes the pages in their order, so the next one is looked at first and
    // the index (a URL's hash writes the whole URL) is made only when it asks out of order.
    qsizetype cursor = 0;
    QHash<QUrl, qsizetype> index;
    std::vector<char> given;
    std::vector<DocumentPtr> docs, comments;
    std::vector<QUrl> commentKeys; // the comments page's key, made by its reading thread
    std::atomic<qsizetype> next{0};
    std::atomic<qint64> written{0};
    // Under mutex: each flag and count below. The walk waits on read for a page to be done, the
    // threads on room for the walk to come nearer; each is woken only when someone waits.
    std::mutex mutex;
    std::condition_variable read, room;
    std::vector<char> done;
    int running = 0;
    bool walkWaits = false;
    int threadsWait = 0;
    qsizetype resumeAt = std::numeric_limits<qsizetype>::max(); // the taken count a waiting thread needs
    qsizetype taken = 0;  // the pages before it the walk has taken or passed
    bool dropped = false; // what is not read yet will not be asked for
};

namespace {

// Pages read ahead of the walk at most: a month of a busy community lists thousands of posts. A
// thread that has to wait goes on when the walk has taken half of them, not at every page.
constexpr qsizetype kMaxAhead = 64;

} // namespace

void ReadAhead::start(const QList<QUrl> &keys, int threads, Note note)
{
    m_comments.reset();
    wait();
    if (keys.isEmpty())
        return;
    m_batch = std::make_shared<Batch>();
    m_batch->keys = keys;
    m_batch->note = std::move(note);
    m_batch->given.assign(std::size_t(keys.size()), 0);
    m_batch->docs.resize(std::size_t(keys.size()));
    m_batch->comments.resize(std::size_t(keys.size()));
    m_batch->commentKeys.resize(std::size_t(keys.size()));
    m_batch->done.assign(std::size_t(keys.size()), 0);
    const int n = int(std::clamp<qsizetype>(threads, 1, keys.size()));
    m_batch->running = n;
    {
        const std::lock_guard lock(m_mutex);
        m_offered = m_batch;
        m_offeredTo = std::size_t(n);
        ++m_generation;
        while (m_seats.size() < std::size_t(n))
            m_seats.push_back(std::make_unique<std::condition_variable>());
    }
    while (m_threads.size() < std::size_t(n))
        m_threads.emplace_back([this, t = m_threads.size()] { run(t); });
    m_seats.front()->notify_one();
}

void ReadAhead::run(std::size_t thread)
{
    quint64 seen = 0;
    std::unique_lock lock(m_mutex);
    std::condition_variable &seat = *m_seats[thread];
    for (;;) {
        seat.wait(lock, [&] { return m_quit || (m_generation != seen && thread < m_offeredTo); });
        if (m_quit)
            return;
        seen = m_generation;
        if (thread + 1 < m_offeredTo)
            m_seats[thread + 1]->notify_one();
        const std::shared_ptr<Batch> batch = m_offered;
        lock.unlock();
        work(batch);
        lock.lock();
    }
}

ReadAhead::~ReadAhead()
{
    finish();
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        m_offered.reset();
        for (const auto &seat : m_seats)
            seat->notify_one();
    }
    for (std::thread &t : m_threads)
        t.join();
}

void ReadAhead::work(const std::shared_ptr<Batch> &batch)
{
    qint64 written = 0;
    for (qsizetype i = batch->next++; i < batch->keys.size(); i = batch->next++) {
        {
            std::unique_lock lock(batch->mutex);
            if (!batch->dropped && i >= batch->taken + kMaxAhead) {
                ++batch->threadsWait;
                while (!batch->dropped && i >= batch->taken + kMaxAhead / 2) {
                    batch->resumeAt = std::min(batch->resumeAt, i - kMaxAhead / 2 + 1);
                    batch->room.wait(lock);
                }
                --batch->threadsWait;
            }
            if (batch->dropped)
                break;
        }
        std::optional<HtmlDocument> doc = m_read(batch->keys.at(i), &written);
        std::optional<HtmlDocument> comments;
        QUrl commentsKey;
        if (doc && doc->entry && !doc->entry->noScriptCommentsUrl.isEmpty()) {
            commentsKey = pageKey(doc->entry->noScriptCommentsUrl);
            comments = m_read(commentsKey, &written);
        }
        // Noted and made shared here, so that the page's memory is this thread's to free.
        const auto shared = [&](std::optional<HtmlDocument> &page) -> DocumentPtr {
            if (!page)
                return nullptr;
            if (batch->note)
                page->notes = batch->note(*page);
            return std::make_shared<const HtmlDocument>(std::move(*page));
        };
        DocumentPtr docPtr = shared(doc);
        DocumentPtr commentsPtr = shared(comments);
        const std::lock_guard lock(batch->mutex);
        batch->docs[std::size_t(i)] = std::move(docPtr);
        batch->comments[std::size_t(i)] = std::move(commentsPtr);
        batch->commentKeys[std::size_t(i)] = std::move(commentsKey);
        batch->done[std::size_t(i)] = 1;
        if (batch->walkWaits)
            batch->read.notify_one();
    }
    batch->written += written;
    const std::lock_guard lock(batch->mutex);
    --batch->running;
    batch->read.notify_one();
}

DocumentPtr ReadAhead::take(const QUrl &key)
{
    // The comments page of the post just taken is asked for next, if at all.
    if (m_comments && m_commentsKey == key)
        return std::exchange(m_comments, nullptr);
    if (!m_batch)
        return nullptr;
    Batch &b = *m_batch;
    qsizetype at = -1;
    if (b.cursor < b.keys.size() && b.keys.at(b.cursor) == key) {
        at = b.cursor;
    } else {
        if (b.index.isEmpty()) {
            for (qsizetype i = b.keys.size() - 1; i >= 0; --i)
                b.index.insert(b.keys.at(i), i);
        }
        at = b.index.value(key, -1);
    }
    if (at < 0 || b.given[std::size_t(at)])
        return nullptr;
    const std::size_t i = std::size_t(at);
    b.given[i] = 1;
    b.cursor = at + 1;
    std::unique_lock lock(b.mutex);
    if (at + 1 > b.taken) {
        b.taken = at + 1;
        if (b.threadsWait > 0 && b.taken >= b.resumeAt) {
            b.resumeAt = std::numeric_limits<qsizetype>::max();
            b.room.notify_all();
        }
    }
    if (!b.done[i]) {
        b.walkWaits = true;
        b.read.wait(lock, [&] { return b.done[i] != 0; });
        b.walkWaits = false;
    }
    DocumentPtr doc = std::exchange(b.docs[i], nullptr);
    // An earlier post's comments page not asked for by now never is (a load of it reads its
    // texts as any other page's).
    m_comments = doc ? std::exchange(b.comments[i], nullptr) : nullptr;
    m_commentsKey = std::move(b.commentKeys[i]);
    return doc;
}

void ReadAhead::wait()
{
    if (!m_batch)
        return;
    {
        std::unique_lock lock(m_batch->mutex);
        m_batch->dropped = true;
        m_batch->room.notify_all();
        m_batch->walkWaits = true;
        m_batch->read.wait(lock, [&] { return m_batch->running == 0; });
        m_batch->walkWaits = false;
    }
    m_written += m_batch->written;
    m_batch.reset();
    // Every thread it was offered to has read all it will: the pages left go now.
    const std::lock_guard lock(m_mutex);
    m_offered.reset();
}

qint64 ReadAhead::finish()
{
    wait();
    return std::exchange(m_written, 0);
}

} // namespace velmorix
