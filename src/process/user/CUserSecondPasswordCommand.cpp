#include "process/user/CUserSecondPasswordCommand.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "db/CSecondPasswdMgr.h"
#include "framework/core/LogMacros.h"
#include "framework/platform/CodePage.h"
#include "process/CPasswordGuessBudget.h"
#include "process/CUserList.h"
#include "process/CUserProcess.h"
#include "process/user/ClientRoutes.h"
#include "protocol/ClientEnterPackets.h"
#include "protocol/ClientSecondPasswordPackets.h"
#include "protocol/Packet.h"
#include "shell/config/ServerSettings.h"

namespace {

using State = protocol::HEADER_HC_SECOND_PASSWD_STATE;
using Code = CSecondPasswdMgr::Code;
// The same delay as the connection's other refusals, leaving time for the last packet to go out
// before the close.
constexpr uint32_t kCloseDelayMs = CUserProcess::kRefusalCloseDelayMs;


// A nonzero seed must be the one just stored through SetUserSeed, because the client's next key
// positions are decoded with the stored value. Seed 0 accompanies answers such as a passed check,
// after which no code is expected.
void SendStatePacket(CUserProcess& user, uint32_t seed, uint32_t aid, uint16_t state) {
  State packet;
  packet.seed = seed;
  packet.aid = aid;
  packet.state = state;
  user.SendPacket(packet);
}

// Works for answer packets that have both a result and a seed. Available fills its answer itself
// and sets no seed.
template <class Answer>
void SendAnswer(CUserProcess& user, uint16_t result, uint32_t seed) {
  Answer answer;
  answer.result = result;
  answer.seed = seed;
  user.SendPacket(answer);
}

// The record of the account a request names; none when it names another
// account than the connection's, or the account has left the world.
std::optional<UserRecord> RecordOf(CUserProcess& user, uint32_t packet_aid) {
  CUserList* users = InstanceCUserList();
  if (packet_aid == 0 || packet_aid != user.GetAID()) return std::nullopt;
  return users->Get(packet_aid);
}

// Marks the account passed; `not_used` sets (1) or clears (0) its not-used
// flag, or leaves it (-1). Returns the flag as stored.
uint8_t MarkPassed(UserRecord& record, int not_used) {
  if (not_used >= 0) record.second_password_unused = static_cast<uint8_t>(not_used);
  record.second_password_passed = 1;
  InstanceCUserList()->Put(record.aid, record);
  return record.second_password_unused;
}

// The end of making or changing a code: a refusal answers with a fresh
// seed; success marks the account passed, answers with seed 0 and offers
// the keypad again (state 1).
template <class Answer>
bool FinishCodeChange(CUserProcess& user, CSecondPasswdMgr& mgr, UserRecord& record,
                      uint16_t result) {
  // The record must already have been fetched by the caller, as its aid names the account for both
  // answers.
  const uint32_t aid = record.aid;
  // The refusal leaves the connection open, and the new seed lets the client try again at once.
  if (result != Answer::kDone) {
    SendAnswer<Answer>(user, result, mgr.SetUserSeed(aid));
    return true;
  }
  MarkPassed(record, -1);
  // The result goes out before the state packet, so the client learns that the change worked
  // before the keypad is offered again.
  SendAnswer<Answer>(user, Answer::kDone, 0);
  SendStatePacket(user, mgr.SetUserSeed(aid), aid,
                  State::kStatus1);
  return true;
}

// The missing-record answer of the code-carrying requests.
bool RefuseMissingUser(CUserProcess& user, const char* name, uint32_t aid) {
  MAIN_LOG("%s - Not Exists User. AID(%d)", name, static_cast<int32_t>(aid));
  // The refusal closes the connection itself after the delay. Returning true keeps the dispatcher
  // from closing it at once, and lets callers return this result directly.
  user.RefuseForSecondPassword(kCloseDelayMs);
  return true;
}

// The seed must be the one the client's keypad was built from. An empty result means the positions
// gave no code; what to answer is left to the caller.
std::optional<Code> DecodeCode(const char* name, uint32_t aid, uint32_t seed,
                               const protocol::KeyPositions& keys) {
  std::optional<Code> code = CSecondPasswdMgr::RandNumSeq(seed, keys);
  if (!code) MAIN_LOG("%s - Make SecondPWD Failed, AID[%d]", name, static_cast<int32_t>(aid));
  return code;
}

// What the database said of an entered code. A failed call (the database
// failed, or no connection of the pool was free) says nothing about the code.
enum class Confirmation { kRight, kWrong, kCallFailed };

// The confirmation of `confirm`; a failed call is logged.
Confirmation Confirmed(const char* name, uint32_t aid, const DBResult<int32_t>& confirm) {
  if (!confirm.ok()) {
    MAIN_LOG("%s - SecondPWD Error, AID[%d]", name, static_cast<int32_t>(aid));
    return Confirmation::kCallFailed;
  }
  return confirm.value() != 0 ? Confirmation::kRight : Confirmation::kWrong;
}

// The four digits, in order and together, inside the account's birth data.
bool InBirthData(const UserRecord& record, const Code& code) {
  const char* text = reinterpret_cast<const char*>(record.birth_block);
  // strnlen stops at the end of the block, so birth data that fills it without a terminator is
  // still read within bounds.
  const std::string_view birth(text, strnlen(text, sizeof record.birth_block));
  // With birth text 12345678 the code 3456 is found and refused, while 1357 is not, because its
  // digits do not stand together. Empty birth text matches no code.
  return birth.find(code.data(), 0, protocol::SecondPasswordKeypad::kCodeLength) !=
         std::string_view::npos;
}

// The outcome of the code rules, kept apart from the packets because each request maps it to
// result codes of its own.
enum class NewCode { kAllowed, kRestricted, kInBirthData };

// Whether `code` may be the account's code; a refusal is logged.
NewCode CheckNewCode(CSecondPasswdMgr& mgr, const char* name, const UserRecord& record,
                     const Code& code) {
  const int32_t aid = static_cast<int32_t>(record.aid);
  // Tested first, so a code that breaks both rules is reported as restricted.
  if (mgr.IsRestricted(code.data())) {
    MAIN_LOG("%s - Input the Restrict SecondPWD Error, AID[%d]", name, aid);
    return NewCode::kRestricted;
  }
  if (InBirthData(record, code)) {
    MAIN_LOG("%s - Input SecondPWD same User Birth Data, AID[%d]", name, aid);
    return NewCode::kInBirthData;
  }
  return NewCode::kAllowed;
}

const PasswordBudget& Budget() { return GetServerSettings().second_password_budget; }

bool IsLockedOut(uint32_t aid) {
  return CUserSecondPasswordCommand::GuessBudget().IsLocked(aid, Budget());
}

// A failure counts toward the account's three-strike limit wherever it was
// entered, also when the connection that asked is gone; a wrong code
// (`guess`) counts toward its budget too. A confirmation the database could
// not make is no guess: it never spends the budget, so a database outage
// locks no account out. The connection that reached either closes, and
// nothing it sends after is served (`current`: that connection is still the
// one served).
void CountWrongCode(CUserProcess& user, CSecondPasswdMgr& mgr, uint32_t aid, bool current,
                    bool guess = true) {
  bool end = mgr.CountFailure(aid);
  if (guess && CUserSecondPasswordCommand::GuessBudget().CountWrong(aid, Budget())) {
    MAIN_LOG_ALWAYS("[STEP] SecondPW locked - AID[%d]: %d wrong codes within %d s; refused for %d s",
                    static_cast<int32_t>(aid), Budget().limit, Budget().window_seconds,
                    Budget().lockout_seconds);
    end = true;
  }
  if (end && current) user.StopServing(kCloseDelayMs);
}

// The answer to an entered code: state 0 marks the account passed, any
// other state offers a fresh seed and counts a failure (a wrong code when
// `guess`). Nothing is passed or answered for a connection that is gone.
void AnswerEnteredCode(CUserProcess& user, uint32_t aid, uint16_t state, bool current,
                       bool guess = true) {
  CSecondPasswdMgr* mgr = InstanceCSecondPasswdMgr();
  if (mgr == nullptr) return;
  if (state == State::kPassed) {
    if (!current) return;
    if (std::optional<UserRecord> record = RecordOf(user, aid)) MarkPassed(*record, -1);
    SendStatePacket(user, 0, aid, State::kPassed);
    return;
  }
  // The answer goes out before the close: it still offers a fresh seed.
  if (current) SendStatePacket(user, mgr->SetUserSeed(aid), aid, state);
  CountWrongCode(user, *mgr, aid, current, guess);
}

// What a code-proven request found on a work thread: the confirmation and,
// when the code was right, the change it asked for.
struct ProvenChange {
  DBResult<int32_t> confirm;
  DBResult<int32_t> change;
};
using ChangeCall = DBResult<int32_t> (*)(uint32_t, const char*);

// Confirms `code` off the process-manager thread and, when it is right,
// makes the change with `change_code` (null: none); then `finish` runs on
// the process-manager thread with what was found. A wrong code, or a
// confirmation the database could not make, has been counted by then.
void ProveThenChange(CUserProcess& user, const char* name, uint32_t aid, const Code& code,
                     ChangeCall change, const Code& change_code,
                     std::function<void(const ProvenChange&, bool confirmed, bool current)> finish) {
  auto found = std::make_shared<ProvenChange>();
  user.CheckPassword(
      [found, aid, code, change, change_code] {
        found->confirm = CSecondPasswdMgr::ConfirmOnPool(aid, code.data());
        if (change != nullptr && found->confirm.ok() && found->confirm.value() != 0) {
          found->change = change(aid, change_code.data());
        }
      },
      [&user, name, aid, found, finish = std::move(finish)](bool current) {
        CSecondPasswdMgr* mgr = InstanceCSecondPasswdMgr();
        if (mgr == nullptr) return;
        const Confirmation said = Confirmed(name, aid, found->confirm);
        if (said != Confirmation::kRight) {
          CountWrongCode(user, *mgr, aid, current, said == Confirmation::kWrong);
        }
        finish(*found, said == Confirmation::kRight, current);
      });
}

// The refusal of a request from an account whose budget is spent: the
// request's failure answer without a seed, and the connection ends.
template <class Answer>
bool RefuseLockedOut(CUserProcess& user) {
  SendAnswer<Answer>(user, Answer::kFailed, 0);
  user.StopServing(kCloseDelayMs);
  return true;
}

// The start of a request proven by the current code: the account's seed is
// spent, a locked account is refused (`refused`), and the code is decoded
// (none when it does not decode).
struct Proof {
  bool refused = false;
  uint32_t seed = 0;
  std::optional<Code> code;
};

template <class Answer>
Proof TakeProof(CUserProcess& user, CSecondPasswdMgr& mgr, const char* name, uint32_t aid,
                const protocol::KeyPositions& keys) {
  Proof proof;
  proof.seed = mgr.GetUserSeed(aid, true);
  if (IsLockedOut(aid)) {
    proof.refused = RefuseLockedOut<Answer>(user);
    return proof;
  }
  proof.code = DecodeCode(name, aid, proof.seed, keys);
  return proof;
}

}  // namespace

CPasswordGuessBudget& CUserSecondPasswordCommand::GuessBudget() {
  static CPasswordGuessBudget budget;  // process-manager thread only
  return budget;
}

void CUserSecondPasswordCommand::AddTo(ClientRoutes& routes) {
  using Gate = ClientRoutes::Gate;
  routes.On<protocol::HEADER_CH_SECOND_PASSWD_ACK>(&Acknowledge, Gate::kEntered);
  routes.On<protocol::HEADER_CH_MAKE_SECOND_PASSWD>(&MakeCode, Gate::kEntered);
  routes.On<protocol::HEADER_CH_DELETE_SECOND_PASSWD>(&DeleteCode, Gate::kEntered);
  routes.On<protocol::HEADER_CH_EDIT_SECOND_PASSWD>(&EditCode, Gate::kEntered);
  routes.On<protocol::HEADER_CH_NOT_AVAILABLE_SECOND_PASSWD>(&NotAvailable, Gate::kEntered);
  routes.On<protocol::HEADER_CH_AVAILABLE_SECOND_PASSWD>(&Available, Gate::kEntered);
}

void CUserSecondPasswordCommand::SendState(CUserProcess& user, uint8_t passed) {
  CSecondPasswdMgr* mgr = InstanceCSecondPasswdMgr();
  if (mgr == nullptr) return;  // a test without the manager
  CUserList* users = InstanceCUserList();
  const uint32_t aid = user.GetAID();
  const int32_t a = static_cast<int32_t>(aid);
  uint32_t seed = mgr->SetUserSeed(aid);
  const DBResult<int32_t> status = mgr->GetUserStatusInfo(aid);
  const bool not_used = status.ok() && status.value() == CSecondPasswdMgr::kStatusNotUsed;
  uint16_t state = State::kPassed;
  if (mgr->IsNoCheckAddress(user.GetPeerAddress()) || !mgr->IsEnabled() || passed == 1) {
    std::optional<UserRecord> record = users->Get(aid);
    if (!record) {
      MAIN_LOG("[STEP] SecondPW_Error - (BAN_UNFAIR:%d) AID(%d)", 0, a);
      user.RefuseForSecondPassword(kCloseDelayMs);
      return;
    }
    seed = 0;
    state = MarkPassed(*record, not_used ? 1 : -1) != 0 ? State::kNotUsed : State::kPassed;
  } else if (!status.ok()) {
    MAIN_LOG("[STEP] GetUserStatusInfo DB Error. AID[%d]", a);
    seed = 0;
    state = State::kWrongCode;
  } else {
    switch (status.value()) {
      case CSecondPasswdMgr::kStatusNoRow:
      case CSecondPasswdMgr::kStatusNoCode:
        state = State::kStatus0;
        break;
      case CSecondPasswdMgr::kStatusCodeSet:
        state = State::kStatus1;
        break;
      case CSecondPasswdMgr::kStatusChangeCode:
        state = State::kStatus2;
        break;
      case CSecondPasswdMgr::kStatusNotUsed: {
        std::optional<UserRecord> record = users->Get(aid);
        if (!record) {
          user.RefuseForSecondPassword(kCloseDelayMs);
          MAIN_LOG("SecondPW_Error - (BAN_UNFAIR:%d) AID(%d)", 0, a);
          return;
        }
        MarkPassed(*record, 1);
        seed = 0;
        state = State::kNotUsed;
        break;
      }
      default:
        state = State::kPassed;
        break;
    }
  }
  SendStatePacket(user, seed, aid, state);
}

bool CUserSecondPasswordCommand::Acknowledge(CUserProcess& user,
                                             const protocol::HEADER_CH_SECOND_PASSWD_ACK& request) {
  static constexpr const char* kName = "CUserProcess::ProcessPacket_CH_Second_Passwd_Ack";
  CSecondPasswdMgr* mgr = InstanceCSecondPasswdMgr();
  if (mgr == nullptr) return false;
  std::optional<UserRecord> record = RecordOf(user, request.aid);
  if (!record) {
    MAIN_LOG("CH_SecondPW_ACK : g_UserList.Get() Failed. AID(%d)", static_cast<int32_t>(request.aid));
    user.RefuseForSecondPassword(kCloseDelayMs);
    return true;
  }
  const uint32_t aid = request.aid;
  const uint32_t seed = mgr->GetUserSeed(aid, true);
  if (seed == 0) {
    user.RefuseForSecondPassword(kCloseDelayMs);
    MAIN_LOG("%s - Wrong SecondPW Seed Value, AID[%d]", kName, static_cast<int32_t>(aid));
    return true;
  }
  if (IsLockedOut(aid)) {
    SendStatePacket(user, 0, aid, State::kWrongCode);
    user.StopServing(kCloseDelayMs);
    return true;
  }
  uint16_t state = State::kWrongCode;
  if (const std::optional<Code> code = DecodeCode(kName, aid, seed, request.keys)) {
    switch (CheckNewCode(*mgr, kName, *record, *code)) {
      case NewCode::kRestricted: state = State::kRestrictedCode; break;
      case NewCode::kInBirthData: state = State::kCodeInBirthData; break;
      case NewCode::kAllowed: {
        auto confirm = std::make_shared<DBResult<int32_t>>();
        const Code entered = *code;
        user.CheckPassword(
            [confirm, aid, entered] { *confirm = CSecondPasswdMgr::ConfirmOnPool(aid, entered.data()); },
            [&user, confirm, aid](bool current) {
              const Confirmation said = Confirmed(kName, aid, *confirm);
              AnswerEnteredCode(user, aid,
                                said == Confirmation::kRight ? State::kPassed : State::kWrongCode,
                                current, said == Confirmation::kWrong);
            });
        return true;
      }
    }
  }
  AnswerEnteredCode(user, aid, state, true);
  return true;
}

bool CUserSecondPasswordCommand::MakeCode(CUserProcess& user,
                                          const protocol::HEADER_CH_MAKE_SECOND_PASSWD& request) {
  static constexpr const char* kName = "CUserProcess::ProcessPacket_CH_MAKE_Second_Passwd";
  using Answer = protocol::HEADER_HC_MAKE_SECOND_PASSWD;
  CSecondPasswdMgr* mgr = InstanceCSecondPasswdMgr();
  if (mgr == nullptr) return false;
  std::optional<UserRecord> record = RecordOf(user, request.aid);
  if (!record) return RefuseMissingUser(user, kName, request.aid);
  const uint32_t aid = request.aid;
  const uint32_t seed = mgr->GetUserSeed(aid, true);
  if (seed == 0) {
    user.RefuseForSecondPassword(kCloseDelayMs);
    MAIN_LOG("%s - User Random Seed Value Not Found. AID(%d)", kName, static_cast<int32_t>(aid));
    return true;
  }
  uint16_t result = Answer::kUndecodable;
  if (const std::optional<Code> code = DecodeCode(kName, aid, seed, request.keys)) {
    switch (CheckNewCode(*mgr, kName, *record, *code)) {
      case NewCode::kRestricted: result = Answer::kRestrictedCode; break;
      case NewCode::kInBirthData: result = Answer::kCodeInBirthData; break;
      case NewCode::kAllowed: {
        const DBResult<int32_t> made = mgr->MakeCode(aid, code->data());
        if (!made.ok()) {
          MAIN_LOG("%s - Make SecondPWD DB FAILED, AID[%d]", kName, static_cast<int32_t>(aid));
          result = Answer::kUndecodable;
        } else {
          result = made.value() != 0 ? Answer::kDone : Answer::kFailed;
        }
        break;
      }
    }
  }
  return FinishCodeChange<Answer>(user, *mgr, *record, result);
}

bool CUserSecondPasswordCommand::DeleteCode(
    CUserProcess& user, const protocol::HEADER_CH_DELETE_SECOND_PASSWD& request) {
  static constexpr const char* kName = "CUserProcess::ProcessPacket_CH_DELETE_Second_Passwd";
  using Answer = protocol::HEADER_HC_DELETE_SECOND_PASSWD;
  CSecondPasswdMgr* mgr = InstanceCSecondPasswdMgr();
  if (mgr == nullptr) return false;
  if (!RecordOf(user, request.aid)) return RefuseMissingUser(user, kName, request.aid);
  const uint32_t aid = request.aid;
  const Proof proof = TakeProof<Answer>(user, *mgr, kName, aid, request.keys);
  if (proof.refused) return true;
  if (!proof.code) {
    SendAnswer<Answer>(user, Answer::kFailed, mgr->SetUserSeed(aid));
    return true;
  }
  ProveThenChange(user, kName, aid, *proof.code, &CSecondPasswdMgr::DeleteCodeOnPool, *proof.code,
                  [&user, aid](const ProvenChange& found, bool confirmed, bool current) {
    CSecondPasswdMgr* manager = InstanceCSecondPasswdMgr();
    if (confirmed && !found.change.ok()) {
      MAIN_LOG("%s - Delete SecondPWD DB FAILED, AID[%d]", kName, static_cast<int32_t>(aid));
    }
    if (!current || manager == nullptr) return;
    if (!confirmed || !found.change.ok() || found.change.value() == 0) {
      SendAnswer<Answer>(user, Answer::kFailed, manager->SetUserSeed(aid));
      return;
    }
    manager->SetUserSeed(aid);  // the next request's seed, offered with the next state
    SendAnswer<Answer>(user, Answer::kDone, 0);
  });
  return true;
}

bool CUserSecondPasswordCommand::EditCode(CUserProcess& user,
                                          const protocol::HEADER_CH_EDIT_SECOND_PASSWD& request) {
  static constexpr const char* kName = "CUserProcess::ProcessPacket_CH_EDIT_Second_Passwd";
  using Answer = protocol::HEADER_HC_EDIT_SECOND_PASSWD;
  CSecondPasswdMgr* mgr = InstanceCSecondPasswdMgr();
  if (mgr == nullptr) return false;
  std::optional<UserRecord> record = RecordOf(user, request.aid);
  if (!record) return RefuseMissingUser(user, kName, request.aid);
  const uint32_t aid = request.aid;
  const Proof proof = TakeProof<Answer>(user, *mgr, kName, aid, request.current_keys);
  if (proof.refused) return true;
  const uint32_t seed = proof.seed;
  const std::optional<Code>& current = proof.code;
  if (!current) {
    SendAnswer<Answer>(user, Answer::kFailed, mgr->SetUserSeed(aid));
    user.Disconnect(user.GetConnectionKey(), kCloseDelayMs);
    return true;
  }
  // The current code is confirmed first; the new one is decoded and checked
  // only then, and its hash made by a second check.
  const protocol::KeyPositions new_keys = request.new_keys;
  ProveThenChange(user, kName, aid, *current, nullptr, *current,
                  [&user, aid, seed, new_keys](const ProvenChange&, bool confirmed, bool live) {
    CSecondPasswdMgr* manager = InstanceCSecondPasswdMgr();
    std::optional<UserRecord> now = live ? RecordOf(user, aid) : std::nullopt;
    if (manager == nullptr || !now) return;
    if (!confirmed) {
      FinishCodeChange<Answer>(user, *manager, *now, Answer::kFailed);
      return;
    }
    const std::optional<Code> next = DecodeCode(kName, aid, seed, new_keys);
    if (!next) {
      FinishCodeChange<Answer>(user, *manager, *now, Answer::kFailed);
      return;
    }
    switch (CheckNewCode(*manager, kName, *now, *next)) {
      case NewCode::kRestricted:
        FinishCodeChange<Answer>(user, *manager, *now, Answer::kRestrictedCode);
        return;
      case NewCode::kInBirthData:
        FinishCodeChange<Answer>(user, *manager, *now, Answer::kCodeInBirthData);
        return;
      case NewCode::kAllowed:
        break;
    }
    auto edited = std::make_shared<DBResult<int32_t>>();
    const Code code = *next;
    user.CheckPassword(
        [edited, aid, code] { *edited = CSecondPasswdMgr::EditCodeOnPool(aid, code.data()); },
        [&user, edited, aid](bool live_now) {
          if (!edited->ok()) {
            MAIN_LOG("%s - Edit SecondPWD DB FAILED, AID[%d]", kName, static_cast<int32_t>(aid));
          }
          CSecondPasswdMgr* edit_mgr = InstanceCSecondPasswdMgr();
          std::optional<UserRecord> edited_record = live_now ? RecordOf(user, aid) : std::nullopt;
          if (edit_mgr == nullptr || !edited_record) return;
          FinishCodeChange<Answer>(user, *edit_mgr, *edited_record,
                                   edited->ok() && edited->value() != 0 ? Answer::kDone : Answer::kFailed);
        });
  });
  return true;
}

bool CUserSecondPasswordCommand::NotAvailable(
    CUserProcess& user, const protocol::HEADER_CH_NOT_AVAILABLE_SECOND_PASSWD& request) {
  static constexpr const char* kName =
      "CUserProcess::ProcessPacket_CH_NOT_Available_Second_Passwd";
  using Answer = protocol::HEADER_HC_NOT_AVAILABLE_SECOND_PASSWD;
  CSecondPasswdMgr* mgr = InstanceCSecondPasswdMgr();
  if (mgr == nullptr) return false;
  if (!mgr->IsNotUsedOptionOn()) {
    user.RefuseForSecondPassword(0);
    MAIN_LOG("%s AID[%d]",  // Korean, written in code page 949
             platform::CodePage::Utf8ToCp949("본섭에서 세컨드 비번 이용안하기 기능을 사용할 수 없음.")
                 .c_str(),
             static_cast<int32_t>(request.aid));
    return true;
  }
  std::optional<UserRecord> record = RecordOf(user, request.aid);
  if (!record) return RefuseMissingUser(user, kName, request.aid);
  const uint32_t aid = request.aid;
  const Proof proof = TakeProof<Answer>(user, *mgr, kName, aid, request.keys);
  if (proof.refused) return true;
  if (!proof.code) {
    SendAnswer<Answer>(user, Answer::kFailed, mgr->SetUserSeed(aid));
    return true;
  }
  ProveThenChange(user, kName, aid, *proof.code, &CSecondPasswdMgr::NotAvailableOnPool, *proof.code,
                  [&user, aid](const ProvenChange& found, bool confirmed, bool current) {
    CSecondPasswdMgr* manager = InstanceCSecondPasswdMgr();
    if (confirmed && !found.change.ok()) {
      MAIN_LOG("%s - Delete SecondPWD DB FAILED, AID[%d]", kName, static_cast<int32_t>(aid));
    }
    std::optional<UserRecord> now = current ? RecordOf(user, aid) : std::nullopt;
    if (manager == nullptr || !now) return;
    const bool done = confirmed && found.change.ok() && found.change.value() != 0;
    if (done) MarkPassed(*now, 1);
    SendAnswer<Answer>(user, done ? Answer::kDone : Answer::kFailed, manager->SetUserSeed(aid));
  });
  return true;
}

bool CUserSecondPasswordCommand::Available(
    CUserProcess& user, const protocol::HEADER_CH_AVAILABLE_SECOND_PASSWD& request) {
  static constexpr const char* kName = "CUserProcess::ProcessPacket_CH_Available_Second_Passwd";
  using Answer = protocol::HEADER_HC_AVAILABLE_SECOND_PASSWD;
  CSecondPasswdMgr* mgr = InstanceCSecondPasswdMgr();
  if (mgr == nullptr) return false;
  std::optional<UserRecord> record = RecordOf(user, request.aid);
  if (!record) return RefuseMissingUser(user, kName, request.aid);
  const DBResult<int32_t> switched = mgr->Available(request.aid);
  Answer answer;
  if (!switched.ok()) {
    MAIN_LOG("%s - Delete SecondPWD DB FAILED, AID[%d]", kName, static_cast<int32_t>(request.aid));
    answer.result = Answer::kDatabaseFailure;
  } else {
    // The not-used flag is cleared; the passed byte stays as it is: using a
    // code again proves nothing, so an account that has not entered its code
    // still has to.
    record->second_password_unused = 0;
    InstanceCUserList()->Put(record->aid, *record);
    answer.result = Answer::kDone;
  }
  user.SendPacket(answer);
  return true;
}
