// A game client for tests, the run command and benchmarks: connects to the
// client port, enters with an account id, reads the answer (the account-id
// prefix, slot information, page count or a refusal) and asks for every page
// of characters, then pings. Blocking calls, one thread per simulator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/platform/Socket.h"
#include "protocol/ClientCharacterEditPackets.h"
#include "protocol/ClientSecondPasswordPackets.h"
#include "protocol/PacketRoutes.h"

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
    // The second-password state that follows the list (-1: none came) and
    // the seed it offered.
    int32_t second_password_state = -1;
    uint32_t second_password_seed = 0;
  };

  GameClientSimulator() = default;
  ~GameClientSimulator() { Close(); }
  GameClientSimulator(const GameClientSimulator&) = delete;
  GameClientSimulator& operator=(const GameClientSimulator&) = delete;

  // Connects, enters and reads the whole list (with `pages` false: stops
  // after the page count, asking for no page). Every wait is bounded by
  // timeout_ms.
  Login LoginAndList(uint32_t address, uint16_t port, uint32_t aid, uint32_t timeout_ms = 10000,
                     bool pages = true);
  void Close();
  // Sends `bytes` on the open connection and closes it right behind them, so
  // that the packet and the close reach the server together. False when
  // nothing is open or the send failed (the connection is closed either way).
  bool SendAndClose(const std::vector<uint8_t>& bytes);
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

  // Renaming and moving characters, on the connection a LoginAndList left
  // open. Each answers the server's result code, or nothing when no answer
  // came. A successful rename is followed by the renamed character's record
  // (read into `renamed`), a successful slot change by the page count.
  std::optional<int32_t> Rename(uint32_t gid, const std::string& name,
                                std::optional<Character>* renamed = nullptr,
                                uint32_t timeout_ms = 10000);
  std::optional<int32_t> ChangeSlot(int16_t from, int16_t to, int16_t slot_count,
                                    uint32_t timeout_ms = 10000);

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

  // Selecting a character, on the connection a LoginAndList left open.
  struct AccessibleMap {
    int32_t reachability = -1;  // 0 reachable, 2 not connected, 4 full, -1 unknown
    std::string name;
  };
  struct Selection {
    enum class Answer {
      kNone,
      kZoneAddress,
      kAccessibleMaps,
      kRefusedSelect,
      kRefusedEnter,
      kPasswordRefused,  // the character password could not be set or was wrong
    };
    Answer answer = Answer::kNone;  // kNone: nothing came (the server closed)
    // HEADER_HC_REFUSE_ENTER's code, or the character-password state of a refusal.
    int32_t code = -1;
    bool password_asked = false;  // the server asked for the character password
    // Of a zone address: the character, its map and the zone server's game
    // address (in the byte order of platform::Socket) and port.
    uint32_t gid = 0;
    std::string map;
    uint32_t zone_address = 0;
    uint16_t zone_port = 0;
    std::vector<AccessibleMap> maps;  // of an accessible-map list
  };
  // HEADER_CH_SELECT_CHAR for `slot`, and the answer. When the server asks
  // for the character's password, this client sets it first if the
  // character has none, then enters it, as a player would, with the
  // password of SetCharacterPassword.
  Selection Select(uint8_t slot, uint32_t timeout_ms = 10000);
  // The character password this client sets and enters (400000000 to
  // 899999999); enciphered with the protocol's default key.
  void SetCharacterPassword(uint32_t password) { character_password_ = password; }
  // PACKET_CH_SELECT_ACCESSIBLE_MAPNAME: the character in `slot` goes to the
  // map at `index` of the accessible-map list; and the answer.
  Selection ChooseAccessibleMap(uint8_t slot, uint8_t index, uint32_t timeout_ms = 10000);
  // Connects to the zone server a zone address named and arrives there with
  // the account and authentication code this client entered with (see
  // ZoneServerSimulator::Arrive): true accepted, false refused, nothing
  // when no zone server answered. `auth_code` overrides the code.
  std::optional<bool> Arrive(const Selection& selection, uint32_t timeout_ms = 10000,
                             std::optional<uint32_t> auth_code = std::nullopt) const;
  static std::string DescribeSelection(uint32_t aid, uint8_t slot, const Selection& selection);

  // The second password, on the connection a LoginAndList left open. Codes
  // are typed on the keypad of the seed the server offered last (this client
  // keeps it from every packet that carries one). Each sends its request and
  // reads up to its answer; every wait is bounded by timeout_ms.
  struct SecondPassword {
    // The answer's packet id (HEADER_HC_SECOND_PASSWD_STATE, the request's
    // own answer, or HEADER_HC_REFUSE_ENTER); 0 when nothing came.
    uint16_t answer_id = 0;
    int32_t value = -1;        // the state, the result or the refusal's code
    uint32_t seed = 0;         // the seed the answer offered
    int32_t state_after = -1;  // the state sent after a code was made or changed
  };
  // HEADER_CH_SECOND_PASSWD_ACK with `code`, or with the key positions given.
  SecondPassword EnterSecondPassword(const std::string& code, uint32_t timeout_ms = 10000);
  SecondPassword EnterSecondPasswordKeys(const protocol::KeyPositions& keys,
                                         uint32_t timeout_ms = 10000);
  SecondPassword MakeSecondPassword(const std::string& code, uint32_t timeout_ms = 10000);
  SecondPassword ChangeSecondPassword(const std::string& current, const std::string& next,
                                      uint32_t timeout_ms = 10000);
  SecondPassword DeleteSecondPassword(const std::string& code, uint32_t timeout_ms = 10000);
  // Chooses not to use a code (proven by it), or to use one again.
  SecondPassword SwitchOffSecondPassword(const std::string& code, uint32_t timeout_ms = 10000);
  SecondPassword SwitchOnSecondPassword(uint32_t timeout_ms = 10000);
  // Gets past the check as a player does after the list: nothing for state 0
  // or 7, enters `code` for state 1, makes it for state 2 and changes the
  // code to itself for state 3. True when the account passed.
  bool PassSecondPassword(const Login& login, const std::string& code,
                          uint32_t timeout_ms = 10000);
  // The key positions of `code` on the keypad of the seed offered last
  // (all 0 when the code is not four digits or no seed is held).
  protocol::KeyPositions KeysFor(const std::string& code) const;
  uint32_t offered_seed() const { return seed_; }
  // True when the server closes the connection within timeout_ms; anything
  // it sends first is read and dropped.
  bool WaitForClose(uint32_t timeout_ms);
  static std::string DescribeSecondPassword(uint32_t aid, const char* step,
                                            const SecondPassword& answer);

 private:
  std::vector<uint8_t> Read(size_t count, uint32_t timeout_ms);
  // Reads one whole packet, framed by the protocol's length table; empty
  // when the connection closed or timed out first, or the id has no row.
  std::vector<uint8_t> ReadFramed(uint32_t timeout_ms);
  // Reads one packet and serves it by its route in `routes`: false when
  // nothing came, no route serves it or it is not its struct.
  template <class Owner>
  bool ServeNext(const protocol::PacketRoutes<Owner>& routes, Owner& owner, uint32_t timeout_ms);
  // Sends `request` and reads the second-password answer that follows it.
  SecondPassword SendSecondPassword(const std::vector<uint8_t>& request, uint32_t timeout_ms);
  // Sends `request` and reads the deletion answer that follows it.
  Deletion SendDeletion(const std::vector<uint8_t>& request, uint32_t timeout_ms);
  // Sends `request` and reads the selection answer that follows it.
  Selection SendSelection(const std::vector<uint8_t>& request, uint32_t timeout_ms);
  // Answers the server's character-password prompt: sets the password when
  // the character has none, then enters it; the selection's final answer.
  Selection AnswerPasswordPrompt(const protocol::HEADER_HC_CHARACTER_PASSWORD& prompt,
                                 uint32_t timeout_ms);
  // Reads one packet: true when it arrived whole and decodes as a P.
  template <class P>
  bool ReadPacket(P& out, uint32_t timeout_ms);

  platform::SocketHandle socket_ = platform::kInvalidSocket;
  // The keypad seed the server offered last; 0 when none is held.
  uint32_t seed_ = 0;
  // The account and authentication code of the last enter request.
  uint32_t aid_ = 0;
  uint32_t auth_code_ = 0;
  uint32_t character_password_ = 512345678;
};
