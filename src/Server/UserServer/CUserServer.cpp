/*
 * Supplies the client-specific steps behind CServer's session handling: pooled session objects,
 * their packet handler, their initialization and the login deadline. The constructor prepares
 * session and stream objects before it opens the listener, and the destructor stops accepting
 * before it deletes the sessions.
 */
#include "Server/UserServer/CUserServer.h"

#include "Server/ServerMessageCodes.h"
#include "framework/network/NStreamObjectMgr.h"
#include "framework/platform/Clock.h"
#include "protocol/PacketLengths.h"

namespace {

CServer::Params UserServerParams() {
  return CServer::Params{"UserServer",
                         {"UserServerAcceptThread", "[USER] listen %s:%d", MSG_USER_ACCEPT,
                          MSG_USER_ACCEPT_THREAD_QUIT},
                         CUserServer::kAcceptsPerPass};
}

}  // namespace

CUserServer::CUserServer(uint32_t address, uint16_t port, int backlog)
    : CServer(UserServerParams()) {
  // On failure the server is left without pool or listener and ok_ stays false; owns_length_mgr_
  // keeps the destructor from destroying an instance this server did not create.
  if (!CUserServerPacketLengthMgr::CreateInstance(protocol::kPacketLengths)) return;
  owns_length_mgr_ = true;
  pool_ = std::make_unique<CUserSessionObjectMgr>(kReuseThreshold);
  pool_->Reserve(kPreparedSessions);
  if (NStreamObjectMgr* streams = InstanceNStreamObjectMgr()) {
    streams->Reserve(kPreparedSessions, kRecvCapacity, kSendCapacity);
  }
  OpenListener(address, port, backlog);
  // The port reads 0 when listening failed. Asking for port 0 still succeeds, because the port
  // actually bound is read back.
  ok_ = GetListenPort() != 0;
}

CUserServer::~CUserServer() {
  StopAccept();
  pool_.reset();  // deletes every session object it made
  if (owns_length_mgr_) CUserServerPacketLengthMgr::DestroyInstance();
}

CSessionObject* CUserServer::AllocateSession() { return pool_->Allocate(); }

void CUserServer::FreeSession(CSessionObject* session) { pool_->Free(session); }

NPacketHandler& CUserServer::PacketHandlerOf(CSessionObject& session) {
  return static_cast<CUserSessionObject&>(session).packet_handler();
}

void CUserServer::InitSession(CSessionObject& session, NStreamObject* stream, uint32_t address) {
  static_cast<CUserSessionObject&>(session).Init(stream, address);
}

void CUserServer::OnSessionStarted(CSessionObject& session) {
  auto& user = static_cast<CUserSessionObject&>(session);
  // A close the handler already asked for at connection start (an address
  // that is not permitted) must not turn into a login deadline that the
  // client's enter request would clear.
  if (user.GetDeadline() != 0) return;
  // The deadline is an absolute tick: set at tick 5000, the 10-second limit falls at 15000.
  user.SetDeadline(platform::timeGetTime() + CUserSessionObject::kLoginDeadlineMs,
                   CUserSessionObject::kLoginDeadline);
}
