// Files for tests: a temporary folder of a test's own, removed with everything in it, and the
// whole of a file as bytes.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_util.h"
#include "tests/support/wait.h"

// A new folder under the system's temporary folder, named `<prefix>XXXXXX`, removed with all in
// it when the object goes (by RemoveFolder, so a web process still writing its cache there does
// not leave it behind). `path` is empty when no folder could be made.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "vm-test-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TempFolder() {
    if (!path.empty()) RemoveFolder(path);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // `name` (a relative path) inside the folder.
  std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }

  std::string path;
};

// The whole file at `path`; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}
