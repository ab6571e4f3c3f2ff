/*
 * Writes a message to standard error and to an installed hook, then returns a fixed answer chosen
 * by the buttons. One mutex guards the echo flag and the hook.
 */
#include "framework/platform/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// Function-local statics are built on first use, so a box shown during static initialisation finds
// them ready.
std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}
MessageBox::Hook& InstalledHook() {
  static MessageBox::Hook hook;
  return hook;
}
bool g_echo = true;  // guarded by HookMutex()

}  // namespace

MessageBox::Answer MessageBox::Show(const std::string& text, const std::string& title,
                                    Buttons buttons) {
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    if (g_echo) {
      std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
      std::fflush(stderr);
    }
    // Runs under the lock, so SetHook waits until a running hook has returned. The title comes
    // first here, unlike in Show.
    if (InstalledHook()) InstalledHook()(title, text);
  }
  return buttons == Buttons::kYesNo ? Answer::kNo : Answer::kOk;
}

void MessageBox::SetHook(Hook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  InstalledHook() = std::move(hook);
}

void MessageBox::SetEchoToStandardErrorForTest(bool echo) {
  std::lock_guard<std::mutex> lock(HookMutex());
  g_echo = echo;
}

}  // namespace platform
