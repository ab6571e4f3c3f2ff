// The client's routes: from a packet id to the command that serves it, with
// the packet's struct. Each command family (process/user/CUser*Command) adds
// its routes once, one line a packet; the table is built on first use and
// read-only afterwards, so lookups are safe from any thread. CUserProcess
// dispatches every client packet through it, on the process-manager thread.
#pragma once

#include "protocol/PacketRoutes.h"

class CUserProcess;

// When a client command may run.
enum class ClientGate {
  kAnyTime,  // also before the account server admitted the login
  kEntered,  // only once the login was admitted on this connection
  // Admitted, and no character handed to a zone server on this connection
  // yet: the requests that change or select characters. After a hand-off
  // they are out of order and close the connection, like any request made
  // before its time.
  kBeforeHandOff,
};

class ClientRoutes : public protocol::PacketRoutes<CUserProcess, ClientGate> {
 public:
  using Gate = ClientGate;

  // The table with every family's routes.
  static const ClientRoutes& Get();

 private:
  ClientRoutes() = default;
};
