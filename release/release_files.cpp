#include "release/release_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "net/update_check.h"
#include "platform/file_util.h"
#include "platform/process.h"
#include "platform/signature.h"

namespace {

// How long the client build may take to print its version.
constexpr int kVersionQueryMs = 10000;

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

bool WriteNewPrivateFile(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

}  // namespace

bool MakeReleaseKeyPair(const std::string& strSecretPath, const std::string& strPublicPath, std::string& strError) {
  std::string pub, sec;
  if (!Signature::MakeKeyPair(pub, sec)) {
    strError = "no random source for a key";
    return false;
  }
  if (!WriteNewPrivateFile(strSecretPath, ToHex(sec) + "\n")) {
    strError = "cannot create " + strSecretPath + " (it must not exist yet)";
    return false;
  }
  if (!ReplaceFile(strPublicPath, ToHex(pub) + "\n")) {
    strError = "cannot write " + strPublicPath;
    return false;
  }
  return true;
}

std::string DescribeRelease(const std::string& strExecutable, const std::string& strVersion,
                            const std::string& strSecretKey) {
  std::string sig = SignUpdate(strVersion, strExecutable, strSecretKey);
  if (sig.empty()) return "";
  // The signature covers the version, the size and the digest, so a client checks the
  // description before it downloads what the description names.
  return "; Update description of this portal, written by velmorant-release.\r\nver=" + strVersion +
         "\r\nsize=" + std::to_string(strExecutable.size()) +
         "\r\ncrc=" + CrcText(Crc32(strExecutable.data(), strExecutable.size())) +
         "\r\nblake2b=" + UpdateDigest(strExecutable) + "\r\nsig=" + sig + "\r\n#end\r\n";
}

bool PublishRelease(const std::string& strClientPath, const std::string& strVersion, const std::string& strSecretPath,
                    const std::string& strPortalDir, std::string& strError) {
  bool digits = !strVersion.empty() && strVersion.size() <= 9;
  for (char c : strVersion) digits = digits && c >= '0' && c <= '9';
  if (!digits || AtoiLike(strVersion) <= 0) {
    strError = "the version must be a positive decimal number";
    return false;
  }
  std::string exe, keyText, key;
  if (!ReadWholeFile(strClientPath, exe) || exe.empty()) {
    strError = "cannot read the client executable " + strClientPath;
    return false;
  }
  if (static_cast<long long>(exe.size()) > kMaxUpdateBytes) {
    strError = "the executable is larger than a client accepts";
    return false;
  }
  // A build offered as a version it does not report would be offered again to itself once
  // installed, and every client would update itself at every start.
  std::string reported;
  if (!RunForOutput(strClientPath, {"--version"}, kVersionQueryMs, reported)) {
    strError = "the executable " + strClientPath + " does not answer --version as a client build does";
    return false;
  }
  reported = Trimmed(reported.substr(0, std::min(reported.find('\n'), size_t{40})));
  if (reported != strVersion) {
    strError = "the executable reports version \"" + reported + "\", not " + strVersion +
               " (build it with -DVELMORANT_VERSION=" + strVersion + ")";
    return false;
  }
  if (!ReadWholeFile(strSecretPath, keyText) || !FromHex(Trimmed(keyText), key) ||
      key.size() != Signature::kSecretKeyBytes) {
    strError = "cannot read a secret key from " + strSecretPath;
    return false;
  }
  // The key file holds the seed and a copy of the public half. A copy that does not belong to
  // the seed (one digit changed, say) signs descriptions that no client accepts, silently: such
  // a key is refused before anything is published.
  const std::string publicKey = Signature::PublicKeyOf(key);
  if (publicKey.empty() || publicKey != key.substr(Signature::kSecretKeyBytes - Signature::kPublicKeyBytes)) {
    strError = "the secret key in " + strSecretPath +
               " is damaged: the public key it holds does not belong to it (nothing was published)";
    return false;
  }
  std::string description = DescribeRelease(exe, strVersion, key);
  if (description.empty()) {
    strError = "signing failed";
    return false;
  }
  // What the clients will check, checked here first with the key's public half: the description
  // as a client reads it, and the executable against it.
  UpdateOffer offer;
  if (!ParseUpdateDescription(description, offer) || !IsSignedOffer(offer, ToHex(publicKey)) ||
      !IsVerifiedUpdate(offer, exe, ToHex(publicKey))) {
    strError = "the new description does not pass a client's check with the public key " + ToHex(publicKey) +
               " (nothing was published)";
    return false;
  }
  std::string dir = strPortalDir + "/update";
  ::mkdir(strPortalDir.c_str(), 0755);
  ::mkdir(dir.c_str(), 0755);
  // The executable first: a client that reads the new description finds its file in place.
  if (!ReplaceFile(dir + "/velmorant.dat", exe) || !ReplaceFile(dir + "/update.ini", description)) {
    strError = "cannot write the files in " + dir;
    return false;
  }
  return true;
}
