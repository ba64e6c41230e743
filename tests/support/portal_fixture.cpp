/*
 * Runs the Python test servers as child processes and gives tests the files and logs that go with
 * them. Both servers start through StartReadyScript, which returns only after the script has said
 * "ready" on its standard output, so a test can send requests as soon as the constructor is done.
 * PortalServer passes its settings as files in a temporary folder, where the server's request log
 * also goes; LogLines and RequestedPaths read that log afresh at each call. The destructors stop
 * and reap the children.
 */
#include "portal_fixture.h"

#include "tests/support/net_test_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string MakeTempDir(const char* prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return "";
  return pattern;
}

// Reads the child's output until a line "ready" arrives, the child ends or the time is up.
bool WaitForReady(int fd, int timeoutMs) {
  // Collects everything read so far, because the word may arrive split over two reads.
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    // End of stream: the child has ended or closed its output, so there is no point in waiting out
    // the time.
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find("ready\n") != std::string::npos) return true;
  }
}

}  // namespace

std::string PortalServer::DefaultRoot() { return std::string(VM_TEST_SOURCE_DIR) + "/portal"; }

namespace {

// Starts python3 with `args` and waits for it to say "ready"; its process id, or -1.
pid_t StartReadyScript(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return -1;
  // Holds pointers into the strings of `args`, which must stay unchanged until the spawn; the list
  // has to end with a null pointer.
  std::vector<const char*> argv{"python3"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go, or the read in WaitForReady would never see end of
  // stream when the child dies early.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return -1;
  }
  bool ready = WaitForReady(out[0], 10000);
  // From here on nobody reads the child's standard output, so a script must not count on printing
  // there after "ready".
  close(out[0]);
  if (!ready) {
    // A child that ended by itself is still a zombie here, so its id is still its own; waitpid
    // then reaps it in either case.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

}  // namespace

PortalServer::PortalServer(const std::string& root, int port, const std::map<std::string, std::string>& redirects,
                           const std::map<std::string, int>& slowDocuments)
    : m_root(root.empty() ? DefaultRoot() : root) {
  m_tempDir = MakeTempDir("vm-portal-");
  if (m_tempDir.empty()) return;
  m_logPath = m_tempDir + "/requests.log";
  m_port = port ? port : FreeLoopbackPort();
  if (m_port == 0) return;
  std::vector<std::string> args = {std::string(VM_TEST_SOURCE_DIR) + "/scripts/portal_server.py", "--root", m_root,
                                   "--port", std::to_string(m_port), "--log", m_logPath};
  // A listing file of the server's: one line PATH<TAB>VALUE per entry.
  auto pass = [&](const std::string& option, const auto& entries) {
    // An empty map adds no option at all, so the server runs with its own default.
    if (entries.empty()) return;
    // Drops the two dashes: "--redirects" is written to the file "redirects" in the temporary
    // folder. The stream closes when the lambda returns, so the listing is complete before the
    // server starts.
    const std::string file = m_tempDir + "/" + option.substr(2);
    std::ofstream listing(file);
    for (const auto& [path, value] : entries) listing << path << '\t' << value << '\n';
    args.insert(args.end(), {option, file});
  };
  pass("--redirects", redirects);
  pass("--slow-documents", slowDocuments);
  m_pid = StartReadyScript(args);
}

DownloadServer::DownloadServer() {
  m_port = FreeLoopbackPort();
  if (m_port == 0) return;
  m_pid = StartReadyScript({std::string(VM_TEST_SOURCE_DIR) + "/tests/support/download_server.py",
                            std::to_string(m_port)});
}

DownloadServer::~DownloadServer() {
  // The test matters: kill with -1, the id after a failed start, would signal every process this
  // user may signal.
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
}

std::string DownloadServer::Body(size_t n, const std::string& head) {
  std::string out(n, '\0');
  // The pattern repeats after 251 bytes, so it does not line up with blocks of 256: byte 0 is 0
  // while byte 256 is 5, and a misplaced block shows up in a comparison.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i % 251);
  // `head` overwrites the start without changing the length, and is cut to fit: n = 3 with
  // "abcdef" gives "abc".
  out.replace(0, std::min(n, head.size()), head.substr(0, n));
  return out;
}

PortalServer::~PortalServer() {
  if (m_pid > 0) {
    // The server is stopped and reaped before its folder goes, as it may still be writing its log
    // there.
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  if (!m_tempDir.empty()) {
    std::error_code ec;
    // The error_code form reports a failure instead of throwing, which would end the program from
    // a destructor.
    fs::remove_all(m_tempDir, ec);
  }
}

std::string PortalServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

std::vector<std::string> PortalServer::LogLines() const {
  std::vector<std::string> lines;
  std::ifstream in(m_logPath);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> PortalServer::RequestedPaths() const {
  std::vector<std::string> paths;
  for (const std::string& line : LogLines()) {
    // The path is the second tab-separated field, up to the next tab or the end of the line; a
    // line without a tab is skipped.
    size_t a = line.find('\t');
    if (a == std::string::npos) continue;
    size_t b = line.find('\t', a + 1);
    paths.push_back(line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
  }
  return paths;
}

TempSite::TempSite(const std::map<std::string, std::string>& files) {
  for (const auto& [path, content] : files) Write(path, content);
}

void TempSite::Write(const std::string& relPath, const std::string& content) const {
  // `relPath` must not start with a slash: joining an absolute path would replace the folder and
  // write outside it.
  fs::path full = fs::path(m_folder.path) / relPath;
  fs::create_directories(full.parent_path());
  // The temporary stream closes at the end of the statement, so the content can be read by others
  // on return; an existing file is replaced.
  std::ofstream(full, std::ios::binary) << content;
}
