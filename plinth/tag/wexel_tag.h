#pragma once

#include <cstdint>

#include "plinth/reader/plinth_debug.h"
#include "plinth/tag/tag_layout.h"

struct PlinthSlot;
class PlinthTagCipher;
class qmrWexelTag;

// Library-wide data of the toy tag library: the table of its records (a
// record takes the first free entry), the options word (0x0101 when the
// library is made; the toy records clear it when they attach) and the
// cipher its records use for blank blocks. The process has one shared
// library; tests and tools may make their own.
class qmrWexelTagLibrary {
 public:
  static constexpr int kRecordCount = 16;

  explicit qmrWexelTagLibrary(PlinthTagCipher* cipher = nullptr);  // null: the shared cipher
  qmrWexelTagLibrary(const qmrWexelTagLibrary&) = delete;
  qmrWexelTagLibrary& operator=(const qmrWexelTagLibrary&) = delete;

  static qmrWexelTagLibrary& shared();

  // The first free entry, or -1 when the table is full (the record still works).
  int addRecord(qmrWexelTag* record);
  void removeRecord(int index);
  qmrWexelTag* record(int index) const { return index >= 0 && index < kRecordCount ? _records[index] : nullptr; }

  uint16_t options() const { return _options; }
  void setOptions(uint16_t options) { _options = options; }
  PlinthTagCipher& cipher() { return *_cipher; }

 private:
  qmrWexelTag* _records[kRecordCount] = {};
  uint16_t _options = 0x0101;
  PlinthTagCipher* _cipher;
};

// The tag library's record of one reader slot: it takes a toy from its tag
// header through both data areas to checked toy data, serves reads of it
// and writes changed data back so that an interrupted write never leaves a
// region without a complete copy.
//
// The read pipeline, run by update() whenever a toy arrives:
//   wait for tag -> check header -> choose region 0's copy -> check part A
//   of region 0 (its current copy, then the mask, then its other copy) ->
//   choose region 1's copy unless the mask disowns it -> the rest of
//   part A -> check part B -> idle
// A copy counts only when its checksum holds: region 0's area header,
// region 1's whole-region checksum (read before choosing).
// Each step that needs blocks hands one run of uncached blocks at a time
// to the slot's cache and returns; a later update goes on. A failed cache
// operation is issued again, five attempts in all. A checksum failure in a
// current copy, or a wait that fails, stops the pipeline (busy requests
// get 8 or 4); the stop and where it happened are kept.
//
// Requests (one at a time) and their results:
//   0 done, 3 busy, 4 load error, 5 save error, 6 bad parameter,
//   7 general error, 8 checksum error, 9 not ready.
//   read 0  tag header (32 bytes)      read 1  part A of every region (80)
//   read 2  part B of every region (96)
//   write 3 corrupt: 16 bytes straight into the first block at tag byte 128
//           or 576 (a toy read again then needs a reset)
//   write 4 save of the 176-byte toy data image (work buffer >= 224 bytes)
//   write 5 reset: every copy blank (work buffer >= 1,024 bytes)
//   write 6 format, 7 no work: refused with 6
// While the cipher's key text is the placeholder, writes (3, 4, 5) are
// refused with 7 and a report; reads go on.
//
// A save writes only blocks that differ, all into the copy that is not
// current: every region's other blocks (last region first), then the
// first block of any stale copy that must become blank, then the regions'
// first blocks (last region first; region 0's area header last), and only
// then makes those copies current. A reset blanks each region's copy that
// is not current before its current one, last region first.
//
// Output written to the record as a debug sink (the cache's block dumps)
// is discarded.
class qmrWexelTag : public PlinthDebug {
 public:
  enum Result : int {
    kDone = 0,
    kBusy = 3,
    kLoadError = 4,
    kSaveError = 5,
    kBadParameter = 6,
    kGeneralError = 7,
    kChecksumError = 8,
    kNotReady = 9,
  };
  enum Kind : int {
    kReadHeader = 0,
    kReadPartA = 1,
    kReadPartB = 2,
    kWriteCorrupt = 3,
    kWriteSave = 4,
    kWriteReset = 5,
    kWriteFormat = 6,
    kWriteNoWork = 7,
  };
  enum State : int {
    kWaitForTag = 0,
    kWaitForCache = 1,
    kCheckHeader = 2,
    kChooseCopies = 3,
    kCheckPartA = 4,
    kCheckPartB = 5,
    kWriteFetchWait = 6,
    kWriteWait = 7,
    kIdle = 8,
  };
  // The check at which the read pipeline stopped.
  enum Check : int {
    kCheckNone = 0,
    kCheckHeaderStep = 1,
    kCheckChooseCopiesStep = 2,
    kCheckPartAStep = 3,
    kCheckPartBStep = 4,
  };
  struct Stop {
    int code = 0;            // 0 running or complete; 8 a checksum failed; 4 blocks could not be read
    int check = kCheckNone;  // the step it stopped at
    int region = -1;         // the region and area it was checking, -1 where none applies
    int area = -1;
  };

  static constexpr int kSaveWorkSize = PlinthTagLayout::kAreaImageSize;  // 224
  static constexpr int kResetWorkSize = PlinthTagLayout::kTagSize;       // 1,024

  explicit qmrWexelTag(qmrWexelTagLibrary* library = nullptr);  // null: the shared library
  ~qmrWexelTag() override;

  // Links record and slot both ways (the slot's owner becomes this record).
  void bindCache(PlinthSlot* slot);
  // One step of the state machine, then one of the running request.
  void update();
  void requestRead(int kind, uint8_t* buffer, int length, int value);
  void requestWrite(int kind, const uint8_t* buffer, int length, int value, uint8_t* work, int workLength);
  int getResult() const { return _result; }
  // A result above 3 becomes 0.
  void clearError();
  int getPresence() const;
  bool isPresent() const;
  uint16_t getOptions() const;
  void setOptions(uint16_t options);

  // The record's output is discarded.
  void do_vprint(const char* format, va_list args, bool flag) override;

  // What the pipeline established, for the tools and the tests.
  int state() const { return _state; }
  int currentArea(int region) const { return _regions[region].currentArea; }
  const Stop& stop() const { return _stop; }
  // Every check ran and the current copies passed them (a save may run).
  bool ready() const;
  int slotIndex() const { return _slotIndex; }

 private:
  // Region flags: bit 0 current copy; bit 1+a first block of area a;
  // bit 3+a part A of area a; bit 5+a part B of area a.
  struct RegionRecord {
    uint32_t checked = 0;
    uint32_t passed = 0;
    int currentArea = -1;
    bool unchanged = false;
    bool toWrite[PlinthTagLayout::kAreaCount] = {false, false};
  };
  enum FetchStatus : int { kFetchReady, kFetchPending, kFetchFailed, kFetchRefused };
  enum CacheAnswer : int { kCacheAccepted, kCacheBusy, kCacheRefused };
  // One block of a write request: the target block and its plaintext.
  struct PlannedWrite {
    int block = 0;
    const uint8_t* source = nullptr;
    bool compare = false;  // skipped when the cache holds the same plaintext
    bool blank = false;    // the source is the block's blank plaintext (made when issued)
  };
  static constexpr int kMaxPlannedWrites = 32;

  static constexpr uint32_t kCurrentBit = 1u << 0;
  static uint32_t firstBit(int area) { return 1u << (1 + area); }
  static uint32_t partBit(int part, int area) { return 1u << (3 + 2 * part + area); }

  void restartPipeline();
  void clearAll();
  void stepState();
  void stepCheckHeader();
  void stepChooseCopies();
  // Fetches what choosing a region's current copy needs, then chooses.
  void beginChoice(int region);
  uint64_t choiceBlocks(int region) const;
  void stepCheckParts(int part);
  bool checkPair(int part, int region, int area);
  void applyInUseMask();
  void finishPipeline();
  void stopPipeline(int code, int check, int region, int area);
  void failWait();

  // Fetching.
  void beginFetch(uint64_t blocks, bool trailers);
  FetchStatus pollFetch();
  CacheAnswer cacheRead(int offset, int length, int priority);
  CacheAnswer cacheWrite(int offset, int length, const uint8_t* source);
  int readPriority(int block) const;
  bool slotOccupied() const;
  void waitForCache();

  // Requests.
  void serveRead();
  int neededForRead(int kind, int& region);
  bool copyBlocks(const int* blocks, int count);
  void continueWrite();
  bool planSave();
  void planReset();
  void finishWrite(int result);
  // Issues or polls the current planned write: ready, pending or failed.
  FetchStatus pollWrite();

  // Views of the cache.
  const uint8_t* blockData(int block) const;
  PlinthTagLayout::TagAreaBlocks areaBlocks(int area) const;
  uint64_t regionBlocks(int region, int area, int part) const;  // part -1: both
  void zeroFillCopy(int region, int area);
  void updateSummary();

  RegionRecord _regions[PlinthTagLayout::kRegionCount];
  PlinthSlot* _slot = nullptr;
  int _state = kWaitForTag;
  int _savedState = kWaitForTag;
  int _slotIndex = -1;
  int _result = kDone;
  int _requestKind = -1;
  uint8_t* _requestBuffer = nullptr;
  const uint8_t* _requestSource = nullptr;
  int _requestValue = 0;
  int _requestLength = 0;
  uint8_t* _requestWork = nullptr;
  int _requestWorkLength = 0;
  bool _isWrite = false;
  bool _waiting = false;
  bool _includeTrailers = false;
  uint32_t _summaryChecked = 0;
  uint32_t _summaryPassed = 0;
  int _requestStep = 0;
  int _retries = 0;
  int _pendingFirst = 0;
  int _pendingCount = 0;
  int _lastOffset = 0;
  int _lastLength = 0;
  const uint8_t* _lastSource = nullptr;
  int _loopRegion = 0;
  int _loopArea = 0;
  int _copiesToWrite = 0;
  uint64_t _failedBlocks = 0;
  uint64_t _zeroFill = 0;
  uint64_t _toFetch = 0;

  qmrWexelTagLibrary* _library;
  Stop _stop;
  bool _maskApplied = false;
  PlannedWrite _plan[kMaxPlannedWrites];
  int _planCount = 0;
  int _planIndex = 0;  // the planned write in hand
  uint8_t _blank[PlinthTagLayout::kBlockSize] = {};
};
