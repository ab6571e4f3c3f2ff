// A game client for tests, the run command and benchmarks: connects to the
// client port, enters with an account id, reads the answer (the account-id
// prefix, slot information, page count or a refusal) and asks for every page
// of characters, then pings. Blocking calls, one thread per simulator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/platform/Socket.h"

class GameClientSimulator {
 public:
  struct Character {
    uint32_t gid = 0;
    std::string name;
    int32_t job = 0;
    int32_t slot = 0;
    std::string map;
    int32_t seconds_left = 0;  // until deletion is allowed; 0 when none reserved
  };
  struct Login {
    bool connected = false;
    bool admitted = false;
    int32_t refusal_code = -1;  // HEADER_HC_REFUSE_ENTER code when refused
    uint8_t slots[5] = {};      // normal, premium, bill, producible, normal again
    uint32_t page_count = 0;
    std::vector<size_t> page_sizes;  // records per page received, end mark included
    std::vector<Character> characters;
    bool ping_answered = false;  // HEADER_CH_PING came back unchanged after the list
  };

  GameClientSimulator() = default;
  ~GameClientSimulator() { Close(); }
  GameClientSimulator(const GameClientSimulator&) = delete;
  GameClientSimulator& operator=(const GameClientSimulator&) = delete;

  // Connects, enters and reads the whole list. Every wait is bounded by timeout_ms.
  Login LoginAndList(uint32_t address, uint16_t port, uint32_t aid, uint32_t timeout_ms = 10000);
  void Close();
  // A readable account of a login, for the program and test failures.
  static std::string Describe(uint32_t aid, const Login& login);

  // Making a character, on the connection a LoginAndList left open.
  struct Make {
    enum class Answer { kNone, kAccepted, kRefused, kRefusedEnter };
    Answer answer = Answer::kNone;  // kNone: nothing came (the server closed)
    int32_t code = -1;              // the refusal's code
    Character character;            // the new character when accepted
  };
  // Sends HEADER_CH_MAKE_CHAR (appearance choices 0 and 1, flag 0) and reads
  // the answer; every wait is bounded by timeout_ms.
  Make MakeCharacter(uint8_t slot, const std::string& name, int32_t job,
                     uint32_t timeout_ms = 10000);
  static std::string DescribeMake(uint32_t aid, const Make& make);

  // Reserving, cancelling and carrying out a deletion, on the connection a
  // LoginAndList left open. Each sends its request and reads up to its answer;
  // every wait is bounded by timeout_ms.
  struct Deletion {
    // The answer's packet id (HEADER_HC_DELETE_CHAR3_RESERVED, _CHAR3,
    // _CANCEL, or HEADER_HC_REFUSE_ENTER), 0 when nothing came (the server
    // closed the connection).
    uint16_t answer_id = 0;
    int32_t result = -1;        // the answer's result, or the refusal's code
    int32_t seconds_left = 0;   // of a reservation's answer
    bool pages_resent = false;  // the page count came again first (the list was reloaded)
  };
  Deletion ReserveDeletion(uint32_t gid, uint32_t timeout_ms = 10000);
  Deletion CancelDeletion(uint32_t gid, uint32_t timeout_ms = 10000);
  // `code`: its first 6 bytes, zero-padded.
  Deletion DeleteWithCode(uint32_t gid, const std::string& code, uint32_t timeout_ms = 10000);
  Deletion DeleteWithText(uint32_t gid, const std::string& text, uint32_t timeout_ms = 10000);
  static std::string DescribeDeletion(uint32_t aid, uint32_t gid, const Deletion& deletion);

 private:
  std::vector<uint8_t> Read(size_t count, uint32_t timeout_ms);
  // Sends `request` and reads the deletion answer that follows it.
  Deletion SendDeletion(const std::vector<uint8_t>& request, uint32_t timeout_ms);
  // Reads the rest of a packet of type P whose first bytes (none, its id, or
  // more) are `bytes`: up to its fixed length, or up to the length its length
  // field gives. True when the whole packet arrived and decodes as a P.
  template <class P>
  bool ReadPacket(std::vector<uint8_t> bytes, P& out, uint32_t timeout_ms);

  platform::SocketHandle socket_ = platform::kInvalidSocket;
};
