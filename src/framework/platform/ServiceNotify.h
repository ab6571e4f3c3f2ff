// The service manager's notification socket (systemd's sd_notify datagram
// protocol, written by hand): "READY=1", "STOPPING=1", "STATUS=...",
// "WATCHDOG=1" sent as one datagram each to the AF_UNIX socket named by
// NOTIFY_SOCKET. Nothing is sent, and nothing changes, when the variable is
// unset. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class ServiceNotify {
 public:
  // True when NOTIFY_SOCKET names a socket (read once, at the first call).
  static bool IsEnabled();
  // Sends `state` ("KEY=value" lines) as one datagram without waiting. False
  // when notifying is off or the send failed (a full receiver drops it).
  static bool Send(const std::string& state);
  // The watchdog period the service manager asks for (WATCHDOG_USEC, when
  // WATCHDOG_PID is unset or this process), in microseconds; 0 without one.
  static uint64_t WatchdogMicroseconds();
};

}  // namespace platform
