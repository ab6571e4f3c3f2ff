// Entry point of the CharacterServer executable: the single-instance guard,
// the two start-up phases around the status window, the message loop, and the
// stop and shutdown that follow it. Main thread.
#include <cstdlib>
#include <memory>

#include "Server/UserServer/CUserServer.h"
#include "process/CAccountLink.h"
#include "process/CUserList.h"
#include "Server/ZoneServer/CZoneServer.h"
#include "framework/platform/MessageBox.h"
#include "framework/platform/NamedMutex.h"
#include "framework/platform/ProcessInfo.h"
#include "framework/platform/Window.h"
#include "shell/CProcessMgr.h"
#include "shell/CStatusWindow.h"
#include "shell/CTerminalView.h"
#include "shell/Character.h"

namespace {

// Holds the per-machine lock for the life of the process; built during static
// initialisation, so a second instance stops before it touches any file.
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

SingleInstanceGuard g_single_instance;

}  // namespace

int main() {
  // Every connection holds a descriptor; the default soft limit of 1024 would
  // refuse clients long before the server is busy.
  platform::ProcessInfo::RaiseOpenFileLimit();
  const StartupResult phase1 = StartupPhase1();
  if (!phase1.ok) {
    platform::MessageBox::Show(phase1.text, "StartUp1");
    return kExitStartupFailed;
  }

  CStatusWindow procedure(GetCharacterServerState().process_start_tick);
  platform::Window window(procedure);
  if (!window.Create(std::string("CHARACTER SERVER - (") + BuildDate() + BuildTime() + ")", 700,
                     450)) {
    return kExitStartupFailed;
  }
  window.InstallCloseSignals();
  CTerminalView terminal(window);
  terminal.Start();

  const StartupResult phase2 = StartupPhase2(window);
  if (!phase2.ok) {
    platform::MessageBox::Show(phase2.text, "StartUp2");
    Shutdown(&window);
    return kExitStartupFailed;
  }
  procedure.SetLocalSid(GetCharacterServerState().local_sid);
  procedure.SetCountsSource([] {
    StatusCounts counts;
    if (CUserList* users = InstanceCUserList()) counts.users = static_cast<int32_t>(users->GetCount());
    if (const CAccountLink* link = GetAccountLink()) counts.account_connected = link->IsConnected() ? 1 : 0;
    if (const CUserServer* users = InstanceCUserServer()) counts.client_sessions = users->GetSessionCount();
    if (const CZoneServer* zones = InstanceCZoneServer()) counts.zone_sessions = zones->GetSessionCount();
    return counts;
  });
  window.SetTitle(VersionBanner());

  if (!CProcessMgr::StartServer()) {
    platform::MessageBox::Show("CProcessMgr Start failed...", "error");
    return kExitStartupFailed;
  }
  const int exit_code = window.RunMessageLoop();
  CProcessMgr::StopServer();
  Shutdown(&window);
  return exit_code;
}
