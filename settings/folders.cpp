/*
 * Settles which folders hold the user's files. DecideFolders collects the facts, ChooseFolders
 * turns them into a choice without touching globals or the disk, and the result lands in DataDir
 * and CacheDir. MakeUserFolders and FolderHelpText depend on that choice, so they belong after
 * DecideFolders.
 */
#include "settings/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/file_util.h"
#include "settings/settings.h"

namespace {

// An absolute folder without trailing separators, or "" for a relative or empty one.
std::string AbsoluteFolder(std::string path) {
  // "/srv/u//" becomes "/srv/u", while "/" keeps its single character.
  if (path.empty() || path[0] != '/') return {};
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Environment(const char* name) {
  // getenv gives null for an unset variable, which a std::string must not be built from.
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

Folders ChooseFolders(const FolderFacts& facts) {
  // The package marker outweighs write access, so a packaged copy run by root still leaves its
  // folder alone.
  if (facts.appDirWritable && !facts.packaged) return {};
  const std::string home = AbsoluteFolder(facts.home);
  std::string data = AbsoluteFolder(facts.xdgDataHome);
  std::string cache = AbsoluteFolder(facts.xdgCacheHome);
  // A home of "/" is dropped here to give "/.local/share" rather than "//.local/share".
  if (data.empty() && !home.empty()) data = (home == "/" ? "" : home) + "/.local/share";
  if (cache.empty() && !home.empty()) cache = (home == "/" ? "" : home) + "/.cache";
  // Both folders are needed; one alone falls back to the portable layout.
  if (data.empty() || cache.empty()) return {};
  return {data + "/velmorant", cache + "/velmorant"};
}

void DecideFolders() {
  FolderFacts facts;
  // access() answers for this user and reports a read-only mount (EROFS) as not writable.
  facts.appDirWritable = ::access((AppDir.empty() ? "/" : AppDir).c_str(), W_OK) == 0;
  facts.packaged = ::access((AppDir + "/" + kPackagedMarker).c_str(), F_OK) == 0;
  facts.xdgDataHome = Environment("XDG_DATA_HOME");
  facts.xdgCacheHome = Environment("XDG_CACHE_HOME");
  facts.home = Environment("HOME");
  // Only an unset or empty HOME is looked up; a relative one stays and is rejected later by
  // AbsoluteFolder.
  if (facts.home.empty())
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) facts.home = user->pw_dir;
  Folders chosen = ChooseFolders(facts);
  DataDir = chosen.data;
  CacheDir = chosen.cache;
}

void MakeUserFolders() {
  if (PortableLayout()) return;
  MakePathDirs(DataDir + "/local/");
  MakePathDirs(DataDir + "/flash/");
}

std::string FolderHelpText() {
  std::string text;
  text += "Folders in use:\n";
  text += "  installed files:  " + AppDir + "/\n";
  text += "  your files:       " + UserDir() + "/ (lists in local/, games in flash/, para.dat)\n";
  text += "  web data:         " + WebDataDir() + "/\n";
  text += "  web cache:        " + WebCacheDir() + "/\n";
  text += PortableLayout() ? "Portable layout: everything lies beside the program, which updates itself.\n"
                           : "Installed layout: the program's folder is not written, and the program does not "
                             "update itself.\n";
  return text;
}
