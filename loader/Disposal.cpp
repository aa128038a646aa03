// The disposal thread.
#include "loader/Disposal.h"

#include <iterator>
#include <utility>

namespace velmorix {

namespace {

// Pages held on the caller's side; half of them go over at a time, so the thread is woken once
// every so many pages.
constexpr std::size_t kHeld = 64;
// Pages waiting on the thread at most.
constexpr std::size_t kMaxQueued = 128;

} // namespace

Disposal::~Disposal()
{
    m_held.clear();
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void Disposal::discard(DocumentPtr doc)
{
    if (!doc)
        return;
    m_held.push_back(std::move(doc));
    if (m_held.size() < kHeld)
        return;
    const auto half = m_held.begin() + std::ptrdiff_t(kHeld / 2);
    bool bTaken = false, bWake = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_queue.size() < kMaxQueued) {
            bWake = m_queue.empty();
            std::move(m_held.begin(), half, std::back_inserter(m_queue));
            bTaken = true;
        }
    }
    // Freed here when the thread is behind.
    m_held.erase(m_held.begin(), half);
    if (!bTaken)
        return;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    else if (bWake)
        m_wake.notify_one();
}

void Disposal::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || !m_queue.empty(); });
        std::vector<DocumentPtr> pages = std::exchange(m_queue, {});
        if (pages.empty())
            return;
        lock.unlock();
        pages.clear();
        lock.lock();
    }
}

} // namespace velmorix
