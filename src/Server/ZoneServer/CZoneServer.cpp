/*
 * Opens the zone listener, supplies the base server with pooled zone sessions and relays packets
 * to them. The constructor creates the packet length table before the pool and the listener, and
 * publishes the broadcast callback last, once a port is open. The overrides cast the base's
 * generic sessions back to zone sessions. The destructor undoes these steps in reverse.
 */
#include "Server/ZoneServer/CZoneServer.h"

#include "Server/ServerMessageCodes.h"
#include "framework/network/NIPAddr.h"
#include "process/ZoneBroadcast.h"
#include "protocol/PacketLengths.h"
#include "shell/log/NOutputTextMgr.h"

namespace {

CServer::Params ZoneServerParams() {
  return CServer::Params{"ZoneServer",
                         {"ZoneServerAcceptThread", "[ZSVR] listen %s:%d", MSG_ZONE_ACCEPT,
                          MSG_ZONE_ACCEPT_THREAD_QUIT},
                         CZoneServer::kAcceptsPerPass};
}

}  // namespace

CZoneServer::CZoneServer(uint32_t address, uint16_t port) : CServer(ZoneServerParams()) {
  // On failure construction stops here with no pool and no listener, and owns_length_mgr_ stays
  // false so the destructor leaves alone a table this object did not create.
  if (!CZoneServerPacketLengthMgr::CreateInstance(protocol::kPacketLengths)) return;
  owns_length_mgr_ = true;
  pool_ = std::make_unique<CZoneSessionObjectMgr>(kReuseThreshold);
  OpenListener(address, port, CServerAcceptThread::kZoneBacklog);
  ok_ = GetListenPort() != 0;
  // The protocol handlers reach the zone servers through this.
  if (ok_) SetZoneBroadcaster([this](const void* bytes, int32_t length) { Broadcast(bytes, length); });
}

CZoneServer::~CZoneServer() {
  // Cleared first because the callback captures this object and must not be called once teardown
  // begins.
  SetZoneBroadcaster(nullptr);
  StopAccept();
  pool_.reset();
  if (owns_length_mgr_) CZoneServerPacketLengthMgr::DestroyInstance();
}

void CZoneServer::Broadcast(const void* bytes, int32_t length) {
  // Only zone servers that proved who they are hear about accounts and other zone servers.
  for (const auto& [id, session] : live_sessions()) {
    // The cast relies on AllocateSession handing out nothing but CZoneSessionObject.
    auto& zone = static_cast<CZoneSessionObject&>(*session);
    if (zone.IsAuthenticated()) zone.Send(bytes, length);
  }
}

CSessionObject* CZoneServer::AllocateSession() { return pool_->Allocate(); }

void CZoneServer::FreeSession(CSessionObject* session) { pool_->Free(session); }

NPacketHandler& CZoneServer::PacketHandlerOf(CSessionObject& session) {
  return static_cast<CZoneSessionObject&>(session).packet_handler();
}

void CZoneServer::InitSession(CSessionObject& session, NStreamObject* stream, uint32_t address) {
  static_cast<CZoneSessionObject&>(session).Init(stream, address);
}

void CZoneServer::OnSessionStarted(CSessionObject& session) {
  if (NOutputTextMgr* notices = InstanceNOutputTextMgr()) {
    notices->Print("[%s] accept session object %s", GetName().c_str(),
                   NIPAddr(session.GetPeerAddress()).ToString());
  }
}
