#include "shell/AdminStatusCommand.h"

#include <cstdio>
#include <fstream>
#include <optional>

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
  int error = 0;
  const platform::SocketHandle socket = platform::Socket::Connect(listen->address, listen->port, &error);
  if (socket == platform::kInvalidSocket) {
    std::fprintf(stderr, "CharacterServer --status: %s: %s\n", text.c_str(),
                 platform::Socket::ErrorText(error).c_str());
    return 1;
  }
  const std::string request = "GET /status.txt HTTP/1.1\r\nHost: " + text + "\r\nConnection: close\r\n\r\n";
  platform::Socket::SendAll(socket, request.data(), request.size());
  const std::string response = platform::Socket::ReceiveUntilClosed(socket, kWaitMs);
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
