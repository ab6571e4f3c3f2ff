// The client's routes: from a packet id to the command that serves it, with
// the packet's struct. Each command family (process/user/CUser*Command) adds
// its routes once, one line a packet; the table is built on first use and
// read-only afterwards, so lookups are safe from any thread. CUserProcess
// dispatches every client packet through it, on the process-manager thread.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "protocol/Packet.h"

class CUserProcess;

class CUserCommandTable {
 public:
  // Serves one decoded packet; false closes the connection.
  template <class P>
  using Handler = bool (*)(CUserProcess& user, const P& packet);
  // When a command may run.
  enum class Gate {
    kAnyTime,   // also before the account server admitted the login
    kEntered,   // only once the login was admitted on this connection
  };
  class Row {
   public:
    Gate gate() const { return gate_; }
    // Decodes the framed packet and hands it to the command. A packet that
    // does not decode as its struct is served by nobody: false, the
    // connection closes.
    bool Serve(CUserProcess& user, const uint8_t* packet, int32_t length) const {
      return serve_(user, handler_, packet, length);
    }

   private:
    friend class CUserCommandTable;
    using Erased = void (*)();
    using Serve_ = bool (*)(CUserProcess&, Erased, const uint8_t*, int32_t);

    template <class P>
    static bool DecodeAndServe(CUserProcess& user, Erased handler, const uint8_t* packet,
                               int32_t length) {
      P decoded;
      if (length < 0 || !protocol::DecodePacket(packet, static_cast<size_t>(length), decoded)) {
        return false;
      }
      // Cast back to the type On stored: the one well-defined use of the erased pointer.
      return reinterpret_cast<Handler<P>>(handler)(user, decoded);
    }

    Serve_ serve_ = nullptr;
    Erased handler_ = nullptr;
    Gate gate_ = Gate::kEntered;
  };

  // The table with every family's routes.
  static const CUserCommandTable& Get();

  // Routes P's id to `handler` behind `gate`. REQUIRES: no route for the id
  // yet (two families serving one id is a fault).
  template <class P>
  void On(Handler<P> handler, Gate gate) {
    static_assert(!protocol::MultiIdPacket<P>, "a route serves one id");
    Row row;
    row.serve_ = &Row::DecodeAndServe<P>;
    row.handler_ = reinterpret_cast<Row::Erased>(handler);
    row.gate_ = gate;
    Add(P::kId, row);
  }
  // The route of `id`, or null when no command serves it.
  const Row* Find(uint16_t id) const;

 private:
  CUserCommandTable() = default;
  void Add(uint16_t id, const Row& row);

  std::unordered_map<uint16_t, Row> rows_;
};
