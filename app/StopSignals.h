// Ctrl+C (SIGINT) and SIGTERM as the terminal's "Cancel Search".
#pragma once

#include <csignal>

namespace velmorix {

// True once a stop signal came while a StopSignals was in place.
bool stopRequested();

// The first signal asks the run to stop; the disposition then falls back, so a second one ends
// the program even when the run is not polling.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

} // namespace velmorix
