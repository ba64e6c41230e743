// The two list files of the user's games, UserDir() + "/local/gamelocal.xml" (downloaded games: a
// name and the local path of the game file) and "/local/gamefavorites.xml" (favourites: a name
// and a portal address). Both have one format:
//
//   <?xml version="1.0" encoding="GB2312"?>CR LF<root>
//   then per item: CR LF, " <item><txt>", name, "</txt><url><![CDATA[", address, "]]></url></item>"
//   then CR LF "</root>", with nothing after it.
//
// The file is GB2312 (written as GB18030, its superset); the strings in memory are UTF-8. Names
// are written XML-escaped, so that the left pane's XML reader can always read the file; an
// address that contains "]]>" is split over two CDATA sections.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct GameItem {
  std::string m_strUrl;   // portal address or local file path
  std::string m_strName;  // display name
};

// The file's text (UTF-8) for `items`, and the items read back from such a text. Reading is a
// plain scan: tag names must match exactly, the header and root are not checked, and the scan
// ends at the first item without "</item>". Start tags may carry attributes. Names have the five
// standard entities and character references decoded (a name written raw by an older version
// reads back unchanged unless it happens to contain one).
std::string BuildGameListText(const std::vector<GameItem>& items);
std::vector<GameItem> ParseGameListText(std::string_view text);

// Whether `bytes` (a list file) is exactly what this program writes for the items read from it,
// so that writing those items back loses nothing.
bool IsExactListFile(std::string_view bytes);
// When a regular file at `path` is not such a file, copies it to a free name beside it
// ("<path>.unreadable", then "<path>-2.unreadable", …) and says so in the log. Gives the copy's
// path, "" when nothing needed keeping, "-" when it needed keeping and could not be kept.
std::string KeepUnreadableList(const std::string& path);

class CGameList {
 public:
  // Bound to the favourites file when LeftPaneSection is 3, to the downloaded games otherwise.
  CGameList();
  virtual ~CGameList();
  CGameList(const CGameList&) = delete;
  CGameList& operator=(const CGameList&) = delete;

  void SetPath(const std::string& path) { m_strPath = path; }
  const std::string& GetPath() const { return m_strPath; }

  // Replaces the items with those of the file; a file that cannot be read leaves the list as
  // it was.
  void Load();
  void Add(const std::string& name, const std::string& url);
  // Writes the whole list. The file is replaced only by a completely written and flushed new
  // version: on any failure the previous file stays as it was and nothing is left beside it.
  // A previous file that this reader did not fully understand is first kept beside it
  // (KeepUnreadableList); when it cannot be kept, nothing is written. False on any failure
  // (errno tells why).
  bool Save();

  int GetCount() const { return static_cast<int>(m_items.size()); }
  const GameItem& GetItem(int index) const { return *m_items[static_cast<size_t>(index)]; }

 private:
  std::string m_strPath;
  std::vector<std::unique_ptr<GameItem>> m_items;
};

// UserDir() + "/local/gamelocal.xml" and UserDir() + "/local/gamefavorites.xml".
std::string GameLocalListPath();
std::string GameFavoritesListPath();
