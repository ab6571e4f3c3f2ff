// The controlling terminal, for the operator's text view of the status
// window: whether standard output is a terminal, single-key input without
// echo, and writing a frame. The key reader runs on one thread; Write on the
// main thread.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class Terminal {
 public:
  // True when standard output and standard input are terminals.
  static bool IsInteractive();
  // Switches standard input to single keys without echo; Restore undoes it
  // (also done at exit). False when standard input is not a terminal.
  static bool EnableKeyInput();
  static void RestoreInput();
  // The next key, or -1 when none came within timeout_ms.
  static int ReadKey(uint32_t timeout_ms);
  // Writes the text to standard output at once.
  static void Write(const std::string& text);
};

}  // namespace platform
