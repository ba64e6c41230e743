/*
 * Holds the process-wide settings and works out the user, web data and cache folders from them on
 * each call, so a changed AppDir or DataDir shows in the next result.
 */
#include "settings/settings.h"

#include "velmorant/build_settings.h"

std::string AppDir;
std::string DataDir;
std::string CacheDir;
std::string PortalBase = VELMORANT_DEFAULT_PORTAL_BASE;
std::string RegServiceBase = VELMORANT_DEFAULT_REG_SERVICE_BASE;
int LeftPaneSection = 0;
std::string g_strSwCabHost = VELMORANT_SW_CAB;
std::string g_strSwGetHost = VELMORANT_SW_GET;
std::string g_strFlCabHost = VELMORANT_FL_CAB;
std::string g_strFlGetHost = VELMORANT_FL_GET;
unsigned g_nHttpTimeoutMs = VELMORANT_HTTP_TIMEOUT_MS;
unsigned g_nDownloadStallMs = 30000;
std::string g_strUpdatePublicKey = VELMORANT_UPDATE_PUBLIC_KEY;

const char* RunningVersion() { return VELMORANT_VERSION; }

// DataDir alone decides the layout; while it is empty, a CacheDir that is set goes unused.
bool PortableLayout() { return DataDir.empty(); }

std::string UserDir() { return PortableLayout() ? AppDir : DataDir; }

std::string WebDataDir() { return PortableLayout() ? AppDir + "/webdata/data" : DataDir + "/webdata"; }

std::string WebCacheDir() { return PortableLayout() ? AppDir + "/webdata/cache" : CacheDir; }
