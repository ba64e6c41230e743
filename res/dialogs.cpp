#include "res/dialogs.h"

#include <cstdlib>

namespace {

// The main window: popup, visible, clip siblings and children, caption, system menu, sizing
// border, minimise and maximise boxes, 3-D look, set-font; an application window.
const DlgTemplate kMainDialog{
    102, 0x96CF0044, 0x00040000, 0, 0, 675, 453, "", "宋体", 9,
    {
        {1000, "SysTabControl32", "Tab1", 0x50000000, 0, 136, 56, 305, 14},
        {1001, "BUTTON", "", 0x50018040, 0, 120, 156, 6, 52},
        {1002, "BUTTON", "", 0x50010000, 0, 518, 2, 21, 14},
        {1003, "BUTTON", "", 0x50010000, 0, 498, 2, 21, 14},
        {1004, "BUTTON", "", 0x50010000, 0, 478, 2, 21, 14},
        {1005, "STATIC", "", 0x50020000, 0x20, 16, 5, 310, 11},
        {1006, "BUTTON", "", 0x50018000, 0, 2, 4, 10, 10},
    }};

const DlgTemplate* const kTemplates[] = {&kMainDialog};

}  // namespace

const DlgTemplate* FindDialogTemplate(int id) {
  for (const DlgTemplate* t : kTemplates)
    if (t->id == id) return t;
  return nullptr;
}

const DlgTemplate& DialogTemplate(int id) {
  const DlgTemplate* t = FindDialogTemplate(id);
  if (!t) std::abort();  // a number the program does not have is a build mistake
  return *t;
}
