// Whole-file reads and writes. The system builds every file it writes completely in memory and
// hands it over at once, so that a reader never sees half a page or half a list.
#pragma once
#include <string>
#include <string_view>

// Replaces `path` with a new file (mode 0644 before the umask) holding `bytes`: they are written
// to a temporary file in the same folder, which is then renamed over `path`. A reader, even one
// that has the old file open or mapped, never sees a shortened or half-written file; a symbolic
// link at `path` is replaced, not followed. Returns false (leaving `path` as it was and nothing
// beside it) when any step fails. For files the system makes again whenever needed: the bytes
// are not forced to the disk first (see ReplaceFileAtomically).
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// Reads the whole file at `path` into `out`. Returns false (and leaves `out` empty) when the file
// cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);
// The same for a file already open at `fd`, read from where it stands to its end; `fd` is closed
// here in every case. On failure errno tells why.
bool ReadWholeFd(int fd, std::string& out);

// WriteWholeFile, and the bytes reach the disk before the rename, so that not even a crash of the
// machine can leave an empty file under the name. For the user's own settings.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// True when `path` names an existing regular file (a link is followed).
bool IsRegularFile(const std::string& path);
