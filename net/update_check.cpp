/*
 * Turns the text of an update description into an UpdateOffer and compares an offered version with
 * the running one as numbers.
 */
#include "net/update_check.h"

#include "settings/settings.h"

bool HasEndMarker(std::string_view text) {
  size_t pos = text.find("\r\n#end\r\n");
  return pos != std::string_view::npos && pos > 0;
}

bool ParseUpdateDescription(std::string_view text, UpdateOffer& offer) {
  if (!HasEndMarker(text)) return false;
  std::string size;
  // Fields go straight into offer, so after false it may be partly filled.
  if (!FindUpdateField(text, "ver", offer.strVer) || !FindUpdateField(text, "size", size)) return false;
  offer.nSize = AtoiLike(size);
  if (!FindUpdateField(text, "crc", offer.strCrc)) return false;
  if (!FindUpdateField(text, "sig", offer.strSig)) offer.strSig.clear();
  if (!FindUpdateField(text, "blake2b", offer.strDigest)) offer.strDigest.clear();
  return true;
}

BOOL IsNewerVersion(const char* ver) { return ver && AtoiLike(RunningVersion()) < AtoiLike(ver); }

