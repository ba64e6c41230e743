// The demo portal server for tests: scripts/portal_server.py on a free loopback port, with a
// request log the test can read while the server runs. Stopped when the object goes.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"

class PortalServer {
 public:
  // Serves `root` (the repository's portal/ folder when empty) on `port` (a free one when 0).
  // Started() tells whether the server said "ready" in time. Each path of `redirects` (with its
  // query, or without one) is answered with a redirect to the address it maps to. A navigation
  // (a page's or a frame's request for its document) to a path of `slowDocuments` is answered
  // that many milliseconds late; other requests for it at once.
  explicit PortalServer(const std::string& root = "", int port = 0,
                        const std::map<std::string, std::string>& redirects = {},
                        const std::map<std::string, int>& slowDocuments = {});
  PortalServer(const std::string& root, const std::map<std::string, std::string>& redirects)
      : PortalServer(root, 0, redirects) {}
  ~PortalServer();
  PortalServer(const PortalServer&) = delete;
  PortalServer& operator=(const PortalServer&) = delete;

  bool Started() const { return m_pid > 0; }
  int Port() const { return m_port; }
  // "http://127.0.0.1:PORT", no trailing slash.
  std::string BaseUrl() const;
  const std::string& Root() const { return m_root; }

  // The request log so far: one line per request, METHOD \t PATH-WITH-QUERY \t HOST \t STATUS.
  std::vector<std::string> LogLines() const;
  // The paths (with query) requested so far, in order.
  std::vector<std::string> RequestedPaths() const;

  // The repository's demo portal folder.
  static std::string DefaultRoot();

 private:
  std::string m_root;
  std::string m_tempDir;  // holds the log file; removed with the server
  std::string m_logPath;
  int m_port = 0;
  pid_t m_pid = -1;
};

// tests/support/download_server.py on a free loopback port: files of any size sent slowly,
// without a length, behind a redirect, or error statuses with a page. Stopped with the object.
class DownloadServer {
 public:
  DownloadServer();
  ~DownloadServer();
  DownloadServer(const DownloadServer&) = delete;
  DownloadServer& operator=(const DownloadServer&) = delete;
  bool Started() const { return m_pid > 0; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  // The body every address of the server sends for `n` bytes (its start replaced by `head`, as
  // the query "head=" asks).
  static std::string Body(size_t n, const std::string& head = "");

 private:
  int m_port = 0;
  pid_t m_pid = -1;
};

// A temporary folder holding `files` (relative path → content), removed with the object. Used
// as a portal root by tests that need pages of their own.
class TempSite {
 public:
  explicit TempSite(const std::map<std::string, std::string>& files);
  const std::string& Dir() const { return m_folder.path; }
  // Writes (or replaces) one more file.
  void Write(const std::string& relPath, const std::string& content) const;

 private:
  TempFolder m_folder{"vm-site-"};
};
