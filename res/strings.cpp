/*
 * Looks strings up through a switch, asking for the version anew each call.
 */
#include "res/strings.h"

#include "settings/settings.h"

std::string LoadResString(int id) {
  switch (id) {
    case IDS_RUNNING_VERSION:
      return RunningVersion();
    case IDS_TRAY_TIP:
      return kProgramName;
    default:
      return "";
  }
}
