// Wait(msec) for both hosts: one pass over the pending events, then a sleep.
#pragma once

namespace velmorix {

// msec held to the 16-bit signed range the window's Wait takes; a negative time sleeps not at all.
int waitMilliseconds(int msec);
// Handles every pending event once, then sleeps waitMilliseconds(msec).
void hostWait(int msec);

} // namespace velmorix
