/*
 * Turns addresses and local paths into lists of path steps and decides from those lists what may
 * be served. GameSchemeSteps and StepsBelow produce the steps, GameSchemeAddressOf joins them into
 * an address again, and GameFileAllowed compares two such lists. The remaining functions judge
 * file names and the origin of a request. Nothing here keeps state or touches the disk, so opening
 * the file is left to the caller.
 */
#include "player/game_scheme.h"

#include "platform/text.h"

namespace {

// Only a whole step counts, so a name such as "a..b.swf" passes.
bool HasDotStep(const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    if (part == "." || part == "..") return true;
  }
  return false;
}

}  // namespace

std::optional<std::vector<std::string>> GameSchemeSteps(std::string_view uri) {
  if (uri.substr(0, kGameSchemePrefix.size()) != kGameSchemePrefix) return std::nullopt;
  std::string path;
  if (!PercentDecode(WithoutQueryOrFragment(uri.substr(kGameSchemePrefix.size())), path)) return std::nullopt;
  // Splitting after decoding matters: an escaped "%2e%2e" is already ".." when HasDotStep looks at
  // it.
  std::vector<std::string> steps = SplitPathSteps(path);
  if (steps.empty() || HasDotStep(steps)) return std::nullopt;
  return steps;
}

std::optional<std::vector<std::string>> StepsBelow(std::string_view flashDir, std::string_view local) {
  std::string path;
  if (EqualsIgnoringAsciiCase(local.substr(0, 5), "file:")) {
    std::string_view rest = local.substr(5);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest = rest.substr(2);
    // Any other host stays in front of the path, so the test for a leading '/' refuses it.
    if (EqualsIgnoringAsciiCase(rest.substr(0, 9), "localhost")) rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/' || !PercentDecode(WithoutQueryOrFragment(rest), path)) return std::nullopt;
  } else {
    // A plain path is taken literally: '%', '?' and '#' are ordinary characters of a file name
    // here.
    path = std::string(local);
  }
  if (path.empty() || path[0] != '/' || flashDir.empty() || flashDir[0] != '/') return std::nullopt;
  std::vector<std::string> parts = SplitPathSteps(path), base = SplitPathSteps(flashDir);
  // At least one step must remain below the folder, which also keeps parts[i] in range in the
  // loop. With "/home/u/flash" as the folder, "/home/u/Flash/a/b.swf" gives "a" and "b.swf", while
  // "/home/u/flash2/b.swf" fails at the third step.
  if (parts.size() <= base.size() || HasDotStep(parts)) return std::nullopt;
  for (size_t i = 0; i < base.size(); ++i) {
    if (!EqualsIgnoringAsciiCase(parts[i], base[i])) return std::nullopt;
  }
  return std::vector<std::string>(parts.begin() + static_cast<long>(base.size()), parts.end());
}

std::string GameSchemeAddressOf(std::string_view flashDir, std::string_view local) {
  std::optional<std::vector<std::string>> steps = StepsBelow(flashDir, local);
  if (!steps) return {};
  std::string address(kGameSchemePrefix);
  for (size_t i = 0; i < steps->size(); ++i) {
    if (i) address += '/';
    address += PercentEncodePath((*steps)[i]);
  }
  return address;
}

bool GameFileAllowed(const std::vector<std::string>& gameSteps, const std::vector<std::string>& steps) {
  if (gameSteps.empty()) return false;
  // A game stored directly in the games' folder has no folder of its own: the folder holds every
  // other game and the play pages, so it reads its own file and nothing else.
  if (gameSteps.size() == 1) return steps.size() == 1 && EqualsIgnoringAsciiCase(steps[0], gameSteps[0]);
  // Otherwise the game's folder is every step of the game's path but its file name.
  if (steps.size() < gameSteps.size()) return false;
  // The last game step, its file name, is left out of the comparison. For the game a/g.swf,
  // a/x/y.png is allowed and b/y.png is not.
  for (size_t i = 0; i + 1 < gameSteps.size(); ++i) {
    if (!EqualsIgnoringAsciiCase(steps[i], gameSteps[i])) return false;
  }
  return true;
}

const char* GameFileTypeOf(std::string_view name) {
  if (EndsWithIgnoringAsciiCase(name, ".swf")) return "application/x-shockwave-flash";
  if (EndsWithIgnoringAsciiCase(name, ".dcr")) return "application/x-director";
  if (EndsWithIgnoringAsciiCase(name, ".png")) return "image/png";
  if (EndsWithIgnoringAsciiCase(name, ".jpg") || EndsWithIgnoringAsciiCase(name, ".jpeg")) return "image/jpeg";
  if (EndsWithIgnoringAsciiCase(name, ".gif")) return "image/gif";
  if (EndsWithIgnoringAsciiCase(name, ".mp3")) return "audio/mpeg";
  return "application/octet-stream";
}

bool PlayerFileNameAllowed(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '_' || c == '-';
    // Neither '/' nor '%' gets through, so the name can be appended to the folder as it stands,
    // without decoding.
    if (!plain) return false;
  }
  return true;
}

const char* PlayerFileTypeOf(std::string_view name) {
  if (EndsWithIgnoringAsciiCase(name, ".js")) return "text/javascript";
  if (EndsWithIgnoringAsciiCase(name, ".wasm")) return "application/wasm";
  return "application/octet-stream";
}

bool GameRequestFromLocalPage(std::string_view pageUri, const char* origin) {
  if (pageUri.substr(0, 5) != "file:") return false;
  if (!origin) return true;
  std::string_view o = origin;
  // Browsers send "null" for an opaque origin, which is what file pages usually have.
  return o == "null" || o.substr(0, 5) == "file:";
}
