// The table from a client packet id to the command that serves it. Each
// command family (process/user/CUser*Command) adds its rows once; the table
// is built on first use and read-only afterwards, so lookups are safe from
// any thread. CUserProcess dispatches every client packet through it.
#pragma once

#include <cstdint>
#include <unordered_map>

class CUserProcess;

class CUserCommandTable {
 public:
  // Serves one framed packet; false closes the connection.
  using Handler = bool (*)(CUserProcess& user, const uint8_t* packet, int32_t length);
  // When a command may run.
  enum class Gate {
    kAnyTime,   // also before the account server admitted the login
    kEntered,   // only once the login was admitted on this connection
  };
  struct Row {
    Handler handler;
    Gate gate;
  };

  // The table with every family's rows.
  static const CUserCommandTable& Get();

  // REQUIRES: no row for `id` yet (two families serving one id is a fault).
  void Add(uint16_t id, Handler handler, Gate gate);
  // The row of `id`, or null when no command serves it.
  const Row* Find(uint16_t id) const;

 private:
  CUserCommandTable() = default;

  std::unordered_map<uint16_t, Row> rows_;
};
