// Where the process runs from: the executable's full path and the working
// directory. Safe from any thread.
#pragma once

#include <string>

namespace platform {

class ProcessInfo {
 public:
  // Absolute path of the running executable (/proc/self/exe); empty on failure.
  static std::string ExecutablePath();
  // Absolute working directory; empty on failure.
  static std::string WorkingDirectory();
};

}  // namespace platform
