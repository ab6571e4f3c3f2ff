// A virtual X display (Xvfb) for the status window's tests: Xvfb picks a
// free display number itself and reports it (-displayfd), so tests never
// collide on a fixed one. Owned by the test's thread; the destructor stops it.
#pragma once

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "framework/platform/ChildProcess.h"
#include "framework/platform/Clock.h"
#include "support/TempDir.h"

class VirtualDisplay {
 public:
  ~VirtualDisplay() { Kill(); }

  // Starts Xvfb and waits (up to 20 s) for its display number. False, with
  // *why set, when Xvfb is not installed or does not come up.
  bool Start(std::string* why) {
    const std::string program = FindXvfb();
    if (program.empty()) {
      *why = "Xvfb is not installed (scripts/install-deps.sh installs the xvfb package)";
      return false;
    }
    const std::string output = dir_.File("xvfb.txt");
    if (!server_.Start(program,
                       {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                       dir_.path(), {}, output)) {
      *why = "Xvfb did not start";
      return false;
    }
    for (int waited = 0; waited < 20000; waited += 20) {
      std::ifstream in(output);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
          name_ = ":" + line;
          return true;
        }
      }
      if (!server_.IsRunning()) break;
      platform::SleepMs(20);
    }
    *why = "Xvfb reported no display: " + ReadFile(output);
    return false;
  }

  // The display name, ":<number>".
  const std::string& name() const { return name_; }

  // Ends the X server at once (the display's clients lose their connection).
  void Kill() {
    if (server_.pid() > 0 && server_.IsRunning()) {
      server_.Signal(9);
      server_.Wait(10000);
    }
  }

 private:
  static std::string FindXvfb() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / "Xvfb";
      if (std::filesystem::exists(candidate)) return candidate.string();
    }
    return {};
  }

  TempDir dir_;
  platform::ChildProcess server_;
  std::string name_;
};
