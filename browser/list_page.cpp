#include "browser/list_page.h"

#include "settings/settings.h"
#include "platform/encoding.h"
#include "platform/file_util.h"
#include "platform/text.h"

namespace {

// The page's scripts. get_xml fills a section from a list file read by its name relative to the
// page, through the page's XML document object; the names and addresses in a list file are the
// user's and the portal's text, so they are escaped before they become HTML. The section always
// begins with its manage link, so that a list the pane cannot read can still be repaired; an
// item without a name or an address is left out, and an address that is neither a web address
// nor a local file (a script address, the client's own schemes, another host's file share) is
// shown as text, never as a link the pane itself would follow. turnit opens one section and
// closes the three others.
constexpr std::string_view kListPageHead =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\r\n"
    "<title>Velmorant</title>\r\n"
    "<link href=\"";
// The installed files' folder goes here, then:
constexpr std::string_view kListPageHeadStyled =
    "vmrt.css\" rel=\"stylesheet\" type=\"text/css\" />\r\n"
    "<script>\r\n"
    "function html_escape(s)\r\n"
    "{\r\n"
    "\treturn String(s).replace(/&/g, \"&amp;\").replace(/</g, \"&lt;\").replace(/>/g, \"&gt;\")"
    ".replace(/\"/g, \"&quot;\").replace(/'/g, \"&#39;\");\r\n"
    "}\r\n"
    "function link_allowed(url)\r\n"
    "{\r\n"
    "\tvar u;\r\n"
    "\ttry { u = new URL(url, location.href); } catch (e) { return false; }\r\n"
    "\treturn u.protocol == \"http:\" || u.protocol == \"https:\" || (u.protocol == \"file:\" && u.host == \"\");\r\n"
    "}\r\n"
    "function get_xml(fileurl, idurl)\r\n"
    "{\r\n"
    "\tvar html = \"&nbsp;&nbsp;&nbsp;<a href=\\\"vmrt://itemsmanage/\" + idurl + \"\\\" class=\\\"\" + idurl + "
    "\"\\\"><img src=\\\"";
// The installed files' folder again, then:
constexpr std::string_view kListPageHeadManaged =
    "images/left_box2.gif\\\" border=4 width=14 height=14>&nbsp;&nbsp;管理该列表</a>\";\r\n"
    "\ttry\r\n"
    "\t{\r\n"
    "\t\tvar xmldoc = new ActiveXObject(\"Msxml.DOMDocument\");\r\n"
    "\t\txmldoc.async = false;\r\n"
    "\t\txmldoc.load(fileurl);\r\n"
    "\t\tvar items = xmldoc.documentElement.selectNodes(\"item\");\r\n"
    "\t\tfor (var i = 0; i < items.length; i++)\r\n"
    "\t\t{\r\n"
    "\t\t\tvar txt = items[i].selectSingleNode(\"txt\");\r\n"
    "\t\t\tvar url = items[i].selectSingleNode(\"url\");\r\n"
    "\t\t\tif (!txt || !url || url.text == \"\") continue;\r\n"
    "\t\t\tif (link_allowed(url.text))\r\n"
    "\t\t\t\thtml += \"<li><a href=\\\"\" + html_escape(url.text) + \"\\\" class=\\\"\" + idurl + \"\\\">\" + "
    "html_escape(txt.text) + \"</a></li>\";\r\n"
    "\t\t\telse\r\n"
    "\t\t\t\thtml += \"<li><span class=\\\"\" + idurl + \"\\\" title=\\\"\" + html_escape(url.text) + \"\\\">\" + "
    "html_escape(txt.text) + \"</span></li>\";\r\n"
    "\t\t}\r\n"
    "\t}\r\n"
    "\tcatch (e)\r\n"
    "\t{\r\n"
    "\t}\r\n"
    "\tdocument.getElementById(idurl).innerHTML = html;\r\n"
    "}\r\n"
    "</script>\r\n"
    "<script language=\"javascript\">\r\n"
    "function turnit(area)\r\n"
    "{\r\n"
    "\tfor (var i = 1; i <= 4; i++)\r\n"
    "\t{\r\n"
    "\t\tvar name = \"sub\" + i;\r\n"
    "\t\tdocument.getElementById(name).style.display = (name == area) ? \"\" : \"none\";\r\n"
    "\t}\r\n"
    "}\r\n"
    "</script>\r\n"
    "</head>\r\n"
    "\r\n"
    "<body scroll=no>\r\n"
    "\r\n"
    "<div class=\"left\">\r\n"
    "\r\n";

// Each Menu piece ends inside the opening tag of its list, where the insertion may follow.
constexpr std::string_view kMenuFlash =
    "<div class=\"menu\">\r\n"
    "<h1><a href=\"#flash\" onClick=\"turnit('sub1')\" style=\"cursor:hand\">小游戏</a></h1>\r\n"
    "<ul id=\"sub1\"";

constexpr std::string_view kMenuWebgame =
    "<div class=\"menu\">\r\n"
    "<h1><a href=\"#webgame\" onClick=\"turnit('sub2')\" style=\"cursor:hand\">互动网页游戏</a></h1>\r\n"
    "<ul id=\"sub2\"";

constexpr std::string_view kMenuLocal =
    "<div class=\"menu\">\r\n"
    "<h1><a href=\"#local\" onClick=\"turnit('sub3')\" style=\"cursor:hand; \">已下载游戏</a></h1>\r\n"
    "<ul id=\"sub3\"";

constexpr std::string_view kMenuFav =
    "<div class=\"menu\">\r\n"
    "<h1><a href=\"#fav\" onClick=\"turnit('sub4')\" style=\"cursor:hand;\">我的收藏</a></h1>\r\n"
    "<ul id=\"sub4\"";

// A section whose portal frame cannot load shows a quiet note of its own instead.
std::string OfflineSection(std::string_view id) {
  return ">\r\n"
         "<div id=\"" + std::string(id) +
         "\"><p class=\"offline\" style=\"margin:8px 6px;color:#8a8a8a;font-size:12px\">"
         "游戏大厅暂时无法连接，连上后自动恢复。</p></div>\r\n"
         "</ul>\r\n"
         "</div>\r\n"
         "\r\n";
}

bool g_bPortalFrames = true;

std::string BodyFlash(const std::string& portal, bool portalFrames) {
  if (!portalFrames) return OfflineSection("gamelist");
  return ">\r\n"
         "<div id=\"gamelist\"><iframe src=\"" + portal +
         "/soft/left_flash.htm\" marginWidth=0 marginHeight=0 frameBorder=0 width=158 height=100%\r\n"
         " scrolling=yes AllowTransparency></iframe></div>\r\n"
         "</ul>\r\n"
         "</div>\r\n"
         "\r\n";
}

std::string BodyWebgame(const std::string& portal, bool portalFrames) {
  if (!portalFrames) return OfflineSection("qipai");
  return ">\r\n"
         "<div id=\"qipai\"><iframe src=\"" + portal +
         "/soft/left_webgame.htm\" marginWidth=0 marginHeight=0 frameBorder=0 width=158 height=100%\r\n"
         " scrolling=yes AllowTransparency></iframe></div>\r\n"
         "</ul>\r\n"
         "</div>\r\n"
         "\r\n";
}

constexpr std::string_view kBodyLocal =
    ">\r\n"
    "<div id=\"gamelocal\"></div>\r\n"
    "<script>get_xml('gamelocal.xml','gamelocal');</script>\r\n"
    "</ul>\r\n"
    "</div>\r\n"
    "\r\n";

constexpr std::string_view kBodyFav =
    ">\r\n"
    "<div id=\"gamefavorites\"></div>\r\n"
    "<script>get_xml('gamefavorites.xml','gamefavorites');</script>\r\n"
    "</ul>\r\n"
    "</div>\r\n"
    "\r\n"
    "</div><!--left end-->\r\n";

constexpr std::string_view kListPageTail =
    "</body>\r\n"
    "</html>\r\n";

// Closes every list but the open one.
constexpr std::string_view kHidden = " style=\"display:none\"";

}  // namespace

std::string BuildListPage(int section, std::string_view portalBase, bool portalFrames, std::string_view installedBase) {
  if (section < 1 || section > 3) section = 0;
  // A build setting, not outside input; escaped all the same because it lands in an attribute.
  const std::string portal = EscapeHtml(portalBase);
  auto closed = [&](int s) { return s == section ? std::string_view() : kHidden; };

  std::string page;
  page.reserve(4096);
  page += kListPageHead;
  page += installedBase;
  page += kListPageHeadStyled;
  page += installedBase;
  page += kListPageHeadManaged;
  page += kMenuFlash;
  page += closed(0);
  page += BodyFlash(portal, portalFrames);
  page += kMenuWebgame;
  page += closed(1);
  page += BodyWebgame(portal, portalFrames);
  page += kMenuLocal;
  page += closed(2);
  page += kBodyLocal;
  page += kMenuFav;
  page += closed(3);
  page += kBodyFav;
  page += kListPageTail;
  return page;
}

bool BuildListPageBytes(int section, std::string_view portalBase, std::string& out, bool portalFrames,
                        std::string_view installedBase) {
  return Utf8ToGb18030(BuildListPage(section, portalBase, portalFrames, installedBase), out);
}

std::string ListPagePath() { return UserDir() + "/local/list.html"; }

bool WriteListPage() {
  // The page lies with the list files it reads; its style sheet and pictures are installed
  // files, named by their full address when the user's files are kept apart from them.
  const std::string installedBase =
      UserDir() == AppDir ? std::string() : "file://" + PercentEncodePath(AppDir + "/local/");
  std::string bytes;
  if (!BuildListPageBytes(LeftPaneSection, PortalBase, bytes, g_bPortalFrames, installedBase)) return false;
  return ReplaceFile(ListPagePath(), bytes);
}

void SetListPagePortalFrames(bool shown) { g_bPortalFrames = shown; }
