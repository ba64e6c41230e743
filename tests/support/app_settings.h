// The process-wide settings (settings/settings.h and the preferences) for tests: saved and put
// back, so a test may point AppDir, PortalBase and the rest anywhere without reaching the next.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <type_traits>

#include "app/preferences.h"
#include "settings/settings.h"
#include "tests/support/files.h"

// Every process-wide setting, as one tuple of references.
inline auto ProcessWideSettings() {
  return std::tie(AppDir, DataDir, CacheDir, PortalBase, RegServiceBase, LeftPaneSection, g_strSwCabHost, g_strSwGetHost, g_strFlCabHost,
                  g_strFlGetHost, g_nHttpTimeoutMs, g_nDownloadStallMs, g_strUpdatePublicKey, g_nCloseAction,
                  g_bNoClosePrompt);
}

// Every process-wide setting as it was when made, put back when it goes.
class SavedSettings {
 public:
  SavedSettings() = default;
  ~SavedSettings() { ProcessWideSettings() = m_values; }
  SavedSettings(const SavedSettings&) = delete;
  SavedSettings& operator=(const SavedSettings&) = delete;

 private:
  template <class... T>
  static std::tuple<std::decay_t<T>...> Values(const std::tuple<T&...>& settings) {
    return settings;
  }
  decltype(Values(ProcessWideSettings())) m_values = ProcessWideSettings();
};

// A test whose AppDir is a fresh, empty temporary folder, with every process-wide setting put
// back after it.
class AppDirTest : public ::testing::Test {
 protected:
  AppDirTest() { AppDir = app_.path; }

  SavedSettings saved_;  // made first, so it is put back last
  TempFolder app_{"vm-app-"};
};
