// The client: the application object does all the work while the main window runs.
#include <cstdio>

#include "app/shell_app.h"
#include "platform/wnd.h"

static CShellApp theApp;

int main() {
  if (!InitWindowing()) {
    fprintf(stderr, "velmorant: no display to open the window on\n");
    return 1;
  }
  theApp.InitInstance();
  return 0;
}
