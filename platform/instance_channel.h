// One running copy of a program per application folder: the first copy listens on a UNIX socket
// named after its folder, in a folder of the user's own; a later start of the same folder hands
// its request to that copy instead of running beside it. Toolkit-free; the channel answers on a
// thread of its own.
//
// Who is the first copy is decided by a lock (flock) on "<name>.lock" beside the socket, held
// for the copy's life: the kernel lets it go when the copy ends, however it ends, so the socket
// file left by a copy that was killed is simply replaced by the next one. A start that finds the
// lock taken by a copy still starting waits until that copy listens. Only processes of the same
// user are answered (the peer's credentials are checked on both ends).
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>

// What a later start (or the updater) asks of the running copy.
enum class InstanceRequest { kShow, kToggle, kClose };

// The folder for the channels of `program`: "<runtimeDir>/<program>" when `runtimeDir` is an
// absolute path to a folder of the user's own that no one else may enter (the desktop's
// XDG_RUNTIME_DIR), otherwise "<tmpDir>/<program>-<uid>". The folder is made with mode 0700 when
// missing; one that is a link, belongs to someone else or that others may enter is refused:
// "" with the reason in `why`.
std::string InstanceChannelFolder(const std::string& program, const std::string& runtimeDir, const std::string& tmpDir,
                                  std::string& why);

// The same for this process's user: XDG_RUNTIME_DIR from the environment, /tmp otherwise.
std::string UserInstanceChannelFolder(const std::string& program, std::string& why);

// The socket's name for an application folder: "instance-<16 hex digits>", a hash of the path.
std::string InstanceChannelName(const std::string& appDir);

class CInstanceChannel {
 public:
  enum class Outcome {
    kFirst,      // this process is now the folder's copy; the channel answers requests
    kAnswered,   // another copy took the request; this start has nothing more to do
    kNoAnswer,   // another copy holds the folder but did not answer within the wait
    kUnavailable // no channel can be had (the folder is not safe, a socket call failed)
  };
  CInstanceChannel() = default;
  ~CInstanceChannel();
  CInstanceChannel(const CInstanceChannel&) = delete;
  CInstanceChannel& operator=(const CInstanceChannel&) = delete;

  // Becomes the copy of `appDir` (channels in `folder`), or hands `request` to the copy that
  // is, waiting at most `waitMs` for a copy that is still starting. As the first copy, every
  // later request is given to `onRequest` on the channel's thread, after its sender was told
  // this process's id. `why` says what went wrong for kNoAnswer and kUnavailable.
  Outcome ClaimOrAsk(const std::string& folder, const std::string& appDir, InstanceRequest request, int waitMs,
                     std::function<void(InstanceRequest)> onRequest, std::string& why);

  // Stops answering and lets the folder go (the destructor does it too): the next start of the
  // folder becomes its copy.
  void Close();

 private:
  void Serve();
  void Answer(int fd);

  std::string m_socketPath;
  int m_lockFd = -1;
  int m_listenFd = -1;
  int m_stopPipe[2] = {-1, -1};
  std::function<void(InstanceRequest)> m_onRequest;
  std::thread m_thread;
};

// Hands `request` to the running copy of `appDir`, if any: the id of the process that took it,
// or 0 when none answered within `timeoutMs` (none runs, or it is not the user's own).
pid_t AskInstance(const std::string& folder, const std::string& appDir, InstanceRequest request, int timeoutMs);
