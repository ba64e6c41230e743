/*
 * Turns a page's markup into a download address and a path under the flash folder, and settles
 * which file name a finished download keeps. The embed source found in the markup, already
 * decoded, is the input for the address and path. The name search then runs over that path: the
 * free-name and stored-copy lookups both go through FirstNumberedPath, so they try the same names
 * in the same order. The functions hold no state between calls.
 */
#include "library/game_paths.h"

#include <sys/stat.h>

#include <vector>

#include "platform/file_util.h"
#include "platform/text.h"

namespace {

// substr clamps to the text's length, so a text shorter than the prefix, even an empty one,
// compares unequal instead of throwing.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool HasControlCharacter(std::string_view s) {
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20, so UTF-8
    // text would be refused.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// The folder a downloaded game of another host goes into, or "" when the host is unusable.
std::string HostFolder(std::string_view authority) {
  // Cuts at the last '@', so "user@host" gives "host" and the login part never reaches the folder
  // name.
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  std::string folder;
  bool onlyDots = true;
  for (char c : authority) {
    // Capitals are refused here, so the caller must pass the authority already in lower case.
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':' ||
              c == '[' || c == ']';
    if (!ok) return {};
    if (c != '.') onlyDots = false;
    folder += c == ':' ? '_' : c;
  }
  // A host such as ".." would otherwise become a step that climbs out of the game folder.
  return onlyDots ? std::string() : folder;
}

// The path's steps without "." ones appended to `steps`; false for a ".." step.
bool SplitSteps(std::string_view path, std::vector<std::string>& steps) {
  for (std::string& step : SplitPathSteps(path)) {
    if (step == "..") return false;
    if (step != ".") steps.push_back(std::move(step));
  }
  return true;
}

}  // namespace

std::optional<std::string> FindEmbedSourceIn(std::string_view html) {
  constexpr std::string_view kOpen = "<embed src=\"";
  size_t at = html.find(kOpen);
  if (at == std::string_view::npos) return std::nullopt;
  at += kOpen.size();
  size_t end = html.find('"', at);
  if (end == std::string_view::npos) return std::nullopt;
  // The closing quote is sought before decoding, so a quote written as a character reference stays
  // inside the value.
  return DecodeCharacterReferences(html.substr(at, end - at));
}

std::optional<GameTarget> GameTargetFromSource(std::string_view source, std::string_view appDir,
                                               std::string_view portalBase) {
  if (source.empty() || HasControlCharacter(source)) return std::nullopt;
  // Browsers read a backslash in an http address as a slash, and so does every rule below.
  std::string given(source);
  for (char& c : given)
    if (c == '\\') c = '/';
  // Scheme, host and local path are read from this copy, while the address keeps the case of
  // `given`. `path` is a view into it, so it must stay unchanged from here on.
  std::string lower = AsciiLower(given);

  GameTarget target;
  std::string folder;  // below the game folder, before the path's own steps
  std::string_view path;
  bool fullAddress = false;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!StartsWith(lower, scheme)) continue;
    fullAddress = true;
    std::string_view rest = std::string_view(lower).substr(scheme.size());
    size_t slash = rest.find_first_of("/?#");
    folder = HostFolder(rest.substr(0, slash));
    if (folder.empty()) return std::nullopt;
    path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    target.url = given;
  }
  if (!fullAddress) {
    size_t colon = lower.find(':');
    // A colon counts as a scheme only before the first '/', '?' or '#': "a/b:c.swf" passes,
    // "x:c.swf" does not. With none of the three present, any colon refuses the source.
    if (colon != std::string::npos && colon < lower.find_first_of("/?#")) return std::nullopt;  // another scheme
    path = lower;
    target.url = std::string(portalBase) + (given[0] == '/' ? "" : "/") + given;
  }

  // This goes before the search for the last slash, since a slash inside a query would otherwise
  // be taken for a folder separator.
  path = WithoutQueryOrFragment(path);
  if (!fullAddress && StartsWith(path, "/d")) path.remove_prefix(path.rfind('/') + 1);
  if (path.empty() || path.back() == '/') return std::nullopt;
  std::vector<std::string> steps;
  if (!folder.empty()) steps.push_back(folder);
  if (!SplitSteps(path, steps) || steps.empty()) return std::nullopt;

  target.localPath = std::string(appDir) + "/flash";
  for (const std::string& step : steps) target.localPath += "/" + step;
  return target;
}

bool LooksLikeGameFile(std::string_view path, std::string_view firstBytes) {
  std::string lower = AsciiLower(path);
  auto endsWith = [&](std::string_view tail) {
    return lower.size() >= tail.size() && std::string_view(lower).substr(lower.size() - tail.size()) == tail;
  };
  auto startsWithAny = [&](std::initializer_list<std::string_view> signatures) {
    for (std::string_view sig : signatures)
      if (StartsWith(firstBytes, sig)) return true;
    return false;
  };
  const bool flash = startsWithAny({"FWS", "CWS", "ZWS"});
  const bool shockwave = startsWithAny({"RIFX", "XFIR"});
  if (endsWith(".swf")) return flash;
  if (endsWith(".dcr") || endsWith(".dir") || endsWith(".dxr") || endsWith(".cct")) return shockwave;
  return flash || shockwave;
}

std::string FirstNumberedPath(const std::string& path, const std::function<bool(const std::string&)>& accept) {
  if (accept(path)) return path;
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot inside a folder name, or one that starts the file name, begins no extension: "/a.b/game"
  // continues as "/a.b/game-2". Without a slash, slash + 1 wraps to 0, so a bare ".swf" is covered
  // too.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) dot = path.size();
  const std::string stem = path.substr(0, dot), ext = path.substr(dot);
  for (unsigned n = 2; n < 10000; ++n) {
    std::string candidate = stem + "-" + std::to_string(n) + ext;
    if (accept(candidate)) return candidate;
  }
  return {};
}

std::string FreeFilePath(const std::string& path, const std::function<bool(const std::string&)>& taken) {
  return FirstNumberedPath(path, [&](const std::string& candidate) { return !taken(candidate); });
}

std::string StoredCopyOf(const std::string& localPath, const std::string& target) {
  std::string fetched;
  if (!ReadWholeFile(target, fetched)) return target;
  std::string stored = FirstNumberedPath(localPath, [&](const std::string& candidate) {
    // Accepting `target` itself ends the search there, so later names are not examined and the
    // file is not compared with itself.
    if (candidate == target) return true;
    // Only a file of the same size is read; a link or folder at the name is no stored game.
    struct stat st;
    std::string bytes;
    return ::lstat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           static_cast<size_t>(st.st_size) == fetched.size() && ReadWholeFile(candidate, bytes) && bytes == fetched;
  });
  return stored.empty() ? target : stored;
}
