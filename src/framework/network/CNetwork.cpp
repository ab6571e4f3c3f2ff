/*
 * Answers which IPv4 address this machine has, first from myip.ini, then from the host address
 * source, which tests can replace. Addresses are 32-bit values with the first octet in the lowest
 * byte, and the parsing, formatting and range helpers all rely on that layout. The reference count
 * is bookkeeping only: it acquires nothing and serves to log unbalanced use.
 */
#include "framework/network/CNetwork.h"

#include <cstdio>

#include "framework/core/NLogWriter.h"
#include "framework/core/StartupResult.h"
#include "framework/platform/HostInfo.h"
#include "framework/platform/ProcessInfo.h"
#include "framework/platform/ProfileFile.h"
#include "framework/core/LogMacros.h"

namespace {

// Stands for "not set": it is the fallback for a missing key, and a file that still holds this
// text counts as unset too.
constexpr const char* kNoOverride = "xxx.xxx.xxx.xxx";

class SystemHostAddressSource : public CNetwork::HostAddressSource {
 public:
  bool GetHostName(std::string* name, int* error) override {
    return platform::HostInfo::GetHostName(name, error);
  }
  bool Resolve(const std::string& name, std::vector<uint32_t>* addresses, int* error) override {
    return platform::HostInfo::ResolveIPv4(name, addresses, error);
  }
};


}  // namespace

CNetwork::CNetwork() : host_source_(std::make_unique<SystemHostAddressSource>()) {}

CNetwork::~CNetwork() {
  const int32_t count = ref_counter_.load();
  if (count != 0) MAIN_LOG("CNetwork::m_RefCounter is not zero(%d)!!", count);
  // Nothing to release per reference: no process-wide socket library state here.
}

bool CNetwork::InitializeNetwork() {
  ref_counter_.fetch_add(1);
  return true;
}

void CNetwork::ReleaseNetwork() {
  // fetch_sub returns the value before the subtraction, hence the extra - 1: a release at count 0
  // yields -1 and is logged.
  const int32_t count = ref_counter_.fetch_sub(1) - 1;
  if (count < 0) MAIN_LOG("CNetwork::m_RefCounter is minus(%d)!!", count);
}

void CNetwork::SetHostAddressSourceForTest(std::unique_ptr<HostAddressSource> source) {
  host_source_ = std::move(source);
}

uint32_t CNetwork::GetLocalIP(int32_t request) {
  const std::string folder =
      override_folder_.empty() ? platform::ProcessInfo::WorkingDirectory() : override_folder_;
  const platform::ProfileFile profile = platform::ProfileFile::Load(folder + "/myip.ini");
  const std::string public_text = profile.GetString("ip", "public", kNoOverride, 260);
  const std::string private_text = profile.GetString("ip", "private", kNoOverride, 260);
  // Both keys must be set; with only one of them the file is ignored and the machine's own
  // addresses are used.
  if (public_text != kNoOverride && private_text != kNoOverride) {
    return ParseAddress(request == kPublic ? public_text : private_text);
  }

  std::string host_name;
  int error = 0;
  if (!host_source_->GetHostName(&host_name, &error)) {
    MAIN_LOG("Failed to get host name. GLE: %d", error);
    return 0;
  }
  std::vector<uint32_t> addresses;
  if (!host_source_->Resolve(host_name, &addresses, &error)) {
    MAIN_LOG("Failed to get PHOSTENT. GLE: %d", error);
    return 0;
  }
  const bool want_private = request == kPrivate;
  for (uint32_t address : addresses) {
    // The first match wins, so the order in which the source lists the addresses decides between
    // several candidates.
    if (IsPrivateAddress(address) == want_private) return address;
  }
  MAIN_LOG("Can't get requested IP. request: %d(%s)", request,
               want_private ? "private" : "public");
  // Without a match a caller still gets an address of the other kind, the last one listed; 0 means
  // the list was empty.
  return addresses.empty() ? 0 : addresses.back();
}

bool CNetwork::IsPrivateAddress(uint32_t address) {
  const uint32_t host = ((address & 0xFFu) << 24) | ((address & 0xFF00u) << 8) |
                        ((address >> 8) & 0xFF00u) | (address >> 24);
  auto in = [host](uint32_t low, uint32_t high) { return host >= low && host <= high; };
  return in(0x0A000000u, 0x0AFFFFFFu) || in(0xAC100000u, 0xAC1FFFFFu) ||
         in(0xC0A80000u, 0xC0A8FFFFu);
}

uint32_t CNetwork::ParseAddress(const std::string& text) {
  int octets[4] = {0, 0, 0, 0};
  // sscanf stops at the first mismatch and leaves the remaining octets at 0, so "10.5" becomes
  // 10.5.0.0.
  std::sscanf(text.c_str(), "%d.%d.%d.%d", &octets[0], &octets[1], &octets[2], &octets[3]);
  uint32_t address = 0;
  // Octet i lands at bit 8 * i; the mask keeps an oversized number out of its neighbours, so 300
  // is stored as 44.
  for (int i = 0; i < 4; ++i) address |= (static_cast<uint32_t>(octets[i]) & 0xFFu) << (8 * i);
  return address;
}

std::string CNetwork::FormatAddress(uint32_t address) {
  char buffer[20];
  std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", address & 0xFFu, (address >> 8) & 0xFFu,
                (address >> 16) & 0xFFu, (address >> 24) & 0xFFu);
  return buffer;
}
