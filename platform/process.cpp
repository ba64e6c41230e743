/*
 * Reads process facts from /proc, and starts, signals and waits for programs through POSIX calls.
 * Each answer is a snapshot: a process that was listed may be gone when its path is asked for,
 * which then comes back empty. StartDetached returns without waiting for its child, while
 * RunForOutput drains the child's output and then waits for its exit, both against one deadline.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

extern char** environ;

namespace {

std::string ReadLink(const std::string& link) {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the length it returns is the only end of the text.
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  // A result that fills the buffer may have been cut: no path rather than a wrong one.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return "";
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

std::string OwnExecutablePath() { return ReadLink("/proc/self/exe"); }

bool ListProcessIds(std::vector<pid_t>& ids) {
  ids.clear();
  DIR* dir = ::opendir("/proc");
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    long id = std::strtol(entry->d_name, &end, 10);
    // Only names that are a positive number to their last character count: "123" is kept, "self"
    // has no digits and is skipped.
    if (end != entry->d_name && *end == '\0' && id > 0) ids.push_back(static_cast<pid_t>(id));
  }
  ::closedir(dir);
  return true;
}

std::string ProcessExecutablePath(pid_t pid) { return ReadLink("/proc/" + std::to_string(pid) + "/exe"); }

bool ProcessExecutableRemoved(pid_t pid) {
  struct stat st {};
  // stat follows the link to the file itself even after its last name is gone; another hard link
  // keeps the count above 0 and the answer false.
  return ::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &st) == 0 && st.st_nlink == 0;
}

// kill takes 0 and negative ids to mean groups of processes, so they are refused here.
bool TerminateProcess(pid_t pid) { return pid > 0 && ::kill(pid, SIGKILL) == 0; }

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

pid_t StartDetached(const std::string& path) {
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return -1;
  // The child starts with no blocked signals whatever the caller had blocked, and leads a
  // session of its own.
  // Signals the caller ignores for its own sake (the client and the updater ignore SIGXFSZ) are
  // the child's defaults again.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

bool RunForOutput(const std::string& path, const std::vector<std::string>& args, int timeoutMs, std::string& out) {
  out.clear();
  int pipeFds[2];
  // Both ends close on exec; of the pipe the child keeps only the copy that dup2 makes on its
  // standard output.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's write end must be closed too: while it stayed open, the read loop below would
  // never see end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    return false;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char buf[4096];
    ssize_t got = ::read(pipeFds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Output past the limit is still read but dropped, so the child does not block on a full pipe.
    if (out.size() < 65536) out.append(buf, static_cast<size_t>(got));
  }
  ::close(pipeFds[0]);
  // A program that closed its output may still run: it gets what is left of the time.
  int status = 0;
  while (!timedOut) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= end) break;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  // The killed child is still waited for, so that no zombie stays behind.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}
