#include "library/game_list.h"

#include <sys/stat.h>

#include <cstdio>

#include "library/game_paths.h"
#include "settings/settings.h"
#include "platform/encoding.h"
#include "platform/file_util.h"
#include "platform/text.h"

namespace {

constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<root>";
constexpr std::string_view kFooter = "\r\n</root>";
constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";

// A CDATA section cannot hold "]]>": the address is split after "]]" into a second section.
void AppendCdata(std::string& out, std::string_view url) {
  out += kCdataOpen;
  for (size_t at = url.find(kCdataClose); at != std::string_view::npos; at = url.find(kCdataClose)) {
    out += url.substr(0, at + 2);
    out += "]]><![CDATA[";
    url.remove_prefix(at + 2);
  }
  out += url;
  out += kCdataClose;
}

// The address inside its url element: the text of the CDATA sections that follow one another
// from the first "<![CDATA[" on. A url whose first "]]>" lies before the end of that opening
// is empty; one without any "]]>" is taken literally, as is one without CDATA.
std::string UnwrapAddress(std::string_view url) {
  size_t p = url.find(kCdataOpen);
  size_t q = url.find(kCdataClose);
  if (p == std::string_view::npos || q == std::string_view::npos || q == 0) return std::string(url);
  size_t start = p + kCdataOpen.size();
  if (q < start) return {};
  std::string out;
  for (;;) {
    size_t end = url.find(kCdataClose, start);
    if (end == std::string_view::npos) break;
    out += url.substr(start, end - start);
    size_t next = end + kCdataClose.size();
    if (url.substr(next, kCdataOpen.size()) != kCdataOpen) break;
    start = next + kCdataOpen.size();
  }
  return out;
}

// Length of the GB18030 character at the start of `s` by its byte pattern (1, 2 or 4), or 0.
size_t GbCharLength(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  if (b(0) < 0x80) return 1;
  if (b(0) < 0x81 || b(0) > 0xFE || s.size() < 2) return 0;
  if ((b(1) >= 0x40 && b(1) <= 0x7E) || (b(1) >= 0x80 && b(1) <= 0xFE)) return 2;
  if (b(1) >= 0x30 && b(1) <= 0x39 && s.size() >= 4 && b(2) >= 0x81 && b(2) <= 0xFE && b(3) >= 0x30 && b(3) <= 0x39)
    return 4;
  return 0;
}

// The file's bytes as UTF-8. A damaged file still gives every item that is readable: bytes
// that are no GB18030 character become U+FFFD instead of costing the whole list.
std::string DecodeFile(std::string_view bytes) {
  std::string utf8;
  if (Gb18030ToUtf8(bytes, utf8)) return utf8;
  std::string out;
  while (!bytes.empty()) {
    size_t n = GbCharLength(bytes);
    std::string ch;
    if (n && Gb18030ToUtf8(bytes.substr(0, n), ch)) {
      out += ch;
    } else {
      out += "\xEF\xBF\xBD";
      n = 1;
    }
    bytes.remove_prefix(n);
  }
  return out;
}

// The element `name` in `text` from `from` on: where its start tag begins and where its content
// starts (after the tag's ">", attributes allowed); npos when there is none.
std::pair<size_t, size_t> FindStartTag(std::string_view text, std::string_view name, size_t from) {
  for (size_t at = text.find(name, from); at != std::string_view::npos; at = text.find(name, at + 1)) {
    if (at == 0 || text[at - 1] != '<') continue;
    size_t after = at + name.size();
    if (after >= text.size()) break;
    char c = text[after];
    if (c == '>') return {at - 1, after + 1};
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') continue;
    size_t end = text.find('>', after);
    if (end == std::string_view::npos) break;
    return {at - 1, end + 1};
  }
  return {std::string_view::npos, std::string_view::npos};
}

// The content of the first element `name` of `text` (attributes allowed on its start tag).
std::string_view ElementText(std::string_view text, std::string_view name) {
  auto [tag, start] = FindStartTag(text, name, 0);
  if (start == std::string_view::npos) return {};
  std::string close = "</" + std::string(name) + ">";
  size_t end = text.find(close, start);
  if (end == std::string_view::npos) return {};
  return text.substr(start, end - start);
}

constexpr std::string_view kItemOpen = "\r\n <item><txt>";
constexpr std::string_view kItemMiddle = "</txt><url>";
constexpr std::string_view kItemClose = "</url></item>";

// The whole text in one buffer, sized for the items as they stand (escapes may add a little).
template <typename Items, typename Get>
std::string BuildText(const Items& items, Get get) {
  size_t size = kHeader.size() + kFooter.size();
  for (const auto& entry : items) {
    const GameItem& item = get(entry);
    size += kItemOpen.size() + kItemMiddle.size() + kItemClose.size() + kCdataOpen.size() + kCdataClose.size() +
            item.m_strName.size() + item.m_strUrl.size();
  }
  std::string text;
  text.reserve(size + size / 16);
  text += kHeader;
  for (const auto& entry : items) {
    const GameItem& item = get(entry);
    text += kItemOpen;
    AppendEscapedHtml(text, item.m_strName, HtmlEscape::Text);
    text += kItemMiddle;
    AppendCdata(text, item.m_strUrl);
    text += kItemClose;
  }
  text += kFooter;
  return text;
}

}  // namespace

std::string BuildGameListText(const std::vector<GameItem>& items) {
  return BuildText(items, [](const GameItem& item) -> const GameItem& { return item; });
}

std::vector<GameItem> ParseGameListText(std::string_view text) {
  std::vector<GameItem> items;
  // One pass: each search starts where the previous one ended.
  size_t pos = 0;
  for (;;) {
    size_t start = FindStartTag(text, "item", pos).second;
    if (start == std::string_view::npos) break;
    size_t close = text.find("</item>", start);
    if (close == std::string_view::npos) break;
    std::string_view block = text.substr(start, close - start);
    pos = close + 7;
    GameItem item;
    item.m_strName = DecodeCharacterReferences(ElementText(block, "txt"));
    item.m_strUrl = UnwrapAddress(ElementText(block, "url"));
    items.push_back(std::move(item));
  }
  return items;
}

bool IsExactListFile(std::string_view bytes) {
  std::string utf8, again;
  return Gb18030ToUtf8(bytes, utf8) && Utf8ToGb18030(BuildGameListText(ParseGameListText(utf8)), again) &&
         again == bytes;
}

std::string KeepUnreadableList(const std::string& path) {
  // Only a regular file at the name is the user's list; a link planted there is replaced by the
  // save, never read through.
  struct stat st;
  std::string bytes;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (!ReadWholeFile(path, bytes) || IsExactListFile(bytes)) return {};
  std::string kept = FreeFilePath(path + ".unreadable", [](const std::string& p) {
    struct stat other;
    return ::lstat(p.c_str(), &other) == 0;
  });
  if (kept.empty() || !ReplaceFile(kept, bytes, {.durable = true})) {
    std::fprintf(stderr, "velmorant: %s was not fully understood and could not be kept beside it; it is not replaced\n",
                 path.c_str());
    return "-";
  }
  std::fprintf(stderr, "velmorant: %s was not fully understood; the file as it was is kept as %s\n", path.c_str(),
               kept.c_str());
  return kept;
}

std::string GameLocalListPath() { return UserDir() + "/local/gamelocal.xml"; }
std::string GameFavoritesListPath() { return UserDir() + "/local/gamefavorites.xml"; }

CGameList::CGameList() : m_strPath(LeftPaneSection == 3 ? GameFavoritesListPath() : GameLocalListPath()) {}

CGameList::~CGameList() = default;

void CGameList::Load() {
  std::string bytes;
  if (!ReadWholeFile(m_strPath, bytes)) return;
  m_items.clear();
  for (GameItem& item : ParseGameListText(DecodeFile(bytes)))
    m_items.push_back(std::make_unique<GameItem>(std::move(item)));
}

void CGameList::Add(const std::string& name, const std::string& url) {
  m_items.push_back(std::make_unique<GameItem>(GameItem{url, name}));
}

bool CGameList::Save() {
  std::string bytes;
  if (!Utf8ToGb18030(BuildText(m_items, [](const auto& item) -> const GameItem& { return *item; }), bytes))
    return false;

  // The list's own name never stops naming a complete list: the new text is made beside it
  // and renamed over it, and reaches the disk before that (the user's entries are not made
  // again by anything).
  // A file this reader does not fully understand (damaged, of another encoding, written by
  // another program) holds more than the items it gave: the first save over it keeps it beside.
  if (KeepUnreadableList(m_strPath) == "-") return false;
  return ReplaceFile(m_strPath, bytes, {.durable = true});
}
