// The message-receiving interface: an object that can be sent a message by id
// through NMessageMgr implements PushMessage by appending to a queue it owns.
// PushMessage is called on the sender's thread, with NMessageMgr's lock held,
// so an implementation must not call back into NMessageMgr.
#pragma once

#include <cstdint>

class NInter {
 public:
  virtual ~NInter() = default;
  // Parameters are pointer-sized so that a message can carry an object address.
  virtual void PushMessage(int32_t message, intptr_t param1, intptr_t param2) = 0;
};
