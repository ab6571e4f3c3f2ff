// The start maps of new characters, per job, as startmap.lua lists them. Filled
// on the main thread during start-up and read-only afterwards, when the
// process-manager thread draws from it while making characters.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "framework/core/NSingleton.h"

// Where a character starts and where it restarts. Map names are 16-byte fields:
// at most 15 characters and a terminating zero.
struct StartMapEntry {
  int32_t start_x = 0;
  int32_t start_y = 0;
  char start_map[16] = {};
  int32_t restart_x = 0;
  int32_t restart_y = 0;
  char restart_map[16] = {};
};

class CStartMapMgr : public NSingleton<CStartMapMgr> {
 public:
  static constexpr const char* kScriptName = "startmap.lua";
  static constexpr int32_t kJobNovice = 0;
  static constexpr int32_t kJobDoSummoner = 4218;

  // Runs startmap.lua of the working directory (or of `directory`).
  static bool CreateInstance();
  static bool CreateInstanceIn(const std::string& directory);

  explicit CStartMapMgr(const std::string& directory = "");
  virtual ~CStartMapMgr() = default;
  CStartMapMgr(const CStartMapMgr&) = delete;
  CStartMapMgr& operator=(const CStartMapMgr&) = delete;
  bool IsOk() const { return true; }

  // Runs the script; failures are shown in boxes titled "CStartMap".
  bool Load();

  // The job number of a job name of the script (exact comparison), or none.
  static std::optional<int32_t> JobNumber(const std::string& name);
  // Appends an entry for the job; names longer than 15 characters are cut.
  void Add(int32_t job, int32_t start_x, int32_t start_y, const std::string& start_map,
           int32_t restart_x, int32_t restart_y, const std::string& restart_map);

  // None when the job has no entry; otherwise one of its entries, each with
  // the same chance.
  std::optional<StartMapEntry> GetStartMap(int32_t job) const;
  size_t CountForTest(int32_t job) const { return entries_.count(job); }

  // The draws of GetStartMap: numbers from 0 to kRandomMax, from the
  // server's random source (platform::SystemRandom).
  static constexpr uint32_t kRandomMax = 0x7FFFFFFF;
  // A uniform index below `count` from the draws, rejecting the draws that
  // would favour the low indexes. REQUIRES: count >= 1.
  static size_t UniformIndex(size_t count);

 private:
  std::string path_;
  std::multimap<int32_t, StartMapEntry> entries_;  // entries of one job in insertion order
};

inline CStartMapMgr* InstanceCStartMapMgr() { return CStartMapMgr::Guaranteed("CStartMapMgr"); }
