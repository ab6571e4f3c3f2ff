// A program started as a child process, for the peer simulators, the run
// tools and the tests that drive the real executable: start with arguments,
// working directory and extra environment, capture its standard output and
// error into a file, signal it, wait for its end with a time-out. Owned by
// the thread that started it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
 public:
  ChildProcess() = default;
  // Kills a child still running and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` with `arguments` in `directory`; `environment` entries are
  // added to (or replace those of) this process's environment. Standard input
  // is /dev/null; standard output and error go to `output_file` (appended).
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& directory, const std::map<std::string, std::string>& environment,
             const std::string& output_file);

  // The child's descriptor limit (soft and hard, RLIMIT_NOFILE) for the next
  // Start; 0 (the default) leaves it as this process's.
  void SetDescriptorLimit(uint64_t limit) { descriptor_limit_ = limit; }

  bool IsRunning();
  // Sends a signal number (SIGTERM = 15, SIGINT = 2, SIGKILL = 9).
  bool Signal(int signal_number);
  // Waits for the end; true when it ended within the time. Afterwards
  // exit_code() is its exit status, or 128 + the signal that ended it.
  bool Wait(uint32_t timeout_ms);
  int exit_code() const { return exit_code_; }
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int exit_code_ = -1;
  uint64_t descriptor_limit_ = 0;
};

}  // namespace platform
