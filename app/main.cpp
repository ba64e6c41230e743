// The client: the application object does all the work while the main window runs.
#include <cstdio>
#include <cstring>

#include "app/shell_app.h"
#include "app/shell_rules.h"
#include "platform/desktop.h"
#include "settings/folders.h"
#include "platform/process.h"
#include "platform/wnd.h"
#include "settings/settings.h"

static CShellApp theApp;

int main(int argc, char** argv) {
  // The version this build reports, for the release tool to check a build before it offers it.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", RunningVersion());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    AppDir = AppDirFromExePath(GetExecutablePath());
    DecideFolders();
    std::printf("Usage: velmorant [--help | --version]\n\n%s", FolderHelpText().c_str());
    return 0;
  }
  // A file size limit smaller than the new version fails its download (EFBIG, said in the log)
  // instead of ending the client at every start while that version is offered.
  IgnoreFileSizeSignal();
  if (!InitWindowing()) {
    fprintf(stderr, "velmorant: no display to open the window on\n");
    return 1;
  }
  theApp.InitInstance();
  return 0;
}
