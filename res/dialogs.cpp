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

// The favourites manager: a two-column list above the add, modify and delete buttons and the
// OK and Cancel buttons. Popup, caption, system menu, modal frame, set-font.
const DlgTemplate kFavoritesDialog{
    156, 0x80C800C0, 0, 0, 0, 320, 206, "游戏收藏夹", "宋体", 9,
    {
        {1010, "SysListView32", "", 0x5081800D, 0, 7, 7, 306, 168},
        {1008, "BUTTON", "添加", 0x50010000, 0, 7, 184, 50, 14},
        {1011, "BUTTON", "修改", 0x50010000, 0, 62, 184, 50, 14},
        {1009, "BUTTON", "删除", 0x50010000, 0, 117, 184, 50, 14},
        {1, "BUTTON", "确定", 0x50010001, 0, 208, 184, 50, 14},
        {2, "BUTTON", "取消", 0x50010000, 0, 263, 184, 50, 14},
    }};

// One game's name and address; the two edits scroll horizontally.
const DlgTemplate kGameEditDialog{
    157, 0x80C800C0, 0, 0, 0, 240, 92, "", "宋体", 9,
    {
        {-1, "STATIC", "游戏名：", 0x50020000, 0, 7, 7, 100, 9},
        {1011, "EDIT", "", 0x50810080, 0, 7, 18, 226, 13},
        {-1, "STATIC", "游戏地址：", 0x50020000, 0, 7, 37, 100, 9},
        {1006, "EDIT", "", 0x50810080, 0, 7, 48, 226, 13},
        {1, "BUTTON", "确定", 0x50010001, 0, 128, 71, 50, 14},
        {2, "BUTTON", "取消", 0x50010000, 0, 183, 71, 50, 14},
    }};

// The download progress: a line of text, the bar and Cancel; no OK button.
const DlgTemplate kDownloadDialog{
    161, 0x80C800C0, 0, 0, 0, 220, 70, "下载游戏", "宋体", 9,
    {
        {1003, "STATIC", "正在下载游戏", 0x50020000, 0, 7, 8, 206, 9},
        {1004, "msctls_progress32", "", 0x50800000, 0, 7, 22, 206, 12},
        {2, "BUTTON", "取消", 0x50010000, 0, 163, 48, 50, 14},
    }};

// The recommend dialog: a modal frame with caption and system menu, set-font. The edit box is
// four lines high (34 units, where three lines of 24 units hid the fourth line of the text), and
// what lies below it is lower by those 10 units.
const DlgTemplate kRecommendDialog{
    IDD_RECOMMEND_DIALOG, 0x80C800C0, 0, 0, 0, 286, 88, "复制推荐的链接", "宋体", 10,
    {
        {-1, "STATIC", "如下推荐链接已经复制到剪贴板，请粘贴给对方即可：", 0x50020000, 0, 7, 7, 191, 9},
        // Read-only, multi-line, accepts Enter, tab stop, static edge.
        {1006, "EDIT", "", 0x50011804, 0x00020000, 7, 20, 272, 34},
        {1012, "BUTTON", "复制", 0x50010000, 0, 7, 59, 31, 12},
        {1, "BUTTON", "确定", 0x50010001, 0, 229, 67, 50, 14},
    }};

// The close prompt: popup, caption, system menu, modal frame, set-font.
const DlgTemplate kClosePromptDialog{
    IDD_CLOSE_PROMPT_DIALOG, 0x80C800C0, 0, 0, 0, 187, 94, "提示", "宋体", 10,
    {
        {1, "BUTTON", "确定", 0x50010001, 0, 65, 73, 50, 14},
        {2, "BUTTON", "取消", 0x50010000, 0, 130, 73, 50, 14},
        {-1, "STATIC", "您点击了关闭按钮，您希望：", 0x50020000, 0, 7, 7, 173, 12},
        // An automatic radio group of two, then an automatic check box.
        {1014, "BUTTON", "最小化到托盘，不退出", 0x50020009, 0, 20, 25, 142, 10},
        {1015, "BUTTON", "退出程序", 0x50000009, 0, 20, 38, 142, 10},
        {1016, "BUTTON", "不再显示提示框，按照本次设置执行", 0x50010003, 0, 20, 55, 147, 9},
    }};

const DlgTemplate* const kTemplates[] = {&kMainDialog,     &kFavoritesDialog,  &kGameEditDialog,
                                          &kDownloadDialog, &kRecommendDialog, &kClosePromptDialog};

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
