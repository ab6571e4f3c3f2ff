/*
 * Reports on a process from its folder under /proc and from system calls, and changes the calling
 * process's working directory and soft open-file limit. Nothing is cached, so each call gives the
 * state at that moment. The queries that take a pid share one folder helper, where 0 selects the
 * calling process. Numeric queries return 0 on failure, so a caller cannot tell that from a true
 * zero.
 */
#include "framework/platform/ProcessInfo.h"

#include <errno.h>
#include <limits.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

namespace {

std::string ProcFolder(int pid) {
  return pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid);
}

}  // namespace

std::string ProcessInfo::ExecutablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink cuts a long target without an error, so only a length below the buffer size proves
    // the path is whole.
    if (static_cast<size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<size_t>(length));
    }
    buffer.resize(buffer.size() * 2);  // the link was cut: try a larger buffer
  }
}

std::string ProcessInfo::WorkingDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE is the one error that a larger buffer cures; others, such as a deleted working
    // directory, end the search.
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

bool ProcessInfo::SetWorkingDirectory(const std::string& path, std::string* error) {
  if (chdir(path.c_str()) == 0) return true;
  *error = path + ": " + std::strerror(errno);
  return false;
}

uint64_t ProcessInfo::RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    // Read back because the result of setrlimit is not checked: the caller gets the limit really
    // in force, raised or not.
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  return static_cast<uint64_t>(limit.rlim_cur);
}

uint64_t ProcessInfo::ResidentKiB(int pid) {
  std::ifstream status(ProcFolder(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      uint64_t kib = 0;
      status >> kib;
      return kib;
    }
    // Drops the rest of this line so that the next read starts at the following key. A process
    // without a VmRSS line, such as a zombie, ends the loop and gives 0.
    status.ignore(4096, '\n');
  }
  return 0;
}

uint64_t ProcessInfo::CpuMilliseconds(int pid) {
  std::ifstream stat(ProcFolder(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The command name (field 2) may hold spaces and parentheses: the fields
  // that follow start after its last closing parenthesis.
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(line.substr(name_end + 1));
  std::string skipped;
  // Eleven reads skip fields 3 to 13, leaving the stream at field 14, the user time, followed by
  // field 15, the system time.
  for (int field = 3; field < 14; ++field) fields >> skipped;  // state .. cmajflt
  uint64_t user_ticks = 0;
  uint64_t system_ticks = 0;
  if (!(fields >> user_ticks >> system_ticks)) return 0;
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (ticks_per_second <= 0) return 0;
  // Multiplying first keeps the fraction of a second: 250 ticks at 100 per second give 2500 ms,
  // where dividing first would give 2000.
  return (user_ticks + system_ticks) * 1000 / static_cast<uint64_t>(ticks_per_second);
}

// Threads that share a name are added together, each cut to whole microseconds first, so 1999 ns
// counts as 1. If the listing fails partway, the map holds the threads read so far.
std::map<std::string, uint64_t> ProcessInfo::CpuMicrosecondsByThreadName(int pid) {
  // A thread's clock-tick counters round each thread down to a tick, which
  // loses most of the time of many briefly running threads; schedstat's first
  // field is its run time in nanoseconds.
  std::map<std::string, uint64_t> by_name;
  std::error_code error;
  for (std::filesystem::directory_iterator it(ProcFolder(pid) + "/task", error), end;
       !error && it != end; it.increment(error)) {
    std::ifstream comm(it->path() / "comm");
    std::ifstream schedstat(it->path() / "schedstat");
    std::string name;
    uint64_t run_ns = 0;
    // A thread that ended between the listing and the reads is skipped.
    if (std::getline(comm, name) && schedstat >> run_ns) by_name[name] += run_ns / 1000;
  }
  return by_name;
}

uint64_t ProcessInfo::ThreadCount(int pid) {
  std::error_code error;
  uint64_t count = 0;
  for (std::filesystem::directory_iterator it(ProcFolder(pid) + "/task", error), end;
       !error && it != end; it.increment(error)) {
    ++count;
  }
  // An error partway also ends the loop, and the partial count is then dropped.
  return error ? 0 : count;
}

uint64_t ProcessInfo::OpenFileLimit() {
  rlimit limit{};
  return getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<uint64_t>(limit.rlim_cur) : 0;
}

bool ProcessInfo::SetOpenFileLimit(uint64_t soft) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  // Capped because setrlimit refuses a soft limit above the hard one: asking for 5000 under a hard
  // limit of 4096 sets 4096 and still returns true.
  limit.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(soft), limit.rlim_max);
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

uint64_t ProcessInfo::OpenDescriptors(int pid) {
  const std::string folder = ProcFolder(pid) + "/fd";
  std::error_code error;
  uint64_t count = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  // When a process counts its own descriptors, the one opened to list the folder is included.
  return error ? 0 : count;
}

}  // namespace platform
