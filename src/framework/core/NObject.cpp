/*
 * Numbers objects from one shared atomic counter; fetch_add alone keeps concurrent ids distinct,
 * so relaxed ordering is enough.
 */
#include "framework/core/NObject.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_last_object_id{0};
}  // namespace

NObject::NObject() : object_id_(g_last_object_id.fetch_add(1, std::memory_order_relaxed) + 1) {}
