// Runs a step with the process's file size limit set low: a write past the limit fails (with
// SIGXFSZ ignored, as EFBIG), the way a full disk makes it fail.
#pragma once
#include <sys/resource.h>

#include <functional>

bool WithFileSizeLimit(rlim_t bytes, const std::function<void()>& step);
