// The left pane page byte for byte for every section, and the file as written: GB18030 bytes,
// one complete page replacing whatever was there.
#include "browser/list_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "settings/settings.h"
#include "platform/encoding.h"
#include "platform/file_util.h"
#include "tests/support/app_settings.h"

namespace fs = std::filesystem;

namespace {

// The page as a reader sees it, with LF line ends, "{P}" for the portal and "{0}".."{3}" where
// each section's list tag may carry the closing style. Every line of the real page ends with
// CR LF, including the last.
constexpr const char* kPageTemplate = R"PAGE(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=gb2312" />
<title>Velmorant</title>
<link href="vmrt.css" rel="stylesheet" type="text/css" />
<script>
function html_escape(s)
{
	return String(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");
}
function link_allowed(url)
{
	var u;
	try { u = new URL(url, location.href); } catch (e) { return false; }
	return u.protocol == "http:" || u.protocol == "https:" || (u.protocol == "file:" && u.host == "");
}
function get_xml(fileurl, idurl)
{
	var html = "&nbsp;&nbsp;&nbsp;<a href=\"vmrt://itemsmanage/" + idurl + "\" class=\"" + idurl + "\"><img src=\"images/left_box2.gif\" border=4 width=14 height=14>&nbsp;&nbsp;管理该列表</a>";
	try
	{
		var xmldoc = new ActiveXObject("Msxml.DOMDocument");
		xmldoc.async = false;
		xmldoc.load(fileurl);
		var items = xmldoc.documentElement.selectNodes("item");
		for (var i = 0; i < items.length; i++)
		{
			var txt = items[i].selectSingleNode("txt");
			var url = items[i].selectSingleNode("url");
			if (!txt || !url || url.text == "") continue;
			if (link_allowed(url.text))
				html += "<li><a href=\"" + html_escape(url.text) + "\" class=\"" + idurl + "\">" + html_escape(txt.text) + "</a></li>";
			else
				html += "<li><span class=\"" + idurl + "\" title=\"" + html_escape(url.text) + "\">" + html_escape(txt.text) + "</span></li>";
		}
	}
	catch (e)
	{
	}
	document.getElementById(idurl).innerHTML = html;
}
</script>
<script language="javascript">
function turnit(area)
{
	for (var i = 1; i <= 4; i++)
	{
		var name = "sub" + i;
		document.getElementById(name).style.display = (name == area) ? "" : "none";
	}
}
</script>
</head>

<body scroll=no>

<div class="left">

<div class="menu">
<h1><a href="#flash" onClick="turnit('sub1')" style="cursor:hand">小游戏</a></h1>
<ul id="sub1"{0}>
<div id="gamelist"><iframe src="{P}/soft/left_flash.htm" marginWidth=0 marginHeight=0 frameBorder=0 width=158 height=100%
 scrolling=yes AllowTransparency></iframe></div>
</ul>
</div>

<div class="menu">
<h1><a href="#webgame" onClick="turnit('sub2')" style="cursor:hand">互动网页游戏</a></h1>
<ul id="sub2"{1}>
<div id="qipai"><iframe src="{P}/soft/left_webgame.htm" marginWidth=0 marginHeight=0 frameBorder=0 width=158 height=100%
 scrolling=yes AllowTransparency></iframe></div>
</ul>
</div>

<div class="menu">
<h1><a href="#local" onClick="turnit('sub3')" style="cursor:hand; ">已下载游戏</a></h1>
<ul id="sub3"{2}>
<div id="gamelocal"></div>
<script>get_xml('gamelocal.xml','gamelocal');</script>
</ul>
</div>

<div class="menu">
<h1><a href="#fav" onClick="turnit('sub4')" style="cursor:hand;">我的收藏</a></h1>
<ul id="sub4"{3}>
<div id="gamefavorites"></div>
<script>get_xml('gamefavorites.xml','gamefavorites');</script>
</ul>
</div>

</div><!--left end-->
</body>
</html>
)PAGE";

std::string Expected(int open, const std::string& portal) {
  std::string out;
  for (const char* p = kPageTemplate; *p; ++p) {
    if (*p == '\n') {
      out += "\r\n";
    } else if (*p == '{' && p[1] == 'P' && p[2] == '}') {
      out += portal;
      p += 2;
    } else if (*p == '{' && p[1] >= '0' && p[1] <= '3' && p[2] == '}') {
      if (p[1] - '0' != open) out += " style=\"display:none\"";
      p += 2;
    } else {
      out += *p;
    }
  }
  return out;
}

TEST(ListPage, OneOpenSectionByteForByte) {
  struct Case {
    int section, open;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{7, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.section);
    EXPECT_EQ(BuildListPage(c.section, "http://p.test"), Expected(c.open, "http://p.test"));
  }
}

TEST(ListPage, WithoutThePortalTheTwoPortalSectionsShowANoteAndTheRestIsUnchanged) {
  for (int section : {0, 2}) {
    SCOPED_TRACE(section);
    const std::string online = BuildListPage(section, "http://p.test");
    const std::string offline = BuildListPage(section, "http://p.test", false);
    EXPECT_EQ(offline.find("<iframe"), std::string::npos);
    EXPECT_EQ(offline.find("p.test"), std::string::npos);
    size_t note = offline.find("游戏大厅暂时无法连接");
    ASSERT_NE(note, std::string::npos);
    EXPECT_NE(offline.find("游戏大厅暂时无法连接", note + 1), std::string::npos) << "one note in each portal section";
    // The downloaded games and the favourites are the same as with the portal.
    const std::string tail = "<ul id=\"sub3\"";
    ASSERT_NE(online.find(tail), std::string::npos);
    EXPECT_EQ(offline.substr(offline.find(tail)), online.substr(online.find(tail)));
  }
}

class ListPageFile : public AppDirTest {
 protected:
  void SetUp() override { PortalBase = "http://p.test"; }
  const fs::path dir_ = app_.path;
};

TEST_F(ListPageFile, WritesTheWholePageAsGb18030) {
  fs::create_directory(dir_ / "local");
  const std::string path = (dir_ / "local" / "list.html").string();
  // A longer older page must not leave a tail behind.
  ASSERT_TRUE(ReplaceFile(path, std::string(20000, 'x')));
  LeftPaneSection = 3;
  EXPECT_TRUE(WriteListPage());

  std::string bytes, text;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  ASSERT_TRUE(Gb18030ToUtf8(bytes, text));
  EXPECT_EQ(text, Expected(3, "http://p.test"));
  // The section titles are in the two-byte code the page declares.
  EXPECT_NE(bytes.find("\xD0\xA1\xD3\xCE\xCF\xB7</a></h1>"), std::string::npos);  // small games
  EXPECT_EQ(bytes.find("\xE5\xB0\x8F"), std::string::npos);  // no UTF-8 left
}

TEST_F(ListPageFile, MissingFolderWritesNothing) {
  EXPECT_FALSE(WriteListPage());
  EXPECT_FALSE(fs::exists(dir_ / "local"));
}

}  // namespace
