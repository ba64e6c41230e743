// Whole-file reads and writes. The system builds every file it writes completely in memory and
// hands it over at once, so that a reader never sees half a page or half a list.
#pragma once
#include <string>
#include <string_view>

// Writes all of `bytes` to `fd`, going on after short writes and interruptions. False on any
// error (errno tells which).
bool WriteAll(int fd, std::string_view bytes);

// How a file is replaced.
struct ReplaceOptions {
  // The bytes reach the disk before the rename and the rename reaches it with the folder, so not
  // even a crash of the machine can leave an empty file under the name. For what nothing makes
  // again (the user's settings and lists, a new program); files made again whenever needed skip
  // the wait.
  bool durable = false;
  // The new file's mode, before the umask...
  unsigned mode = 0644;
  // ...or exactly as given, whatever the umask (the file is made owner-only and gets the mode
  // before it takes the name).
  bool exactMode = false;
};

// A new file that takes the place of `path` when committed: the one way this program replaces a
// file. It is written under a temporary name beside `path` ("<path>.tmp-<pid>-<n>", created
// exclusively and never through a link, so nothing planted under such a name is written
// through), then renamed over `path`: a reader sees the old file or the new one, never a part,
// and a symbolic link at `path` is replaced, not followed. Dropped without a commit, the
// temporary file goes and `path` stays as it was. Before it makes its own temporary file it
// removes those left beside `path` by writers that were ended before their commit (their process
// no longer runs); files of a writer still running are left alone.
class CFileReplacement {
 public:
  explicit CFileReplacement(std::string path, const ReplaceOptions& options = {});
  ~CFileReplacement();
  CFileReplacement(const CFileReplacement&) = delete;
  CFileReplacement& operator=(const CFileReplacement&) = delete;

  // False when the temporary file could not be made (errno tells why).
  bool IsOpen() const { return m_fd >= 0; }
  // The temporary file's descriptor, for writers that stream into it (-1 when not open).
  int Fd() const { return m_fd; }
  const std::string& TemporaryPath() const { return m_strTemp; }
  bool Write(std::string_view bytes);
  // Closes the file and renames it over `path` (durably when the options say so). False (and the
  // temporary gone) when any step fails.
  bool Commit();
  // Drops the temporary file; `path` is left as it was.
  void Abandon();

 private:
  std::string m_strPath;
  std::string m_strTemp;
  ReplaceOptions m_options;
  int m_fd = -1;
};

// Makes the entries of the folder holding `path` (a rename into it, say) reach the disk.
bool SyncFolderOf(const std::string& path);

// Where ReplaceFile stopped.
enum class ReplaceStep { None, MakeTemporary, WriteAndRename };

// Replaces `path` with a new file holding `bytes`, through a CFileReplacement: a reader, even one
// that has the old file open or mapped, never sees a shortened or half-written file, and a
// symbolic link at `path` is replaced, not followed. Returns false (leaving `path` as it was and
// no temporary file of its own beside it; errno tells why, `*failedAt` at which step) when any
// step fails.
bool ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options = {},
                 ReplaceStep* failedAt = nullptr);

// Opens `path` for reading only when it is a regular file, as the descriptor itself shows it
// (no check by name that could be raced): anything else under the name, a named pipe, a folder, a
// device, or a link to one of them, is refused at once and never waited on, since the open does
// not block and the type is checked before a single byte is read. With `followLinks` false a
// symbolic link at the name is refused too. The descriptor (blocking again, close-on-exec), or
// -1 with errno set (EISDIR for a folder, EINVAL for another kind of file).
int OpenRegularFile(const std::string& path, bool followLinks);

// Reads the whole file at `path` into `out` (through OpenRegularFile, following links). Returns
// false (and leaves `out` empty) when the name is not a regular file or cannot be opened or read.
// The one way this program reads a file whole.
bool ReadWholeFile(const std::string& path, std::string& out);
// The same for a file already open at `fd`, read from where it stands to its end; `fd` is closed
// here in every case. On failure errno tells why.
bool ReadWholeFd(int fd, std::string& out);

// True when `path` names an existing regular file (a link is followed).
bool IsRegularFile(const std::string& path);

// Creates every folder along `path` that does not exist yet; the last part (the file name) is
// left alone.
void MakePathDirs(const std::string& path);

// The name a file offered by a server is proposed under: the last step of `suggested` (after any
// '/' or '\\'), control characters as '_', without leading dots or spaces (no hidden file, no
// "..") and trailing dots or spaces; "download" when nothing is left.
std::string SaveNameFor(std::string_view suggested);
