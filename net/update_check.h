// The update description: how it is read, and the version comparison. The record, the CRC-32
// and the release signature, which the updater checks too, are in platform/update_record.h;
// the download and the files are in net/update_download.h.
#pragma once
#include <string_view>

#include "platform/update_record.h"
#include "platform/win_types.h"

// True when "\r\n#end\r\n" first occurs at a position greater than 0.
bool HasEndMarker(std::string_view text);
// Reads a description: false when the end marker or any of "ver", "size" and "crc" (or the line
// end after one) is missing. "sig" and "blake2b" are read when present and left empty otherwise.
bool ParseUpdateDescription(std::string_view text, UpdateOffer& offer);

// True when the running version is smaller than `ver`.
BOOL IsNewerVersion(const char* ver);
