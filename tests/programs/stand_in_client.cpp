// A stand-in for the client in the updater's tests: a small program on the real window layer.
// It appends "started <pid> <size of its own executable>" to the file named by STAND_IN_LOG,
// shows a top-level window when STAND_IN_WINDOW is 1, appends "close <pid>" whenever its window
// procedure receives WM_UPDATERCLOSE, "told <pid> <version>" when it was started with the
// updater's note of a failed replacement in its environment, and otherwise runs until it is ended.
// With STAND_IN_CHANNEL=1 it also listens on its folder's single-instance channel ("listening
// <pid>" once it does) and, asked there to close, appends "close <pid> channel" and ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/instance_channel.h"
#include "platform/process.h"
#include "platform/self_update.h"
#include "platform/wnd.h"
#include "settings/messages.h"

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("STAND_IN_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

class CStandInWnd : public CWnd {
 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_UPDATERCLOSE) Log("close " + std::to_string(getpid()));
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

}  // namespace

int main() {
  struct stat st {};
  stat(OwnExecutablePath().c_str(), &st);
  Log("started " + std::to_string(getpid()) + " " + std::to_string(st.st_size));
  if (const char* told = std::getenv(kUpdateFailedVariable)) Log("told " + std::to_string(getpid()) + " " + told);
  CInstanceChannel channel;
  const char* listen = std::getenv("STAND_IN_CHANNEL");
  if (listen && std::string(listen) == "1") {
    std::string why;
    const std::string exe = OwnExecutablePath();
    const std::string folder = UserInstanceChannelFolder(kInstanceChannelProgram, why);
    auto onRequest = [](InstanceRequest request) {
      if (request != InstanceRequest::kClose) return;
      Log("close " + std::to_string(getpid()) + " channel");
      std::_Exit(0);
    };
    if (channel.ClaimOrAsk(folder, exe.substr(0, exe.rfind('/')), InstanceRequest::kShow, 5000, onRequest, why) ==
        CInstanceChannel::Outcome::kFirst)
      Log("listening " + std::to_string(getpid()));
  }
  const char* window = std::getenv("STAND_IN_WINDOW");
  if (!window || std::string(window) != "1" || !InitWindowing()) {
    for (;;) pause();
  }
  CStandInWnd wnd;
  wnd.CreateTopLevel("Stand-in client", RECT{100, 100, 400, 300}, WS_VISIBLE);
  for (;;) PumpMessagesUntil([] { return false; }, 60000);
}
