// The process-wide settings (settings/settings.h and the preferences) for tests: saved and put
// back, so a test may point AppDir, PortalBase and the rest anywhere without reaching the next.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "app/preferences.h"
#include "settings/settings.h"
#include "tests/support/files.h"

// Every process-wide setting as it was when made, put back when it goes.
class SavedSettings {
 public:
  SavedSettings() = default;
  ~SavedSettings() {
    AppDir = m_appDir;
    PortalBase = m_portalBase;
    RegServiceBase = m_regServiceBase;
    LeftPaneSection = m_leftPaneSection;
    g_strSwCabHost = m_swCabHost;
    g_strSwGetHost = m_swGetHost;
    g_strFlCabHost = m_flCabHost;
    g_strFlGetHost = m_flGetHost;
    g_nHttpTimeoutMs = m_httpTimeoutMs;
    g_nDownloadStallMs = m_downloadStallMs;
    g_strUpdatePublicKey = m_updatePublicKey;
    g_nCloseAction = m_closeAction;
    g_bNoClosePrompt = m_noClosePrompt;
  }
  SavedSettings(const SavedSettings&) = delete;
  SavedSettings& operator=(const SavedSettings&) = delete;

 private:
  std::string m_appDir = AppDir, m_portalBase = PortalBase, m_regServiceBase = RegServiceBase;
  int m_leftPaneSection = LeftPaneSection;
  std::string m_swCabHost = g_strSwCabHost, m_swGetHost = g_strSwGetHost, m_flCabHost = g_strFlCabHost,
              m_flGetHost = g_strFlGetHost;
  unsigned m_httpTimeoutMs = g_nHttpTimeoutMs, m_downloadStallMs = g_nDownloadStallMs;
  std::string m_updatePublicKey = g_strUpdatePublicKey;
  int m_closeAction = g_nCloseAction, m_noClosePrompt = g_bNoClosePrompt;
};

// A test whose AppDir is a fresh, empty temporary folder, with every process-wide setting put
// back after it.
class AppDirTest : public ::testing::Test {
 protected:
  AppDirTest() { AppDir = app_.path; }

  SavedSettings saved_;  // made first, so it is put back last
  TempFolder app_{"vm-app-"};
};
