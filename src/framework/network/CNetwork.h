// Questions about this machine's network: its public and private IPv4
// addresses (with the optional myip.ini override in the working directory),
// and the conversions between dotted text and 32-bit addresses (network byte
// order). Created in start-up; GetLocalIP runs on the start-up thread, the
// static helpers and the reference count are safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/NSingleton.h"

class CNetwork : public NSingleton<CNetwork> {
 public:
  static constexpr int32_t kPrivate = 0;
  static constexpr int32_t kPublic = 1;

  // Where the machine's host name and addresses come from; tests give fixed lists.
  class HostAddressSource {
   public:
    virtual ~HostAddressSource() = default;
    virtual bool GetHostName(std::string* name, int* error) = 0;
    virtual bool Resolve(const std::string& name, std::vector<uint32_t>* addresses,
                         int* error) = 0;
  };

  static bool CreateInstance() { return CreateInstanceWith(); }

  // Logs a reference count left over.
  virtual ~CNetwork();
  CNetwork(const CNetwork&) = delete;
  CNetwork& operator=(const CNetwork&) = delete;

  bool IsOk() const { return true; }

  // Counts a user of the network; always true.
  bool InitializeNetwork();
  // Drops a user; a count below zero is logged.
  void ReleaseNetwork();
  int32_t GetRefCounter() const { return ref_counter_.load(); }

  // The first address of the machine that is private (kPrivate) or not
  // (kPublic); the last address when none matches; 0 when the machine's
  // addresses cannot be read. myip.ini with both keys set overrides it.
  uint32_t GetLocalIP(int32_t request);

  // True for 10/8, 172.16/12 and 192.168/16.
  static bool IsPrivateAddress(uint32_t address);
  // Four decimal numbers separated by dots, low 8 bits of each; numbers
  // missing from the text count as 0.
  static uint32_t ParseAddress(const std::string& text);
  // "a.b.c.d", first octet first.
  static std::string FormatAddress(uint32_t address);

  void SetHostAddressSourceForTest(std::unique_ptr<HostAddressSource> source);
  // Folder searched for myip.ini instead of the working directory.
  void SetOverrideFolderForTest(std::string folder) { override_folder_ = std::move(folder); }

 private:
  friend class NSingleton<CNetwork>;
  CNetwork();

  std::atomic<int32_t> ref_counter_{0};
  std::unique_ptr<HostAddressSource> host_source_;
  std::string override_folder_;  // empty: the working directory
};

inline CNetwork* InstanceCNetwork() { return CNetwork::Guaranteed("CNetwork"); }
