/*
 * Plays the device end of the reader protocol on a clock that moves only through advance().
 * receive() logs a command, applies it to the slots and builds an answer; reply() lets at most one
 * armed fault act on that answer and queues it with a due time; takeDue() hands out what the clock
 * has reached. Stored writes also run the countdowns that remove a tag, tear a write or cut the
 * power.
 */
#include "plinth/sim/plinth_reader_sim.h"

#include <algorithm>
#include <cstring>

PlinthReaderSim::PlinthReaderSim() = default;

void PlinthReaderSim::placeTag(int slot, const uint8_t* image) {
  if (slot < 0 || slot >= kSlotCount || image == nullptr) return;
  Slot& s = _slots[slot];
  s.tag = true;
  // Overwrites a departure not yet reported, so after swapTag the next status shows 3, an arrival,
  // and never the 2.
  s.edge = 3;
  std::memcpy(s.image.data(), image, kTagSize);
}

void PlinthReaderSim::removeTag(int slot) {
  // An empty slot is left alone, so removing twice cannot raise a second departure edge.
  if (!hasTag(slot)) return;
  _slots[slot].tag = false;
  _slots[slot].edge = 2;
}

void PlinthReaderSim::swapTag(int slot, const uint8_t* image) {
  removeTag(slot);
  placeTag(slot, image);
}

void PlinthReaderSim::setFirmware(uint8_t major, uint8_t minor) {
  _major = major;
  _minor = minor;
}

void PlinthReaderSim::powerOn() {
  _powered = true;
  _poweredOn = true;
  _antenna = false;
  // Answers queued before the restart are discarded. Tags, their unreported edges and the status
  // sequence carry over.
  _pending.clear();
}

// A negative count moves away from zero, so such a fault keeps applying instead of running out.
void PlinthReaderSim::dropReplies(char letter, int count) { _faults.push_back({letter, count, 0, 0, kCorruptLetter, -1}); }

void PlinthReaderSim::delayReplies(char letter, int count, uint32_t microseconds) {
  _faults.push_back({letter, count, 1, microseconds, kCorruptLetter, -1});
}

void PlinthReaderSim::corruptReplies(char letter, int count, Corruption how, int block) {
  _faults.push_back({letter, count, 2, 0, how, block});
}

// Replaces the previous setting, unlike the reply faults, which accumulate in a list.
void PlinthReaderSim::corruptWrites(int block, int count) {
  _corruptWriteBlock = block;
  _corruptWriteCount = count;
}

void PlinthReaderSim::removeTagAfterWrites(int slot, int k) {
  _removeSlot = slot;
  _removeAfter = k;
}

void PlinthReaderSim::losePowerAfterWrites(int k) { _powerAfter = k; }

void PlinthReaderSim::tearWrite(int slot, int k) {
  _tearSlot = slot;
  _tearAfter = k;
}

// Goes directly into the queue, so neither latency nor reply faults touch it.
void PlinthReaderSim::inject(const Report& report) { _pending.push_back({report, _now}); }

void PlinthReaderSim::injectWirelessTrouble() {
  Report z{};
  z[0] = 'Z';
  inject(z);
}

int PlinthReaderSim::count(char letter) const {
  return static_cast<int>(std::count_if(_commands.begin(), _commands.end(),
                                        [letter](const Command& c) { return c.report[0] == static_cast<uint8_t>(letter); }));
}

void PlinthReaderSim::clearLogs() {
  _commands.clear();
  _writes.clear();
  _colours.clear();
}

void PlinthReaderSim::reply(Report report) {
  uint64_t due = _now + _latency;
  for (Fault& f : _faults) {
    if (f.count == 0 || (f.letter != 0 && f.letter != static_cast<char>(report[0]))) continue;
    if (f.block >= 0 && (report[0] != 'Q' && report[0] != 'W')) continue;
    if (f.block >= 0 && report[2] != f.block) continue;
    --f.count;
    // This return skips the erase below. A used-up entry is passed over by the zero-count test
    // until a later reply clears it out.
    if (f.kind == 0) return;
    if (f.kind == 1) {
      due += f.delay;
    } else if (f.how == kCorruptLetter) {
      // Flips the letter's case: 'Q' (0x51) goes out as 'q' (0x71).
      report[0] = static_cast<uint8_t>(report[0] ^ 0x20);
    } else if (f.how == kCorruptBlock) {
      // A reply for slot 2, block 5 carries 0x12 and 5; it leaves as 0x13 and 4, naming slot 3,
      // block 4.
      report[1] = static_cast<uint8_t>(report[1] ^ 0x01);
      report[2] = static_cast<uint8_t>(report[2] ^ 0x01);
    } else if (f.how == kCorruptEmpty) {
      report[1] = static_cast<uint8_t>(report[1] & 0x0F);
      std::memset(report.data() + 3, 0, report.size() - 3);
    } else {
      report[3] = static_cast<uint8_t>(report[3] ^ 0xFF);
    }
    // One fault per reply: with a delay and a corruption both matching, only the one added first
    // acts and is counted down.
    break;
  }
  _faults.erase(std::remove_if(_faults.begin(), _faults.end(), [](const Fault& f) { return f.count == 0; }),
                _faults.end());
  _pending.push_back({report, due});
}

std::vector<PlinthReaderSim::Report> PlinthReaderSim::takeDue() {
  std::vector<Report> due;
  // In the order they fall due; equal times keep the order they were made in.
  std::stable_sort(_pending.begin(), _pending.end(), [](const Pending& a, const Pending& b) { return a.due < b.due; });
  // The bound is inclusive, so with zero latency a reply can be taken without advancing the clock.
  while (!_pending.empty() && _pending.front().due <= _now) {
    due.push_back(_pending.front().report);
    _pending.pop_front();
  }
  return due;
}

void PlinthReaderSim::afterWrite(int slot) {
  // Zero means disarmed, and testing before decrementing keeps it at zero. With 1 the next stored
  // write triggers it.
  if (_removeAfter > 0 && --_removeAfter == 0 && slot == _removeSlot) {
    removeTag(slot);
    _removeSlot = -1;
  }
  if (_powerAfter > 0 && --_powerAfter == 0) {
    _powered = false;
    _pending.clear();
  }
}

void PlinthReaderSim::receive(const uint8_t* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return;
  Report in{};
  std::memcpy(in.data(), bytes, std::min(length, static_cast<size_t>(kReportSize)));
  // Logged before the power test, so count() includes commands that an unpowered reader ignored.
  _commands.push_back({in, _now});
  if (!_powered) return;
  Report out{};
  switch (in[0]) {
    case 'R':
      _poweredOn = false;
      out[0] = 'R';
      out[1] = _major;
      out[2] = _minor;
      break;
    case 'A':
      _antenna = (in[1] & 1) != 0;
      out[0] = 'A';
      out[1] = _antenna ? 1 : 0;
      out[2] = _battery;
      break;
    case 'S': {
      uint32_t word = 0;
      for (int i = 0; i < kSlotCount; ++i) {
        Slot& s = _slots[i];
        // Two bits per slot, an edge taking precedence over steady presence. Slot 0 just arrived
        // (3), slot 1 resting (1) and slot 2 just left (2) give 3 + 4 + 32 = 39.
        const uint32_t code = s.edge != 0 ? static_cast<uint32_t>(s.edge) : (s.tag ? 1u : 0u);
        word |= code << (2 * i);
        // The edge is used up here, even if a fault or silence then loses the reply.
        s.edge = 0;
      }
      // Starts at -1, so the first status is numbered 0 even when a repeat was requested; 255
      // wraps to 0.
      if (!_repeatSequence || _sequence < 0) _sequence = (_sequence + 1) & 0xFF;
      _repeatSequence = false;
      out[0] = 'S';
      for (int i = 0; i < 4; ++i) out[1 + i] = static_cast<uint8_t>(word >> (8 * i));
      out[5] = static_cast<uint8_t>(_sequence);
      out[6] = _poweredOn ? 0 : 1;
      break;
    }
    case 'Q': {
      const int slot = in[1] & 0x0F;
      const int block = in[2];
      out[0] = 'Q';
      out[2] = static_cast<uint8_t>(block);
      if (_slots[slot].tag && _antenna && (in[1] >> 4) >= 1 && block < 64) {
        out[1] = static_cast<uint8_t>(slot | 1 << 4);
        std::memcpy(out.data() + 3, _slots[slot].image.data() + block * 16, 16);
      } else {
        out[1] = static_cast<uint8_t>(slot);
      }
      break;
    }
    case 'W': {
      bool torn = false;
      const int slot = in[1] & 0x0F;
      const int block = in[2];
      // Checks the received length, 3 header bytes plus 16 of data, because a short report was
      // padded with zeros and would otherwise store them.
      const bool stored = _slots[slot].tag && _antenna && (in[1] >> 4) >= 1 && block < 64 && length >= 19;
      if (stored) {
        uint8_t* target = _slots[slot].image.data() + block * 16;
        // A torn write: only its first half reaches the tag.
        torn = _tearAfter > 0 && --_tearAfter == 0 && slot == _tearSlot;
        std::memcpy(target, in.data() + 3, torn ? 8 : 16);
        if (_corruptWriteCount != 0 && (_corruptWriteBlock < 0 || _corruptWriteBlock == block)) {
          target[0] = static_cast<uint8_t>(target[0] ^ 0xFF);
          if (_corruptWriteCount > 0) --_corruptWriteCount;
        }
        _writes.push_back({slot, block});
      }
      // The answer looks the same whether or not the block was stored; only _writes tells the two
      // apart.
      out[0] = 'W';
      out[1] = static_cast<uint8_t>(slot);
      out[2] = static_cast<uint8_t>(block);
      if (stored) {
        afterWrite(slot);
        if (torn) {
          removeTag(slot);
          _tearSlot = -1;
          return;  // the tag left in the middle of the write: no reply
        }
        if (!_powered) return;  // the reply is lost with the power
      }
      break;
    }
    case 'C':
      _colours.push_back({in[1], in[2], in[3]});
      return;
    default:
      return;
  }
  if (_silent) return;
  reply(out);
}
