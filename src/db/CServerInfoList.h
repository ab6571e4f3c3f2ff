// The world's server list, loaded once from the "global" database when the
// instance is made in start-up and read-only afterwards: it is filled before
// the threads that read it run, so readers on any thread take no lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/SERVERINFO.h"
#include "framework/core/NSingleton.h"
#include "framework/odbc/DBResult.h"

class CServerInfoList : public NSingleton<CServerInfoList> {
 public:
  // Makes the instance and loads the list; a failed load shows its text in
  // a message box titled "serverinfo init fail" and creation fails.
  static bool CreateInstance() { return CreateInstanceWith(); }
  virtual ~CServerInfoList() = default;

  bool IsOk() const { return ok_; }

  // Runs GetServerInfo2 and appends every row; no rows succeed. An error
  // carries the diagnostic text of a failed execution or fetch.
  DBStatus Load();

  // Id of the last row whose address or nonzero second address is `ip` and
  // whose kind is `type` or kAnyType; 0 when none.
  int32_t GetLocalSID(uint32_t ip, int32_t type) const;
  // A copy of the first row with id `sid`.
  std::optional<SERVERINFO> GetServerInfo(int32_t sid) const;
  // Every row of kind `type` answering to `parent_sid`, in list order.
  std::vector<SERVERINFO> GetServerInfoList(int32_t type, int32_t parent_sid) const;

  const std::vector<SERVERINFO>& rows() const { return rows_; }

 private:
  friend class NSingleton<CServerInfoList>;
  CServerInfoList();

  bool ok_ = false;
  std::vector<SERVERINFO> rows_;
};

inline CServerInfoList* InstanceCServerInfoList() { return CServerInfoList::Guaranteed("CServerInfoList"); }
