// The executable's command line: which view shows the status window
// (--view=x11|terminal|headless, chosen automatically without it) and
// --help. Parsed once by main on the main thread before anything starts.
#pragma once

#include <string>
#include <vector>

class CommandLine {
 public:
  enum class View { kAuto, kX11, kTerminal, kHeadless };

  // False with error() set for an unknown option or view.
  bool Parse(const std::vector<std::string>& arguments);

  View view() const { return view_; }
  bool help() const { return help_; }
  const std::string& error() const { return error_; }

  // The --help text.
  static std::string Usage();

 private:
  View view_ = View::kAuto;
  bool help_ = false;
  std::string error_;
};
