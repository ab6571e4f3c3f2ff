/*
 * Sends state datagrams to the socket that the environment names, and reports the watchdog period
 * given there. The first call parses the environment into one static constant that later calls
 * share, so later changes to the variables have no effect. Each send opens and closes its own
 * socket.
 */
#include "framework/platform/ServiceNotify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

struct NotifyTarget {
  sockaddr_un address{};
  socklen_t length = 0;  // 0: notifying is off
  uint64_t watchdog_us = 0;
};

const NotifyTarget& Target() {
  static const NotifyTarget target = [] {
    NotifyTarget t;
    const char* socket_name = std::getenv("NOTIFY_SOCKET");
    if (socket_name != nullptr) {
      const size_t size = std::strlen(socket_name);
      // A path, or '@' for a name in the abstract namespace.
      if ((socket_name[0] == '/' || socket_name[0] == '@') && size >= 2 &&
          size < sizeof t.address.sun_path) {
        t.address.sun_family = AF_UNIX;
        std::memcpy(t.address.sun_path, socket_name, size);
        // An abstract name begins with a zero byte in place of '@' and is delimited by its length
        // alone, while a path counts its terminator. "/run/n" (6 characters) adds 7 to the offset
        // of sun_path; "@abc" adds 4, since a further zero would become part of the name.
        if (socket_name[0] == '@') t.address.sun_path[0] = '\0';
        t.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size +
                                          (socket_name[0] == '/' ? 1 : 0));
      }
    }
    const char* watchdog = std::getenv("WATCHDOG_USEC");
    const char* watchdog_pid = std::getenv("WATCHDOG_PID");
    const bool ours = watchdog_pid == nullptr ||
                      std::strtoll(watchdog_pid, nullptr, 10) == static_cast<long long>(getpid());
    // Text that is not a number parses to 0, which reads as no watchdog.
    if (watchdog != nullptr && ours) t.watchdog_us = std::strtoull(watchdog, nullptr, 10);
    return t;
  }();
  return target;
}

}  // namespace

bool ServiceNotify::IsEnabled() { return Target().length != 0; }

bool ServiceNotify::Send(const std::string& state) {
  const NotifyTarget& target = Target();
  if (target.length == 0) return false;
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Never waits: a manager that reads nothing must not stall the
  // process-manager thread, which sends from its pass (a full queue drops the message).
  const ssize_t sent =
      sendto(fd, state.data(), state.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
             reinterpret_cast<const sockaddr*>(&target.address), target.length);
  close(fd);
  return sent == static_cast<ssize_t>(state.size());
}

uint64_t ServiceNotify::WatchdogMicroseconds() {
  return IsEnabled() ? Target().watchdog_us : 0;
}

}  // namespace platform
