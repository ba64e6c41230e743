// The list files: their bytes, reading them back (also files of older versions and damaged
// ones), and replacing them so that no failure or crash ever costs the user the list.
#include "library/game_list.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "platform/encoding.h"
#include "platform/file_util.h"
#include "tests/support/app_settings.h"

namespace fs = std::filesystem;

namespace {

const std::string kHead = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root>";

std::vector<GameItem> Items(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<GameItem> items;
  for (auto [name, url] : list) items.push_back(GameItem{url, name});
  return items;
}

void ExpectSameItems(const std::vector<GameItem>& got, const std::vector<GameItem>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].m_strName, want[i].m_strName) << "item " << i;
    EXPECT_EQ(got[i].m_strUrl, want[i].m_strUrl) << "item " << i;
  }
}

std::vector<GameItem> ItemsOf(const CGameList& list) {
  std::vector<GameItem> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetItem(i));
  return out;
}

}  // namespace

TEST(GameListFormat, TextIsExactlyHeaderItemsAndFooterWithoutFinalLineEnd) {
  struct Case {
    std::vector<GameItem> items;
    std::string text;
  } cases[] = {
      {{}, kHead + "\r\n</root>"},
      {Items({{"彩虹气球", "http://p/a.html"}, {"b", "/app/flash/b.swf"}}),
       kHead + "\r\n <item><txt>彩虹气球</txt><url><![CDATA[http://p/a.html]]></url></item>" +
           "\r\n <item><txt>b</txt><url><![CDATA[/app/flash/b.swf]]></url></item>\r\n</root>"},
      // Names are escaped so the left pane's XML reader can read the file.
      {Items({{"Tom & Jerry <2>", "u"}}),
       kHead + "\r\n <item><txt>Tom &amp; Jerry &lt;2&gt;</txt><url><![CDATA[u]]></url></item>\r\n</root>"},
      // Each special character escaped also when it is the name's only one.
      {Items({{"A&B", "u"}, {"x>y", "v"}, {"<", "w"}}),
       kHead + "\r\n <item><txt>A&amp;B</txt><url><![CDATA[u]]></url></item>" +
           "\r\n <item><txt>x&gt;y</txt><url><![CDATA[v]]></url></item>" +
           "\r\n <item><txt>&lt;</txt><url><![CDATA[w]]></url></item>\r\n</root>"},
      // Quotes stand as they are: the names are element text, never attribute values.
      {Items({{"say \"hi\" & 'bye'", "u"}}),
       kHead + "\r\n <item><txt>say \"hi\" &amp; 'bye'</txt><url><![CDATA[u]]></url></item>\r\n</root>"},
      // "]]>" cannot stand inside CDATA: it is split over two sections.
      {Items({{"n", "http://h/?a=]]>&b=1"}}),
       kHead + "\r\n <item><txt>n</txt><url><![CDATA[http://h/?a=]]]]><![CDATA[>&b=1]]></url></item>\r\n</root>"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildGameListText(c.items), c.text);
}

TEST(GameListFormat, ReadsBackWhatItWritesAndWhatOlderVersionsWrote) {
  std::vector<GameItem> tricky = Items({{"Tom & Jerry <2> \"x\"", "http://h/?a=]]>b&c=<d>"},
                                        {"", ""},
                                        {"中文名", "/app/flash/games/a/b.swf"},
                                        {"  spaced  ", " u "}});
  ExpectSameItems(ParseGameListText(BuildGameListText(tricky)), tricky);

  struct Case {
    const char* what;
    std::string text;
    std::vector<GameItem> want;
  } cases[] = {
      {"two items without a gap", kHead + "<item><txt>a</txt><url><![CDATA[1]]></url></item><item><txt>b</txt><url>2</url></item>",
       Items({{"a", "1"}, {"b", "2"}})},
      {"address without CDATA is literal", kHead + "<item><txt>a</txt><url>http://x/&amp;</url></item>", Items({{"a", "http://x/&amp;"}})},
      {"empty CDATA", kHead + "<item><txt>a</txt><url><![CDATA[]]></url></item>", Items({{"a", ""}})},
      {"raw name of an older version", kHead + "<item><txt>A & B <c></txt><url><![CDATA[u]]></url></item>", Items({{"A & B <c>", "u"}})},
      {"entities of names decoded", kHead + "<item><txt>&lt;&amp;&gt;&quot;&apos;&amp;lt;</txt><url>u</url></item>", Items({{"<&>\"'&lt;", "u"}})},
      {"missing elements read as empty", kHead + "<item><url>u</url></item><item><txt>n</txt></item>", Items({{"", "u"}, {"n", ""}})},
      {"scan ends at an item without its end", kHead + "<item><txt>a</txt></item><item><txt>b</txt>", Items({{"a", ""}})},
      {"CDATA end before its start reads empty", kHead + "<item><url>a]]><![CDATA[y</url></item>", Items({{"", ""}})},
      {"CDATA end at the very start is literal", kHead + "<item><url>]]><![CDATA[y</url></item>", Items({{"", "]]><![CDATA[y"}})},
      {"CDATA without end is literal", kHead + "<item><url><![CDATA[y</url></item>", Items({{"", "<![CDATA[y"}})},
      {"an element ends at the first end tag after its start",
       kHead + "<item></txt><txt>a</txt>b</txt><url>u</url></item>", Items({{"a", "u"}})},
      {"no items at all", "garbage", {}},
      {"attributes on the tags", kHead + "<item id=\"1\"><txt lang=\"zh\">a</txt><url\ttype=\"x\"><![CDATA[u]]></url></item>",
       Items({{"a", "u"}})},
      {"longer tag names are other elements", kHead + "<items><txt>no</txt></items><item><txtx>no</txtx><txt>a</txt></item>",
       Items({{"a", ""}})},
      {"character references in names", kHead + "<item><txt>&#x5F69;&#34425;&#65;&#0;&#xD800;&#99999999;</txt></item>",
       Items({{"彩虹A&#0;&#xD800;&#99999999;", ""}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSameItems(ParseGameListText(c.text), c.want);
  }
}

TEST(GameListFile, PathFollowsTheOpenSectionAndFileIsGb2312) {
  SavedSettings saved;
  TempFolder dir("vm-list-");
  AppDir = dir.path;
  LeftPaneSection = 3;
  EXPECT_EQ(CGameList().GetPath(), dir.path + "/local/gamefavorites.xml");
  LeftPaneSection = 2;
  EXPECT_EQ(CGameList().GetPath(), dir.path + "/local/gamelocal.xml");
  LeftPaneSection = 0;

  fs::create_directories(dir.path + "/local");
  CGameList list;
  list.Add("彩虹气球 & 朋友", "http://p/xiaoyouxi/101s.html");
  ASSERT_TRUE(list.Save());
  std::string expected;
  ASSERT_TRUE(Utf8ToGb18030(BuildGameListText(ItemsOf(list)), expected));
  EXPECT_EQ(FileBytes(list.GetPath()), expected);

  CGameList again;
  again.Add("stale", "stale");
  again.Load();
  ExpectSameItems(ItemsOf(again), ItemsOf(list));

  // A missing file leaves a list as it was; a damaged byte costs only its own character.
  CGameList missing;
  missing.SetPath(dir.path + "/none.xml");
  missing.Add("kept", "k");
  missing.Load();
  ASSERT_EQ(missing.GetCount(), 1);
  ReplaceFile(dir.path + "/bad.xml", kHead + "<item><txt>a\xFF" "b</txt><url>u</url></item>");
  missing.SetPath(dir.path + "/bad.xml");
  missing.Load();
  ASSERT_EQ(missing.GetCount(), 1);
  EXPECT_EQ(missing.GetItem(0).m_strName, "a\xEF\xBF\xBD" "b");
}

// Names beside the list other than the list itself.
std::vector<std::string> Beside(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
    if (entry.path() != path) names.push_back(entry.path().filename());
  return names;
}

TEST(GameListFile, SaveLeavesNothingBesideAndReplacesALinkAtTheName) {
  TempFolder dir("vm-list-");
  std::string path = dir.path + "/list.xml";
  const std::string target = dir.path + "/elsewhere.xml";
  ReplaceFile(target, "someone else's file");
  fs::create_symlink(target, path);
  CGameList list;
  list.SetPath(path);
  list.Add("a", "1");
  ASSERT_TRUE(list.Save());
  list.Add("b", "2");
  ASSERT_TRUE(list.Save());
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(FileBytes(target), "someone else's file");
  EXPECT_EQ(Beside(path), std::vector<std::string>{"elsewhere.xml"});
  EXPECT_EQ(FileBytes(path), BuildGameListText(Items({{"a", "1"}, {"b", "2"}})));
}

TEST(GameListFile, AFailedWriteKeepsTheOldList) {
  TempFolder dir("vm-list-");
  std::string path = dir.path + "/list.xml";
  CGameList old;
  old.SetPath(path);
  old.Add("old", "o");
  ASSERT_TRUE(old.Save());
  const std::string before = FileBytes(path);

  CGameList bigger;
  bigger.SetPath(path);
  for (int i = 0; i < 200; ++i) bigger.Add("new game " + std::to_string(i), "http://portal/d/" + std::to_string(i) + ".swf");

  // A disk that fills up half way through the write (the file size limit gives the same error a
  // full disk does, in a child process so that the limit stays there).
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(bigger.Save() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save reported success";
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_TRUE(Beside(path).empty());
}

TEST(GameListFile, AKilledSaveLeavesEitherTheOldOrTheNewList) {
  TempFolder dir("vm-list-");
  std::string path = dir.path + "/list.xml";
  CGameList a, b;
  for (CGameList* l : {&a, &b}) l->SetPath(path);
  for (int i = 0; i < 3000; ++i) {
    a.Add("游戏 " + std::to_string(i), "http://portal/a/" + std::to_string(i));
    b.Add("game " + std::to_string(i), "http://portal/b/" + std::to_string(i) + ".swf");
  }
  ASSERT_TRUE(a.Save());
  const std::string first = FileBytes(path);
  ASSERT_TRUE(b.Save());
  const std::string second = FileBytes(path);

  // One save's time sets the range of the kill moments. Half the kills fall anywhere in a run of
  // saves; the other half come soon after a save has started its new file beside the list, so that
  // writing, syncing and renaming are hit however small a part of a save they take on this disk.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(b.Save());
  auto saveUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  std::mt19937 random(12345);
  int midSave = 0;
  for (int round = 0; round < 200; ++round) {
    const bool afterANewFile = round % 2;
    int created = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(created, 0);
    ASSERT_GE(inotify_add_watch(created, dir.path.c_str(), IN_CREATE), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Ready once the first save is done: a forked child's first save is slowed by the copying
      // of its pages.
      close(ready[0]);
      b.Save();
      (void)!write(ready[1], "r", 1);
      for (int i = 1;; ++i) (i % 2 ? a : b).Save();
    }
    close(ready[1]);
    char c;
    bool saving = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (saving && afterANewFile) {
      alignas(inotify_event) char events[4096];
      (void)!read(created, events, sizeof events);  // drops what the first save made
      pollfd next{created, POLLIN, 0};
      saving = poll(&next, 1, 10000) == 1;
    }
    close(created);
    if (saving)
      usleep(static_cast<useconds_t>(afterANewFile ? random() % (saveUs / 32 + 1) : random() % (3 * saveUs + 1)));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(saving) << "round " << round << ": the child never got to its saves or started no new file within 10 s";
    std::string now = FileBytes(path);
    ASSERT_TRUE(now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
    if (!Beside(path).empty()) ++midSave;
  }
  // What the killed saves left beside the list goes with the next save.
  ASSERT_TRUE(a.Save());
  EXPECT_TRUE(Beside(path).empty());
  // The kills must really have landed inside saves for the check above to mean anything.
  EXPECT_GT(midSave, 10);
}

TEST(GameListFile, AListNotFullyUnderstoodIsKeptBesideBeforeTheFirstSaveOverIt) {
  TempFolder dir("vm-list-");
  const std::string path = dir.path + "/gamelocal.xml";
  std::string own;
  ASSERT_TRUE(Utf8ToGb18030(BuildGameListText(Items({{"中文", "/a/b.swf"}, {"x & y", "u"}})), own));
  struct Case {
    const char* what;
    std::string bytes;
    bool kept;
  } cases[] = {
      {"written by this program", own, false},
      {"cut short", own.substr(0, own.size() - 20), true},
      {"another encoding", "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root>\r\n <item><txt>\xE4\xB8\xAD</txt><url><![CDATA[u]]></url></item>\r\n</root>", true},
      {"items with attributes", kHead + "\r\n <item id=\"1\"><txt>a</txt><url><![CDATA[u]]></url></item>\r\n</root>", true},
      {"character references", kHead + "\r\n <item><txt>&#65;</txt><url><![CDATA[u]]></url></item>\r\n</root>", true},
      {"raw name of an older version", kHead + "\r\n <item><txt>A & B</txt><url><![CDATA[u]]></url></item>\r\n</root>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsExactListFile(c.bytes), !c.kept);
    ASSERT_TRUE(ReplaceFile(path, c.bytes));
    CGameList list;
    list.SetPath(path);
    list.Load();
    list.Add("new", "n");
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(fs::exists(path + ".unreadable"), c.kept);
    if (c.kept) EXPECT_EQ(FileBytes(path + ".unreadable"), c.bytes);
    // Saved once, the file is this program's own: a second save keeps nothing more.
    ASSERT_TRUE(list.Save());
    EXPECT_FALSE(fs::exists(path + "-2.unreadable"));
    fs::remove(path + ".unreadable");
  }
  // An earlier copy is never overwritten: the next one takes a free name.
  ASSERT_TRUE(ReplaceFile(path + ".unreadable", "earlier"));
  ASSERT_TRUE(ReplaceFile(path, "broken"));
  CGameList list;
  list.SetPath(path);
  ASSERT_TRUE(list.Save());
  EXPECT_EQ(FileBytes(path + ".unreadable"), "earlier");
  EXPECT_EQ(FileBytes(path + "-2.unreadable"), "broken");
}
