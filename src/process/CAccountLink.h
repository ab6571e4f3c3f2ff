// What the protocol handlers may ask of the account-server link: send a
// packet (lost while the link is down) and whether it is connected. The link
// registers itself while it exists. Process-manager thread only, except
// IsConnected (the status window reads it without a lock).
#pragma once

#include <cstdint>

#include "framework/network/NPacketEncoder.h"
#include "protocol/Packet.h"

class CAccountLink {
 public:
  virtual ~CAccountLink() = default;
  virtual bool Send(const void* bytes, int32_t length) = 0;
  // The same for a packet written straight into the link's send queue.
  virtual bool Send(const NPacketEncoder& packet) = 0;
  virtual bool IsConnected() const = 0;
};

// The registered link, or nullptr.
CAccountLink* GetAccountLink();
void SetAccountLink(CAccountLink* link);
// The account protocol's link flag: set when the protocol handler was told the
// link exists or connected, cleared when it was told the link went down. The
// client side reads it when a connection starts. Safe from any thread.
bool IsAccountProtocolUp();
void SetAccountProtocolUp(bool up);
// Sends through the registered link; false when there is none or it is down.
bool SendToAccountServer(const void* bytes, int32_t length);

// Sends `packet` through the registered link, encoded with its protocol
// definition straight into the link's send queue; false when there is no
// link or it is down.
template <class P>
bool SendPacketToAccountServer(const P& packet) {
  CAccountLink* link = GetAccountLink();
  return link != nullptr && link->Send(protocol::InPlace(packet));
}
