#include "process/user/CUserCharacterPasswordCommand.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "db/CCharacterDB.h"
#include "db/CMapInfoList.h"
#include "framework/core/LogMacros.h"
#include "framework/platform/SystemRandom.h"
#include "process/CAccountRegistry.h"
#include "process/CPasswordGuessBudget.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CZoneServerList.h"
#include "process/user/ClientRoutes.h"
#include "process/user/CUserSelectCommand.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/Packet.h"
#include "shell/config/ServerSettings.h"

namespace {

using State = protocol::HEADER_HC_CHARACTER_PASSWORD;

// The third wrong password closes the connection after this.
constexpr int kWrongPasswordsAllowed = 3;
constexpr uint32_t kWrongPasswordCloseMs = 2000;
// Seeds lie below this: the client adds the seed to a password of at most
// 899999999, and the sum must stay a positive 32-bit value.
constexpr uint32_t kSeedModulus = 100000000;
// The largest multiple of the modulus a 32-bit draw reaches; draws at or
// above it are drawn again, so that every seed is equally likely.
constexpr uint32_t kUniformDraws = (0xFFFFFFFFu / kSeedModulus) * kSeedModulus;

// Process-manager thread only.
bool g_in_use = false;
std::unique_ptr<protocol::Crypton>& Cipher() {
  static std::unique_ptr<protocol::Crypton> cipher;
  if (!cipher) {
    cipher = std::make_unique<protocol::Crypton>(protocol::kDefaultCharacterPasswordKey.data(),
                                                 protocol::kDefaultCharacterPasswordKey.size());
  }
  return cipher;
}

// The seed each account was given last, so that the next differs.
std::unordered_map<uint32_t, uint32_t>& LastSeeds() {
  static std::unordered_map<uint32_t, uint32_t> seeds;
  return seeds;
}

bool InRange(uint32_t value) {
  return value >= protocol::kMinCharacterPassword && value <= protocol::kMaxCharacterPassword;
}

const PasswordBudget& Budget() { return GetServerSettings().character_password_budget; }

uint64_t BudgetKey(uint32_t aid, int32_t gid) {
  return (static_cast<uint64_t>(aid) << 32) | static_cast<uint32_t>(gid);
}

// A wrong password (entered, or the old value of a set request): counts
// toward the connection's three, over all its selections, and toward the
// character's budget (gid 0: nothing was asked, no character to count
// against). `wrong_on_connection` is null when the connection that asked is
// gone: the budget still counts. A check the database could not make
// (`guess` false) counts toward the connection's three only: it says nothing
// about the password, so it spends no budget and a database outage locks no
// character. True when the connection must end; it then serves nothing more.
bool CountWrongPassword(CUserProcess& user, uint32_t aid, int32_t gid, int* wrong_on_connection,
                        bool guess = true) {
  bool end = wrong_on_connection != nullptr && ++*wrong_on_connection >= kWrongPasswordsAllowed;
  if (guess && gid != 0 &&
      CUserCharacterPasswordCommand::GuessBudget().CountWrong(BudgetKey(aid, gid), Budget())) {
    MAIN_LOG_ALWAYS(
        "[STEP] CharacterPassword locked - AID[%d] GID[%d]: %d wrong passwords within %d s; "
        "refused for %d s",
        static_cast<int32_t>(aid), gid, Budget().limit, Budget().window_seconds,
        Budget().lockout_seconds);
    end = true;
  }
  if (wrong_on_connection == nullptr) return false;
  if (end) user.StopServing(kWrongPasswordCloseMs);
  return end;
}

}  // namespace

CPasswordGuessBudget& CUserCharacterPasswordCommand::GuessBudget() {
  static CPasswordGuessBudget budget;
  return budget;
}

std::optional<uint32_t> CUserCharacterPasswordCommand::DrawSeed(uint32_t last) {
  // Bounded: a draw is rejected with a chance of about 2 in 100.
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint32_t draw = 0;
    if (!platform::SystemRandom::Fill32(&draw)) return std::nullopt;
    if (draw >= kUniformDraws) continue;
    const uint32_t seed = draw % kSeedModulus;
    if (seed != last) return seed;
  }
  return std::nullopt;
}

void CUserCharacterPasswordCommand::AddTo(ClientRoutes& routes) {
  routes.On<protocol::HEADER_CH_CHARACTER_PASSWORD>(&Answer,
                                                    ClientRoutes::Gate::kBeforeHandOff);
}

void CUserCharacterPasswordCommand::SetInUse(bool in_use) { g_in_use = in_use; }

bool CUserCharacterPasswordCommand::InUse() { return g_in_use; }

void CUserCharacterPasswordCommand::SetKey(const protocol::CharacterPasswordKey& key) {
  Cipher() = std::make_unique<protocol::Crypton>(key.data(), key.size());
}

void CUserCharacterPasswordCommand::Prompt(CUserProcess& user, size_t index) {
  const uint32_t aid = user.GetAID();
  const auto last = LastSeeds().find(aid);
  const std::optional<uint32_t> seed = DrawSeed(last != LastSeeds().end() ? last->second : kSeedModulus);
  if (!seed) {
    MAIN_LOG_ALWAYS("%s : the system's random source failed. AID[%d]",
                    "CUserCharacterPasswordCommand::Prompt", static_cast<int32_t>(aid));
    user.StopServing(kWrongPasswordCloseMs);
    return;
  }
  LastSeeds()[aid] = *seed;
  user.Selecting().password_index = index;
  user.Selecting().password_seed = *seed;
  const int32_t gid = index < user.List().characters.size() ? user.List().characters[index].GID : 0;
  State prompt;
  prompt.state = InstanceCCharacterDB()->CheckCharacterPassword(gid, CCharacterDB::kAskPasswordSet)
                         .value()
                     ? State::kEnterPassword
                     : State::kSetPassword;
  prompt.seed = user.Selecting().password_seed;
  user.SendPacket(prompt);
}

bool CUserCharacterPasswordCommand::Answer(CUserProcess& user,
                                           const protocol::HEADER_CH_CHARACTER_PASSWORD& request) {
  const protocol::Crypton& cipher = *Cipher();
  const uint32_t seed = user.Selecting().password_seed;
  uint32_t first = protocol::DecipherPasswordValue(cipher, request.first);
  if (first > 1) first -= seed;
  const uint32_t second = protocol::DecipherPasswordValue(cipher, request.second) - seed;
  // The character awaiting its password; an index past the list (nothing
  // was asked) names no character, which no password matches.
  const size_t index = user.Selecting().password_index;
  const CHARINFO* character =
      index < user.List().characters.size() ? &user.List().characters[index] : nullptr;
  const int32_t gid = character != nullptr ? character->GID : 0;
  CCharacterDB* characters = InstanceCCharacterDB();
  State answer;
  answer.seed = seed;
  const bool is_set = request.request_type == protocol::HEADER_CH_CHARACTER_PASSWORD::kSet;
  if (!is_set && request.request_type != protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter) return true;
  const uint32_t aid = user.GetAID();

  if (gid != 0 && GuessBudget().IsLocked(BudgetKey(aid, gid), Budget())) {
    // Refused whatever the values: the budget is spent, so no check is made.
    answer.state = is_set ? State::kSetFailed : State::kWrongThirdTime;
    user.SendPacket(answer);
    user.StopServing(kWrongPasswordCloseMs);
    return true;
  }

  if (is_set) {
    // A new value outside the valid range is answered as a failed setting.
    if (!InRange(second) || gid == 0) {
      answer.state = State::kSetFailed;
      user.SendPacket(answer);
      return true;
    }
    struct Set {
      bool set = false;
      bool has_password = false;
    };
    auto found = std::make_shared<Set>();
    user.CheckPassword(
        [found, characters, gid, first, second] {
          const DBResult<bool> updated = characters->UpdateCharacterPassword(
              gid, static_cast<int32_t>(first), static_cast<int32_t>(second));
          found->set = updated.value();
          // Refused with a valid new value for a character that has a
          // password: the old value was wrong, a guess like any other. A
          // failed call is no refusal: it is answered as a failed setting
          // and spends nothing of the budget.
          if (updated.ok() && !updated.value()) {
            found->has_password =
                characters->CheckCharacterPassword(gid, CCharacterDB::kAskPasswordSet).value();
          }
        },
        [&user, found, aid, gid, answer](bool current) mutable {
          if (current) {
            answer.state = found->set ? State::kPasswordSet : State::kSetFailed;
            user.SendPacket(answer);
          }
          if (!found->set && found->has_password) {
            CountWrongPassword(user, aid, gid,
                               current ? &user.Selecting().wrong_passwords : nullptr);
          }
        });
    return true;
  }

  if (gid == 0 || !InRange(first)) {
    const bool end = CountWrongPassword(user, aid, gid, &user.Selecting().wrong_passwords);
    answer.state = end ? State::kWrongThirdTime : State::kWrongPassword;
    user.SendPacket(answer);
    return true;
  }
  auto said = std::make_shared<DBResult<bool>>(DBResult<bool>::Success(false));
  user.CheckPassword(
      [said, characters, gid, first] {
        *said = characters->CheckCharacterPassword(gid, static_cast<int32_t>(first));
      },
      [&user, said, aid, gid, index, answer](bool current) mutable {
        if (said->value()) {
          // The connection held its packets, so its list and the awaited
          // character are those the check was made for.
          if (current && !HandOff(user, index)) user.StopServing(0);
          return;
        }
        // A check the database could not make is answered as a wrong
        // password, as before, but spends nothing of the budget.
        const bool end = CountWrongPassword(user, aid, gid,
                                            current ? &user.Selecting().wrong_passwords : nullptr,
                                            said->ok() && !said->value());
        if (!current) return;
        answer.state = end ? State::kWrongThirdTime : State::kWrongPassword;
        user.SendPacket(answer);
      });
  return true;
}

bool CUserCharacterPasswordCommand::HandOff(CUserProcess& user, size_t index) {
  if (index >= user.List().characters.size()) return false;
  const CHARINFO entered = user.List().characters[index];
  // The map name is the first 16 bytes of lastMap.
  const std::string map_name(entered.lastMap, std::find(entered.lastMap, entered.lastMap + 16, '\0'));
  const int32_t zsid = InstanceCMapInfoList().GetZSID(map_name.c_str(), entered.instanceZoneSID);
  if (zsid == -1) {
    MAIN_LOG("SelectCharacter - %s: Get Map SID Error MapName(%s)\n", entered.name,
             map_name.c_str());
    return false;
  }
  if (!CUserSelectCommand::CheckReachable(user, entered.GID, map_name.c_str(),
                                          entered.instanceZoneSID)) {
    return true;
  }
  CZoneServerList* zones = InstanceCZoneServerList();
  const std::optional<ZoneServerEntry> zone =
      zones->GetEntry(zsid);
  if (!zone || !CUserSelectCommand::HandOff(user, entered, map_name.c_str(), zsid, *zone)) {
    return false;
  }
  user.Disconnect(user.GetConnectionKey(), CUserProcess::kRefusalCloseDelayMs);
  GetAccountRegistry().Verify(static_cast<uint32_t>(entered.AID), entered.slot);
  return true;
}
