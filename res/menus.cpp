#include "res/menus.h"

#include "settings/messages.h"
#include "settings/control_ids.h"

bool LoadMenuResource(int id, CMenu& menu) {
  if (id != IDR_TRAY_MENU) return false;
  // The notification-area menu: one popup whose only item ends the program.
  auto popup = std::make_unique<CMenu>();
  popup->CreatePopupMenu();
  popup->AppendMenu(MF_STRING, ID_TRAY_EXIT, "退出");
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_POPUP, 0, "0", std::move(popup));
  return true;
}
