/*
 * Compares a remembered connection serial with the handler's present one, so a stale reference
 * resolves to null.
 */
#include "process/ClientRef.h"

#include "process/CUserProcess.h"

ClientRef ClientRef::Of(CUserProcess& user) { return ClientRef(&user, user.GetConnectionKey()); }

CUserProcess* ClientRef::Resolve() const {
  return process_ != nullptr && process_->GetConnectionKey() == connection_key_ ? process_ : nullptr;
}
