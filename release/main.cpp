// The release tool for portal operators.
//   velmorant-release keygen SECRET_KEY_FILE PUBLIC_KEY_FILE
//   velmorant-release publish CLIENT_EXECUTABLE VERSION SECRET_KEY_FILE PORTAL_FOLDER
#include <cstdio>
#include <string>

#include "release/release_files.h"

// Exit status 0 means the command succeeded, 1 that it failed with its reason on stderr, and 2
// that no command was run.
int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  std::string error;
  // argc counts the program's own name, so two file arguments make 4. A known command with the
  // wrong number of arguments falls through to the usage text.
  if (command == "keygen" && argc == 4) {
    if (MakeReleaseKeyPair(argv[2], argv[3], error)) return 0;
  } else if (command == "publish" && argc == 6) {
    if (PublishRelease(argv[2], argv[3], argv[4], argv[5], error)) return 0;
  } else {
    std::fprintf(stderr,
                 "usage: velmorant-release keygen SECRET_KEY_FILE PUBLIC_KEY_FILE\n"
                 "       velmorant-release publish CLIENT_EXECUTABLE VERSION SECRET_KEY_FILE PORTAL_FOLDER\n"
                 "  publish writes PORTAL_FOLDER/update/velmorant.dat and update.ini, offering the\n"
                 "  executable as VERSION, signed with the secret key.\n");
    return 2;
  }
  std::fprintf(stderr, "velmorant-release: %s\n", error.c_str());
  return 1;
}
