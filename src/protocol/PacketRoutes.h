// A peer's routes: from a packet id to the handler that serves it, with the
// packet's struct and the gate it waits behind. The owner (a protocol
// handler of the server, or a simulator of a peer) builds its table once,
// one line a packet, and it is read-only afterwards, so lookups are safe from
// any thread; Serve runs on the thread that owns the Owner passed to it. A
// route decodes the framed packet before its handler sees it: bytes that are
// not the packet's struct reach no handler and Serve answers false (the
// server then closes the connection).
#pragma once

#include <cassert>
#include <cstdint>
#include <type_traits>
#include <unordered_map>

#include "protocol/Packet.h"

namespace protocol {

// The gate of routes that serve their packet whenever it arrives.
enum class Ungated { kAnyTime };

template <class Owner, class Gate = Ungated>
class PacketRoutes {
 public:
  // Serves one decoded packet; false closes the connection.
  template <class P>
  using Handler = bool (*)(Owner& owner, const P& packet);

  class Route {
   public:
    Gate gate() const { return gate_; }
    bool Serve(Owner& owner, const uint8_t* packet, int32_t length) const {
      return serve_(owner, handler_, packet, length);
    }

   private:
    friend class PacketRoutes;
    using Erased = void (*)();
    using Serving = bool (*)(Owner&, Erased, const uint8_t*, int32_t);

    template <class P>
    static bool DecodeAndServe(Owner& owner, Erased handler, const uint8_t* packet,
                               int32_t length) {
      P decoded;
      if (length < 0 || !DecodePacket(packet, static_cast<size_t>(length), decoded)) {
        return false;
      }
      // Cast back to the type On stored: the one well-defined use of the erased pointer.
      return reinterpret_cast<Handler<P>>(handler)(owner, decoded);
    }

    Serving serve_ = nullptr;
    Erased handler_ = nullptr;
    Gate gate_{};
  };

  // Routes every id P accepts to `handler` behind `gate`. REQUIRES: no route
  // for those ids yet (two handlers for one id is a fault).
  template <class P>
  void On(Handler<P> handler, Gate gate = Gate{}) {
    Route route;
    route.serve_ = &Route::template DecodeAndServe<P>;
    route.handler_ = reinterpret_cast<typename Route::Erased>(handler);
    route.gate_ = gate;
    if constexpr (MultiIdPacket<P>) {
      for (const IdLength& entry : P::kIds) Add(entry.id, route);
    } else {
      Add(P::kId, route);
    }
  }
  // Routes to a member of the owner, `bool Owner::F(const P&)` or
  // `void Owner::F(const P&)` (which always keeps the connection).
  template <auto Member>
  void On(Gate gate = Gate{}) {
    using P = typename MemberTraits<decltype(Member)>::Packet;
    On<P>(&CallMember<Member, P>, gate);
  }

  // The route of `id`, or null when no handler serves it.
  const Route* Find(uint16_t id) const {
    const auto it = routes_.find(id);
    return it != routes_.end() ? &it->second : nullptr;
  }
  // Serves a framed packet by the id it starts with, ignoring the gates:
  // false when no route serves that id, else the route's answer.
  bool Serve(Owner& owner, const uint8_t* packet, int32_t length) const {
    if (length < 2) return false;
    const Route* route = Find(static_cast<uint16_t>(packet[0] | (packet[1] << 8)));
    return route != nullptr && route->Serve(owner, packet, length);
  }

 private:
  template <class M>
  struct MemberTraits;
  template <class R, class P>
  struct MemberTraits<R (Owner::*)(const P&)> {
    using Packet = P;
  };

  template <auto Member, class P>
  static bool CallMember(Owner& owner, const P& packet) {
    if constexpr (std::is_void_v<decltype((owner.*Member)(packet))>) {
      (owner.*Member)(packet);
      return true;
    } else {
      return (owner.*Member)(packet);
    }
  }

  void Add(uint16_t id, const Route& route) {
    [[maybe_unused]] const bool added = routes_.emplace(id, route).second;
    assert(added && "two handlers serve one packet id");
  }

  std::unordered_map<uint16_t, Route> routes_;
};

}  // namespace protocol
