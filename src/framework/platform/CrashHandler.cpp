#include "framework/platform/CrashHandler.h"

#include <execinfo.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kPrefixCapacity = 4096;
constexpr size_t kAltStackSize = 64 * 1024;

// The symboliser: elfutils' stack tool, which attaches to every thread of a
// process and prints each frame's function, file and line from the debug
// information (libdw). Run as a child of the crashed process.
constexpr const char* kSymboliser = "/usr/bin/eu-stack";
constexpr int kSymboliserSeconds = 30;

// Written by Install before the handlers exist, only read by the handler.
char g_prefix[kPrefixCapacity];
bool g_have_symboliser = false;
CrashHandler::Callback g_callback = nullptr;
long g_utc_offset_seconds = 0;  // local time = UTC + offset, taken at Install
// Parallel to kSignals by index; filled by Install, read back by its rollback and by Uninstall.
struct sigaction g_previous[kSignalCount];
bool g_installed = false;
alignas(16) char g_alt_stack[kAltStackSize];
std::atomic<bool> g_in_progress{false};

// --- async-signal-safe text building -------------------------------------

struct Line {
  // Not null-terminated; text beyond 512 bytes is dropped silently, so length equal to the
  // capacity means the text may be cut.
  char text[512];
  size_t length = 0;

  void Add(const char* s) {
    while (*s != '\0' && length < sizeof text) text[length++] = *s++;
  }
  // Digits come out lowest first, are padded with zeros and then copied backwards: 7 with
  // min_digits 2 gives "07".
  void AddNumber(uint64_t value, unsigned base = 10, int min_digits = 1) {
    char digits[32];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0 && count < 32);
    while (count < min_digits && count < 32) digits[count++] = '0';
    while (count > 0 && length < sizeof text) text[length++] = digits[--count];
  }
  void WriteTo(int fd) const {
    size_t done = 0;
    while (done < length) {
      // A write may take only part of the text, so the loop resumes at the first unwritten byte
      // and gives up on an error.
      const ssize_t n = write(fd, text + done, length - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
};

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  // Moves day 0 to 1 March of year 0, so that a leap day is the last day of its counted year. Day
  // 0 of 1970 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives 1 January
  // 1970.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so January and February are 10 and 11 and belong to the next
  // calendar year.
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void CopyFile(const char* path, int out_fd) {
  const int in_fd = open(path, O_RDONLY | O_CLOEXEC);
  if (in_fd < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(in_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    if (write(out_fd, buffer, static_cast<size_t>(n)) != n) break;
  }
  close(in_fd);
}

// Writes the backtrace of every thread of this process into `fd`: the
// symboliser runs as a child, and is killed after kSymboliserSeconds.
// Where ptrace is limited to descendants (Yama), only that child is let in:
// it waits on a socket pair until this process has named it its tracer, so
// no other process gets the right to attach to a process holding the
// database passwords. (A socket pair rather than a pipe: the byte is sent
// with MSG_NOSIGNAL, so a child already gone raises no SIGPIPE here.)
void WriteThreads(int fd) {
  Line head;
  head.Add("\nthreads:\n");
  if (!g_have_symboliser) head.Add("(no symboliser: install elfutils for eu-stack)\n");
  head.WriteTo(fd);
  if (!g_have_symboliser) return;
  int go[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go) != 0) {
    Line failed;
    failed.Add("(no socket pair for the symboliser)\n");
    failed.WriteTo(fd);
    return;
  }
  Line pid;
  pid.AddNumber(static_cast<uint64_t>(getpid()));
  pid.text[pid.length < sizeof pid.text ? pid.length : sizeof pid.text - 1] = '\0';
  const pid_t child = _Fork();
  if (child == 0) {
    close(go[1]);
    // Either the parent's byte or the end of the stream when the parent is
    // gone: eu-stack then finds nothing to attach to and says so.
    char byte = 0;
    while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(go[0]);
    dup2(fd, 1);
    dup2(fd, 2);
    char* const argv[] = {const_cast<char*>("eu-stack"), const_cast<char*>("-p"), pid.text,
                          const_cast<char*>("-s"), const_cast<char*>("-i"), nullptr};
    char* const envp[] = {nullptr};
    execve(kSymboliser, argv, envp);
    _exit(127);
  }
  close(go[0]);
  if (child > 0) {
    // Without Yama this fails (EINVAL) and the ordinary same-user rule applies.
    prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
    const char byte = 1;
    while (send(go[1], &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
  }
  close(go[1]);
  if (child < 0) return;
  for (int waited_ms = 0;; waited_ms += 10) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) break;
    if (waited_ms >= kSymboliserSeconds * 1000) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    const timespec pause_time{0, 10 * 1000 * 1000};
    nanosleep(&pause_time, nullptr);
  }
  prctl(PR_SET_PTRACER, 0, 0, 0, 0);
}

// Records the dump's path in "<prefix>.last-crash" for the next start.
void WriteMarker(const Line& dump_path) {
  Line marker;
  marker.Add(g_prefix);
  marker.Add(".last-crash");
  if (marker.length >= sizeof marker.text) return;
  marker.text[marker.length] = '\0';
  const int fd = open(marker.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  dump_path.WriteTo(fd);
  close(fd);
}

// The path of the dump written, for the callback.
char g_dump_path[512];

void WriteDump(int signal_number, const siginfo_t* info) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t local = static_cast<int64_t>(now.tv_sec) + g_utc_offset_seconds;
  int64_t days = local / 86400;
  int64_t seconds_of_day = local % 86400;
  if (seconds_of_day < 0) {
    seconds_of_day += 86400;
    --days;
  }
  int year = 0, month = 0, day = 0;
  CivilFromDays(days, year, month, day);

  Line path;
  path.Add(g_prefix);
  path.Add(".");
  path.AddNumber(static_cast<uint64_t>(year), 10, 4);
  path.AddNumber(static_cast<uint64_t>(month), 10, 2);
  path.AddNumber(static_cast<uint64_t>(day), 10, 2);
  path.AddNumber(static_cast<uint64_t>(seconds_of_day / 3600), 10, 2);
  path.AddNumber(static_cast<uint64_t>(seconds_of_day / 60 % 60), 10, 2);
  path.AddNumber(static_cast<uint64_t>(seconds_of_day % 60), 10, 2);
  path.Add(".dmp");
  if (path.length >= sizeof path.text) return;  // the name was cut: write nothing
  path.text[path.length] = '\0';

  const int fd = open(path.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::memcpy(g_dump_path, path.text, path.length + 1);

  Line head;
  head.Add("crash: ");
  head.Add(SignalName(signal_number));
  head.Add(" (");
  head.AddNumber(static_cast<uint64_t>(signal_number));
  head.Add(") code ");
  head.AddNumber(static_cast<uint64_t>(static_cast<uint32_t>(info != nullptr ? info->si_code : 0)));
  head.Add(" address 0x");
  head.AddNumber(reinterpret_cast<uintptr_t>(info != nullptr ? info->si_addr : nullptr), 16);
  head.Add("\npid ");
  head.AddNumber(static_cast<uint64_t>(getpid()));
  head.Add(" thread ");
  head.AddNumber(static_cast<uint64_t>(syscall(SYS_gettid)));
  head.Add("\n\nbacktrace:\n");
  head.WriteTo(fd);

  void* frames[64];
  const int frame_count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, frame_count, fd);

  WriteThreads(fd);

  Line maps;
  maps.Add("\nmemory map:\n");
  maps.WriteTo(fd);
  CopyFile("/proc/self/maps", fd);
  close(fd);
  WriteMarker(path);
}

void OnCrash(int signal_number, siginfo_t* info, void* /*context*/) {
  // A second crash while the first is written (another thread): let the first finish.
  if (g_in_progress.exchange(true)) {
    for (;;) pause();
  }
  g_dump_path[0] = '\0';
  WriteDump(signal_number, info);
  if (g_callback != nullptr && g_dump_path[0] != '\0') g_callback(g_dump_path);
  // SA_RESETHAND restored the default action; the raised signal is delivered
  // when the handler returns and ends the process as the crash would have.
  raise(signal_number);
}

}  // namespace

bool CrashHandler::Install(const std::string& dump_prefix, Callback callback) {
  if (g_installed || dump_prefix.size() >= 4000) return false;
  std::memcpy(g_prefix, dump_prefix.c_str(), dump_prefix.size() + 1);
  g_callback = callback;
  g_have_symboliser = access(kSymboliser, X_OK) == 0;

  // The UTC offset now; localtime_r cannot be called inside the handler.
  const time_t now = time(nullptr);
  tm parts{};
  localtime_r(&now, &parts);
  g_utc_offset_seconds = parts.tm_gmtoff;

  // Loads the unwinder now: its first use may allocate, which the handler must not.
  void* warm_up[4];
  backtrace(warm_up, 4);

  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  if (sigaltstack(&alt, nullptr) != 0) return false;

  struct sigaction action {};
  action.sa_sigaction = OnCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
      for (size_t j = 0; j < i; ++j) sigaction(kSignals[j], &g_previous[j], nullptr);
      return false;
    }
  }
  g_in_progress.store(false);
  g_installed = true;
  return true;
}

CrashHandler::ThreadStack::ThreadStack() {
  // Mapped rather than allocated: a thread may start while the heap is in
  // any state, and the mapping is released with munmap alone.
  void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t alt{};
  alt.ss_sp = memory;
  alt.ss_size = kAltStackSize;
  // On failure memory_ stays null, so installed() reports false and the destructor does nothing.
  if (sigaltstack(&alt, nullptr) != 0) {
    munmap(memory, kAltStackSize);
    return;
  }
  memory_ = memory;
}

CrashHandler::ThreadStack::~ThreadStack() {
  if (memory_ == nullptr) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  // Must come before munmap, or a signal could still be delivered onto unmapped memory.
  sigaltstack(&off, nullptr);
  munmap(memory_, kAltStackSize);
}

void CrashHandler::AppendLine(const char* path, const char* text, const char* more) {
  const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  Line line;
  line.Add(text);
  line.Add(more);
  line.Add("\n");
  line.WriteTo(fd);
  close(fd);
}

void CrashHandler::Uninstall() {
  if (!g_installed) return;
  // Restores the signal actions only; g_alt_stack stays registered, which its static storage
  // allows.
  for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

}  // namespace platform
