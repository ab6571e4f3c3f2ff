// The executable's command line, read with CLI11: which view shows the status
// window, the folders the server reads and writes, the main log's copy on
// standard error (--log-stderr), and the one-shot actions (--help,
// --version, --status, --check-config). Parsed once by main on the main thread
// before anything starts; options added later go into Parse's one table.
#pragma once

#include <string>
#include <vector>

class CommandLine {
 public:
  enum class View { kAuto, kX11, kTerminal, kHeadless };

  // False with error() set for an unknown option, a missing value or an
  // unknown view.
  bool Parse(const std::vector<std::string>& arguments);

  View view() const { return view_; }
  bool help() const { return help_; }
  bool version() const { return version_; }
  bool check_config() const { return check_config_; }
  // Empty when the option is not given: the working directory holds the
  // configuration, logs/ below it the logs, the executable's folder the dumps.
  const std::string& config_dir() const { return config_dir_; }
  const std::string& log_dir() const { return log_dir_; }
  const std::string& dump_dir() const { return dump_dir_; }
  bool log_stderr() const { return log_stderr_; }
  // --status: print the running server's status and exit; status_target()
  // is the ADDRESS:PORT given, empty for the configuration's ADMIN_LISTEN.
  bool status() const { return status_; }
  const std::string& status_target() const { return status_target_; }
  const std::string& error() const { return error_; }

  // The --help text: every option with its meaning.
  static std::string Usage();

 private:
  View view_ = View::kAuto;
  bool help_ = false;
  bool version_ = false;
  bool check_config_ = false;
  std::string config_dir_;
  std::string log_dir_;
  std::string dump_dir_;
  bool log_stderr_ = false;
  bool status_ = false;
  std::string status_target_;
  std::string error_;
};
