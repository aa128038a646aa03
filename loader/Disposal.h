// Pages an offline walk is done with, freed on a thread of their own: a post's texts are hundreds
// of pieces, and freeing them was a tenth of the walk's own work in a re-search. The newest pages
// handed over stay with the caller a while, as the walk may still hold them (a post while its
// comments page loads, a month page while its posts load); a thread that falls behind gets no
// more, so what waits to be freed stays bounded.
#pragma once

#include "page/HtmlDocument.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velmorix {

class Disposal {
public:
    Disposal() = default;
    // Frees what was handed over and waits for the thread.
    ~Disposal();
    Disposal(const Disposal &) = delete;
    Disposal &operator=(const Disposal &) = delete;

    // One reference to a page, dropped later, on the disposal thread when it keeps up.
    void discard(DocumentPtr doc);

private:
    void run();

    std::vector<DocumentPtr> m_held; // the caller's, oldest first
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<DocumentPtr> m_queue; // under m_mutex
    bool m_quit = false;              // under m_mutex
    std::thread m_thread;
};

} // namespace velmorix
