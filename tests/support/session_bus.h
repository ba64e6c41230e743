// A private session bus for a test and peers on it that stand in for the desktop's services.
//
// `PrivateSessionBus` starts a bus daemon of its own (stopped by its process id) and makes it the
// process's session bus while it lives. A `BusPeer` is one connection to that bus, run on a thread
// of its own with its own main context: the program's main thread may wait for a peer's answer
// (as it does registering its tray icon) while the peer's calls to the program are answered by
// the main loop the test runs in WaitFor.
#pragma once
#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
  bool Started() const { return !m_address.empty(); }
  const std::string& Address() const { return m_address; }

 private:
  GPid m_pid = 0;
  std::string m_address;
  std::string m_savedAddress;
  bool m_hadAddress = false;
};

class BusPeer {
 public:
  // A method call the peer answers (on its thread): the reply's value (a tuple, floating) or
  // nullptr for an empty reply.
  using Method = std::function<GVariant*(const std::string& method, GVariant* args)>;
  // A property's value (floating), or nullptr for none.
  using Property = std::function<GVariant*(const std::string& name)>;

  // Connects to the bus at `address`, owns `name` and serves one interface (described by
  // `introspection`, a <node> with one <interface>) at `path`. Started() tells whether all held.
  BusPeer(const std::string& address, const std::string& name, const std::string& path,
          const std::string& introspection, Method method, Property property);
  // Ends the connection: the name goes from the bus.
  ~BusPeer();
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;
  bool Started() const { return m_started; }

  // Calls a method of another peer from this peer's thread and returns its reply (to be unref'd)
  // or nullptr on an error, running the main loop meanwhile.
  GVariant* Call(const std::string& dest, const std::string& path, const std::string& iface,
                 const std::string& method, GVariant* args);
  // The property `name` of `iface` of another peer, as Call does it (to be unref'd), or nullptr.
  GVariant* GetProperty(const std::string& dest, const std::string& path, const std::string& iface,
                        const std::string& name);

 private:
  struct Glue;
  void RunOnThread(std::function<void()> work);
  GMainContext* m_context = nullptr;
  GMainLoop* m_loop = nullptr;
  GDBusConnection* m_bus = nullptr;
  GDBusNodeInfo* m_info = nullptr;
  Method m_method;
  Property m_property;
  std::thread m_thread;
  bool m_started = false;
};

// The tray's watcher as a desktop panel runs it: items register by their bus name, and a host
// that shows them is there (or, with `withHost` false, not yet).
class FakeTrayWatcher {
 public:
  FakeTrayWatcher(const std::string& address, bool withHost = true);
  bool Started() const { return m_peer && m_peer->Started(); }
  // The names of the items registered so far, in order.
  std::vector<std::string> Items() const;
  // Calls `method` (Activate, ContextMenu) of the item `item` at (0, 0); false on an error.
  bool CallItem(const std::string& item, const std::string& method);
  // A property of the item (to be unref'd), or nullptr.
  GVariant* ItemProperty(const std::string& item, const std::string& name);
  // The item's exported menu as a host that shows it reads it: each entry's id and label
  // ("-" for a separator); empty when there is none.
  std::vector<std::pair<int, std::string>> Menu(const std::string& item);
  // Chooses the entry `id` of that menu; false on an error.
  bool ClickMenu(const std::string& item, int id);

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_items;
  std::unique_ptr<BusPeer> m_peer;
};

// The session's notification service: records the summary of each notice it is sent.
class FakeNotifications {
 public:
  explicit FakeNotifications(const std::string& address);
  bool Started() const { return m_peer && m_peer->Started(); }
  std::vector<std::string> Summaries() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_summaries;
  std::unique_ptr<BusPeer> m_peer;
};
