// The client: the application object does all the work while the main window runs.
#include <cstdio>
#include <string>
#include <vector>

#include "app/shell_app.h"
#include "app/shell_rules.h"
#include "platform/desktop.h"
#include "settings/folders.h"
#include "platform/process.h"
#include "platform/wnd.h"
#include "settings/settings.h"

static CShellApp theApp;

int main(int argc, char** argv) {
  const StartRequest start = ParseStartArguments(std::vector<std::string>(argv + 1, argv + argc));
  switch (start.action) {
    case StartAction::kHelp:
      // The folders named are those this copy would use, decided as a start decides them.
      AppDir = AppDirFromExePath(GetExecutablePath());
      DecideFolders();
      std::printf("%s\n%s", HelpText().c_str(), FolderHelpText().c_str());
      return 0;
    case StartAction::kVersion:
      // Just the version line: the release tool checks a build by it before it offers it.
      std::printf("%s\n", RunningVersion());
      return 0;
    case StartAction::kBadArgument:
      std::fprintf(stderr, "velmorant: unknown argument %s\n%s", start.argument.c_str(), HelpText().c_str());
      return 2;
    case StartAction::kRun:
    case StartAction::kToggle:
      break;
  }
  // A file size limit smaller than the new version fails its download (EFBIG, said in the log)
  // instead of ending the client at every start while that version is offered.
  IgnoreFileSizeSignal();
  // A copy of this AppDir that runs already takes the request, and this start ends.
  TraceStartup("main");
  const int handedOver = theApp.ClaimInstance(start.action == StartAction::kToggle);
  if (handedOver >= 0) return handedOver;
  TraceStartup("single-instance channel claimed");
  if (!InitWindowing()) {
    fprintf(stderr, "velmorant: no display to open the window on\n");
    return 1;
  }
  TraceStartup("display opened");
  theApp.InitInstance();
  return 0;
}
