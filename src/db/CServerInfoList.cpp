/*
 * Reads the server rows into a vector and answers lookups by scanning it. The constructor runs
 * Load and sets ok_ only if that succeeds, which is how the singleton's creation learns of a
 * failure. Load binds one set of buffers, then fetches, converts and appends row by row. The
 * lookups neither lock nor modify, so they rely on the list staying unchanged once loaded.
 */
#include "db/CServerInfoList.h"

#include "db/CopyBounded.h"

#include <cstring>

#include "db/DBStatementLog.h"
#include "framework/odbc/NODBCCall.h"
#include "framework/platform/MessageBox.h"
#include "framework/platform/Socket.h"

namespace {

// Copies the text into a field of N bytes, cut to N - 1 characters.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
  // CopyBounded writes no terminator, so the last byte is set here.
  CopyBounded(field, text, N - 1);
  field[N - 1] = '\0';
}

}  // namespace

CServerInfoList::CServerInfoList() {
  const DBStatus loaded = Load();
  if (!loaded.ok()) {
    platform::MessageBox::Show(loaded.error(), "serverinfo init fail");
    return;
  }
  ok_ = true;
}

DBStatus CServerInfoList::Load() {
  NODBCCall handler("global");
  handler.AllowRepeat();
  const DBOutcome outcome = handler.Execute("{call GetServerInfo2}").outcome();
  // An empty result is a success, so ok_ becomes true with no rows.
  if (outcome == DBOutcome::kNoData) return DBStatus::Success();
  if (outcome == DBOutcome::kError) {
    // The text is taken before Invalidate drops the statement.
    DBStatus failed = DBStatus::Error(handler.GetErrorText());
    handler.Invalidate();
    return failed;
  }
  // Indexed by column number, so slots 0, 3, 7 and 8 stay unused.
  int32_t ints[10];
  char ip[50];
  char name[20];
  char ip2[50];
  // With an indicator a NULL column leaves its cleared buffer as it is.
  DBLength indicators[10];
  for (uint16_t column : {1, 2, 4, 5, 6, 9}) {
    handler.BindColumn(column, &ints[column], &indicators[column]);
  }
  handler.BindColumn(3, ip, sizeof ip, &indicators[3]);
  handler.BindColumn(7, name, sizeof name, &indicators[7]);
  handler.BindColumn(8, ip2, sizeof ip2, &indicators[8]);
  for (;;) {
    // Cleared before each fetch; otherwise a NULL column would keep the previous row's value.
    std::memset(ints, 0, sizeof ints);
    std::memset(ip, 0, sizeof ip);
    std::memset(name, 0, sizeof name);
    std::memset(ip2, 0, sizeof ip2);
    const DBOutcome fetched = handler.Fetch().outcome();
    if (fetched == DBOutcome::kNoData) return DBStatus::Success();
    if (fetched == DBOutcome::kError) {
      DBStatus failed = DBStatus::Error(handler.GetErrorText());
      handler.Invalidate();
      return failed;
    }
    SERVERINFO row{};
    row.SID = ints[1];
    row.type = ints[2];
    CopyText(row.ipText, ip);
    row.ip = platform::Socket::AddressFromText(row.ipText);
    row.port = ints[4];
    row.parentSID = ints[5];
    row.column6 = ints[6];
    CopyBounded(row.name, name, 24);
    CopyText(row.ip2Text, ip2);
    row.ip2 = row.ip2Text[0] == '\0' ? 0 : platform::Socket::AddressFromText(row.ip2Text);
    row.port2 = ints[9];
    rows_.push_back(row);
  }
}

int32_t CServerInfoList::GetLocalSID(uint32_t ip, int32_t type) const {
  int32_t sid = 0;
  for (const SERVERINFO& row : rows_) {
    const bool address = row.ip == ip || (row.ip2 != 0 && row.ip2 == ip);
    const bool kind = row.type == SERVERINFO::kAnyType || row.type == type;
    // No early return: a later match overwrites an earlier one.
    if (address && kind) sid = row.SID;
  }
  return sid;
}

std::optional<SERVERINFO> CServerInfoList::GetServerInfo(int32_t sid) const {
  for (const SERVERINFO& row : rows_) {
    if (row.SID == sid) return row;
  }
  return std::nullopt;
}

std::vector<SERVERINFO> CServerInfoList::GetServerInfoList(int32_t type, int32_t parent_sid) const {
  std::vector<SERVERINFO> matching;
  for (const SERVERINFO& row : rows_) {
    if (row.type == type && row.parentSID == parent_sid) matching.push_back(row);
  }
  return matching;
}
