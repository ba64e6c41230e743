/*
 * Cuts an http address apart from left to right on local copies, testing each piece, and writes
 * the caller's three outputs only after the last check, so a FALSE result leaves them untouched.
 */
#include "net/url_parts.h"

#include <strings.h>

#include <string_view>

#include "platform/text.h"

namespace {

// Bytes go through unsigned char so that those from 0x80 up pass instead of comparing as negative.
// Empty text passes too, hence the caller's separate test for an empty host.
bool IsCleanText(const std::string& s) {
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

BOOL ParseHttpUrl(const std::string& strUrl, std::string& strServer, std::string& strObject, int& nPort) {
  static const char kScheme[] = "http://";
  constexpr size_t kSchemeLen = sizeof kScheme - 1;
  if (strUrl.size() < kSchemeLen || strncasecmp(strUrl.c_str(), kScheme, kSchemeLen) != 0) return FALSE;
  std::string rest = strUrl.substr(kSchemeLen);
  size_t hash = rest.find('#');
  if (hash != std::string::npos) rest.erase(hash);
  size_t slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  std::string object = "/";
  if (slash != std::string::npos) object.append(rest, rest[slash] == '/' ? slash + 1 : slash, std::string::npos);
  if (authority.find('@') != std::string::npos) return FALSE;
  std::string host = authority;
  int port = nPort;
  size_t colon = authority.find(':');
  if (colon != std::string::npos) {
    host = authority.substr(0, colon);
    std::string_view digits = std::string_view(authority).substr(colon + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return FALSE;
    port = static_cast<int>(LeadingDecimal(digits, 65535));
    if (port < 1 || port > 65535) return FALSE;
  }
  if (host.empty() || !IsCleanText(host) || !IsCleanText(object)) return FALSE;
  strServer = host;
  strObject = object;
  nPort = port;
  return TRUE;
}
