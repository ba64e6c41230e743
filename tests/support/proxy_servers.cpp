/*
 * Runs real server programs as child processes of a test and ends them again. Each server class
 * picks a free loopback port, writes a configuration file if its program reads one, and passes the
 * command line to ServerProcess::Start, which forks, sends the output to a log and returns once
 * the port accepts connections. Start and Stop share the process id, which is positive only while
 * there is a child to stop and reap.
 */
#include "tests/support/proxy_servers.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/net_test_util.h"

const char* const kProxyOnlyHostName = "portal.proxied.test";

// The process is stopped before its folder goes, since it may still be writing its log there. The
// error_code form keeps a failed removal from throwing out of the destructor.
ServerProcess::~ServerProcess() {
  Stop();
  if (!m_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
}

// The folder is made on the first call and then kept, so a configuration written before Start lies
// beside the log. mkdtemp lets only the owner in, hence the chmod.
const std::string& ServerProcess::Dir() {
  if (m_dir.empty()) {
    char tmpl[] = "/tmp/vm-proxy-XXXXXX";
    if (mkdtemp(tmpl)) m_dir = tmpl;
    // Servers that drop privileges must still read their configuration here.
    chmod(m_dir.c_str(), 0755);
  }
  return m_dir;
}

// The stream is a temporary that closes at the end of its statement, so the content is written out
// before a server is given the path.
std::string ServerProcess::WriteFile(const std::string& name, const std::string& content) {
  std::string path = Dir() + "/" + name;
  std::ofstream(path) << content;
  return path;
}

bool ServerProcess::Start(const std::vector<std::string>& argv, int port, bool privateHosts) {
  Stop();
  std::string hosts;
  if (privateHosts) hosts = WriteFile("hosts", std::string("127.0.0.1 localhost\n127.0.0.1 ") + kProxyOnlyHostName + "\n");
  std::string logPath = Dir() + "/output.log";
  std::vector<char*> args;
  // The pointers lead into argv's strings, which outlive the call. Building them before the fork
  // spares the child from allocating memory between fork and exec.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Its own process group, so that stopping it also stops the helpers it forks.
    setpgid(0, 0);
    int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    // The namespace must be split off and its mounts made private before the bind mount; otherwise
    // the replaced /etc/hosts could spread to the rest of the machine.
    if (!hosts.empty()) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        _exit(126);
    }
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and the buffered output copied
    // from the test process. The parent notices the failure by the port not opening.
    _exit(127);
  }
  m_pid = pid;
  m_port = port;
  if (!WaitForLoopbackPort(port, 10000)) {
    Stop();
    return false;
  }
  return true;
}

// The second SIGTERM reaches a child that has not yet made its own group. After 200 looks 10 ms
// apart, about two seconds, SIGKILL follows. Clearing m_pid makes another call do nothing.
void ServerProcess::Stop() {
  if (m_pid <= 0) return;
  kill(-m_pid, SIGTERM);
  kill(m_pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      // Helpers the server forked may linger in its group.
      kill(-m_pid, SIGKILL);
      m_pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-m_pid, SIGKILL);
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

bool LocalHttpServer::Start(const std::string& root) {
  int port = FreeLoopbackPort();
  return ServerProcess::Start(
      {"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory", root}, port);
}

bool DanteServer::Start() {
  int port = FreeLoopbackPort();
  std::string conf = WriteFile("danted.conf",
                               "logoutput: " + Dir() + "/danted.log\n"
                               "internal: 127.0.0.1 port = " + std::to_string(port) + "\n"
                               "external: 127.0.0.1\n"
                               "clientmethod: none\n"
                               "socksmethod: none\n"
                               "user.privileged: root\n"
                               "user.unprivileged: nobody\n"
                               "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                               "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 command: bind connect bindreply }\n");
  // The pid file is put in the server's own folder, so that several runs do not share one.
  return ServerProcess::Start({"/usr/sbin/danted", "-f", conf, "-p", Dir() + "/danted.pid"}, port, true);
}

bool MicroSocksServer::Start(const std::string& user, const std::string& password) {
  int port = FreeLoopbackPort();
  return ServerProcess::Start(
      {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port), "-u", user, "-P", password}, port, true);
}

bool TinyProxyServer::Start(const std::string& user, const std::string& password) {
  int port = FreeLoopbackPort();
  std::string text = "Port " + std::to_string(port) + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                     "Allow 127.0.0.1\nLogLevel Error\nUser nobody\nGroup nogroup\n";
  // Without a user the line is left out, and the proxy asks for no credentials.
  if (!user.empty()) text += "BasicAuth " + user + " " + password + "\n";
  std::string conf = WriteFile("tinyproxy.conf", text);
  // With -d tinyproxy stays in the foreground, so the process id that Stop signals is the server's
  // own.
  return ServerProcess::Start({"/usr/bin/tinyproxy", "-d", "-c", conf}, port, true);
}

bool V2RaySocksServer::Start() {
  int port = FreeLoopbackPort();
  std::string conf = WriteFile("v2ray.json",
                               "{\"log\":{\"loglevel\":\"warning\"},"
                               "\"inbounds\":[{\"listen\":\"127.0.0.1\",\"port\":" + std::to_string(port) +
                               ",\"protocol\":\"socks\",\"settings\":{\"auth\":\"noauth\",\"udp\":false}}],"
                               "\"outbounds\":[{\"protocol\":\"freedom\",\"settings\":{}}]}");
  return ServerProcess::Start({"/usr/bin/v2ray", "-config", conf}, port, true);
}
