#include "shell/CommandLine.h"

#include <algorithm>
#include <memory>

#include <CLI/CLI.hpp>

namespace {

constexpr const char* kFooter =
    "Without --view: the X window when DISPLAY is set and the display opens,\n"
    "else the terminal view when run in a terminal, else headless.\n"
    "Without --config-dir the configuration (character.config.txt, scripts,\n"
    "filters, myip.ini, .dsn files) is read from the working directory; without\n"
    "--log-dir the logs go to logs/ below it; without --dump-dir crash dumps go\n"
    "to the executable's folder.\n";

// The one table of options; the parsed values land in the pointed-to variables.
std::unique_ptr<CLI::App> MakeApp(CommandLine::View* view, std::string* view_text, bool* help,
                                  bool* version, bool* check_config, std::string* config_dir,
                                  std::string* log_dir, std::string* dump_dir,
                                  bool* log_stderr, std::string* status_target) {
  auto app = std::make_unique<CLI::App>(
      "Runs the character server (stop it with SIGTERM or SIGINT).", "CharacterServer");
  app->set_help_flag();  // answered by main, after the other options are checked
  app->allow_extras();   // reported as "unknown option" below
  app->footer(kFooter);
  app->get_formatter()->column_width(22);
  app->add_option("--view", *view_text,
                  "where the status window shows: x11 (the X display named by\n"
                  "DISPLAY), terminal (as text here; keys 1-4, q) or headless")
      ->type_name("x11|terminal|headless")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->check(CLI::Validator(
          [view](std::string& value) -> std::string {
            if (value == "x11") {
              *view = CommandLine::View::kX11;
            } else if (value == "terminal") {
              *view = CommandLine::View::kTerminal;
            } else if (value == "headless") {
              *view = CommandLine::View::kHeadless;
            } else {
              return "unknown view \"" + value + "\" (x11, terminal or headless)";
            }
            return "";
          },
          ""));
  app->add_option("--config-dir", *config_dir,
                  "read the configuration, scripts, filters, myip.ini\nand .dsn files from DIR")
      ->type_name("DIR");
  app->add_option("--log-dir", *log_dir, "write the logs (and logfiles/) into DIR")
      ->type_name("DIR");
  app->add_option("--dump-dir", *dump_dir, "write crash dumps into DIR")->type_name("DIR");
  app->add_flag("--log-stderr", *log_stderr,
                "also write every main-log line to standard error, one\nline each with its "
                "level (for journald and containers)");
  app->add_option("--status", *status_target,
                  "print the running server's status and exit (0 ready,\n3 not ready, 1 "
                  "unreachable); asks ADDRESS:PORT, or\nADMIN_LISTEN of character.config.txt")
      ->type_name("[ADDRESS:PORT]")
      ->expected(0, 1);
  app->add_flag("--check-config", *check_config,
                "load and check everything a start loads (files,\n"
                "databases, server rows, listening addresses),\n"
                "print each problem; exit 0 when the server would\n"
                "start, 1 otherwise");
  app->add_flag("--version", *version, "print the version and build information");
  app->add_flag("-h,--help", *help, "this text");
  return app;
}

}  // namespace

bool CommandLine::Parse(const std::vector<std::string>& arguments) {
  std::string view_text;
  const std::unique_ptr<CLI::App> app =
      MakeApp(&view_, &view_text, &help_, &version_, &check_config_, &config_dir_, &log_dir_,
              &dump_dir_, &log_stderr_, &status_target_);
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app->parse(reversed);
  } catch (const CLI::ParseError& failure) {
    error_ = failure.what();
    return false;
  }
  status_ = app->count("--status") > 0;
  const std::vector<std::string> extras = app->remaining();
  if (!extras.empty()) {
    error_ = "unknown option \"" + extras.front() + "\"";
    return false;
  }
  const struct {
    const char* name;
    const std::string& value;
  } folders[] = {{"--config-dir", config_dir_}, {"--log-dir", log_dir_}, {"--dump-dir", dump_dir_}};
  for (const auto& folder : folders) {
    if (folder.value.empty() && app->count(folder.name) > 0) {
      error_ = std::string(folder.name) + ": the folder name is empty";
      return false;
    }
  }
  return true;
}

std::string CommandLine::Usage() {
  View view;
  std::string text;
  bool flag;
  return MakeApp(&view, &text, &flag, &flag, &flag, &text, &text, &text, &flag, &text)->help();
}
