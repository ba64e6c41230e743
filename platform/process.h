// Processes: the running executable's path, the list of running processes and their
// executables, ending one, and starting a program detached from the caller.
// Toolkit-free; reads /proc and starts programs with posix_spawn.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Full path of the running executable ("" if it cannot be read).
std::string OwnExecutablePath();

// The ids of all running processes; false when the process list cannot be read.
bool ListProcessIds(std::vector<pid_t>& ids);

// The executable a process runs, as the kernel reports it: a canonical path, with " (deleted)"
// appended when the file was removed or replaced since it started. "" when it cannot be read
// (the process is gone or belongs to someone we may not look at).
std::string ProcessExecutablePath(pid_t pid);

// True when the file a process runs has no name left (it was removed, or replaced by a rename
// over it): what the kernel's " (deleted)" says, without mistaking a file named so.
bool ProcessExecutableRemoved(pid_t pid);

// Ends a process at once (it cannot refuse); false when it could not be signalled.
bool TerminateProcess(pid_t pid);

// Makes a write beyond the file size limit (ulimit -f) fail with EFBIG, as on a full disk, instead
// of ending the program with SIGXFSZ: the client and the updater call it first thing, so that a
// download or a copy that does not fit fails cleanly and is reported. Programs they start get the
// default back (see StartDetached).
void IgnoreFileSizeSignal();

// Starts the program at `path` without arguments, in a session of its own so that it outlives
// the caller and its terminal. The child's id, or -1 when it could not be started.
pid_t StartDetached(const std::string& path);

// Runs the program at `path` with `args` and collects what it writes to its standard output (at
// most 64 KiB). False when it cannot be started, does not end within `timeoutMs` (it is then
// ended), or ends with another status than 0.
bool RunForOutput(const std::string& path, const std::vector<std::string>& args, int timeoutMs, std::string& out);
