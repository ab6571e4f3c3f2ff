#include "shell/AdminStatusCommand.h"

#include <cstdio>
#include <fstream>
#include <optional>

#include "framework/platform/Clock.h"
#include "framework/platform/Socket.h"
#include "shell/config/ServerSettings.h"

namespace {

constexpr uint32_t kWaitMs = 5000;

// ADMIN_LISTEN of character.config.txt here: the file's own format (one
// "KEY value" a line, a line holding "//" skipped), the last one counting.
std::string ConfiguredTarget() {
  std::ifstream file("character.config.txt");
  std::string line;
  std::string value = ServerSettings::kDefaultAdminListen;
  while (std::getline(file, line)) {
    if (line.find("//") != std::string::npos) continue;
    if (line.rfind("ADMIN_LISTEN", 0) != 0 || line.size() < 13 ||
        (line[12] != ' ' && line[12] != '\t')) {
      continue;
    }
    size_t start = 12;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    size_t end = line.size();
    while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
    value = line.substr(start, end - start);
  }
  return value;
}

}  // namespace

int RunStatusCommand(const std::string& target) {
  const std::string text = target.empty() ? ConfiguredTarget() : target;
  const std::optional<ServerSettings::ListenAddress> listen = ServerSettings::ParseListenAddress(text);
  if (!listen || !listen->enabled || listen->port == 0) {
    std::fprintf(stderr, "CharacterServer --status: no admin endpoint to ask (%s)\n", text.c_str());
    return 1;
  }
  // One deadline covers the connect, the request and the answer: an
  // endpoint that is unreachable, or takes the connection and says nothing,
  // ends the command after kWaitMs instead of the system's connect time-out.
  const uint32_t until = platform::timeGetTime() + kWaitMs;
  const auto wait_for = [&](platform::SocketHandle socket, bool write) {
    for (;;) {
      const int32_t left = static_cast<int32_t>(until - platform::timeGetTime());
      if (left <= 0) return false;
      platform::Socket::PollEntry entry;
      entry.socket = socket;
      entry.want_read = !write;
      entry.want_write = write;
      const int ready = platform::Socket::Poll(&entry, 1, static_cast<uint32_t>(left));
      if (ready != 0) return true;  // ready, failed, or a poll error the next call reports
    }
  };
  const auto gave_up = [&](platform::SocketHandle socket) {
    platform::Socket::Close(socket);
    std::fprintf(stderr, "CharacterServer --status: %s did not answer within %u seconds\n",
                 text.c_str(), static_cast<unsigned>(kWaitMs / 1000));
    return 1;
  };
  int error = 0;
  const platform::SocketHandle socket = platform::Socket::StartConnect(0, listen->address, listen->port, &error);
  if (socket != platform::kInvalidSocket) {
    if (!wait_for(socket, true)) return gave_up(socket);
    error = platform::Socket::TakePendingError(socket);
    if (error != 0) platform::Socket::Close(socket);
  }
  if (socket == platform::kInvalidSocket || error != 0) {
    std::fprintf(stderr, "CharacterServer --status: %s: %s\n", text.c_str(),
                 platform::Socket::ErrorText(error).c_str());
    return 1;
  }
  const std::string request = "GET /status.txt HTTP/1.1\r\nHost: " + text + "\r\nConnection: close\r\n\r\n";
  for (size_t sent = 0; sent < request.size();) {
    const long moved = platform::Socket::SendNow(socket, request.data() + sent, request.size() - sent);
    if (moved == platform::Socket::kWouldBlock) {
      if (!wait_for(socket, true)) return gave_up(socket);
      continue;
    }
    if (moved < 0) break;  // the answer's check below reports it
    sent += static_cast<size_t>(moved);
  }
  // The endpoint closes the connection after its answer.
  const int32_t left = static_cast<int32_t>(until - platform::timeGetTime());
  if (left <= 0) return gave_up(socket);
  const std::string response = platform::Socket::ReceiveUntilClosed(socket, static_cast<uint32_t>(left));
  if (static_cast<int32_t>(until - platform::timeGetTime()) <= 0) return gave_up(socket);
  platform::Socket::Close(socket);
  const size_t body = response.find("\r\n\r\n");
  if (response.rfind("HTTP/1.1 200", 0) != 0 || body == std::string::npos) {
    std::fprintf(stderr, "CharacterServer --status: %s gave no status\n", text.c_str());
    return 1;
  }
  const std::string status = response.substr(body + 4);
  std::fputs(status.c_str(), stdout);
  return status.find("\nready: yes") != std::string::npos ? 0 : 3;
}
