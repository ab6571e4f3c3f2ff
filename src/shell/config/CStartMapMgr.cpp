#include "shell/config/CStartMapMgr.h"

#include <cstring>
#include <utility>
#include <vector>

#include "framework/platform/SystemRandom.h"
#include "shell/lua/NLuaScriptRunner.h"

namespace {

using Lua = NLuaScriptRunner;

// A source that cannot be read draws 0: the first entry.
uint32_t Draw() {
  uint32_t value = 0;
  if (!platform::SystemRandom::Fill32(&value)) value = 0;
  return value & CStartMapMgr::kRandomMax;
}

void CopyName(char (&field)[16], const std::string& name) {
  // The limit of 15 leaves room for the terminator: a name of 20 characters keeps its first 15.
  // strlen also ends the copy at a zero byte inside the string.
  const size_t length = std::min(std::strlen(name.c_str()), sizeof field - 1);
  std::memcpy(field, name.c_str(), length);
  field[length] = '\0';
}

// SetStartmap(job, x, y, map, restart x, restart y, restart map), read as the
// last seven arguments of the call.
int SetStartmap(lua_State* state) {
  static constexpr const char* kErrors[7] = {
      "argument 1st is must string", "argument 2nd is must number",
      "argument 3rd is must number", "argument 4st is must string",
      "argument 5th is must number", "argument 6th is must number",
      "argument 7th is must string"};
  static constexpr bool kIsString[7] = {true, false, false, true, false, false, true};
  int index[7];
  for (int i = 0; i < 7; ++i) {
    index[i] = Lua::ArgumentFromEnd(state, 7, i + 1);
    const bool ok = kIsString[i] ? Lua::IsString(state, index[i]) : Lua::IsNumber(state, index[i]);
    // The first wrong argument ends the call with its own text, before anything is added.
    if (!ok) return Lua::Answer(state, false, kErrors[i]);
  }
  const std::optional<int32_t> job = CStartMapMgr::JobNumber(Lua::ToString(state, index[0]));
  // An unknown job name adds nothing, and the script still gets true with "good".
  if (job) {
    static_cast<CStartMapMgr*>(Lua::Context(state))
        ->Add(*job, Lua::ToInt32(state, index[1]), Lua::ToInt32(state, index[2]),
              Lua::ToString(state, index[3]), Lua::ToInt32(state, index[4]),
              Lua::ToInt32(state, index[5]), Lua::ToString(state, index[6]));
  }
  return Lua::Answer(state, true, "good");
}

}  // namespace

bool CStartMapMgr::CreateInstance() { return CreateInstanceIn(""); }

bool CStartMapMgr::CreateInstanceIn(const std::string& directory) {
  if (!CreateInstanceWith(directory)) return false;
  // The constructor only builds the path; the entries come from this call.
  if (!InstanceCStartMapMgr()->Load()) {
    DestroyInstance();
    return false;
  }
  return true;
}

CStartMapMgr::CStartMapMgr(const std::string& directory)
    : path_(directory.empty() ? std::string(kScriptName) : directory + "/" + kScriptName) {}

bool CStartMapMgr::Load() {
  static const std::vector<NLuaScriptRunner::Registration> kFunctions = {
      {"SetStartmap", SetStartmap}};
  return NLuaScriptRunner::Run(path_, "CStartMap", "CAccountConfigMgr", kFunctions, this);
}

std::optional<int32_t> CStartMapMgr::JobNumber(const std::string& name) {
  if (name == "NOVICE") return kJobNovice;
  if (name == "DO_SUMMONER") return kJobDoSummoner;
  return std::nullopt;
}

void CStartMapMgr::Add(int32_t job, int32_t start_x, int32_t start_y,
                       const std::string& start_map, int32_t restart_x, int32_t restart_y,
                       const std::string& restart_map) {
  StartMapEntry entry;
  entry.start_x = start_x;
  entry.start_y = start_y;
  CopyName(entry.start_map, start_map);
  entry.restart_x = restart_x;
  entry.restart_y = restart_y;
  CopyName(entry.restart_map, restart_map);
  // A place listed twice is stored twice and weighs double: with A, A and B, two draws in three
  // give A on average.
  entries_.emplace(job, entry);  // equal keys keep insertion order
}

std::optional<StartMapEntry> CStartMapMgr::GetStartMap(int32_t job) const {
  const auto [first, last] = entries_.equal_range(job);
  const size_t count = static_cast<size_t>(std::distance(first, last));
  if (count == 0) return std::nullopt;
  // A single entry is returned without using up a random number.
  if (count == 1) return first->second;
  return std::next(first, static_cast<std::ptrdiff_t>(UniformIndex(count)))->second;
}

size_t CStartMapMgr::UniformIndex(size_t count) {
  const uint64_t range = uint64_t{kRandomMax} + 1;
  // For count 3 the range 2147483648 leaves remainder 2, so limit is 2147483646 and the two
  // highest draws are rejected; otherwise indexes 0 and 1 would each own one draw more than index
  // 2. A count above range would make limit 0, and the loop would not end.
  const uint64_t limit = range - range % count;  // draws at or above it would bias
  for (;;) {
    const uint64_t draw = Draw();
    if (draw < limit) return static_cast<size_t>(draw % count);
  }
}
