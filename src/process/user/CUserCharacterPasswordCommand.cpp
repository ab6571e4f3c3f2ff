/*
 * Guards a selected character with a numeric password, from the question to the hand-off. Prompt
 * stores the character's index, a fresh seed and a zeroed wrong count in the CUserProcess, and
 * Answer reads them back, so an answer has meaning only after a prompt. Answer deciphers both
 * values, takes off the seed, then either stores a new password or checks the entered one. A match
 * leads through the reachability check to the hand-off and is recorded in the set that IsVerified
 * reads and Forget clears.
 */
#include "process/user/CUserCharacterPasswordCommand.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "db/CCharacterDB.h"
#include "db/CMapInfoList.h"
#include "framework/core/LogMacros.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/CZoneServerList.h"
#include "process/user/CUserCommandTable.h"
#include "process/user/CUserSelectCommand.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/Packet.h"

namespace {

using State = protocol::HEADER_HC_CHARACTER_PASSWORD;

// The third wrong password closes the connection after this.
constexpr int kWrongPasswordsAllowed = 3;
constexpr uint32_t kWrongPasswordCloseMs = 2000;
// Seeds are the C runtime's rand values, taken modulo this.
constexpr uint32_t kSeedModulus = 100000000;

// Process-manager thread only.
bool g_in_use = false;
std::map<uint32_t, std::set<int32_t>>& Verified() {
  static std::map<uint32_t, std::set<int32_t>> verified;
  return verified;
}
// The default key's cipher is built on first use. SetKey swaps the pointer, which stays non-null,
// so the default does not come back.
std::unique_ptr<protocol::Crypton>& Cipher() {
  static std::unique_ptr<protocol::Crypton> cipher;
  if (!cipher) {
    cipher = std::make_unique<protocol::Crypton>(protocol::kDefaultCharacterPasswordKey.data(),
                                                 protocol::kDefaultCharacterPasswordKey.size());
  }
  return cipher;
}

bool InRange(uint32_t value) {
  return value >= protocol::kMinCharacterPassword && value <= protocol::kMaxCharacterPassword;
}

}  // namespace

void CUserCharacterPasswordCommand::AddTo(CUserCommandTable& table) {
  table.Add(protocol::HEADER_CH_CHARACTER_PASSWORD::kId, &Answer, CUserCommandTable::Gate::kEntered);
}

void CUserCharacterPasswordCommand::SetInUse(bool in_use) { g_in_use = in_use; }

bool CUserCharacterPasswordCommand::InUse() { return g_in_use; }

void CUserCharacterPasswordCommand::SetKey(const protocol::CharacterPasswordKey& key) {
  Cipher() = std::make_unique<protocol::Crypton>(key.data(), key.size());
}

bool CUserCharacterPasswordCommand::IsVerified(uint32_t aid, int32_t slot) {
  const auto it = Verified().find(aid);
  return it != Verified().end() && it->second.count(slot) != 0;
}

void CUserCharacterPasswordCommand::Forget(uint32_t aid) { Verified().erase(aid); }

void CUserCharacterPasswordCommand::Prompt(CUserProcess& user, size_t index) {
  user.password_index_ = index;
  user.wrong_passwords_ = 0;
  user.password_seed_ = static_cast<uint32_t>(std::rand()) % kSeedModulus;
  const int32_t gid = index < user.characters_.size() ? user.characters_[index].GID : 0;
  CCharacterDB* characters = InstanceCCharacterDB();
  State prompt;
  // Without a character database the client is asked to set a password, and Answer then refuses
  // the setting, since it needs the database too.
  prompt.state = characters != nullptr &&
                         characters->CheckCharacterPassword(gid, CCharacterDB::kAskPasswordSet)
                     ? State::kEnterPassword
                     : State::kSetPassword;
  prompt.seed = user.password_seed_;
  user.SendPacket(prompt);
}

bool CUserCharacterPasswordCommand::Answer(CUserProcess& user, const uint8_t* packet,
                                           int32_t length) {
  protocol::HEADER_CH_CHARACTER_PASSWORD request;
  if (!protocol::DecodePacket(packet, static_cast<size_t>(length), request)) return false;
  const protocol::Crypton& cipher = *Cipher();
  const uint32_t seed = user.password_seed_;
  uint32_t first = protocol::DecipherPasswordValue(cipher, request.first);
  // Takes the seed off: with seed 5000, a deciphered 6234 means 1234. A first value of 0 or 1 is
  // kept as it stands. The arithmetic is unsigned, so a value below the seed wraps to a large
  // number instead of going negative.
  if (first > 1) first -= seed;
  const uint32_t second = protocol::DecipherPasswordValue(cipher, request.second) - seed;
  // The character awaiting its password; an index past the list (nothing
  // was asked) names no character, which no password matches.
  const size_t index = user.password_index_;
  const CHARINFO* character = index < user.characters_.size() ? &user.characters_[index] : nullptr;
  const int32_t gid = character != nullptr ? character->GID : 0;
  CCharacterDB* characters = InstanceCCharacterDB();
  State answer;
  answer.seed = seed;

  if (request.request_type == protocol::HEADER_CH_CHARACTER_PASSWORD::kSet) {
    // A new value outside the valid range is answered as a failed setting.
    const bool set = InRange(second) && characters != nullptr && gid != 0 &&
                     characters->UpdateCharacterPassword(gid, static_cast<int32_t>(first),
                                                         static_cast<int32_t>(second));
    // Setting neither hands the character off nor marks it verified: a kEnter request has to
    // follow, and the same seed applies to it until the next prompt.
    answer.state = set ? State::kPasswordSet : State::kSetFailed;
    user.SendPacket(answer);
    return true;
  }
  if (request.request_type != protocol::HEADER_CH_CHARACTER_PASSWORD::kEnter) return true;

  // An out-of-range value counts as a wrong password without a database call.
  if (gid != 0 && InRange(first) && characters != nullptr &&
      characters->CheckCharacterPassword(gid, static_cast<int32_t>(first))) {
    const CHARINFO entered = *character;
    // The map name is the first 16 bytes of lastMap.
    const std::string map_name(entered.lastMap, std::find(entered.lastMap, entered.lastMap + 16, '\0'));
    const int32_t zsid = InstanceCMapInfoList().GetZSID(map_name.c_str(), entered.instanceZoneSID);
    if (zsid == -1) {
      MAIN_LOG("SelectCharacter - %s: Get Map SID Error MapName(%s)\n", entered.name,
               map_name.c_str());
      return false;
    }
    // No hand-off has happened here, so the slot stays unverified.
    if (!CUserSelectCommand::CheckReachable(user, entered.GID, map_name.c_str(),
                                            entered.instanceZoneSID)) {
      return true;
    }
    CZoneServerList* zones = InstanceCZoneServerList();
    const std::optional<ZoneServerEntry> zone =
        zones != nullptr ? zones->GetEntry(zsid) : std::nullopt;
    if (!zone || !CUserSelectCommand::HandOff(user, entered, map_name.c_str(), zsid, *zone)) {
      return false;
    }
    user.Disconnect(user.GetConnectionKey(), CUserProcess::kRefusalCloseDelayMs);
    // Recorded only once HandOff has succeeded; a failed one returned above.
    Verified()[static_cast<uint32_t>(entered.AID)].insert(entered.slot);
    return true;
  }
  // The first two wrong answers bring the count to 1 and 2 and keep the connection and seed; the
  // third is answered, then closes the connection after 2000 ms.
  if (++user.wrong_passwords_ >= kWrongPasswordsAllowed) {
    answer.state = State::kWrongThirdTime;
    user.SendPacket(answer);
    user.Disconnect(user.GetConnectionKey(), kWrongPasswordCloseMs);
    return true;
  }
  answer.state = State::kWrongPassword;
  user.SendPacket(answer);
  return true;
}
