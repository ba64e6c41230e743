// The names the client and the updater agree on: where a downloaded new version waits, what it
// replaces, and the window message that asks a running client to close before it is replaced.
// Both programs see this header (the updater sees nothing above the platform core).
#pragma once
#include <string>

#include "platform/win_types.h"

// Set by the updater, to the version it could not put in place, in the environment of the
// client it starts again: that client does not hand over again in this run. The note in newver
// (failed.ini) keeps later starts from handing over; this one holds even when newver cannot be
// written, so a folder the updater cannot change never makes a loop of starts.
constexpr char kUpdateFailedVariable[] = "VELMORANT_UPDATE_FAILED";

// Sent by the updater to a running client's window before that client is ended.
constexpr UINT WM_UPDATERCLOSE = 4024;

// The name of the client's folder of single-instance channels (platform/instance_channel.h),
// through which the updater asks the running client to close.
constexpr char kInstanceChannelProgram[] = "velmorant";

// The client's executable in its application folder.
inline std::string ClientExePathIn(const std::string& appDir) { return appDir + "/velmorant"; }
// The folder the update check downloads into, and what lies in it: the verified executable,
// the record that describes it (crc.ini), and the updater's note of a replacement that failed.
inline std::string NewVersionFolderIn(const std::string& appDir) { return appDir + "/newver"; }
inline std::string NewVersionExePathIn(const std::string& appDir) { return NewVersionFolderIn(appDir) + "/velmorant"; }
inline std::string NewVersionRecordPathIn(const std::string& appDir) { return NewVersionFolderIn(appDir) + "/crc.ini"; }
inline std::string FailedUpdatePathIn(const std::string& appDir) { return NewVersionFolderIn(appDir) + "/failed.ini"; }
