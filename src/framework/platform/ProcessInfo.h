// Where the process runs from: the executable's full path and the working
// directory. Safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace platform {

class ProcessInfo {
 public:
  // Absolute path of the running executable (/proc/self/exe); empty on failure.
  static std::string ExecutablePath();
  // Absolute working directory; empty on failure.
  static std::string WorkingDirectory();
  // Makes `path` the working directory. False, with the reason in *error,
  // when it cannot be entered.
  static bool SetWorkingDirectory(const std::string& path, std::string* error);
  // Raises the soft limit of open descriptors to the hard limit (every
  // connection holds one). Returns the limit now in force.
  static uint64_t RaiseOpenFileLimit();
  // Resident memory of a process in KiB (0 when unknown); pid 0 means this one.
  static uint64_t ResidentKiB(int pid = 0);
  // User plus system CPU time a process has used so far, in milliseconds
  // (clock-tick resolution; 0 when unknown); pid 0 means this one.
  static uint64_t CpuMilliseconds(int pid = 0);
  // CPU time of a process's threads in microseconds, summed over the threads
  // of one name (the kernel keeps the first 15 bytes of a thread's name),
  // from the scheduler's exact run time rather than clock ticks. Only threads
  // alive now count: a thread that ended takes its time with it. Empty when
  // unknown; pid 0 means this process.
  static std::map<std::string, uint64_t> CpuMicrosecondsByThreadName(int pid = 0);
  // Descriptors a process has open (0 when unknown); pid 0 means this one.
  static uint64_t OpenDescriptors(int pid = 0);
  // Threads of a process (0 when unknown); pid 0 means this one.
  static uint64_t ThreadCount(int pid = 0);
  // The soft limit of open descriptors now in force.
  static uint64_t OpenFileLimit();
  // Sets the soft limit of open descriptors (at most the hard limit); false
  // when the system refuses.
  static bool SetOpenFileLimit(uint64_t soft);
};

}  // namespace platform
