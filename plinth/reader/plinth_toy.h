#pragma once

#include <cstdint>
#include <cstdio>

#include "plinth/reader/plinth_slot.h"
#include "plinth/tag/tag_layout.h"
#include "plinth/tag/wexel_tag.h"

// The toy record of one reader slot: its tag object and the requests the
// scripts raise on it. A request is a flag raised at any moment; update()
// starts at most one tag operation at a time, in this order of precedence:
//
//   readTagData      read 0: the 32-byte tag header
//   readMagicMoment  read 1: part A of every region -> image bytes 0-63, 112-127
//   readData         read 2: part B of every region -> image bytes 64-111, 128-175
//   write            write 4: save of the 176-byte toy data image
//   corruptFirst     write 3 of the zeroed image's first 16 bytes at tag byte 128
//   corruptSecond    the same at tag byte 576
//   reset, format    write 5 and 6 (started even while the tag reports an error)
//
// waits until the tag object has finished, turns its result into the
// slot's error (8 checksum: kToyNeedsReset; any other failure:
// kToyRejected; header byte 19 set: kToyCanNotBeUsed) and lowers the flag.
// Requests are served only while a toy stands on the slot; a toy that
// leaves takes its requests with it. Raising a request clears the error
// (and the tag object's stale failure).
class PlinthToy {
 public:
  static constexpr int kWorkSize = PlinthTagLayout::kTagSize;

  explicit PlinthToy(qmrWexelTagLibrary* library = nullptr);
  PlinthToy(const PlinthToy&) = delete;
  PlinthToy& operator=(const PlinthToy&) = delete;

  void attach(PlinthSlot* slot);
  void update();

  int error() const { return _error; }
  bool busy() const { return _busy; }
  bool doneReading() const { return !_readTagData && !_readMagicMoment && !_readData; }
  bool doneWriting() const { return !_write && !_reset && !_format && !_corruptFirst && !_corruptSecond; }
  bool readingTagData() const { return _readTagData; }
  bool readingMagicMoment() const { return _readMagicMoment; }
  bool readingData() const { return _readData; }
  const uint8_t* header() const { return _header; }
  uint8_t* toyData() { return _toyData; }
  const uint8_t* toyData() const { return _toyData; }

  void requestReadTagData();
  void requestReadMagicMoment();
  void requestReadData();
  void requestWrite();
  void requestReset();
  void requestFormat();
  void requestCorrupt();

  // Where the failure lines go: standard output unless set.
  void setLineOutput(std::FILE* stream) { _lines = stream != nullptr ? stream : stdout; }

  qmrWexelTag& tag() { return _tag; }
  const qmrWexelTag& tag() const { return _tag; }
  // The tag operation started last (a qmrWexelTag kind).
  int requestKind() const { return _requestKind; }
  // Header reads (readTagData) that completed without an error, since the
  // record was made.
  uint32_t headersRead() const { return _headersRead; }

 private:
  void raise(bool& flag);
  void lowerAll();
  void complete();
  void start();

  qmrWexelTag _tag;
  uint8_t _header[PlinthTagLayout::kHeaderSize] = {};
  uint8_t _toyData[PlinthTagLayout::kToyDataSize] = {};
  uint8_t _partB[96] = {};
  uint8_t _partA[80] = {};
  uint8_t _work[kWorkSize] = {};
  int _error = kNoError;
  bool _busy = false;
  int _requestKind = 0;
  uint32_t _headersRead = 0;
  bool _readTagData = false;
  bool _readMagicMoment = false;
  bool _readData = false;
  bool _write = false;
  bool _reset = false;
  bool _format = false;
  bool _corruptFirst = false;
  bool _corruptSecond = false;
  std::FILE* _lines = stdout;
};
