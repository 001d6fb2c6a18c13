#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// A simulated toy reader: the device side of the reader's report protocol
// (plinth_protocol.h has the formats), in virtual time.
//
// It holds 16 slots, each with an optional tag of 64 stored blocks of 16
// bytes, reports their presence with the arrival and departure edges since
// the last status, and answers:
//   'R'         -> 'R' major minor (and the reader no longer reports power-on)
//   'A' on      -> 'A' antenna battery
//   'S'         -> 'S' presence word, sequence, flags
//   'Q' s|n f   -> 'Q' s|1<<4 f and the 16 stored bytes of block f (one block
//                  per reply; n = 0 and no data for an empty slot)
//   'W' s|n f d -> stores the block, then 'W' s f
//   'C' r g b   -> recorded, no answer
// Replies are due `latency` microseconds after the command arrived.
//
// Faults: replies dropped, delayed or corrupted; writes stored corrupted;
// a tag removed, or the reader's power lost, right after write k; the
// reader falling silent; 'Z' reports and repeated status sequences.
class PlinthReaderSim {
 public:
  static constexpr int kSlotCount = 16;
  static constexpr int kReportSize = 32;
  static constexpr int kTagSize = 1024;
  using Report = std::array<uint8_t, kReportSize>;

  enum Corruption : int {
    kCorruptLetter = 0,  // the reply's first byte
    kCorruptBlock = 1,   // the slot and block bytes of a 'Q' or 'W' reply
    kCorruptData = 2,    // the first data byte of a 'Q' reply
    kCorruptEmpty = 3,   // a 'Q' reply that carries no block
  };

  PlinthReaderSim();

  // Tags.
  void placeTag(int slot, const uint8_t* image);
  void removeTag(int slot);
  // Another tag in the same place between two status reports.
  void swapTag(int slot, const uint8_t* image);
  bool hasTag(int slot) const { return slot >= 0 && slot < kSlotCount && _slots[slot].tag; }
  const uint8_t* tagImage(int slot) const { return _slots[slot].image.data(); }
  uint8_t* tagImage(int slot) { return _slots[slot].image.data(); }

  // The reader.
  void setFirmware(uint8_t major, uint8_t minor);
  void setFirmwareVersion(uint16_t version) { setFirmware(static_cast<uint8_t>(version >> 8), static_cast<uint8_t>(version)); }
  void setBattery(uint8_t level) { _battery = level; }
  // Power comes back: the reader answers again and reports power-on until
  // the next 'R'.
  void powerOn();
  void setLatency(uint32_t microseconds) { _latency = microseconds; }
  bool antenna() const { return _antenna; }

  // Faults. Letter 0 matches any reply.
  void dropReplies(char letter, int count);
  void delayReplies(char letter, int count, uint32_t microseconds);
  // block >= 0: only replies about that block ('Q' and 'W').
  void corruptReplies(char letter, int count, Corruption how, int block = -1);
  // The next `count` writes of the block (-1: any block) are stored with
  // their first data byte flipped; count -1: every one.
  void corruptWrites(int block, int count);
  // Right after the k-th write from now (1 = the next) is stored, the slot's
  // tag is gone (the write's reply still goes out).
  void removeTagAfterWrites(int slot, int k);
  // Right after the k-th write from now is stored, the reader loses power:
  // it answers nothing until powerOn().
  void losePowerAfterWrites(int k);
  // The k-th write from now to the slot is torn: only the first 8 of its
  // 16 stored bytes reach the tag (the rest keep what the block held), and
  // the tag is gone at once, before any reply.
  void tearWrite(int slot, int k);
  void setSilent(bool silent) { _silent = silent; }
  // The next status repeats the last status's sequence number.
  void repeatNextSequence() { _repeatSequence = true; }
  // A report sent on its own (a 'Z', a stray reply), due now.
  void inject(const Report& report);
  void injectWirelessTrouble();

  // The wire: a report from the game; time; the replies now due.
  void receive(const uint8_t* bytes, size_t length);
  void advance(uint64_t microseconds) { _now += microseconds; }
  std::vector<Report> takeDue();
  uint64_t now() const { return _now; }

  // What happened.
  struct Command {
    Report report;
    uint64_t time;  // virtual microseconds
  };
  struct Write {
    int slot;
    int block;
  };
  const std::vector<Command>& commands() const { return _commands; }
  const std::vector<Write>& writes() const { return _writes; }
  // Commands received with this letter.
  int count(char letter) const;
  const std::vector<std::array<uint8_t, 3>>& colours() const { return _colours; }
  void clearLogs();

 private:
  struct Slot {
    bool tag = false;
    int edge = 0;  // 0 none, 2 left, 3 arrived since the last status
    std::array<uint8_t, kTagSize> image{};
  };
  struct Fault {
    char letter;
    int count;
    int kind;  // 0 drop, 1 delay, 2 corrupt
    uint32_t delay;
    Corruption how;
    int block;
  };
  struct Pending {
    Report report;
    uint64_t due;
  };

  void reply(Report report);
  void afterWrite(int slot);

  Slot _slots[kSlotCount];
  uint8_t _major = 1;
  uint8_t _minor = 31;  // 287
  uint8_t _battery = 200;
  bool _antenna = false;
  bool _poweredOn = true;  // reports power-on until the next 'R'
  bool _powered = true;
  bool _silent = false;
  bool _repeatSequence = false;
  int _sequence = -1;
  uint32_t _latency = 0;
  uint64_t _now = 0;
  std::vector<Fault> _faults;
  int _corruptWriteBlock = -1;
  int _corruptWriteCount = 0;
  int _removeSlot = -1;
  int _removeAfter = 0;
  int _powerAfter = 0;
  int _tearSlot = -1;
  int _tearAfter = 0;
  std::deque<Pending> _pending;
  std::vector<Command> _commands;
  std::vector<Write> _writes;
  std::vector<std::array<uint8_t, 3>> _colours;
};
