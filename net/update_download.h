// The update check's network and file half: the background check, the download into
// AppDir/newver and the verification of what lies there. The start-up hand-off
// (app/pending_update.h) uses the verification.
#pragma once
#include <stop_token>
#include <string>

#include "net/update_check.h"

// What the description offered (update thread) or the record kept (start-up). NewVersionSize
// and NewVersionCrc are the two values the size-and-CRC check uses; the version, signature and
// digest are kept beside them for the signature check.
extern int NewVersionSize;
extern std::string NewVersionCrc;
extern std::string NewVersionVer;
extern std::string NewVersionSig;
extern std::string NewVersionDigest;

// AppDir/newver, the downloaded executable in it, and the record file.
std::string NewVersionFolder();
std::string NewVersionExePath();
std::string NewVersionRecordPath();
// The offer held in the globals above, and setting them from one.
UpdateOffer CurrentOffer();
void SetCurrentOffer(const UpdateOffer& offer);

// The whole background check: fetch the description, and when it offers a newer version whose
// description the release key signed, and that newver does not already hold, download it.
// Returns early, leaving what it wrote, once `stop` is requested: a blocking wait notices that
// at once. Never throws.
void RunUpdateCheck(std::stop_token stop);

// Downloads PortalBase/update/velmorant.dat into the new-version folder: at most NewVersionSize
// bytes, whatever the server announces, within a deadline set by that size, and nothing at all
// for an implausible size or a new-version folder that cannot be written (or is a link). The
// bytes go to a temporary file of this download alone, which takes the name
// newver/velmorant only once they passed the check of VerifyNewVersion; then the record is
// written. TRUE when the record was written.
BOOL DownloadNewVersion(std::stop_token stop = {});

// TRUE when the downloaded executable (a regular file, not a link) has exactly NewVersionSize
// bytes, its CRC-32 text equals NewVersionCrc ignoring case, its digest NewVersionDigest, and
// the release key signed NewVersionVer, NewVersionSize and NewVersionDigest.
BOOL VerifyNewVersion();
