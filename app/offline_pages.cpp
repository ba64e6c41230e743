/*
 * Decides whether a failed load gets a page of the program's own, how long to wait before the next
 * try, and builds those pages as complete HTML strings. COfflineState asks ShowsOfflinePage first,
 * and an empty answer there leaves the engine's page; otherwise it picks one of the two builders
 * by the view's kind. Nothing here keeps state between calls: the caller holds the retry count and
 * passes it in.
 */
#include "app/offline_pages.h"

#include "settings/messages.h"
#include "settings/view_kinds.h"
#include "browser/nav_rules.h"
#include "platform/encoding.h"
#include "platform/rate_limit.h"
#include "platform/text.h"

namespace {

constexpr unsigned kLongestRetryMs = 5 * 60 * 1000;

// A local absolute path as a file:// address: a '#', '?' or '%' in a folder or file name stays
// part of the path.
std::string FileAddress(std::string_view path) { return "file://" + PercentEncodePath(path); }

// Leaves the head element open: each builder adds its own title and closes it.
constexpr std::string_view kPageHead = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">";

}  // namespace

// With 5000 ms first, attempts 0, 1 and 2 give 5000, 10000 and 20000; attempt 6 would reach 320000
// and is held at 300000.
unsigned PortalRetryDelayMs(int attempt, unsigned firstMs) {
  return DoublingDelayMs(attempt, firstMs, kLongestRetryMs);
}

bool IsPortalAddress(std::string_view url, std::string_view portalBase) {
  // The bare base without a path does not count, and the length test also keeps the index below in
  // range.
  if (portalBase.empty() || url.size() <= portalBase.size()) return false;
  // The slash must follow at once, or a base ending in ":80" would also match an address on
  // ":8080".
  return AsciiLower(url.substr(0, portalBase.size())) == AsciiLower(portalBase) && url[portalBase.size()] == '/';
}

bool ShowsOfflinePage(int kind, std::string_view url, std::string_view home, int status,
                      std::string_view portalBase) {
  if (kind != VIEW_HOME && kind != VIEW_TAB && kind != VIEW_LOGIN && kind != VIEW_SEARCH && kind != VIEW_TOPRIGHT)
    return false;
  if (!IsPortalAddress(url, portalBase)) return false;
  if (status == 0) return true;
  // A 503 on the view's own address qualifies; a 503 on another portal page, or a 404 anywhere,
  // does not.
  return status >= 500 && status <= 599 && AsciiLower(url) == AsciiLower(home);
}

std::string BuildOfflineSurfacePage(int kind) {
  std::string_view text = kind == VIEW_SEARCH  ? "搜索暂不可用"
                          : kind == VIEW_LOGIN ? "暂时无法连接，登录稍后自动恢复"
                                               : "未连接到游戏大厅";
  std::string page(kPageHead);
  page += "<title>未连接</title></head>"
          "<body style=\"margin:4px 6px;font:12px sans-serif;color:#8a8a8a;overflow:hidden\">";
  page += text;
  page += "</body></html>\n";
  return page;
}

std::string BuildOfflineHomePage(const std::vector<GameItem>& games, std::string_view retryUrl) {
  std::string page(kPageHead);
  page +=
      "<title>无法连接游戏大厅</title><style>"
      "body{margin:48px 56px;font:14px sans-serif;color:#444;background:#fff}"
      "h1{font-size:20px;font-weight:bold;color:#333;margin:0 0 12px}"
      "h2{font-size:15px;color:#333;margin:32px 0 8px}"
      "a.retry{display:inline-block;padding:6px 28px;background:#3b7dd8;color:#fff;text-decoration:none;"
      "border-radius:3px}"
      "ul{margin:0;padding-left:20px}li{margin:6px 0}"
      ".none{color:#8a8a8a}"
      "</style></head><body>\n"
      "<h1>暂时无法连接游戏大厅</h1>\n"
      "<p>请检查网络连接。客户端会自动重新连接，连上后各处页面会自动恢复。</p>\n"
      "<p><a class=\"retry\" id=\"retry\" href=\"";
  page += EscapeHtml(retryUrl);
  page += "\">重试</a></p>\n<h2>已下载的游戏</h2>\n";
  std::string list;
  for (const GameItem& game : games) {
    // Skipping empty addresses also makes reading the first character below valid.
    if (game.m_strName.empty() || game.m_strUrl.empty()) continue;
    if (game.m_strUrl[0] == '/')
      list += "<li><a class=\"game\" target=\"_blank\" href=\"" + EscapeHtml(FileAddress(game.m_strUrl)) + "\">" +
              EscapeHtml(game.m_strName) + "</a></li>\n";
    else
      list += "<li>" + EscapeHtml(game.m_strName) + "</li>\n";
  }
  // Tests the built items, not `games`, so a list whose entries were all skipped still gets the
  // "none" line.
  page += list.empty() ? "<p class=\"none\">还没有下载的游戏。</p>\n" : "<ul id=\"games\">\n" + list + "</ul>\n";
  page += "</body></html>\n";
  return page;
}
