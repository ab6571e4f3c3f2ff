/*
 * Holds the listening servers in a list and passes start, stop and step calls on to them in
 * registration order, zone server first. Construction gives up at the first failure and leaves ok_
 * false.
 */
#include "Server/CServerMgr.h"

#include "Server/CServer.h"
#include "Server/UserServer/CUserServer.h"
#include "Server/ZoneServer/CZoneServer.h"
#include "framework/core/NMessageMgr.h"

CServerMgr::CServerMgr(const ListenAddresses& listen) {
  InstanceNMessageMgr()->Register(GetObjectID(), this);
  if (!CZoneServer::CreateInstance(listen.zone_address, listen.zone_port)) return;
  if (!Register(InstanceCZoneServer())) return;
  if (!CUserServer::CreateInstance(listen.user_address, listen.user_port, listen.user_backlog)) {
    return;
  }
  if (!Register(InstanceCUserServer())) return;
  ok_ = true;
}

CServerMgr::~CServerMgr() {
  // The entries are bare pointers, so they go before the servers they point to.
  registry_.clear();
  CUserServer::DestroyInstance();
  CZoneServer::DestroyInstance();
  InstanceNMessageMgr()->Unregister(GetObjectID(), this);
}

void CServerMgr::PushMessage(int32_t message, intptr_t param1, intptr_t param2) {
  queue_.Push(message, param1, param2);
}

bool CServerMgr::Register(CServer* server) {
  for (const auto& entry : registry_) {
    if (entry.first == server->GetName()) return false;
  }
  registry_.emplace_back(server->GetName(), server);
  return true;
}

bool CServerMgr::StartAll() {
  for (const auto& entry : registry_) {
    // A failure ends the loop: servers started earlier stay started, and later ones are not tried.
    if (!entry.second->StartAccept()) return false;
  }
  return true;
}

void CServerMgr::StopAll() {
  for (const auto& entry : registry_) entry.second->StopAccept();
}

void CServerMgr::ProcessAll() {
  for (const auto& entry : registry_) entry.second->Process();
}
