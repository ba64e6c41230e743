// The one way the tests wait: for a condition, with a deadline, never for a fixed time.
#pragma once
#include <functional>

#include "platform/wnd.h"

// Runs the window layer's messages and the main loop until `done` holds (true) or `limitMs` have
// passed (false). A test without windows simply polls the condition every few milliseconds.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 15000) { return PumpMessagesUntil(done, limitMs); }
