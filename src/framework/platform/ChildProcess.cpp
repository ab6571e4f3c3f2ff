/*
 * Runs one program as a child through fork and execv and tracks it by pid_ and exit_code_. Start
 * sets both, Wait alone reaps the child and records how it ended, and IsRunning and the destructor
 * go through Wait. pid_ is kept after the end, so an object starts one child at most.
 */
#include "framework/platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "framework/platform/Clock.h"

namespace platform {

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && IsRunning()) {
    kill(pid_, SIGKILL);
    Wait(kInfinite);
  }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory,
                         const std::map<std::string, std::string>& environment,
                         const std::string& output_file) {
  if (pid_ > 0) return false;
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // In the child: only async-signal-safe work until exec, apart from setenv,
    // which is fine in a single-threaded child of a fresh fork.
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, STDIN_FILENO);
    const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    // Comes after the output file is opened and before execv: a relative output_file resolves
    // against the parent's directory, a relative program against the new one.
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    if (descriptor_limit_ > 0) {
      const rlimit limit{static_cast<rlim_t>(descriptor_limit_),
                         static_cast<rlim_t>(descriptor_limit_)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  pid_ = pid;
  exit_code_ = -1;
  return true;
}

bool ChildProcess::IsRunning() {
  if (pid_ <= 0 || exit_code_ >= 0) return false;
  // Wait(0) asks once without blocking, and reaps a child that has ended.
  return !Wait(0);
}

bool ChildProcess::Signal(int signal_number) { return pid_ > 0 && kill(pid_, signal_number) == 0; }

bool ChildProcess::Wait(uint32_t timeout_ms) {
  if (pid_ <= 0) return true;
  // A reaped child can't be waited for again, so the stored status answers.
  if (exit_code_ >= 0) return true;
  // Real time, not the tick: tests may run a manual clock meanwhile.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    // With WNOHANG a child still running gives 0, and the loop asks again every 5 ms.
    const pid_t done = waitpid(pid_, &status, timeout_ms == kInfinite ? 0 : WNOHANG);
    if (done == pid_) {
      // A child ended by SIGKILL (9) gives 137; 126 and 127 can also come from Start's own steps
      // before and at execv.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    if (done < 0) return false;
    if (timeout_ms != kInfinite &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout_ms)) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace platform
