// The reload of the four filter files (SIGHUP): each file is read and checked
// on the calling thread (main) and replaces the one in use only when it is
// good; otherwise the one in use stays and the report says why. The
// permission list changes at once under its own lock; the name filter and the
// restricted-map list, which the process-manager thread reads without a lock,
// are changed by a task that runs on that thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CFilterReload {
 public:
  // Runs a task on the thread that reads the filters.
  using RunOnReader = std::function<void(std::function<void()>)>;

  // Reloads the files of `directory` ("" = the working directory). Returns
  // one line per file: what was replaced, or what is wrong and what stays.
  static std::vector<std::string> Reload(const std::string& directory,
                                         const RunOnReader& run_on_reader);
  // The same reading and checks, replacing nothing: one line per file that
  // is missing or damaged ("<file>: <what is wrong>").
  static std::vector<std::string> FindProblems(const std::string& directory);
};
