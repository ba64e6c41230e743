// Whole-file writes: a reader never sees a shortened or half-written file, a link planted at the
// name is replaced and its target left alone, and a failed write leaves the old file and nothing
// beside it. Whole-file reads take regular files only and never wait on anything else.
// ctest-labels: threaded
#include "platform/file_util.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/support/fifo.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

struct Writer {
  const char* name;
  ReplaceOptions options;
  bool write(const std::string& path, std::string_view bytes) const { return ReplaceFile(path, bytes, options); }
};
const Writer kWriters[] = {{"not durable", {}}, {"durable", {.durable = true}}};

class FileUtilTest : public ::testing::Test {
 protected:
  static std::string Read(const fs::path& p) { return FileBytes(p.string()); }
  static void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  TempFolder folder{"vm-fileutil-"};
  const fs::path dir = folder.path;
};

// A reader that keeps opening the file while it is rewritten between a long and a short text
// must always find one of the two whole. Rewriting in place would show it an empty or a cut file.
TEST_F(FileUtilTest, AReaderSeesTheOldFileOrTheNewOneNeverAPart) {
  const std::string path = (dir / "play1.htm").string();
  const std::string longText(256 * 1024, 'L'), shortText = "short page";
  ASSERT_TRUE(ReplaceFile(path, longText));
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, bad{0};
  std::thread reader([&] {
    while (!stop) {
      std::string got;
      if (!ReadWholeFile(path, got) || (got != longText && got != shortText)) ++bad;
      ++reads;
    }
  });
  for (int i = 0; i < 400 || reads < 100; ++i) {
    ASSERT_TRUE(ReplaceFile(path, i % 2 ? shortText : longText));
  }
  stop = true;
  reader.join();
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  EXPECT_EQ(Entries(), 1u) << "no temporary file is left behind";
}

// Whatever entry is at the name, the write puts a regular file there and changes nothing else.
TEST_F(FileUtilTest, ALinkAtTheNameIsReplacedNotFollowed) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    const fs::path target = dir / "target.txt", folder = dir / "folder", page = dir / "play2.htm";
    struct Case {
      const char* what;
      fs::path linkTo;  // empty: a plain old file
    } cases[] = {
        {"a plain old file", {}},
        {"a link to a file", target},
        {"a link to a folder", folder},
        {"a dangling link", dir / "missing"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Put(target, "the link's target");
      fs::create_directories(folder);
      fs::remove(page);
      if (c.linkTo.empty()) {
        Put(page, "an old page that is longer than the new one");
      } else {
        fs::create_symlink(c.linkTo, page);
      }
      ASSERT_TRUE(w.write(page.string(), "new page"));
      EXPECT_FALSE(fs::is_symlink(page));
      EXPECT_EQ(Read(page), "new page");
      EXPECT_EQ(Read(target), "the link's target");
      EXPECT_TRUE(fs::is_empty(folder));
      EXPECT_FALSE(fs::exists(dir / "missing"));
      EXPECT_EQ(Entries(), 3u) << "target, folder and the page only";
    }
  }
}

// A write that cannot complete (here the file size limit stops it after a few bytes; a full disk
// would do the same) reports failure, leaves the old file whole and removes its temporary file.
TEST_F(FileUtilTest, AFailedWriteLeavesTheOldFileAndNothingBeside) {
  const fs::path page = dir / "list.html";
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.name);
    Put(page, "the old page");
    bool ok = true;
    ASSERT_TRUE(WithFileSizeLimit(4, [&] { ok = w.write(page.string(), "a new page longer than four bytes"); }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(Read(page), "the old page");
    EXPECT_EQ(Entries(), 1u);
    // A folder that does not exist: nothing to write into, nothing made.
    EXPECT_FALSE(w.write((dir / "no-such-folder" / "x").string(), "x"));
    EXPECT_EQ(Entries(), 1u);
  }
}

// What a writer ended before its commit left beside a file goes with the next replacement of
// that file, whole or streamed, committed or not; the temporary file of a writer that still runs,
// and every other name, stay.
TEST_F(FileUtilTest, LeftoverTemporariesOfEndedWritersGo) {
  const std::string path = (dir / "velmorant").string();
  pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string dead = path + ".tmp-" + std::to_string(ended) + "-0";
  const std::string alive = path + ".tmp-1-0";  // init runs as long as the machine does
  const std::string mine = path + ".tmp-" + std::to_string(getpid()) + "-7";
  const std::string others[] = {path + ".tmp-x-1", path + "2.tmp-" + std::to_string(ended) + "-0", path + ".tmp-"};
  for (const std::string& p : {dead, alive, mine}) Put(p, "half a program");
  for (const std::string& p : others) Put(p, "not a temporary file of ours");
  const std::pair<const char*, std::function<void()>> writers[] = {
      {"a whole file", [&] { EXPECT_TRUE(ReplaceFile(path, "new")); }},
      {"a durable whole file", [&] { EXPECT_TRUE(ReplaceFile(path, "new", {.durable = true})); }},
      {"a streamed file, dropped", [&] { EXPECT_TRUE(CFileReplacement(path).IsOpen()); }},
      {"a streamed file, committed",
       [&] {
         CFileReplacement file(path);
         EXPECT_TRUE(file.Write("new") && file.Commit());
       }},
  };
  for (const auto& [what, write] : writers) {
    SCOPED_TRACE(what);
    for (const std::string& p : {dead, alive, mine}) Put(p, "half a program");
    for (const std::string& p : others) Put(p, "not a temporary file of ours");
    write();
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(mine));
    for (const std::string& p : others) EXPECT_TRUE(fs::exists(p)) << p;
  }
}

// A replacement dropped without its commit, or whose commit fails, leaves the old file alone.
TEST_F(FileUtilTest, AnUncommittedReplacementChangesNothing) {
  const std::string path = (dir / "velmorant").string();
  Put(path, "old");
  {
    CFileReplacement file(path, {.mode = 0755});
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Write("new"));
  }
  EXPECT_EQ(Read(path), "old");
  EXPECT_EQ(Entries(), 1u);
  {
    CFileReplacement file(path, {.durable = true});
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(Read(path), "new");
  EXPECT_EQ(Entries(), 1u);
}

// A mode asked for exactly holds whatever the umask; otherwise the umask takes its part, as for
// any file the program makes.
TEST_F(FileUtilTest, TheNewFileGetsTheModeAskedFor) {
  const std::string path = (dir / "velmorant").string();
  const mode_t saved = umask(027);
  struct Case {
    ReplaceOptions options;
    unsigned want;
  } cases[] = {
      {{}, 0640},
      {{.mode = 0751}, 0750},
      {{.mode = 0751, .exactMode = true}, 0751},
      {{.durable = true, .mode = 0555, .exactMode = true}, 0555},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_TRUE(ReplaceFile(path, "new", c.options));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, static_cast<fs::perms>(c.want));
  }
  umask(saved);
  EXPECT_EQ(Entries(), 1u);
}

// Only a regular file is read, and what is not one is refused at once: a named pipe planted at
// a name the program reads (the update's files in newver, say) would otherwise keep it waiting
// for a writer for ever. Through a link, the descriptor's own type decides.
TEST_F(FileUtilTest, OnlyARegularFileIsReadAndNothingElseIsWaitedOn) {
  const std::string target = (dir / "target").string();
  struct Row {
    const char* name;
    std::function<void()> plant;  // makes `target`
    bool followed;                // read through OpenRegularFile(path, true) / ReadWholeFile
    bool unfollowed;              // read through OpenRegularFile(path, false)
  } rows[] = {
      {"regular file", [&] { Put(target, "contents"); }, true, true},
      {"empty regular file", [&] { Put(target, ""); }, true, true},
      {"named pipe", [&] { ASSERT_TRUE(MakeFifo(target)); }, false, false},
      {"folder", [&] { fs::create_directory(target); }, false, false},
      {"link to a named pipe",
       [&] {
         ASSERT_TRUE(MakeFifo((dir / "pipe").string()));
         fs::create_symlink(dir / "pipe", target);
       },
       false, false},
      {"link to a regular file",
       [&] {
         Put(dir / "file", "contents");
         fs::create_symlink(dir / "file", target);
       },
       true, false},
      {"link to a device", [&] { fs::create_symlink("/dev/null", target); }, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    r.plant();
    const std::string expected = fs::is_regular_file(target) ? Read(target) : "";
    bool read = false;
    std::string text = "stale";
    ASSERT_TRUE(FinishesDespiteFifo(target, [&] { read = ReadWholeFile(target, text); })) << "the read waited";
    EXPECT_EQ(read, r.followed);
    EXPECT_EQ(text, r.followed ? expected : "");
    for (bool follow : {true, false}) {
      int fd = -1;
      ASSERT_TRUE(FinishesDespiteFifo(target, [&] { fd = OpenRegularFile(target, follow); })) << "the open waited";
      EXPECT_EQ(fd >= 0, follow ? r.followed : r.unfollowed) << "following links: " << follow;
      if (fd < 0) continue;
      // The descriptor blocks again: a regular file's reader needs no retry on EAGAIN.
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      ASSERT_TRUE(ReadWholeFd(fd, text));
      EXPECT_EQ(text, expected);
    }
  }
}

}  // namespace

TEST(SaveName, TheLastStepOfTheServersNameWithoutHiddenOrControlParts) {
  const std::pair<std::string, std::string> cases[] = {
      {"pack.zip", "pack.zip"},
      {"游戏 合集.zip", "游戏 合集.zip"},
      {"../../.bashrc", "bashrc"},
      {"a/b\\c.exe", "c.exe"},
      {"..", "download"},
      {"", "download"},
      {" . name . ", "name"},
      {"line\nbreak\t.txt", "line_break_.txt"},
      {"dir/", "download"},
  };
  for (const auto& [suggested, name] : cases) EXPECT_EQ(SaveNameFor(suggested), name) << suggested;
}
