/*
 * Switches standard input to single unechoed keys, polls for them, and writes text to standard
 * output. EnableKeyInput saves the terminal settings in globals under g_mutex and registers an
 * exit handler; RestoreInput puts them back and does nothing before a successful enable.
 */
#include "framework/platform/Terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
bool g_saved = false;
termios g_original{};

void RestoreAtExit() { Terminal::RestoreInput(); }

}  // namespace

bool Terminal::IsInteractive() { return isatty(STDOUT_FILENO) == 1 && isatty(STDIN_FILENO) == 1; }

bool Terminal::EnableKeyInput() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &g_original) != 0) return false;
  termios raw = g_original;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With VMIN 1 and VTIME 0 a read returns as soon as one byte is there.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  if (!g_saved) std::atexit(&RestoreAtExit);
  g_saved = true;
  return true;
}

void Terminal::RestoreInput() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_original);
}

int Terminal::ReadKey(uint32_t timeout_ms) {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  // Zero is the time-out and -1 an error, an interrupting signal included; both count as no key.
  if (poll(&fd, 1, static_cast<int>(timeout_ms)) <= 0) return -1;
  unsigned char key = 0;
  return read(STDIN_FILENO, &key, 1) == 1 ? key : -1;
}

void Terminal::Write(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

}  // namespace platform
