/*
 * Runs the reader's command protocol as a state machine that waits for one answer at a time. The
 * caller drives it through tick, which advances timers and slot presence, receive, which takes a
 * report in, and produceReport, which writes the next report to send. A restart leads from 'R'
 * through an optional battery test and antenna off to kPlinthReady, where buildReady chooses among
 * reads, writes and upkeep. await arms each wait together with the state to fall back to, and
 * three time-outs in a row restart the protocol.
 */
#include "plinth/reader/plinth_protocol.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "plinth/tag/tag_cipher.h"

namespace {

constexpr uint32_t kStartDelay = 10000;        // microseconds before the first 'R'
constexpr uint32_t kReconnectWait = 1000;      // ms
constexpr uint32_t kBatteryRecheck = 10000000; // microseconds between antenna reports
constexpr uint32_t kBatteryTestPing = 200000;  // microseconds between 'A' 1 during the test
// Microseconds; applies to firmware 301 to 315, that is 1.45 to 1.59, when msWriteVerifyDelay is
// -1.
constexpr uint32_t kVerifyDelayByFirmware = 40000;
// At or below this level the protocol halts. The scale above it has 255 - 164 = 91 steps.
constexpr int kBatteryEmpty = 164;
constexpr int kBatteryYellow = 191;

const char* const kWirelessText[3] = {"off or out of range", "possibly disconnected", "on and in range"};

// Multiplies in 64 bits and stops at the largest 32-bit count: 5000 s would be 5,000,000,000
// microseconds and becomes 4,294,967,295, about 71 minutes.
uint32_t microseconds(uint64_t amount, uint64_t unit) {
  const uint64_t value = amount * unit;
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

uint32_t countDown(uint32_t value, uint32_t elapsed) { return value > elapsed ? value - elapsed : 0; }

}  // namespace

PlinthProtocol::PlinthProtocol(PlinthTagCipher* cipher)
    : _cipher(cipher != nullptr ? cipher : &PlinthTagCipher::shared()) {
  setConfig(PlinthProtocolConfig());
  reset(0);
}

PlinthProtocol::~PlinthProtocol() {
  for (PlinthSlot& slot : _slots) slot.failTransfer();
}

void PlinthProtocol::hook(int slot, int kind, const uint8_t* report) {
  if (_debug != nullptr) _debug->onReport(slot, kind, report);
}

// Forgets all tags: transfers fail, caches are emptied, and changed makes the next tick report a
// tag that was there as departed. A _currentBlock of -1 equals no response byte, so a late answer
// is not taken for a current one.
void PlinthProtocol::clearSlots() {
  _currentSlot = 0;
  _currentBlock = -1;
  for (PlinthSlot& slot : _slots) {
    slot.failTransfer();
    slot.clearCache();
    slot.changed = true;
    slot.present = false;
  }
}

// Zero countdowns make the antenna report and the status poll due at once. The battery counts as
// full until the reader reports a level.
void PlinthProtocol::clearReader() {
  _batteryRecheck = 0;
  _statusPollCountdown = 0;
  _ledSettleCountdown = 0;
  _batteryLevel = 255;
  _lastStatusWord = 0;
}

// Enters newState and notes where tick goes if no answer comes in time. A new call replaces the
// old time-out. A time of 0 arms none, because tick skips a _responseTimeout of 0.
void PlinthProtocol::await(int newState, int timeoutState, uint32_t milliseconds) {
  if (_debug != nullptr) {
    _debug->print("[Plinth] mandatory response: old state %d new state %d time-out state %d time out %d ms\n", _state,
                  newState, timeoutState, static_cast<int>(milliseconds));
  }
  _state = newState;
  _timeoutState = timeoutState;
  _responseTimeout = microseconds(milliseconds, 1000);
  _timeInState = 0;
}

// Prints only; the callers set _wirelessState themselves. 0 is lost, 1 doubtful, 2 connected.
void PlinthProtocol::announceWireless(int state) {
  _wirelessLinePrinted = true;
  if (_debug != nullptr) _debug->print("[Plinth] Wireless connection: %s.\n", kWirelessText[state]);
}

// -1 leaves the choice to the firmware version, so handleReport calls this again once the reset
// response has brought it.
void PlinthProtocol::deriveWriteVerifyDelay() {
  if (_config.msWriteVerifyDelay == -1) {
    _writeVerifyDelay = _firmwareVersion >= 301 && _firmwareVersion <= 315 ? kVerifyDelayByFirmware : 0;
  } else {
    _writeVerifyDelay = microseconds(static_cast<uint32_t>(_config.msWriteVerifyDelay), 1000);
  }
}

void PlinthProtocol::setConfig(const PlinthProtocolConfig& config) {
  _config = config;
  // 0 skips the test; 1 to 399 ms are raised to 400, twice the interval between the test's pings.
  if (_config.msBatteryTestDuration != 0 && _config.msBatteryTestDuration < 400) _config.msBatteryTestDuration = 400;
  deriveWriteVerifyDelay();
  if (_debug == nullptr) return;
  _debug->print("[Plinth] Config: sIdleTimeout = %u s\n", _config.sIdleTimeout);
  _debug->print("[Plinth] Config: msStatusPollPeriod = %u ms\n", _config.msStatusPollPeriod);
  _debug->print("[Plinth] Config: msBatteryTestDuration = %u ms\n", _config.msBatteryTestDuration);
  _debug->print("[Plinth] Config: msWirelessDisconnectTolerance = %u ms\n", _config.msWirelessDisconnectTolerance);
  _debug->print("[Plinth] Config: msLEDSettleTime = %u ms\n", _config.msLEDSettleTime);
  _debug->print("[Plinth] Config: msResponseTimeout = %u ms\n", _config.msResponseTimeout);
  _debug->print("[Plinth] Config: msWriteVerifyDelay = %u ms\n", static_cast<unsigned>(_config.msWriteVerifyDelay));
  _debug->print("[Plinth] Config: sendExtraColorCommands = %d\n", _config.sendExtraColorCommands ? 1 : 0);
}

// Mode 1 waits kStartDelay before the first 'R'; other modes have it sent with the next report.
// The configuration and the wanted colour and antenna setting are kept, so the reader is brought
// back to them.
int PlinthProtocol::reset(int mode) {
  if (mode == 1) {
    _state = kPlinthStartDelay;
    _timeInState = 0;
  } else {
    _state = kPlinthRestart;
  }
  _timeoutCount = 0;
  _responseTimeout = 0;
  _idleCountdown = microseconds(_config.sIdleTimeout, 1000000);
  _timeoutState = 0;
  _wirelessState = 0;
  _disconnectCountdown = 0;
  _keepAliveCountdown = 0;
  _antennaState = false;
  // No 24-bit colour has this value, so the wanted colour is sent again whatever it is.
  _colorSent = 0xFFFFFFFF;
  clearSlots();
  clearReader();
  return 0;
}

void PlinthProtocol::tickle() { _idleCountdown = microseconds(_config.sIdleTimeout, 1000000); }

void PlinthProtocol::setColor(uint8_t red, uint8_t green, uint8_t blue) {
  _colorWanted = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
}

// Gives the colour last sent, which can lag behind setColor and is black in idle mode.
void PlinthProtocol::color(uint8_t& red, uint8_t& green, uint8_t& blue) const {
  red = static_cast<uint8_t>(_colorSent >> 16);
  green = static_cast<uint8_t>(_colorSent >> 8);
  blue = static_cast<uint8_t>(_colorSent);
}

// A level of 210 gives (210 - 164) / 91, about 0.51, and 255 gives 1. A lost connection reads as
// empty.
float PlinthProtocol::batteryRemaining() const {
  if (_wirelessState == 0 || _batteryLevel <= kBatteryEmpty) return 0.0f;
  return static_cast<float>(_batteryLevel - kBatteryEmpty) / 91.0f;
}

// The slots come last, so tags dropped by a lost connection show as departed within the same tick.
void PlinthProtocol::tick(float seconds) {
  // Clamped before the conversion: NaN and negative steps are 0, a step
  // beyond the range stops at the largest count.
  uint32_t elapsed = 0;
  const double us = static_cast<double>(seconds) * 1000000.0;
  if (us > 0.0) elapsed = us >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(us);

  _batteryRecheck = countDown(_batteryRecheck, elapsed);
  _idleCountdown = countDown(_idleCountdown, elapsed);
  _statusPollCountdown = countDown(_statusPollCountdown, elapsed);
  _disconnectCountdown = countDown(_disconnectCountdown, elapsed);
  _keepAliveCountdown = countDown(_keepAliveCountdown, elapsed);
  _ledSettleCountdown = countDown(_ledSettleCountdown, elapsed);
  _timeInState = _timeInState > UINT32_MAX - elapsed ? UINT32_MAX : _timeInState + elapsed;

  // handleReport starts both countdowns on 'Z'. With a tolerance of 600 ms, 300 ms without another
  // 'Z' bring the state back to connected, while 'Z' reports that keep coming for 600 ms make it
  // lost.
  if (_wirelessState == 1) {
    if (_disconnectCountdown == 0) {
      announceWireless(0);
      _wirelessState = 0;
      clearSlots();
      clearReader();
      await(kPlinthAwaitingReconnect, kPlinthRestart, kReconnectWait);
    } else if (_keepAliveCountdown == 0) {
      announceWireless(2);
      _wirelessState = 2;
    }
  }

  if (_responseTimeout != 0) {
    if (elapsed < _responseTimeout) {
      _responseTimeout -= elapsed;
    } else {
      _state = _timeoutState;
      _responseTimeout = 0;
      if (_debug != nullptr) _debug->warning("Response timeout.");
      // The count goes back to 0 when an awaited answer moves the state on. The battery test also
      // ends here, as its length is armed as a response time-out.
      if (++_timeoutCount >= 3) {
        if (_debug != nullptr) _debug->warning("Restarting command protocol.");
        _state = kPlinthRestart;
      }
    }
  }

  // Arrival and departure each last one tick. A tag swapped between two ticks has both changed and
  // present set: this tick gives kJustDeparted and the next kJustArrived, so the swap is seen.
  for (PlinthSlot& slot : _slots) {
    if (slot.presence == kPresent || slot.presence == kJustArrived) {
      if (slot.changed || !slot.present) {
        slot.presence = kJustDeparted;
        slot.failTransfer();
      } else {
        slot.presence = kPresent;
      }
    } else if (slot.present) {
      slot.presence = kJustArrived;
      slot.transfer = PlinthSlot::kIdle;
    } else {
      slot.presence = kNotPresent;
      slot.failTransfer();
    }
    slot.changed = false;
  }
}

void PlinthProtocol::receive(const uint8_t* bytes, int length) {
  if (bytes == nullptr || length <= 0) return;
  if (_debug != nullptr && bytes[0] != 'S' && !(bytes[0] == 'Z' && _wirelessState != 2)) {
    _debug->print("[Plinth] Report in : [%c] ", bytes[0]);
    _debug->printHex(bytes, length);
  }
  handleReport(bytes, length);
}

void PlinthProtocol::handleReport(const uint8_t* bytes, int length) {
  if (bytes == nullptr || length <= 0) return;
  const uint8_t letter = bytes[0];
  if (letter == 'Z') {
    // The unit 500 gives half the tolerance, started afresh by each 'Z'; _disconnectCountdown is
    // set only when the connection becomes doubtful.
    _keepAliveCountdown = microseconds(_config.msWirelessDisconnectTolerance, 500);
    // Each 'Z' starts the wait again, so the restart comes after a second without one. This also
    // leads out of kPlinthHalted after an empty battery.
    if (_wirelessState == 0) {
      clearSlots();
      clearReader();
      await(kPlinthAwaitingReconnect, kPlinthRestart, kReconnectWait);
    } else if (_wirelessState == 2) {
      announceWireless(1);
      _wirelessState = 1;
      _disconnectCountdown = microseconds(_config.msWirelessDisconnectTolerance, 1000);
    }
    return;
  }
  if (_wirelessState == 1) {
    announceWireless(2);
    _wirelessState = 2;
  }
  if (letter == 'S' && length >= 7) {
    onStatus(bytes);
    return;
  }

  const int before = _state;
  switch (_state) {
    case kPlinthHalted:
    case kPlinthAwaitingReconnect:
      break;
    case kPlinthAwaitingReset:
      if (letter == 'R' && length >= 3) {
        hook(-1, PlinthDebug::kResetResponse, bytes);
        // Both version bytes form one number: 1.45 is 256 + 45 = 301.
        _firmwareVersion = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
        if (_debug != nullptr) _debug->printNotice("[Plinth] Plinth firmware version %u.%u.\n", bytes[1], bytes[2]);
        if (_firmwareVersion < kFirmwareMinimum) {
          if (_debug != nullptr) _debug->printNotice("[Plinth] WARNING: Plinth firmware out of date.\n");
          _state = kPlinthHalted;
        } else {
          deriveWriteVerifyDelay();
          _state = kPlinthConfigure;
        }
      } else if (_debug != nullptr) {
        _debug->warning("Expecting response 'R' but got '%c' (0x%02x).", letter, letter);
      }
      break;
    case kPlinthBatteryTest:
    case kPlinthAwaitingAntennaOff:
    case kPlinthAwaitingAntenna:
      if (letter == 'A' && length >= 3) {
        onAntenna(bytes);
      } else if (_debug != nullptr) {
        _debug->warning("Expecting response 'A' but got '%c' (0x%02x).", letter, letter);
      }
      break;
    case kPlinthAwaitingRead:
    case kPlinthAwaitingVerify:
      if (letter == 'Q' && length >= 3) {
        onRead(bytes, length);
      } else if (_debug != nullptr) {
        _debug->warning("Expecting response 'Q' but got '%c' (0x%02x).", letter, letter);
      }
      break;
    case kPlinthAwaitingWrite:
      if (letter == 'W' && length >= 3) {
        hook(-1, PlinthDebug::kWriteResponse, bytes);
        // Only an answer for the slot and block just written leads on to the verifying read.
        if ((bytes[1] & 0x0F) == _currentSlot && bytes[2] == _currentBlock) {
          _state = kPlinthVerifyDelay;
          _timeInState = 0;
        } else {
          _state = kPlinthReady;
          _currentBlock = -1;
        }
      } else if (_debug != nullptr) {
        _debug->warning("Expecting response 'W' but got '%c' (0x%02x).", letter, letter);
      }
      break;
    default:
      if (_debug != nullptr) _debug->warning("Response '%c' (0x%02x) unexpected at this time.", letter, letter);
      break;
  }
  // configure may arm the time-out that ends the battery test; the other branch would clear it.
  if (_state == kPlinthConfigure) {
    configure();
  } else if (_state != before) {
    _timeoutCount = 0;
    _responseTimeout = 0;
  }
}

void PlinthProtocol::onStatus(const uint8_t* bytes) {
  hook(-1, PlinthDebug::kStatusResponse, bytes);
  // A clear bit 0 marks a reader that has just powered on, so the start sequence runs again
  // whatever the state was.
  if ((bytes[6] & 1) == 0) {
    if (_debug != nullptr) _debug->print("[Plinth] Power-on status received.\n");
    _state = kPlinthRestart;
    return;
  }
  const int sequence = bytes[5];
  // Relies on the numeric order of the states: those below kPlinthStatus take no status. An
  // unchanged sequence number means the same report again.
  if (!_antennaState || sequence == _lastStatusSequence || _state < kPlinthStatus) return;
  const int previous = _lastStatusSequence;
  _lastStatusSequence = sequence;
  const uint32_t word = static_cast<uint32_t>(PlinthTagLayout::readField(bytes + 1, 4));
  // The same word with the next number (0 follows 255) repeats codes already applied. After a gap,
  // such as 7 to 9, they are applied again, as a report in between was missed.
  if (!(word == _lastStatusWord && sequence == (previous + 1) % 256)) {
    for (int i = 0; i < kSlotCount; ++i) {
      PlinthSlot& slot = _slots[i];
      // Two bits per slot, lowest slot first: 0 empty, 1 present, 2 departed, 3 arrived. The word
      // 0x0D has slot 0 present and slot 1 just arrived.
      const int code = static_cast<int>(word >> (2 * i) & 3);
      // Codes 0 and 1 count as a change when they disagree with present, which catches an arrival
      // or departure whose own report was missed.
      const bool change = code >= 2 || (code == 1) != slot.present;
      if (change) {
        slot.failTransfer();
        slot.clearCache();
        slot.changed = true;
        slot.present = code == 1 || code == 3;
      } else {
        slot.present = code == 1;
      }
      if (!(code == 1 && !change)) slot.failTransfer();
    }
  }
  if (word != _lastStatusWord) {
    ++_statusLineCount;
    if (_debug != nullptr) {
      static const char kCodes[4] = {'_', 'a', 'D', 'A'};
      char line[kSlotCount + 1];
      for (int i = 0; i < kSlotCount; ++i) line[i] = kCodes[word >> (2 * i) & 3];
      line[kSlotCount] = '\0';
      _debug->print("[Plinth] Status: %s %u\n", line, _statusLineCount);
    }
  }
  _lastStatusWord = word;
  // An unrequested status updates the slots but leaves a read or write waiting for its own answer.
  if (_state == kPlinthAwaitingStatus) {
    _state = kPlinthReady;
    _timeoutCount = 0;
    _responseTimeout = 0;
  }
}

void PlinthProtocol::onAntenna(const uint8_t* bytes) {
  hook(-1, PlinthDebug::kAntennaResponse, bytes);
  _antennaState = (bytes[1] & 1) != 0;
  if (bytes[2] != 0) _batteryLevel = bytes[2];
  if (_debug != nullptr) {
    const int percent = _batteryLevel > kBatteryEmpty ? (_batteryLevel - kBatteryEmpty) * 100 / 91 : 0;
    _debug->print("[Plinth] Battery at %d%% [%c%c] (%d/255).\n", percent, _batteryStatus < 2 ? '=' : ' ',
                  _batteryStatus < 1 ? '=' : ' ', _batteryLevel);
  }
  if (_batteryLevel <= kBatteryEmpty) {
    _batteryStatus = kBatteryStatusRed;
    if (!(_wirelessLinePrinted && _wirelessState == 0)) announceWireless(0);
    _wirelessState = 0;
    _state = kPlinthHalted;
    if (_debug != nullptr) _debug->print("[Plinth] Battery power too low.\n");
    return;
  }
  _batteryStatus = _batteryLevel <= kBatteryYellow ? kBatteryStatusYellow : kBatteryStatusGreen;
  // The state must not change here: handleReport would then clear the time-out that ends the test.
  if (_state == kPlinthBatteryTest) return;
  if (_state == kPlinthAwaitingAntennaOff && _antennaState) {
    _state = kPlinthAntennaOff;
    return;
  }
  _state = _antennaState ? kPlinthStatus : kPlinthReady;
  _batteryRecheck = kBatteryRecheck;
  if (!(_wirelessLinePrinted && _wirelessState == 2)) announceWireless(2);
  _wirelessState = 2;
}

void PlinthProtocol::onRead(const uint8_t* bytes, int length) {
  hook(-1, PlinthDebug::kReadResponse, bytes);
  const int announced = bytes[1] >> 4;
  const int carried = (length - 3) >> 4;
  // Takes the smaller of the announced count and the whole 16-byte blocks received. 0x23 in a
  // report of 30 bytes announces 2 but carries 27 >> 4 = 1, so one block is used and nothing past
  // the report is read.
  const int n = announced < carried ? announced : carried;
  if ((bytes[1] & 0x0F) == _currentSlot && bytes[2] == _currentBlock) {
    PlinthSlot& slot = _slots[_currentSlot];
    if (_state == kPlinthAwaitingVerify) {
      slot.verifyWrite(bytes[2], n, bytes + 3, *_cipher);
    } else {
      slot.completeRead(bytes[2], n, bytes + 3, *_cipher);
    }
  }
  _state = n == 0 ? kPlinthStatus : (_config.sendExtraColorCommands ? kPlinthColorAgain : kPlinthReady);
  _currentBlock = -1;
}

void PlinthProtocol::configure() {
  setConfig(_config);
  clearSlots();
  clearReader();
  if (_config.msBatteryTestDuration != 0) {
    _batteryStatus = kBatteryStatusGreen;
    await(kPlinthBatteryTest, kPlinthAntennaOff, _config.msBatteryTestDuration);
  } else {
    _state = kPlinthAntennaOff;
  }
  _batteryRecheck = 0;
}

// Returns the report's length, or 0 when nothing is to be sent. After a colour command everything
// waits for msLEDSettleTime to pass.
int PlinthProtocol::produceReport(uint8_t* buffer, int capacity) {
  if (buffer == nullptr || _ledSettleCountdown != 0) return 0;
  if (hasWork()) tickle();
  // Idle mode sends black once; a _colorSent of 0 then keeps it silent. After a tickle, buildReady
  // finds the wanted colour different and sends it again.
  if (_idleCountdown == 0) {
    if (_colorSent == 0 || capacity < 4) return 0;
    if (_debug != nullptr) _debug->print("[Plinth] Entering idle mode.\n");
    return sendColor(buffer, 0);
  }
  const int length = buildReport(buffer, capacity);
  if (length != 0 && _debug != nullptr && buffer[0] != 'C' && !(buffer[0] == 'S' && _config.msStatusPollPeriod != 0)) {
    _debug->print("[Plinth] Report out: [%c] ", buffer[0]);
    _debug->printHex(buffer, length);
  }
  return length;
}

int PlinthProtocol::sendColor(uint8_t* buffer, uint32_t color) {
  _colorSent = color;
  _ledSettleCountdown = microseconds(_config.msLEDSettleTime, 1000);
  buffer[0] = 'C';
  buffer[1] = static_cast<uint8_t>(color >> 16);
  buffer[2] = static_cast<uint8_t>(color >> 8);
  buffer[3] = static_cast<uint8_t>(color);
  return 4;
}

int PlinthProtocol::sendStatusRequest(uint8_t* buffer) {
  buffer[0] = 'S';
  await(kPlinthAwaitingStatus, kPlinthStatus, _config.msResponseTimeout);
  hook(-1, PlinthDebug::kStatusRequest, buffer);
  return 1;
}

// Trims read ranges on the way: with firstBlock 4, blockCount 4 and blocks 4 and 5 cached, they
// become 6 and 2. A fully cached range turns kIdle.
bool PlinthProtocol::hasWork() {
  if (_state == kPlinthRestart || _state == kPlinthVerifyDelay) return true;
  if (_state != kPlinthReady || !_antennaState) return false;
  for (PlinthSlot& slot : _slots) {
    if (slot.transfer == PlinthSlot::kReading && slot.blockCount > 0) {
      const int end = slot.firstBlock + slot.blockCount > PlinthTagLayout::kBlockCount
                          ? PlinthTagLayout::kBlockCount
                          : slot.firstBlock + slot.blockCount;
      int start = slot.firstBlock < 0 ? 0 : slot.firstBlock;
      while (start < end && PlinthSlot::bit(slot.cachedBlocks, start)) ++start;
      if (start < end) {
        slot.firstBlock = start;
        slot.blockCount = end - start;
        return true;
      }
      slot.transfer = PlinthSlot::kIdle;
    } else if (slot.transfer == PlinthSlot::kWriting && slot.blockCount > 0) {
      return true;
    }
  }
  return false;
}

// Picks the waiting read with the highest readPriority. The search starts at the current slot and
// only a higher value replaces the choice, so the current slot wins a tie.
int PlinthProtocol::scheduleRead(uint8_t* buffer) {
  int best = -1;
  int bestPriority = INT_MIN;
  int bestStart = 0;
  int bestLength = 0;
  for (int i = 0; i < kSlotCount; ++i) {
    const int index = (_currentSlot + i) % kSlotCount;
    PlinthSlot& slot = _slots[index];
    if (slot.transfer != PlinthSlot::kReading || slot.blockCount <= 0) continue;
    const int end = slot.firstBlock + slot.blockCount > PlinthTagLayout::kBlockCount
                        ? PlinthTagLayout::kBlockCount
                        : slot.firstBlock + slot.blockCount;
    int start = slot.firstBlock < 0 ? 0 : slot.firstBlock;
    while (start < end && PlinthSlot::bit(slot.cachedBlocks, start)) ++start;
    if (start >= end) {
      slot.transfer = PlinthSlot::kIdle;
      continue;
    }
    // The request stops at the next cached block, but the slot's range does not. For blocks 4 to
    // 11 with 4 and 7 cached, start is 5 and stop 7: two blocks are requested, and the range
    // becomes firstBlock 5, blockCount 7.
    int stop = start;
    while (stop < end && !PlinthSlot::bit(slot.cachedBlocks, stop)) ++stop;
    slot.firstBlock = start;
    slot.blockCount = end - start;
    if (slot.readPriority > bestPriority) {
      best = index;
      bestPriority = slot.readPriority;
      bestStart = start;
      bestLength = stop - start;
    }
  }
  if (best < 0) return 0;
  _currentSlot = best;
  _currentBlock = bestStart;
  await(kPlinthAwaitingRead, kPlinthReady, _config.msResponseTimeout);
  buffer[0] = 'Q';
  // Slot in the low nibble, block count in the high one, hence the limit of 15: two blocks from
  // slot 3 give 0x23.
  buffer[1] = static_cast<uint8_t>(best | (bestLength < 15 ? bestLength : 15) << 4);
  buffer[2] = static_cast<uint8_t>(bestStart);
  hook(best, PlinthDebug::kReadRequest, buffer);
  return 3;
}

// The order of the checks is the priority: status poll, doubtful connection, reads, writes,
// antenna and battery, colour.
int PlinthProtocol::buildReady(uint8_t* buffer) {
  if (_config.msStatusPollPeriod != 0 && _statusPollCountdown == 0 && _antennaState) {
    _statusPollCountdown = microseconds(_config.msStatusPollPeriod, 1000);
    return sendStatusRequest(buffer);
  }
  // A probe with no wait armed; transfers pause until the connection is no longer doubtful.
  if (_wirelessState == 1) {
    buffer[0] = 'S';
    return 1;
  }
  if (_antennaState) {
    const int length = scheduleRead(buffer);
    if (length != 0) return length;
    for (int i = 0; i < kSlotCount; ++i) {
      const int index = (_currentSlot + i) % kSlotCount;
      int first = 0;
      int count = 0;
      if (!_slots[index].takeWriteRun(first, count, buffer + 3, 1, *_cipher) || count == 0) continue;
      _currentSlot = index;
      _currentBlock = first;
      await(kPlinthAwaitingWrite, kPlinthReady, _config.msResponseTimeout);
      buffer[0] = 'W';
      buffer[1] = static_cast<uint8_t>(index | count << 4);
      buffer[2] = static_cast<uint8_t>(first);
      hook(index, PlinthDebug::kWriteRequest, buffer);
      // One block gives 16 | 3 = 19 bytes, which is why buildReport demands a capacity above 18.
      return count << 4 | 3;
    }
  }
  // An 'A' with an unchanged setting is sent as well, to fetch the battery level every ten
  // seconds.
  if (_antennaState != _antennaWanted || _batteryRecheck == 0) {
    buffer[0] = 'A';
    buffer[1] = _antennaWanted ? 1 : 0;
    await(kPlinthAwaitingAntenna, kPlinthReady, _config.msResponseTimeout);
    hook(-1, PlinthDebug::kAntennaRequest, buffer);
    return 2;
  }
  if (_colorWanted != _colorSent) return sendColor(buffer, _colorWanted);
  return 0;
}

int PlinthProtocol::buildReport(uint8_t* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 18) {
    if (_debug != nullptr) _debug->error("Buffer too small.");
    return 0;
  }
  switch (_state) {
    case kPlinthStartDelay:
      if (_timeInState < kStartDelay) return 0;
      [[fallthrough]];
    case kPlinthRestart:
      _timeoutCount = 0;
      _responseTimeout = 0;
      clearSlots();
      clearReader();
      buffer[0] = 'R';
      buffer[1] = 0x00;
      await(kPlinthAwaitingReset, kPlinthRestart, _config.msResponseTimeout);
      hook(-1, PlinthDebug::kResetRequest, buffer);
      return 2;
    case kPlinthBatteryTest:
      // The pings call no await, since that would replace the time-out that ends the test.
      if (_batteryRecheck == 0) {
        _batteryRecheck = kBatteryTestPing;
        buffer[0] = 'A';
        buffer[1] = 0x01;
        return 2;
      }
      return sendColor(buffer, 0x00FFFFFF);
    case kPlinthAntennaOff:
      buffer[0] = 'A';
      buffer[1] = 0x00;
      await(kPlinthAwaitingAntennaOff, kPlinthAntennaOff, _config.msResponseTimeout);
      hook(-1, PlinthDebug::kAntennaRequest, buffer);
      return 2;
    case kPlinthStatus:
      return sendStatusRequest(buffer);
    case kPlinthReady:
      return buildReady(buffer);
    case kPlinthColorAgain:
      _state = kPlinthReady;
      return sendColor(buffer, _colorWanted);
    case kPlinthVerifyDelay: {
      // Even with a delay of 0 some time must pass, so a tick lies between the write's answer and
      // the verifying read.
      if (_timeInState <= _writeVerifyDelay) return 0;
      int first = 0;
      int count = 0;
      // No buffer is passed, as only the block number is needed. If the run no longer starts at
      // the block just written, the verifying read is dropped.
      if (_slots[_currentSlot].takeWriteRun(first, count, nullptr, 1, *_cipher) && count != 0 &&
          first == _currentBlock) {
        // A time-out returns to kPlinthVerifyDelay, which repeats the verifying read and not the
        // write.
        await(kPlinthAwaitingVerify, kPlinthVerifyDelay, _config.msResponseTimeout);
        buffer[0] = 'Q';
        buffer[1] = static_cast<uint8_t>(_currentSlot | 0x10);
        buffer[2] = static_cast<uint8_t>(_currentBlock);
        hook(_currentSlot, PlinthDebug::kReadRequest, buffer);
        return 3;
      }
      _state = kPlinthReady;
      return 0;
    }
    // The waiting states end up here: nothing is sent while an answer is due.
    default:
      return 0;
  }
}
