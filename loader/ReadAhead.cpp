// The read-ahead of kept texts.
#include "loader/ReadAhead.h"

#include "loader/LoadRules.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace velmorix {

struct ReadAhead::Batch {
    QList<QUrl> keys;
    Note note;
    QHash<QUrl, qsizetype> index;
    std::vector<std::optional<HtmlDocument>> docs, comments;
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
    m_comments.clear();
    wait();
    if (keys.isEmpty())
        return;
    m_batch = std::make_shared<Batch>();
    m_batch->keys = keys;
    m_batch->note = std::move(note);
    for (qsizetype i = 0; i < keys.size(); ++i)
        m_batch->index.insert(keys.at(i), i);
    m_batch->docs.resize(std::size_t(keys.size()));
    m_batch->comments.resize(std::size_t(keys.size()));
    m_batch->done.assign(std::size_t(keys.size()), 0);
    const int n = int(std::clamp<qsizetype>(threads, 1, keys.size()));
    // The same threads month after month: a walk reads hundreds of months.
    if (!m_pool) {
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setExpiryTimeout(-1);
    }
    m_pool->setMaxThreadCount(std::max(n, m_pool->maxThreadCount()));
    m_batch->running = n;
    for (int t = 0; t < n; ++t)
        m_pool->start([this, batch = m_batch] { work(batch); });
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
        if (doc && doc->entry && !doc->entry->noScriptCommentsUrl.isEmpty())
            comments = m_read(pageKey(doc->entry->noScriptCommentsUrl), &written);
        if (batch->note) {
            if (doc)
                doc->notes = batch->note(*doc);
            if (comments)
                comments->notes = batch->note(*comments);
        }
        const std::lock_guard lock(batch->mutex);
        batch->docs[std::size_t(i)] = std::move(doc);
        batch->comments[std::size_t(i)] = std::move(comments);
        batch->done[std::size_t(i)] = 1;
        if (batch->walkWaits)
            batch->read.notify_one();
    }
    batch->written += written;
    const std::lock_guard lock(batch->mutex);
    --batch->running;
    batch->read.notify_one();
}

std::optional<HtmlDocument> ReadAhead::take(const QUrl &key)
{
    if (auto it = m_comments.find(key); it != m_comments.end()) {
        HtmlDocument doc = std::move(*it);
        m_comments.erase(it);
        return doc;
    }
    if (!m_batch)
        return std::nullopt;
    const auto at = m_batch->index.constFind(key);
    if (at == m_batch->index.cend())
        return std::nullopt;
    const std::size_t i = std::size_t(*at);
    std::unique_lock lock(m_batch->mutex);
    if (qsizetype(i) + 1 > m_batch->taken) {
        m_batch->taken = qsizetype(i) + 1;
        if (m_batch->threadsWait > 0 && m_batch->taken >= m_batch->resumeAt) {
            m_batch->resumeAt = std::numeric_limits<qsizetype>::max();
            m_batch->room.notify_all();
        }
    }
    if (!m_batch->done[i]) {
        m_batch->walkWaits = true;
        m_batch->read.wait(lock, [&] { return m_batch->done[i] != 0; });
        m_batch->walkWaits = false;
    }
    std::optional<HtmlDocument> doc = std::exchange(m_batch->docs[i], std::nullopt);
    if (std::optional<HtmlDocument> comments = std::exchange(m_batch->comments[i], std::nullopt);
        comments && doc)
        m_comments.insert(pageKey(doc->entry->noScriptCommentsUrl), std::move(*comments));
    m_batch->index.erase(at);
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
}

qint64 ReadAhead::finish()
{
    wait();
    return std::exchange(m_written, 0);
}

} // namespace velmorix
