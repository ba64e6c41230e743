// What a portal operator needs to offer a client build as an update: a release key pair, and
// the two files of the portal's update folder (the executable as velmorant.dat and the signed
// description update.ini).
#pragma once
#include <string>

// Writes a fresh key pair: the secret key as hex to `strSecretPath` (readable by its owner
// only; an existing file is never overwritten) and the public key, the value of the build
// setting VELMORANT_UPDATE_PUBLIC_KEY, as hex to `strPublicPath`. False with a reason.
bool MakeReleaseKeyPair(const std::string& strSecretPath, const std::string& strPublicPath, std::string& strError);

// The description offering `strExecutable`'s bytes as version `strVersion` (decimal), signed
// with the raw secret key.
std::string DescribeRelease(const std::string& strExecutable, const std::string& strVersion,
                            const std::string& strSecretKey);

// Writes <strPortalDir>/update/velmorant.dat and update.ini for the client executable at
// `strClientPath`, offered as `strVersion`, signed with the key in `strSecretPath`. False with a
// reason (unreadable files, a version that is not a positive decimal number, an executable
// whose `--version` does not print that version, an unreadable key, or a damaged one: the public
// half the key file holds must be the one its seed gives, and the fresh description must pass
// the clients' check with it, before any file is written).
bool PublishRelease(const std::string& strClientPath, const std::string& strVersion, const std::string& strSecretPath,
                    const std::string& strPortalDir, std::string& strError);
