// The pages a walk is done with: each freed once, those the thread takes off the walk's thread,
// none while the walk may still hold it.
#include "loader/Disposal.h"

#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace velmorix;

namespace {

// Tells which thread freed its page.
struct FreedBy final : PageNotes {
    explicit FreedBy(std::vector<std::thread::id> &ids, std::mutex &mutex) : m_ids(ids), m_mutex(mutex) {}
    ~FreedBy() override
    {
        const std::lock_guard lock(m_mutex);
        m_ids.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> &m_ids;
    std::mutex &m_mutex;
};

} // namespace

class TstDisposal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyPageFreedOnce()
    {
        std::vector<std::thread::id> ids;
        std::mutex mutex;
        std::vector<std::weak_ptr<const HtmlDocument>> pages;
        {
            Disposal disposal;
            for (int i = 0; i < 1000; ++i) {
                auto page = std::make_shared<HtmlDocument>();
                page->notes = std::make_shared<FreedBy>(ids, mutex);
                pages.push_back(page);
                disposal.discard(std::move(page));
                // The newest pages are still the caller's to read.
                QVERIFY(!pages.back().expired());
            }
            disposal.discard(nullptr);
        }
        QVERIFY(std::all_of(pages.begin(), pages.end(), [](const auto &p) { return p.expired(); }));
        QCOMPARE(ids.size(), pages.size());
        // What the thread took is freed there (a thread that falls behind takes no more, so how
        // many depends on its pace); the first half of the pages held went over, at least.
        const auto elsewhere = std::count_if(
            ids.begin(), ids.end(), [](std::thread::id id) { return id != std::this_thread::get_id(); });
        QVERIFY2(elsewhere >= 16, qPrintable(QString::number(elsewhere)));
    }

    // A page the walk still holds when its turn comes is freed when the walk lets it go.
    void aPageStillHeldOutlivesItsTurn()
    {
        std::vector<std::thread::id> ids;
        std::mutex mutex;
        auto month = std::make_shared<HtmlDocument>();
        month->notes = std::make_shared<FreedBy>(ids, mutex);
        {
            Disposal disposal;
            disposal.discard(month);
            for (int i = 0; i < 200; ++i)
                disposal.discard(std::make_shared<HtmlDocument>());
        }
        QVERIFY(ids.empty());
        QCOMPARE(month->notes.use_count(), 1);
        month.reset();
        QCOMPARE(ids.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TstDisposal)
#include "tst_disposal.moc"
