// Runs a step with the process's file size limit set low: a write past the limit fails (with
// SIGXFSZ ignored, as EFBIG), the way a full disk makes it fail. With `ignoreSignal` false the
// signal is left as the process has it, for a test of a program's own handling of it (a write
// past the limit then ends a process that does not ignore it).
#pragma once
#include <sys/resource.h>

#include <functional>

bool WithFileSizeLimit(rlim_t bytes, const std::function<void()>& step, bool ignoreSignal = true);
