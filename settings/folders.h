// Where the client keeps the user's files, decided once at start-up. A copy whose folder this
// user may write keeps the portable layout: everything beside the executable. A folder that
// cannot be written (owned by another user, on a read-only medium) or one installed by the
// package keeps only the installed files; the user's files go to the user's data and cache
// folders, so that any number of users can run one installed copy.
#pragma once
#include <string>

// The file the package installs beside the executable. Its presence means: installed by the
// package manager, never written by the client and never updated by it.
constexpr const char* kPackagedMarker = "packaged";

// What the choice depends on, as the process found it.
struct FolderFacts {
  bool appDirWritable = false;  // this user may write AppDir and its mount is not read-only
  bool packaged = false;        // AppDir holds kPackagedMarker
  std::string xdgDataHome;      // $XDG_DATA_HOME, "" when unset
  std::string xdgCacheHome;     // $XDG_CACHE_HOME, "" when unset
  std::string home;             // $HOME, or the user's home from the password database
};

// The user's data and cache folders (DataDir and CacheDir), both "" for the portable layout.
// A data or cache home that is not an absolute path is ignored, as the base directory rules
// say, in favour of ~/.local/share and ~/.cache. Without any absolute home there is nowhere
// else to go, and the portable layout stays.
struct Folders {
  std::string data, cache;
};
Folders ChooseFolders(const FolderFacts& facts);

// Looks at AppDir and the environment and sets DataDir and CacheDir. Call once, after AppDir is
// set.
void DecideFolders();
// Makes the user's folders (local/ and flash/ below DataDir) when they are missing.
void MakeUserFolders();

// Lines naming the folders in use (installed files, the user's files, the web data and cache),
// and whether the client updates itself, for --help.
std::string FolderHelpText();
