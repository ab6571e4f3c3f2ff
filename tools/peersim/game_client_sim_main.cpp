// The game-client simulator as a program: logs in with each account given
// and prints what the character server answered.
//
//   game_client_sim <address> <port> <aid> [aid ...] [--make SLOT NAME JOB] [--select SLOT]
//
// --make: after its list each account asks for a character in SLOT with NAME
// and JOB, prints the answer and, when one was made, logs in again and prints
// its next list.
//
// Deletion steps, run in the order given on each account after its list:
//   --delete-reserve GID   reserve the deletion of character GID
//   --delete-cancel GID    cancel it
//   --delete GID CODE      delete, proved by the 6-character code (birth data)
//   --delete-text GID TEXT delete, proved by the account's text
// Each answer is printed; after a deletion the account logs in again and its
// next list is printed.
//
// --select: after its list (and the steps above) each account selects the
// character in SLOT. When the zone server of its map cannot take it, the
// first reachable map offered is chosen. Given a zone address, the client
// arrives at the zone server there and prints whether it was accepted.
//
// Second password, right after each account's list (before the steps above):
//   --second-password CODE      get past the check with CODE: enter it, or
//                               make it when the account has none
//   --second-password-change NEW   then change the code to NEW
//   --second-password-delete       then delete the code
//   --second-password-off          then choose not to use a code
//   --second-password-on           then use one again
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/platform/Socket.h"
#include "tools/peersim/GameClientSimulator.h"

namespace {

// The --make option.
struct MakeRequest {
  uint8_t slot = 0;
  std::string name;
  int32_t job = 0;
};

// Takes "--make SLOT NAME JOB" out of argv (the rest keep their order).
// False when the option is incomplete.
bool TakeMakeOption(int& argc, char** argv, std::optional<MakeRequest>& make) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--make") != 0) continue;
    if (i + 3 >= argc) return false;
    MakeRequest request;
    request.slot = static_cast<uint8_t>(std::strtoul(argv[i + 1], nullptr, 10));
    request.name = argv[i + 2];
    request.job = static_cast<int32_t>(std::strtol(argv[i + 3], nullptr, 10));
    make = request;
    for (int j = i; j + 4 < argc; ++j) argv[j] = argv[j + 4];
    argc -= 4;
    return true;
  }
  return true;
}

// Makes the character on the client's open connection and prints the answer;
// after a character was made, logs in again and prints the next list.
void RunMake(GameClientSimulator& client, uint32_t address, uint16_t port, uint32_t aid,
             const MakeRequest& make) {
  const GameClientSimulator::Make answer = client.MakeCharacter(make.slot, make.name, make.job);
  std::fputs(GameClientSimulator::DescribeMake(aid, answer).c_str(), stdout);
  if (answer.answer != GameClientSimulator::Make::Answer::kAccepted) return;
  client.Close();
  std::fputs("next list:\n", stdout);
  std::fputs(GameClientSimulator::Describe(aid, client.LoginAndList(address, port, aid)).c_str(),
             stdout);
}

// One deletion step of the command line.
struct DeleteStep {
  enum class Kind { kReserve, kCancel, kCode, kText };
  Kind kind;
  uint32_t gid;
  std::string proof;  // the code or the text
};

// Takes the deletion options out of argv (the rest keep their order). False
// when one is incomplete.
bool TakeDeleteOptions(int& argc, char** argv, std::vector<DeleteStep>& steps) {
  struct Option {
    const char* name;
    DeleteStep::Kind kind;
    int values;
  };
  const Option options[] = {{"--delete-reserve", DeleteStep::Kind::kReserve, 1},
                            {"--delete-cancel", DeleteStep::Kind::kCancel, 1},
                            {"--delete", DeleteStep::Kind::kCode, 2},
                            {"--delete-text", DeleteStep::Kind::kText, 2}};
  for (int i = 1; i < argc;) {
    const Option* option = nullptr;
    for (const Option& o : options) {
      if (std::strcmp(argv[i], o.name) == 0) option = &o;
    }
    if (option == nullptr) {
      ++i;
      continue;
    }
    if (i + option->values >= argc) return false;
    steps.push_back({option->kind, static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10)),
                     option->values == 2 ? argv[i + 2] : ""});
    const int taken = 1 + option->values;
    for (int j = i; j + taken < argc; ++j) argv[j] = argv[j + taken];
    argc -= taken;
  }
  return true;
}

// Runs the steps on the client's open connection, printing each answer;
// after a deletion, logs in again and prints the next list.
void RunDeletions(GameClientSimulator& client, uint32_t address, uint16_t port, uint32_t aid,
                  const std::vector<DeleteStep>& steps) {
  bool deleted = false;
  for (const DeleteStep& step : steps) {
    GameClientSimulator::Deletion answer;
    switch (step.kind) {
      case DeleteStep::Kind::kReserve: answer = client.ReserveDeletion(step.gid); break;
      case DeleteStep::Kind::kCancel: answer = client.CancelDeletion(step.gid); break;
      case DeleteStep::Kind::kCode: answer = client.DeleteWithCode(step.gid, step.proof); break;
      case DeleteStep::Kind::kText: answer = client.DeleteWithText(step.gid, step.proof); break;
    }
    std::fputs(GameClientSimulator::DescribeDeletion(aid, step.gid, answer).c_str(), stdout);
    deleted = deleted || answer.pages_resent;
    if (answer.answer_id == 0) break;  // the server closed the connection
  }
  if (!deleted) return;
  client.Close();
  std::fputs("next list:\n", stdout);
  std::fputs(GameClientSimulator::Describe(aid, client.LoginAndList(address, port, aid)).c_str(),
             stdout);
}

// Takes "--select SLOT" out of argv (the rest keep their order). False when
// the option is incomplete.
bool TakeSelectOption(int& argc, char** argv, std::optional<uint8_t>& slot) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--select") != 0) continue;
    if (i + 1 >= argc) return false;
    slot = static_cast<uint8_t>(std::strtoul(argv[i + 1], nullptr, 10));
    for (int j = i; j + 2 < argc; ++j) argv[j] = argv[j + 2];
    argc -= 2;
    return true;
  }
  return true;
}

// Selects the character in `slot` on the client's open connection, takes
// the first reachable map when a list is offered, and arrives at the zone
// server it is sent to. True when the zone server accepted the character.
bool RunSelect(GameClientSimulator& client, uint32_t aid, uint8_t slot) {
  using Answer = GameClientSimulator::Selection::Answer;
  GameClientSimulator::Selection selection = client.Select(slot);
  std::fputs(GameClientSimulator::DescribeSelection(aid, slot, selection).c_str(), stdout);
  if (selection.answer == Answer::kAccessibleMaps) {
    size_t index = 0;
    while (index < selection.maps.size() && selection.maps[index].reachability != 0) ++index;
    if (index == selection.maps.size()) {
      std::printf("account %u, slot %u: no map offered is reachable\n", aid, slot);
      return false;
    }
    std::printf("account %u, slot %u: chooses %s\n", aid, slot,
                selection.maps[index].name.c_str());
    selection = client.ChooseAccessibleMap(slot, static_cast<uint8_t>(index));
    std::fputs(GameClientSimulator::DescribeSelection(aid, slot, selection).c_str(), stdout);
  }
  if (selection.answer != Answer::kZoneAddress) return false;
  const std::optional<bool> arrived = client.Arrive(selection);
  std::printf("account %u, slot %u: %s\n", aid, slot,
              !arrived.has_value() ? "the zone server gave no answer"
              : *arrived           ? "arrived on the zone server (arrival check accepted)"
                                   : "the zone server's arrival check refused the character");
  return arrived.value_or(false);
}

// The second-password options.
struct SecondPasswordSteps {
  std::string code;       // --second-password: the account's code
  std::string change_to;  // --second-password-change
  bool remove = false;    // --second-password-delete
  bool switch_off = false;
  bool switch_on = false;
  bool Any() const { return !code.empty(); }
};

// Takes the second-password options out of argv (the rest keep their
// order). False when one is incomplete, or a step is given without the code.
bool TakeSecondPasswordOptions(int& argc, char** argv, SecondPasswordSteps& steps) {
  bool step = false;
  for (int i = 1; i < argc;) {
    const std::string option = argv[i];
    int taken = 1;
    if (option == "--second-password" || option == "--second-password-change") {
      if (i + 1 >= argc) return false;
      (option == "--second-password" ? steps.code : steps.change_to) = argv[i + 1];
      step = step || option != "--second-password";
      taken = 2;
    } else if (option == "--second-password-delete") {
      steps.remove = step = true;
    } else if (option == "--second-password-off") {
      steps.switch_off = step = true;
    } else if (option == "--second-password-on") {
      steps.switch_on = step = true;
    } else {
      ++i;
      continue;
    }
    for (int j = i; j + taken < argc; ++j) argv[j] = argv[j + taken];
    argc -= taken;
  }
  return !step || steps.Any();
}

// Gets past the second password on the client's open connection and runs
// the other steps, printing each answer (never the code). False when the
// account did not pass.
bool RunSecondPassword(GameClientSimulator& client, uint32_t aid,
                       const GameClientSimulator::Login& login, const SecondPasswordSteps& steps) {
  const bool passed = client.PassSecondPassword(login, steps.code);
  std::printf("account %u: second password state %d after the list; %s\n", aid,
              login.second_password_state, passed ? "passed" : "NOT passed");
  const auto show = [&](const char* step, const GameClientSimulator::SecondPassword& answer) {
    std::fputs(GameClientSimulator::DescribeSecondPassword(aid, step, answer).c_str(), stdout);
  };
  std::string code = steps.code;
  if (!steps.change_to.empty()) {
    const GameClientSimulator::SecondPassword answer = client.ChangeSecondPassword(code, steps.change_to);
    show("change", answer);
    if (answer.value == 0) code = steps.change_to;
  }
  if (steps.switch_off) show("off", client.SwitchOffSecondPassword(code));
  if (steps.switch_on) show("on", client.SwitchOnSecondPassword());
  if (steps.remove) show("delete", client.DeleteSecondPassword(code));
  return passed;
}

}  // namespace

int main(int argc, char** argv) {
  SecondPasswordSteps second_password;
  if (!TakeSecondPasswordOptions(argc, argv, second_password)) {
    std::fprintf(stderr, "--second-password needs CODE, and the other second-password steps need it too\n");
    return 2;
  }
  std::vector<DeleteStep> deletions;
  if (!TakeDeleteOptions(argc, argv, deletions)) {
    std::fprintf(stderr, "--delete-reserve/--delete-cancel need GID; --delete/--delete-text need GID and the code or text\n");
    return 2;
  }
  std::optional<MakeRequest> make;
  if (!TakeMakeOption(argc, argv, make)) {
    std::fprintf(stderr, "--make needs SLOT NAME JOB\n");
    return 2;
  }
  std::optional<uint8_t> select;
  if (!TakeSelectOption(argc, argv, select)) {
    std::fprintf(stderr, "--select needs SLOT\n");
    return 2;
  }
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s <address> <port> <aid> [aid ...] [--make SLOT NAME JOB] "
                 "[--select SLOT]\n",
                 argv[0]);
    return 2;
  }
  const uint32_t address = platform::Socket::AddressFromText(argv[1]);
  const uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
  int failures = 0;
  for (int i = 3; i < argc; ++i) {
    const uint32_t aid = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
    GameClientSimulator client;
    const GameClientSimulator::Login login = client.LoginAndList(address, port, aid);
    std::fputs(GameClientSimulator::Describe(aid, login).c_str(), stdout);
    if (second_password.Any() && login.admitted) RunSecondPassword(client, aid, login, second_password);
    if (make && login.admitted) RunMake(client, address, port, aid, *make);
    if (!deletions.empty() && login.admitted) RunDeletions(client, address, port, aid, deletions);
    if (select && login.admitted && !RunSelect(client, aid, *select)) ++failures;
    if (!login.connected) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
