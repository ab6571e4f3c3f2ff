/*
 * Holds the registered link and the protocol flag in two separate atomics, so both can be read
 * without a lock and setting one leaves the other unchanged.
 */
#include "process/CAccountLink.h"

#include <atomic>

namespace {
std::atomic<CAccountLink*> g_link{nullptr};
std::atomic<bool> g_protocol_up{false};
}  // namespace

CAccountLink* GetAccountLink() { return g_link.load(std::memory_order_acquire); }
void SetAccountLink(CAccountLink* link) { g_link.store(link, std::memory_order_release); }

bool SendToAccountServer(const void* bytes, int32_t length) {
  // Loaded once, so the null test and the call use the same pointer.
  CAccountLink* link = GetAccountLink();
  return link != nullptr && link->Send(bytes, length);
}

bool IsAccountProtocolUp() { return g_protocol_up.load(std::memory_order_acquire); }
void SetAccountProtocolUp(bool up) { g_protocol_up.store(up, std::memory_order_release); }
