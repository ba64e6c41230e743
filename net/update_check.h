// The update description and the size-and-CRC record: how they are read and written, the
// version comparison, the CRC-32, and the release signature that every downloaded executable
// must carry. Pure functions; the download and the files are in net/update_download.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_types.h"

// What a description offers, and what the record keeps of it: the version text as written,
// the byte size, the CRC-32 text and the release signature (hexadecimal).
struct UpdateOffer {
  std::string strVer;
  int nSize = 0;
  std::string strCrc;
  std::string strSig;
};

// A download larger than this is not believed, whatever the description says.
constexpr long long kMaxUpdateBytes = 256LL * 1024 * 1024;

// The value of the field `name` ("ver", "size", …): found after the first "\r\n<name>=", up to
// the next "\r\n". False when either is missing.
bool FindUpdateField(std::string_view text, std::string_view name, std::string& value);
// True when "\r\n#end\r\n" first occurs at a position greater than 0.
bool HasEndMarker(std::string_view text);
// Reads a description: false when the end marker or any of "ver", "size" and "crc" (or the line
// end after one) is missing. "sig" is read when present and left empty otherwise.
bool ParseUpdateDescription(std::string_view text, UpdateOffer& offer);

// A decimal number read the way the C library's atoi reads it (leading white space, a sign,
// digits up to the first other character, 0 without digits), held to the int range.
int AtoiLike(std::string_view text);
// True when the running version is smaller than `ver`.
BOOL IsNewerVersion(const char* ver);

// The CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value and final
// complement all ones).
uint32_t Crc32(const void* data, size_t length);
// Lower-case hexadecimal without leading zeros ("cbf43926").
std::string CrcText(uint32_t crc);

// The record file: "\r\nsize=…\r\ncrc=…\r\n" followed by the version and signature lines.
std::string FormatCrcRecord(const UpdateOffer& offer);
// False when "size" or "crc" is missing; "ver" and "sig" are read when present.
bool ParseCrcRecord(std::string_view text, UpdateOffer& offer);

// The text the release key signs: the version, the size and a digest of the executable, so
// that neither the bytes nor the version they are offered as can be changed.
std::string UpdateSignedText(std::string_view ver, int size, std::string_view executable);
// The signature (hex) for `executable` offered as `ver`, made with a raw secret key; "" when
// the key is unusable.
std::string SignUpdate(std::string_view ver, std::string_view executable, std::string_view secretKey);
// True when `offer.strSig` is the release key's signature of `executable` offered as
// `offer.strVer` with size `offer.nSize`. False for an empty or malformed key or signature.
bool IsSignedUpdate(const UpdateOffer& offer, std::string_view executable, std::string_view publicKeyHex);
// The whole check of a downloaded executable against what was offered: exact size, CRC text
// equal ignoring case, valid signature.
bool IsVerifiedUpdate(const UpdateOffer& offer, std::string_view executable, std::string_view publicKeyHex);

// Hexadecimal of raw bytes (lower case) and back; false for odd lengths or other characters.
std::string ToHex(std::string_view bytes);
bool FromHex(std::string_view hex, std::string& bytes);
