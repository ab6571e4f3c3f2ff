// Entry point of the CharacterServer executable: the command line and the
// folders it names, the single-instance guard, the choice of the status window's view, the two
// start-up phases around the status window, the message loop, and the stop
// and shutdown that follow it. Main thread.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Server/UserServer/CUserServer.h"
#include "process/CAccountLink.h"
#include "process/CUserList.h"
#include "Server/ZoneServer/CZoneServer.h"
#include "framework/core/LogMacros.h"
#include "framework/core/OwnerThread.h"
#include "framework/platform/FileSystem.h"
#include "framework/platform/MessageBox.h"
#include "framework/platform/NamedMutex.h"
#include "framework/platform/ProcessInfo.h"
#include "framework/platform/ServiceNotify.h"
#include "framework/platform/Terminal.h"
#include "framework/platform/Window.h"
#include "framework/platform/X11WindowBackend.h"
#include "shell/AdminStatusCommand.h"
#include "shell/CAdminEndpoint.h"
#include "shell/CConfigCheck.h"
#include "shell/CFilterReload.h"
#include "shell/CProcessMgr.h"
#include "shell/CStatusWindow.h"
#include "shell/CTerminalView.h"
#include "shell/Character.h"
#include "shell/CommandLine.h"
#include "shell/log/NFileLog.h"

namespace {

// Holds the per-machine lock for the life of the process; built first thing
// after the command line is read, so a second instance stops before it
// touches any file (and --help works beside a running server).
class SingleInstanceGuard {
 public:
  SingleInstanceGuard() {
    switch (mutex_.Create("CharacterServerMutexOnlyOne")) {
      case platform::NamedMutex::Result::kAcquired:
        return;
      case platform::NamedMutex::Result::kAlreadyExists:
        platform::MessageBox::Show(" CharacterServer already running!!", "CharacterServer");
        std::exit(1);
      case platform::NamedMutex::Result::kFailed:
        platform::MessageBox::Show(
            " CharacterServer cannot create its instance lock: " + mutex_.failure(),
            "CharacterServer");
        std::exit(1);
    }
  }

 private:
  platform::NamedMutex mutex_;
};

// The status window's view. Fills *x11 (the X window) or *terminal; neither
// is headless. False, with the reason on standard error, when a view forced
// on the command line cannot be had.
bool ChooseView(CommandLine::View view, std::unique_ptr<platform::X11WindowBackend>* x11,
                bool* terminal) {
  std::string error;
  switch (view) {
    case CommandLine::View::kX11:
      *x11 = platform::X11WindowBackend::Connect("", &error);
      if (*x11 == nullptr) {
        std::fprintf(stderr, "CharacterServer: --view=x11: %s\n", error.c_str());
        return false;
      }
      return true;
    case CommandLine::View::kTerminal:
      if (!platform::Terminal::IsInteractive()) {
        std::fprintf(stderr,
                     "CharacterServer: --view=terminal: standard input and output are not a "
                     "terminal\n");
        return false;
      }
      *terminal = true;
      return true;
    case CommandLine::View::kHeadless:
      return true;
    case CommandLine::View::kAuto:
      break;
  }
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') {
    *x11 = platform::X11WindowBackend::Connect("", &error);
    if (*x11 == nullptr) std::fprintf(stderr, "CharacterServer: %s; no X window\n", error.c_str());
  }
  *terminal = *x11 == nullptr && platform::Terminal::IsInteractive();
  return true;
}

// The counts the status window and the service manager show (any thread).
StatusCounts ReadStatusCounts() {
  StatusCounts counts;
  counts.users = static_cast<int32_t>(InstanceCUserList()->GetCount());
  if (const CAccountLink* link = GetAccountLink()) counts.account_connected = link->IsConnected() ? 1 : 0;
  if (const CUserServer* users = InstanceCUserServer()) counts.client_sessions = users->GetSessionCount();
  if (const CZoneServer* zones = InstanceCZoneServer()) counts.zone_sessions = zones->GetSessionCount();
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine command_line;
  if (!command_line.Parse(std::vector<std::string>(argv + 1, argv + argc))) {
    std::fprintf(stderr, "CharacterServer: %s\n%s", command_line.error().c_str(),
                 CommandLine::Usage().c_str());
    return kExitStartupFailed;
  }
  if (command_line.help()) {
    std::fputs(CommandLine::Usage().c_str(), stdout);
    return 0;
  }
  if (command_line.version()) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  // The log and dump folders are named relative to where the server was
  // started, so they are fixed before --config-dir moves the working directory.
  const std::string dump_dir = command_line.dump_dir().empty()
                                   ? std::string()
                                   : platform::FileSystem::AbsolutePath(command_line.dump_dir());
  if (!command_line.log_dir().empty()) {
    NFileLog::SetProcessLogFolder(platform::FileSystem::AbsolutePath(command_line.log_dir()));
  }
  if (!command_line.config_dir().empty()) {
    std::string error;
    if (!platform::ProcessInfo::SetWorkingDirectory(command_line.config_dir(), &error)) {
      std::fprintf(stderr, "CharacterServer: --config-dir %s\n", error.c_str());
      return kExitStartupFailed;
    }
  }
  if (command_line.status()) return RunStatusCommand(command_line.status_target());
  SetLogToStandardError(command_line.log_stderr());
  if (command_line.check_config()) {
    // No instance lock and no log: the check may run beside a running server.
    // Warnings do not fail the check: the server starts with them.
    const CConfigCheck::Report report = CConfigCheck::Run();
    for (const std::string& warning : report.warnings) std::printf("warning: %s\n", warning.c_str());
    for (const std::string& problem : report.problems) std::printf("%s\n", problem.c_str());
    if (report.problems.empty()) {
      std::printf("configuration OK\n");
      return 0;
    }
    std::printf("%zu problem(s)\n", report.problems.size());
    return kExitStartupFailed;
  }
  static SingleInstanceGuard single_instance;
  std::unique_ptr<platform::X11WindowBackend> x11;
  bool terminal_view = false;
  if (!ChooseView(command_line.view(), &x11, &terminal_view)) return kExitStartupFailed;

  // Every connection holds a descriptor; the default soft limit of 1024 would
  // refuse clients long before the server is busy.
  platform::ProcessInfo::RaiseOpenFileLimit();
  // Owns every component from here; a return before Shutdown ends them too.
  auto server = std::make_unique<CharacterServer>();
  const StartupResult phase1 = server->StartPhase1(dump_dir);
  if (!phase1.ok) {
    platform::MessageBox::Show(phase1.text, "StartUp1");
    return kExitStartupFailed;
  }

  // The window and its procedure belong to this thread from here to the end.
  OwnerThread::Scope window_owner(MainWindowThread());
  CStatusWindow procedure(GetCharacterServerState().process_start_tick);
  platform::Window window(procedure, std::move(x11));
  if (!window.Create(std::string("CHARACTER SERVER - (") + BuildDate() + BuildTime() + ")", 700,
                     450)) {
    return kExitStartupFailed;
  }
  window.InstallCloseSignals();
  // SIGHUP re-reads the filter files; the process-manager thread takes its
  // part at its next pass (tasks posted before it starts wait for it).
  window.InstallReloadSignal([] {
    MAIN_LOG_ALWAYS("SIGHUP: reloading the filter files");
    const auto run_on_reader = [](std::function<void()> task) {
      // Made in the second start-up phase; before it there is no reader
      // thread, so nothing reads the filters concurrently.
      if (CProcessMgr* process = CProcessMgr::GetInstance()) {
        process->PostTask(std::move(task));
      } else {
        task();
      }
    };
    for (const std::string& line : CFilterReload::Reload("", run_on_reader)) {
      MAIN_LOG_ALWAYS("SIGHUP: %s", line.c_str());
    }
  });
  CTerminalView terminal(window);
  if (terminal_view) terminal.Start();

  const StartupResult phase2 = server->StartPhase2(window);
  if (!phase2.ok) {
    platform::MessageBox::Show(phase2.text, "StartUp2");
    Shutdown(std::move(server), &window);
    return kExitStartupFailed;
  }
  procedure.SetLocalSid(GetCharacterServerState().local_sid);
  procedure.SetCountsSource(&ReadStatusCounts);
  InstanceCProcessMgr()->SetServiceStatusSource([] {
    const StatusCounts counts = ReadStatusCounts();
    return "users " + std::to_string(counts.users) + ", client sessions " +
           std::to_string(counts.client_sessions) + ", zone servers " +
           std::to_string(counts.zone_sessions) + ", account link " +
           (counts.account_connected != 0 ? "up" : "down");
  });
  window.SetTitle(VersionBanner());

  if (!CProcessMgr::StartServer()) {
    platform::MessageBox::Show("CProcessMgr Start failed...", "error");
    // The threads that did start end before their components do.
    CProcessMgr::StopServer();
    return kExitStartupFailed;
  }
  // The listeners accept and the account link manager runs.
  platform::ServiceNotify::Send("READY=1\n");
  if (CAdminEndpoint* admin = InstanceCAdminEndpoint()) admin->SetServing(true);
  const int exit_code = window.RunMessageLoop();
  platform::ServiceNotify::Send("STOPPING=1\n");
  if (window.display_lost()) {
    MAIN_LOG_ALWAYS("status window: the X display connection is lost; stopping the server\n");
  }
  CProcessMgr::StopServer();
  Shutdown(std::move(server), &window);
  return exit_code;
}
