// Real proxy and HTTP servers from Debian packages, each started on a free loopback port with
// its own configuration in a temporary folder and stopped (with its process group) when the
// object goes. Use them inside EnterLoopbackOnlyNetwork().
//
// A server can be given a private hosts file (through a mount namespace of its own), so that it
// resolves a name the test process cannot: that is how a host name is shown to reach the proxy.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// The name only the proxies resolve (to 127.0.0.1).
extern const char* const kProxyOnlyHostName;

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts argv (argv[0] a full path) and waits until it accepts on the port.
  bool Start(const std::vector<std::string>& argv, int port, bool privateHosts = false);
  void Stop();
  bool Running() const { return m_pid > 0; }
  int Port() const { return m_port; }
  // A temporary folder of this server, for its configuration and logs.
  const std::string& Dir();
  std::string WriteFile(const std::string& name, const std::string& content);

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  std::string m_dir;
};

// python3 -m http.server over a folder.
class LocalHttpServer : public ServerProcess {
 public:
  bool Start(const std::string& root);
};

// dante: SOCKS 4 and 5 without authentication, with BIND.
class DanteServer : public ServerProcess {
 public:
  bool Start();
};

// microsocks: SOCKS 5 with user name and password.
class MicroSocksServer : public ServerProcess {
 public:
  bool Start(const std::string& user, const std::string& password);
};

// tinyproxy: HTTP CONNECT, with Basic credentials when a user is given.
class TinyProxyServer : public ServerProcess {
 public:
  bool Start(const std::string& user = "", const std::string& password = "");
};

// v2ray's SOCKS inbound: SOCKS 4A (and 4, 5) without authentication.
class V2RaySocksServer : public ServerProcess {
 public:
  bool Start();
};
