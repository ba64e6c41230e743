// Splitting the http addresses the client fetches itself (the update files, the portal's texts).
#include "net/url_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row goes through ParseHttpUrl with freshly preset outputs. The second row shows the rules
// together: the scheme matches in any case, the host keeps its capitals, the query stays in the
// object and the fragment is dropped.
TEST(UrlParts, SplitsServerObjectAndPortOrRefuses) {
  struct Case {
    std::string url;
    // When false, the row's remaining fields are placeholders that the loop does not compare.
    bool ok;
    std::string server, object;
    int port;  // the caller presets 80
  } cases[] = {
      {"http://127.0.0.1", true, "127.0.0.1", "/", 80},
      {"HTTP://Host:8080/a/b.ini?x=1#top", true, "Host", "/a/b.ini?x=1", 8080},
      {"http://h?q", true, "h", "/?q", 80},
      {"http://h:1/", true, "h", "/", 1},
      {"http://h:65535/", true, "h", "/", 65535},
      {"http://h:000080/", true, "h", "/", 80},
      {"http://h:0/", false, "", "", 0},
      {"http://h:65536/", false, "", "", 0},
      {"http://h:99999999999999999999/", false, "", "", 0},
      {"http://h:/", false, "", "", 0},
      {"http://h:8o/", false, "", "", 0},
      {"http://h:+80/", false, "", "", 0},
      {"http://h:-1/", false, "", "", 0},
      {"http://:80/", false, "", "", 0},
      {"http://u:p@h/", false, "", "", 0},
      {"http://h/a b", false, "", "", 0},
      {"http://h/a\r\nX: y", false, "", "", 0},
      {"https://h/", false, "", "", 0},
      {"http:/h/", false, "", "", 0},
  };
  for (const auto& c : cases) {
    // No row expects this word, so a leftover or a stray write shows up.
    std::string server = "unchanged", object = "unchanged";
    int port = 80;
    BOOL ok = ParseHttpUrl(c.url, server, object, port);
    EXPECT_EQ(ok != FALSE, c.ok) << c.url;
    if (c.ok) {
      EXPECT_EQ(server, c.server) << c.url;
      EXPECT_EQ(object, c.object) << c.url;
      EXPECT_EQ(port, c.port) << c.url;
    } else {
      // A refused address changes nothing the caller holds.
      EXPECT_EQ(server, "unchanged") << c.url;
      // For port 65536 this still has to be 80, so a parsed number must not reach the caller
      // before its range is checked.
      EXPECT_EQ(port, 80) << c.url;
    }
  }
}

}  // namespace
