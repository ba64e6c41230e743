// What the toolkit logs while a test runs, counted by the test.
#pragma once
#include <glib.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// The warnings (and, when asked, the messages) logged while the object lives, passed on to the
// usual output as well.
class WarningLog {
 public:
  explicit WarningLog(GLogLevelFlags levels = G_LOG_LEVEL_WARNING) {
    m_id = g_log_set_handler(nullptr, levels, &WarningLog::Handler, this);
  }
  ~WarningLog() { g_log_remove_handler(nullptr, m_id); }
  // How many warnings so far contain `part`.
  int Count(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; }));
  }

 private:
  static void Handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
    auto* log = static_cast<WarningLog*>(self);
    {
      std::lock_guard<std::mutex> lock(log->m_mutex);
      log->m_lines.push_back(message ? message : "");
    }
    g_log_default_handler(domain, level, message, nullptr);
  }
  guint m_id = 0;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};
