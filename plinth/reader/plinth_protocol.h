#pragma once

#include <cstdint>

#include "plinth/reader/plinth_debug.h"
#include "plinth/reader/plinth_slot.h"

class PlinthTagCipher;

// The game's side of the conversation with the toy reader.
//
// Reader and game exchange 32-byte reports whose first byte is a command
// letter (multi-byte fields little-endian; bytes past the listed ones are
// zero when sent and ignored when received):
//
//   sent     'R' 0x00                     restart; answered with the firmware
//            'A' on                       antenna off (0) or on (1)
//            'S'                          status request
//            'Q' slot|n<<4 first          read n blocks (1-15)
//            'W' slot|n<<4 first data...  write (always one block: 19 bytes)
//            'C' red green blue           LED colour
//   received 'Z'                          the wireless link is in trouble
//            'S' word(4) sequence flags   presence of all slots (2 bits each,
//                                         slot 0 lowest: 0 absent, 1 present,
//                                         2 left, 3 arrived); flags bit 0
//                                         clear: the reader just powered on
//            'R' major minor              firmware version
//            'A' antenna battery          antenna in bit 0; battery 0 = none
//            'Q' slot|n<<4 first data...  the blocks as stored on the tag
//            'W' slot first               the write was done
//
// One command is outstanding at a time; each awaited response has a
// time-out that falls back to a state which sends the command again, and
// the third time-out in a row restarts the reader. Tag blocks are read
// into each slot's plaintext cache and deciphered as they arrive; a write
// is followed by a read of the same block that must give back what was
// written.
//
// The transport calls receive for every report that arrived, then once a
// frame tick with the frame time and produceReport for at most one report
// to send. Everything runs on the main thread.

struct PlinthProtocolConfig {
  uint32_t sIdleTimeout = 180;                  // s without work before idle mode
  uint32_t msStatusPollPeriod = 0;              // ms between status requests when ready; 0 none
  uint32_t msBatteryTestDuration = 1000;        // ms; 0 skips the test; others at least 400
  uint32_t msWirelessDisconnectTolerance = 2000;  // ms a doubtful link may last
  uint32_t msLEDSettleTime = 40;                // ms of silence after a colour report
  uint32_t msResponseTimeout = 300;             // ms allowed for each response
  int32_t msWriteVerifyDelay = -1;              // ms between a write and its check; -1 by firmware
  bool sendExtraColorCommands = true;           // the colour again after every block read
};

enum PlinthProtocolState : int {
  kPlinthHalted = 0,             // old firmware or flat battery: waits for 'Z', power-on or reset
  kPlinthAwaitingReconnect = 1,  // the link was lost or came back
  kPlinthStartDelay = 2,         // 'R' after 10 ms
  kPlinthRestart = 3,            // 'R'
  kPlinthAwaitingReset = 4,
  kPlinthConfigure = 7,
  kPlinthBatteryTest = 8,        // antenna on, LED white
  kPlinthAntennaOff = 9,         // 'A' 0
  kPlinthAwaitingAntennaOff = 10,
  kPlinthStatus = 11,            // 'S'
  kPlinthAwaitingStatus = 12,
  kPlinthReady = 13,             // reads, writes, antenna, colour
  kPlinthColorAgain = 14,        // 'C' after a block read
  kPlinthAwaitingAntenna = 15,
  kPlinthAwaitingRead = 16,
  kPlinthAwaitingWrite = 17,
  kPlinthVerifyDelay = 18,       // 'Q' of the written block
  kPlinthAwaitingVerify = 19,
};

class PlinthProtocol {
 public:
  static constexpr int kSlotCount = 16;
  static constexpr int kReportSize = 32;
  static constexpr int kFirmwareMinimum = 287;

  explicit PlinthProtocol(PlinthTagCipher* cipher = nullptr);  // null: the shared cipher
  virtual ~PlinthProtocol();
  PlinthProtocol(const PlinthProtocol&) = delete;
  PlinthProtocol& operator=(const PlinthProtocol&) = delete;

  // Mode 1 restarts after the start delay, any other mode at once. 0.
  virtual int reset(int mode);
  virtual void handleReport(const uint8_t* bytes, int length);
  // The report of the current state; its length, 0 for none.
  virtual int buildReport(uint8_t* buffer, int capacity);

  void receive(const uint8_t* bytes, int length);
  // Frame time in seconds; NaN and negative times count as 0.
  void tick(float seconds);
  int produceReport(uint8_t* buffer, int capacity);
  bool hasWork();
  int scheduleRead(uint8_t* buffer);
  void tickle();

  PlinthProtocolConfig getConfig() const { return _config; }
  void setConfig(const PlinthProtocolConfig& config);

  PlinthSlot* slot(int index) { return index >= 0 && index < kSlotCount ? &_slots[index] : nullptr; }
  bool isWirelessOn() const { return _wirelessState != 0; }
  bool antennaWanted() const { return _antennaWanted; }
  void setAntennaWanted(bool wanted) { _antennaWanted = wanted; }
  bool antennaState() const { return _antennaState; }
  void setColor(uint8_t red, uint8_t green, uint8_t blue);
  // The colour last sent (not the colour wanted).
  void color(uint8_t& red, uint8_t& green, uint8_t& blue) const;
  float batteryRemaining() const;
  int batteryStatus() const { return _batteryStatus; }
  void setDebugSink(PlinthDebug* sink) { _debug = sink; }
  PlinthDebug* debugSink() const { return _debug; }
  PlinthTagCipher& cipher() { return *_cipher; }

  // What the state machine holds, for the tools and the tests.
  int state() const { return _state; }
  uint16_t firmwareVersion() const { return _firmwareVersion; }
  uint32_t writeVerifyDelay() const { return _writeVerifyDelay; }
  int wirelessState() const { return _wirelessState; }
  int batteryLevel() const { return _batteryLevel; }
  int timeoutCount() const { return _timeoutCount; }
  bool idle() const { return _idleCountdown == 0; }

 private:
  void clearSlots();
  void clearReader();
  void await(int newState, int timeoutState, uint32_t milliseconds);
  void announceWireless(int state);
  void deriveWriteVerifyDelay();
  void configure();
  void onStatus(const uint8_t* bytes);
  void onAntenna(const uint8_t* bytes);
  void onRead(const uint8_t* bytes, int length);
  int buildReady(uint8_t* buffer);
  int sendStatusRequest(uint8_t* buffer);
  int sendColor(uint8_t* buffer, uint32_t color);
  void hook(int slot, int kind, const uint8_t* report);

  PlinthProtocolConfig _config;
  uint32_t _writeVerifyDelay = 0;  // microseconds
  int _state = kPlinthRestart;
  int _currentSlot = 0;
  int _currentBlock = -1;
  uint32_t _responseTimeout = 0;       // microseconds left, 0 when nothing is awaited
  uint32_t _batteryRecheck = 0;        // while running, no periodic antenna report is due
  uint32_t _idleCountdown = 0;         // 0: idle mode
  uint32_t _timeInState = 0;
  int _timeoutCount = 0;
  int _timeoutState = 0;
  uint32_t _statusPollCountdown = 0;
  uint32_t _lastStatusWord = 0;
  int _lastStatusSequence = -1;
  int _wirelessState = 0;              // 0 off or out of range, 1 possibly disconnected, 2 on
  uint32_t _disconnectCountdown = 0;
  uint32_t _keepAliveCountdown = 0;
  bool _antennaWanted = false;
  bool _antennaState = false;
  uint8_t _batteryLevel = 255;         // 255 until measured
  int _batteryStatus = kBatteryStatusGreen;
  uint32_t _ledSettleCountdown = 0;
  uint32_t _colorWanted = 0;           // 0x00RRGGBB
  uint32_t _colorSent = 0xFFFFFFFF;    // after a reset: the wanted colour is always sent again
  uint16_t _firmwareVersion = 0;       // major << 8 | minor
  PlinthSlot _slots[kSlotCount];
  PlinthDebug* _debug = nullptr;
  PlinthTagCipher* _cipher;
  // A wireless line has been printed; status lines printed so far.
  bool _wirelessLinePrinted = false;
  unsigned _statusLineCount = 0;
};
