// The stop flag a signal handler may set: a lock-free atomic, nothing else.
#include "app/StopSignals.h"

#include <atomic>

namespace velmorix {

namespace {

std::atomic<bool> stopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

extern "C" void onStopSignal(int)
{
    stopFlag.store(true);
}

} // namespace

bool stopRequested()
{
    return stopFlag.load();
}

StopSignals::StopSignals()
{
    stopFlag.store(false);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, &m_oldInt);
    sigaction(SIGTERM, &action, &m_oldTerm);
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
}

} // namespace velmorix
