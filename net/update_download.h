// The update check's network and file half: the background check, the download into
// AppDir/newver and the verification of what lies there. The start-up hand-off
// (app/pending_update.h) uses the verification.
#pragma once
#include <stop_token>
#include <string>

#include "net/update_check.h"

// What the description offered (update thread) or the record kept (start-up). NewVersionSize
// and NewVersionCrc are the two values the size-and-CRC check uses; the version and signature
// are kept beside them for the signature check.
extern int NewVersionSize;
extern std::string NewVersionCrc;
extern std::string NewVersionVer;
extern std::string NewVersionSig;

// AppDir/newver, the downloaded executable in it, and the record file.
std::string NewVersionFolder();
std::string NewVersionExePath();
std::string NewVersionRecordPath();
// The offer held in the four globals above.
UpdateOffer CurrentOffer();

// The whole background check: fetch the description, and when it offers a newer version
// signed for this build, download it. Returns early, leaving what it wrote, once `stop` is
// requested: a blocking wait notices that at once. Never throws.
void RunUpdateCheck(std::stop_token stop);

// Downloads PortalBase/update/velmorant.dat into the new-version folder: at most NewVersionSize
// bytes, whatever the server announces, and nothing at all for an implausible size. Writes the
// record only when the executable then passes VerifyNewVersion. TRUE when the record was written.
BOOL DownloadNewVersion(std::stop_token stop = {});

// TRUE when the downloaded executable has exactly NewVersionSize bytes, its CRC-32 text equals
// NewVersionCrc ignoring case, and it carries the release key's signature for NewVersionVer.
BOOL VerifyNewVersion();
