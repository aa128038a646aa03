// The read-ahead of kept texts.
#include "loader/ReadAhead.h"

#include "loader/LoadRules.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace velmorix {

struct ReadAhead::Batch {
    QList<QUrl> keys;
    QHash<QUrl, qsizetype> index;
    std::vector<std::optional<HtmlDocument>> docs, comments;
    std::atomic<qsizetype> next{0};
    std::atomic<qint64> written{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done; // under mutex
    int running = 0;        // under mutex
};

void ReadAhead::start(const QList<QUrl> &keys, int threads)
{
    m_comments.clear();
    wait();
    if (keys.isEmpty())
        return;
    m_batch = std::make_shared<Batch>();
    m_batch->keys = keys;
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
        std::optional<HtmlDocument> doc = m_read(batch->keys.at(i), &written);
        std::optional<HtmlDocument> comments;
        if (doc && doc->entry && !doc->entry->noScriptCommentsUrl.isEmpty())
            comments = m_read(pageKey(doc->entry->noScriptCommentsUrl), &written);
        const std::lock_guard lock(batch->mutex);
        batch->docs[std::size_t(i)] = std::move(doc);
        batch->comments[std::size_t(i)] = std::move(comments);
        batch->done[std::size_t(i)] = 1;
        batch->changed.notify_all();
    }
    batch->written += written;
    const std::lock_guard lock(batch->mutex);
    --batch->running;
    batch->changed.notify_all();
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
    m_batch->changed.wait(lock, [&] { return m_batch->done[i] != 0; });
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
        m_batch->changed.wait(lock, [&] { return m_batch->running == 0; });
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
