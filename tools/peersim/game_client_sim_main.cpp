// The game-client simulator as a program: logs in with each account given
// and prints what the character server answered.
//
//   game_client_sim <address> <port> <aid> [aid ...] [--make SLOT NAME JOB]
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

}  // namespace

int main(int argc, char** argv) {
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
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <address> <port> <aid> [aid ...] [--make SLOT NAME JOB]\n",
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
    if (make && login.admitted) RunMake(client, address, port, aid, *make);
    if (!deletions.empty() && login.admitted) RunDeletions(client, address, port, aid, deletions);
    if (!login.connected) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
