/*
 * Walks the arguments from left to right, turns each into a view choice or the help flag, and
 * stops at the first unknown one with a text for the caller.
 */
#include "shell/CommandLine.h"

bool CommandLine::Parse(const std::vector<std::string>& arguments) {
  static const std::string kViewOption = "--view=";
  // The program name must not be in the list: it would be rejected as an unknown option.
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      help_ = true;
    } else if (argument.rfind(kViewOption, 0) == 0) {
      // "--view=x11" leaves "x11" here, and a bare "--view=" leaves an empty value that ends in
      // the unknown-view error. When the option is repeated, the last one wins.
      const std::string value = argument.substr(kViewOption.size());
      if (value == "x11") {
        view_ = View::kX11;
      } else if (value == "terminal") {
        view_ = View::kTerminal;
      } else if (value == "headless") {
        view_ = View::kHeadless;
      } else {
        error_ = "unknown view \"" + value + "\" (x11, terminal or headless)";
        return false;
      }
    } else {
      error_ = "unknown option \"" + argument + "\"";
      return false;
    }
  }
  return true;
}

std::string CommandLine::Usage() {
  return "usage: CharacterServer [--view=x11|terminal|headless] [--help]\n"
         "Runs the character server in the current directory (character.config.txt,\n"
         "scripts, filters and .dsn files there; logs in logs/).\n"
         "  --view=x11       the status window on the X display named by DISPLAY\n"
         "  --view=terminal  the status window as text in this terminal (keys 1-4, q)\n"
         "  --view=headless  no status window shown (stop with SIGTERM or SIGINT)\n"
         "Without --view: the X window when DISPLAY is set and the display opens,\n"
         "else the terminal view when run in a terminal, else headless.\n"
         "  --help           this text\n";
}
