// Packets of the keypad second password. Key positions are 4 bytes, one per
// key pressed, each the index (0 to 9) of the key in the keypad shuffled by
// the seed the server offered. Plain values; safe on any thread.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/FieldCodec.h"

namespace protocol {

using KeyPositions = std::array<uint8_t, 4>;

// 0x08B9, server -> client: the account's second-password state.
struct HEADER_HC_SECOND_PASSWD_STATE {
  static constexpr uint16_t kId = 0x08B9;
  static constexpr int32_t kLength = 12;
  // The client picks its screen from the state. kStatus* follow the
  // account status the global database reports.
  static constexpr uint16_t kPassed = 0;   // check skipped or passed
  static constexpr uint16_t kStatus1 = 1;  // status 1; also after a code was made or changed
  static constexpr uint16_t kStatus0 = 2;  // status 0, or no status row
  static constexpr uint16_t kStatus2 = 3;  // status 2
  static constexpr uint16_t kRestrictedCode = 5;
  static constexpr uint16_t kCodeInBirthData = 6;
  static constexpr uint16_t kNotUsed = 7;    // the account chose not to use one (status 3)
  static constexpr uint16_t kWrongCode = 8;  // wrong, undecodable, or the status call failed

  uint32_t seed = 0;  // 0 when none is offered
  uint32_t aid = 0;   // or 0
  uint16_t state = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(seed);
    v(aid);
    v(state);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_SECOND_PASSWD_STATE);
};

// Client -> server requests that carry one set of key positions: the
// acknowledgement (0x08B8), making a code (0x08BA), deleting it (0x08BC) and
// choosing not to use one (0x08C3). One type per id.
template <uint16_t Id>
struct SecondPasswordKeysRequest {
  static constexpr uint16_t kId = Id;
  static constexpr int32_t kLength = 10;

  uint32_t aid = 0;
  KeyPositions keys{};

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(keys);
  }
  PROTOCOL_PACKET_CODEC(SecondPasswordKeysRequest);
};

// Server -> client answers with a result and a seed: making (0x08BB),
// deleting (0x08BD), changing (0x08BF) and giving up (0x08C4) a code.
template <uint16_t Id>
struct SecondPasswordSeedAnswer {
  static constexpr uint16_t kId = Id;
  static constexpr int32_t kLength = 8;
  static constexpr uint16_t kDone = 0;
  static constexpr uint16_t kFailed = 1;           // make: the database refused
  static constexpr uint16_t kRestrictedCode = 2;   // make and edit
  static constexpr uint16_t kCodeInBirthData = 3;  // make and edit
  static constexpr uint16_t kUndecodable = 4;      // make: bad keys or database failure

  uint16_t result = 0;
  uint32_t seed = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(result);
    v(seed);
  }
  PROTOCOL_PACKET_CODEC(SecondPasswordSeedAnswer);
};

using HEADER_CH_SECOND_PASSWD_ACK = SecondPasswordKeysRequest<0x08B8>;
using HEADER_CH_MAKE_SECOND_PASSWD = SecondPasswordKeysRequest<0x08BA>;           // new code
using HEADER_CH_DELETE_SECOND_PASSWD = SecondPasswordKeysRequest<0x08BC>;         // current code
using HEADER_CH_NOT_AVAILABLE_SECOND_PASSWD = SecondPasswordKeysRequest<0x08C3>;  // current code
using HEADER_HC_MAKE_SECOND_PASSWD = SecondPasswordSeedAnswer<0x08BB>;
using HEADER_HC_DELETE_SECOND_PASSWD = SecondPasswordSeedAnswer<0x08BD>;
using HEADER_HC_EDIT_SECOND_PASSWD = SecondPasswordSeedAnswer<0x08BF>;
using HEADER_HC_NOT_AVAILABLE_SECOND_PASSWD = SecondPasswordSeedAnswer<0x08C4>;

// 0x08BE, client -> server: change the code.
struct HEADER_CH_EDIT_SECOND_PASSWD {
  static constexpr uint16_t kId = 0x08BE;
  static constexpr int32_t kLength = 14;

  uint32_t aid = 0;
  KeyPositions current_keys{};
  KeyPositions new_keys{};

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
    v(current_keys);
    v(new_keys);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_EDIT_SECOND_PASSWD);
};

// 0x08C5, client -> server: use a second password again.
struct HEADER_CH_AVAILABLE_SECOND_PASSWD {
  static constexpr uint16_t kId = 0x08C5;
  static constexpr int32_t kLength = 6;

  uint32_t aid = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(aid);
  }
  PROTOCOL_PACKET_CODEC(HEADER_CH_AVAILABLE_SECOND_PASSWD);
};

// 0x08C6, server -> client: answer to 0x08C5.
struct HEADER_HC_AVAILABLE_SECOND_PASSWD {
  static constexpr uint16_t kId = 0x08C6;
  static constexpr int32_t kLength = 4;
  static constexpr uint16_t kDone = 0;
  static constexpr uint16_t kDatabaseFailure = 1;

  uint16_t result = 0;

  template <class V>
  constexpr void Fields(V& v) {
    v(result);
  }
  PROTOCOL_PACKET_CODEC(HEADER_HC_AVAILABLE_SECOND_PASSWD);
};

}  // namespace protocol
