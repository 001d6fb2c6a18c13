/*
 * Checks, reads and writes the two-copy data of one tag through a bound cache slot, never waiting
 * for a transfer to end. update() advances a state machine: the header is checked first, then a
 * current copy is chosen for region 0, its part A and the in-use mask are checked, the further
 * regions follow, and part B comes last. Transfers are only posted in the slot and polled on later
 * updates, so each step must be able to resume where it left off. Reads are answered from the
 * cache once the checks allow it, while writes take over the state machine until finishWrite().
 */
#include "plinth/tag/wexel_tag.h"

#include <cstring>

#include "plinth/reader/plinth_slot.h"
#include "core/runtime/text/report.h"
#include "plinth/tag/tag_cipher.h"
#include "plinth/tag/tag_key_text.h"

using namespace PlinthTagLayout;

namespace {

// The cast to 64 bits comes before the shift, because block numbers go past 31 and shifting a
// plain int that far would be undefined.
constexpr uint64_t bitOf(int block) { return uint64_t{1} << block; }

constexpr uint64_t range(int first, int last) {
  uint64_t mask = 0;
  for (int b = first; b <= last; ++b) mask |= bitOf(b);
  return mask;
}

// The only blocks ever fetched: the header and r = 0-14 of both areas.
constexpr uint64_t kFetchable = range(0, 1) | range(8, 22) | range(36, 50);
constexpr uint64_t kHeaderBlocks = range(0, 1);
// Counts the first try: pollFetch() and pollWrite() repeat a failed transfer while ++_retries is
// below 5, so four repeats follow it and the fifth failure ends the step.
constexpr int kMaxAttempts = 5;
// Stands in for the contents of every block marked in _zeroFill; see blockData().
const uint8_t kZeros[kBlockSize] = {};

// The last check before a planned write is posted. It leaves out the header blocks, which may be
// fetched but must not be overwritten, and the trailers inside both areas.
bool isWritable(int block) {
  return !isTrailerBlock(block) && ((block >= 8 && block <= 22) || (block >= 36 && block <= 50));
}

// True for the states in which a write request owns the state machine. While the state is
// kWaitForCache the caller has to test _savedState instead.
bool isWriteState(int state) { return state == qmrWexelTag::kWriteFetchWait || state == qmrWexelTag::kWriteWait; }

}  // namespace

// ---------------------------------------------------------------------------
// The library.

qmrWexelTagLibrary::qmrWexelTagLibrary(PlinthTagCipher* cipher)
    : _cipher(cipher != nullptr ? cipher : &PlinthTagCipher::shared()) {
  regionTable();
}

// Built on the first call and kept until the program ends; records created without a library of
// their own register here.
qmrWexelTagLibrary& qmrWexelTagLibrary::shared() {
  static qmrWexelTagLibrary library;
  return library;
}

// Takes the first free place, so an index is reused after removeRecord(). With no place left it
// returns -1 and the record is simply not listed.
int qmrWexelTagLibrary::addRecord(qmrWexelTag* record) {
  for (int i = 0; i < kRecordCount; ++i) {
    if (_records[i] == nullptr) {
      _records[i] = record;
      return i;
    }
  }
  return -1;
}

// The range check also absorbs the -1 that addRecord() gives when the list was full.
void qmrWexelTagLibrary::removeRecord(int index) {
  if (index >= 0 && index < kRecordCount) _records[index] = nullptr;
}

// ---------------------------------------------------------------------------
// The record.

qmrWexelTag::qmrWexelTag(qmrWexelTagLibrary* library)
    : _library(library != nullptr ? library : &qmrWexelTagLibrary::shared()) {
  _slotIndex = _library->addRecord(this);
}

// The slot outlives the record here, so its owner pointer is cleared, but only if no other record
// has been bound to it since.
qmrWexelTag::~qmrWexelTag() {
  _library->removeRecord(_slotIndex);
  if (_slot != nullptr) {
    if (_slot->owner == this) _slot->owner = nullptr;
    // A write in flight points into buffers that go away with this record's owner.
    if (_slot->transfer == PlinthSlot::kWriting) {
      // Ends the posted write as failed and drops the pointer, so that the slot no longer refers
      // to a source buffer that may be gone.
      _slot->transfer = PlinthSlot::kFailed;
      _slot->writeData = nullptr;
    }
  }
}

// Releases the old slot only if this record still owns it, then claims the new one; null just
// unbinds. The pipeline state is left as it is, so results from the old slot stay until a restart
// clears them.
void qmrWexelTag::bindCache(PlinthSlot* slot) {
  if (_slot != nullptr && _slot->owner == this) _slot->owner = nullptr;
  _slot = slot;
  if (_slot != nullptr) _slot->owner = this;
}

void qmrWexelTag::do_vprint(const char*, va_list, bool) {}

int qmrWexelTag::getPresence() const { return _slot != nullptr ? _slot->presence : kNotPresent; }

// A tag that has just arrived counts as present, so work can start in the same update that notices
// it.
bool qmrWexelTag::isPresent() const {
  const int presence = getPresence();
  return presence == kPresent || presence == kJustArrived;
}

// isPresent() has to come first: it is false without a slot, which keeps _slot->present from being
// reached through a null pointer.
bool qmrWexelTag::slotOccupied() const { return isPresent() && _slot->present; }

uint16_t qmrWexelTag::getOptions() const { return _library->options(); }
void qmrWexelTag::setOptions(uint16_t options) { _library->setOptions(options); }

// Relies on the numeric order of the result codes: values above kBusy are treated as errors, and a
// request still in progress is left alone.
void qmrWexelTag::clearError() {
  if (_result > kBusy) _result = kDone;
}

// All five checks, bits 0 to 4, must have run, but only bit 0 (header) and bit 2 (a current copy
// for every region) must have passed. A damaged spare copy therefore does not stop the tag from
// being ready.
bool qmrWexelTag::ready() const { return (_summaryChecked & 0x1F) == 0x1F && (_summaryPassed & 0x5) == 0x5; }

// Steps the state machine before looking at a pending read, so a read can be answered in the same
// update that completes its last check. Writes need no second call, as stepState() drives them
// itself.
void qmrWexelTag::update() {
  if (_slot == nullptr) return;
  stepState();
  if (_result == kBusy && !_isWrite) serveRead();
}

// ---------------------------------------------------------------------------
// Views of the cache.

const uint8_t* qmrWexelTag::blockData(int block) const {
  // The zero mark wins over whatever bytes the slot holds. The caller must know that the block is
  // either marked or cached, because neither is checked here.
  return (_zeroFill & bitOf(block)) != 0 ? kZeros : _slot->blocks[block];
}

// Trailer positions get a null pointer, so code using the result must skip them. The other
// pointers lead into the slot or to kZeros and show later changes of the cache.
TagAreaBlocks qmrWexelTag::areaBlocks(int area) const {
  TagAreaBlocks blocks;
  for (int r = 0; r < kAreaImageBlocks; ++r) {
    blocks.block[r] = isTrailerPosition(r) ? nullptr : blockData(areaBlock(area, r));
  }
  return blocks;
}

// Part 0 gives only part A's blocks, part 1 only part B's, and -1 gives both.
uint64_t qmrWexelTag::regionBlocks(int region, int area, int part) const {
  const TagRegion& r = regionTable().region(region);
  uint64_t mask = 0;
  if (part != 1) {
    for (int i = 0; i < r.partA.dataBlocks; ++i) mask |= bitOf(areaBlock(area, r.partA.positions[i]));
  }
  if (part != 0) {
    for (int i = 0; i < r.partB.dataBlocks; ++i) mask |= bitOf(areaBlock(area, r.partB.positions[i]));
  }
  return mask;
}

// Makes a whole copy read as zeros without fetching it. pollWrite() takes the mark off block by
// block as real data is written.
void qmrWexelTag::zeroFillCopy(int region, int area) { _zeroFill |= regionBlocks(region, area, -1); }

// Rebuilds summary bits 1 to 4 from the region records; a bit is set only if every region has all
// the bits that needs[] lists for it. Bit 0 belongs to the header check and bit 6 to the fetch
// before a write, so both are left untouched.
void qmrWexelTag::updateSummary() {
  const uint32_t needs[5] = {0, firstBit(0), kCurrentBit, partBit(0, 0) | partBit(0, 1),
                             partBit(1, 0) | partBit(1, 1)};
  for (int bit = 1; bit <= 4; ++bit) {
    bool checked = true;
    bool passed = true;
    for (const RegionRecord& r : _regions) {
      checked = checked && (r.checked & needs[bit]) == needs[bit];
      passed = passed && (r.passed & needs[bit]) == needs[bit];
    }
    _summaryChecked = checked ? _summaryChecked | 1u << bit : _summaryChecked & ~(1u << bit);
    _summaryPassed = passed ? _summaryPassed | 1u << bit : _summaryPassed & ~(1u << bit);
  }
}

// ---------------------------------------------------------------------------
// The cache operations.

qmrWexelTag::CacheAnswer qmrWexelTag::cacheRead(int offset, int length, int priority) {
  if (!slotOccupied()) return kCacheRefused;
  if (_slot->transfer == PlinthSlot::kReading || _slot->transfer == PlinthSlot::kWriting) return kCacheBusy;
  if (offset < 0 || length <= 0 || offset % kBlockSize != 0 || length % kBlockSize != 0 || offset + length > kTagSize) {
    _slot->transfer = PlinthSlot::kIdle;
    return kCacheRefused;
  }
  _slot->transfer = PlinthSlot::kReading;
  _slot->firstBlock = offset / kBlockSize;
  _slot->blockCount = length / kBlockSize;
  _slot->writeData = nullptr;
  _slot->readPriority = priority;
  bool cached = true;
  for (int b = _slot->firstBlock; b < _slot->firstBlock + _slot->blockCount; ++b) {
    cached = cached && PlinthSlot::bit(_slot->cachedBlocks, b);
  }
  // With every block already cached there is nothing to transfer: the slot goes straight back to
  // idle, and the caller's next poll finds the read complete.
  if (cached) _slot->transfer = PlinthSlot::kIdle;
  return kCacheAccepted;
}

// Works like cacheRead(), but keeps the source pointer without copying the bytes. The source must
// stay valid and unchanged until the transfer ends, which is why planned writes point into the
// request's buffers or the member _blank.
qmrWexelTag::CacheAnswer qmrWexelTag::cacheWrite(int offset, int length, const uint8_t* source) {
  if (!slotOccupied()) return kCacheRefused;
  if (_slot->transfer == PlinthSlot::kReading || _slot->transfer == PlinthSlot::kWriting) return kCacheBusy;
  if (source == nullptr || offset < 0 || length <= 0 || offset % kBlockSize != 0 || length % kBlockSize != 0 ||
      offset + length > kTagSize) {
    _slot->transfer = PlinthSlot::kIdle;
    return kCacheRefused;
  }
  _slot->transfer = PlinthSlot::kWriting;
  _slot->firstBlock = offset / kBlockSize;
  _slot->blockCount = length / kBlockSize;
  _slot->writeData = source;
  return kCacheAccepted;
}

// The order of the tests matters, since a trailer inside an area must get 1 before its position is
// looked at. A non-trailer block at r = 1 gets 5 in region 0's current area and 3 in the other; at
// r = 5 it gets 4 or 2. Until region 0's copy is chosen, area 0 is taken as current.
int qmrWexelTag::readPriority(int block) const {
  if (block <= 1) return 7;
  if (block == kAreaFirstBlock[0] || block == kAreaFirstBlock[1]) return 6;
  if (isTrailerBlock(block)) return 1;
  if (block < kAreaFirstBlock[0]) return 0;
  const int area = block >= kAreaFirstBlock[1] ? 1 : 0;
  const int r = block - kAreaFirstBlock[area];
  const int current = _regions[0].currentArea < 0 ? 0 : _regions[0].currentArea;
  if (r >= 1 && r <= 4) return area == current ? 5 : 3;
  if (r >= 5 && r <= 8) return area == current ? 4 : 2;
  return 0;
}

// Entered when a transfer by someone else held the slot. Once the slot is free the saved state is
// resumed in the same update. It is also resumed when the tag has left, so that its own poll can
// report the failure.
void qmrWexelTag::waitForCache() {
  if (isPresent() && (_slot->transfer == PlinthSlot::kReading || _slot->transfer == PlinthSlot::kWriting)) return;
  _state = _savedState;
  stepState();
}

// Replaces the set of wanted blocks and forgets any transfer being waited for. Calling it again
// during a fetch would lose the retry count and the pending run, so callers start it once and then
// only poll.
void qmrWexelTag::beginFetch(uint64_t blocks, bool trailers) {
  _toFetch = blocks & kFetchable;
  _includeTrailers = trailers;
  _waiting = false;
  _retries = 0;
}

// Works through _toFetch one run of blocks at a time. It first settles the transfer it waits for,
// then posts the next run, and reports ready once no wanted block is left. Pending means call
// again later, failed means the tag left or the retries ran out, and refused means the slot did
// not take the request.
qmrWexelTag::FetchStatus qmrWexelTag::pollFetch() {
  if (!isPresent()) {
    _waiting = false;
    return kFetchFailed;
  }
  if (_waiting) {
    const int transfer = _slot->transfer;
    if (transfer == PlinthSlot::kReading || transfer == PlinthSlot::kWriting) return kFetchPending;
    if (transfer == PlinthSlot::kFailed) {
      if (++_retries < kMaxAttempts) {
        // Repeats exactly the same byte range. _waiting stays set, so the next poll judges the
        // repeat like the first try.
        if (cacheRead(_lastOffset, _lastLength, readPriority(_pendingFirst)) == kCacheAccepted) return kFetchPending;
        _waiting = false;
        _retries = 0;
        return kFetchFailed;
      }
      // Only a run of one block tells which block is bad; a longer run that fails marks none.
      if (_pendingCount == 1) _failedBlocks |= bitOf(_pendingFirst);
      _waiting = false;
      _retries = 0;
      return kFetchFailed;
    }
    _waiting = false;
    _retries = 0;
    for (int b = _pendingFirst; b < _pendingFirst + _pendingCount; ++b) {
      if (!PlinthSlot::bit(_slot->cachedBlocks, b)) continue;  // stays marked: fetched again
      _toFetch &= ~bitOf(b);
      // The slot's zero marks are taken over for enciphered blocks only, so that these read as
      // zeros through blockData() and count as blank when copies are chosen.
      if (isEncipheredBlock(b) && PlinthSlot::bit(_slot->zeroBlocks, b)) _zeroFill |= bitOf(b);
    }
  }
  const auto skipped = [this](int b) { return isTrailerBlock(b) && !_includeTrailers; };
  for (int b = 0; b < kBlockCount; ++b) {
    if ((_toFetch & bitOf(b)) == 0) continue;
    if (skipped(b)) {
      _toFetch &= ~bitOf(b);
      continue;
    }
    if (PlinthSlot::bit(_slot->cachedBlocks, b)) {
      _toFetch &= ~bitOf(b);
      if (isEncipheredBlock(b) && PlinthSlot::bit(_slot->zeroBlocks, b)) _zeroFill |= bitOf(b);
      continue;
    }
    // Joins neighbouring wanted blocks into one request and stops at a cached or skipped one. If
    // 8, 9 and 10 are wanted and 9 is cached, 8 is fetched alone and 10 in a later request.
    int end = b + 1;
    while (end < kBlockCount && (_toFetch & bitOf(end)) != 0 && !skipped(end) &&
           !PlinthSlot::bit(_slot->cachedBlocks, end)) {
      ++end;
    }
    switch (cacheRead(b * kBlockSize, (end - b) * kBlockSize, readPriority(b))) {
      case kCacheAccepted:
        _pendingFirst = b;
        _pendingCount = end - b;
        _lastOffset = b * kBlockSize;
        _lastLength = (end - b) * kBlockSize;
        _lastSource = nullptr;
        _waiting = true;
        return kFetchPending;
      case kCacheBusy:
        // Nothing has been posted and _toFetch still holds the run, so polling again from the
        // saved state simply repeats the attempt.
        _savedState = _state;
        _state = kWaitForCache;
        return kFetchPending;
      default:
        return kFetchRefused;
    }
  }
  return kFetchReady;
}

// ---------------------------------------------------------------------------
// The read pipeline.

void qmrWexelTag::clearAll() {
  for (RegionRecord& r : _regions) r = RegionRecord();
  _summaryChecked = 0;
  _summaryPassed = 0;
  _requestStep = 0;
  _retries = 0;
  _waiting = false;
  _pendingFirst = 0;
  _pendingCount = 0;
  _loopRegion = 0;
  _loopArea = 0;
  _copiesToWrite = 0;
  _failedBlocks = 0;
  _zeroFill = 0;
  _toFetch = 0;
  _stop = Stop();
  _maskApplied = false;
  _planCount = 0;
}

// Starts all checks from the header again and runs the first step at once. The result must be
// settled before the call if it is not to become an error here.
void qmrWexelTag::restartPipeline() {
  // A request still busy here belonged to the toy that left.
  if (_result == kBusy) _result = _isWrite ? kSaveError : kLoadError;
  clearAll();
  _state = kCheckHeader;
  beginFetch(kHeaderBlocks, false);
  stepCheckHeader();
}

// Ends the checks until a tag arrives or a write request restarts them. The code stays in _stop so
// that requests made later can still report why; a pending request gets it at once.
void qmrWexelTag::stopPipeline(int code, int check, int region, int area) {
  _stop.code = code;
  _stop.check = check;
  _stop.region = region;
  _stop.area = area;
  if (_result == kBusy) _result = code;
  _state = kIdle;
}

// Reached only when both parts of every region have been gone through. Until then summary bits 1
// to 4 stay clear, which keeps ready() false and saves refused.
void qmrWexelTag::finishPipeline() {
  updateSummary();
  _stop = Stop();
  _state = kIdle;
}

// Runs one step for the current state; a step whose blocks are cached calls the next one directly,
// so a single update may pass through several states.
void qmrWexelTag::stepState() {
  switch (_state) {
    case kWaitForTag:
      if (isPresent()) restartPipeline();
      break;
    case kWaitForCache:
      waitForCache();
      break;
    case kCheckHeader:
      stepCheckHeader();
      break;
    case kChooseCopies:
      stepChooseCopies();
      break;
    case kCheckPartA:
      stepCheckParts(0);
      break;
    case kCheckPartB:
      stepCheckParts(1);
      break;
    case kWriteFetchWait:
    case kWriteWait:
      continueWrite();
      break;
    default:  // idle
      // When idle, only a fresh arrival restarts the checks; a tag that simply stays keeps its
      // results. Once it is gone, kWaitForTag accepts any present tag, even if the moment of
      // arrival was missed.
      if (getPresence() == kJustArrived) {
        restartPipeline();
      } else if (!isPresent()) {
        _state = kWaitForTag;
      }
      break;
  }
}

void qmrWexelTag::stepCheckHeader() {
  const FetchStatus status = pollFetch();
  if (status == kFetchPending) return;
  if (status != kFetchReady) {
    stopPipeline(kLoadError, kCheckHeaderStep, -1, -1);
    return;
  }
  // Set only after the blocks were read, whether or not the checksum then matches. A read failure
  // leaves the bit clear, and requests then report the code kept in _stop.
  _summaryChecked |= 1;
  if (headerChecksum(_slot->header()) != storedHeaderChecksum(_slot->header())) {
    _summaryPassed &= ~1u;
    stopPipeline(kChecksumError, kCheckHeaderStep, -1, -1);
    return;
  }
  _summaryPassed |= 1;
  beginChoice(0);
}

uint64_t qmrWexelTag::choiceBlocks(int region) const {
  // Region 0's copies are told apart by the area header alone; a further
  // region's by its whole-region checksum, so all its blocks are read.
  if (region == 0) {
    const int first = regionTable().region(0).firstPosition();
    return bitOf(areaBlock(0, first)) | bitOf(areaBlock(1, first));
  }
  return regionBlocks(region, 0, -1) | regionBlocks(region, 1, -1);
}

// The state and region are set before the fetch so that later updates come back to the same
// choice. The first poll happens here, and cached blocks need no further update.
void qmrWexelTag::beginChoice(int region) {
  _state = kChooseCopies;
  _loopRegion = region;
  beginFetch(choiceBlocks(region), false);
  stepChooseCopies();
}

void qmrWexelTag::stepChooseCopies() {
  // One region: region 0 right after the header; a further region once
  // region 0's part A has passed and the regions-in-use mask has said the
  // region is there (a region the mask disowns is never chosen).
  const int region = _loopRegion;
  const FetchStatus status = pollFetch();
  if (status == kFetchPending) return;
  if (status != kFetchReady) {
    stopPipeline(kLoadError, kCheckChooseCopiesStep, region, -1);
    return;
  }
  const int position = regionTable().region(region).firstPosition();
  TagAreaBlocks blocks[kAreaCount];
  bool blank[kAreaCount];
  for (int a = 0; a < kAreaCount; ++a) {
    // A copy is blank if its first block is marked as zeros. The marks come from pollFetch(), so
    // they can be read only once the fetch is ready.
    blank[a] = (_zeroFill & bitOf(areaBlock(a, position))) != 0;
    blocks[a] = areaBlocks(a);
  }
  // A copy that is not valid merely lacks its first bit. Only when neither copy can be current
  // does the whole pipeline stop.
  const TagCopyChoice choice = chooseCopy(region, blocks, blank);
  RegionRecord& record = _regions[region];
  record.checked |= kCurrentBit | firstBit(0) | firstBit(1);
  for (int a = 0; a < kAreaCount; ++a) {
    if (choice.valid[a]) record.passed |= firstBit(a);
  }
  if (choice.current < 0) {
    stopPipeline(kChecksumError, kCheckChooseCopiesStep, region, -1);
    return;
  }
  record.passed |= kCurrentBit;
  record.currentArea = choice.current;
  // A blank copy has no contents to verify: all of it is made to read as zeros, and both parts are
  // recorded as passed so that stepCheckParts() neither fetches nor checks them.
  for (int a = 0; a < kAreaCount; ++a) {
    if (!blank[a]) continue;
    zeroFillCopy(region, a);
    record.checked |= partBit(0, a) | partBit(1, a);
    record.passed |= partBit(0, a) | partBit(1, a);
  }
  // Part A starts over from region 0, but pairs already checked are skipped, so the work continues
  // at the region just chosen. Resetting _loopRegion forces a new fetch for it.
  _state = kCheckPartA;
  _loopRegion = -1;
  stepCheckParts(0);
}

// Bit 0 of the mask stands for region 1, bit 1 for region 2 and so on, and the first clear bit
// ends the list. With mask 0x05, region 1 is in use and region 2 is not, and any later region
// counts as unused although bit 2 is set.
void qmrWexelTag::applyInUseMask() {
  _maskApplied = true;
  const int current = _regions[0].currentArea;
  const uint8_t mask = blockData(areaBlock(current, kInUseMaskBlock))[kInUseMaskByte];
  bool inUse = true;
  for (int region = 1; region < kRegionCount; ++region) {
    inUse = inUse && (mask >> (region - 1) & 1) != 0;
    if (inUse) continue;
    // Not yet written in this format: both copies count as blank.
    RegionRecord& record = _regions[region];
    record.currentArea = 0;
    const uint32_t all = kCurrentBit | firstBit(0) | firstBit(1) | partBit(0, 0) | partBit(0, 1) | partBit(1, 0) |
                         partBit(1, 1);
    record.checked |= all;
    record.passed |= all;
    for (int a = 0; a < kAreaCount; ++a) {
      zeroFillCopy(region, a);
      // Both copies are noted as still to be written. The test keeps _copiesToWrite equal to the
      // number of set flags.
      if (!record.toWrite[a]) {
        record.toWrite[a] = true;
        ++_copiesToWrite;
      }
    }
  }
}

// Compares the computed and stored checksums of one part in one copy and records the outcome. The
// blocks must have been fetched or marked as zeros. A part without a checksum passes unread.
bool qmrWexelTag::checkPair(int part, int region, int area) {
  RegionRecord& record = _regions[region];
  const uint32_t bit = partBit(part, area);
  if (!hasPartChecksum(region, part)) {
    record.checked |= bit;
    record.passed |= bit;
    return true;
  }
  const TagAreaBlocks blocks = areaBlocks(area);
  const bool ok = regionPartChecksum(region, part, blocks) == storedRegionPartChecksum(region, part, blocks);
  record.checked |= bit;
  if (ok) record.passed |= bit;
  return ok;
}

// Walks all regions and looks for the first pair not yet checked, which lets it be called again
// after every wait. The current copy goes first; a fault there stops the pipeline, while a fault
// in the other copy only leaves its passed bit clear.
void qmrWexelTag::stepCheckParts(int part) {
  const int check = part == 0 ? kCheckPartAStep : kCheckPartBStep;
  for (int region = 0; region < kRegionCount; ++region) {
    if ((_regions[region].checked & kCurrentBit) == 0) {
      // Region 0 and the mask are done: now this region's copy is chosen.
      beginChoice(region);
      return;
    }
    // Needed when region 0's current copy was blank: its part A is already marked, so the loop
    // below skips it and would never apply the mask. This has to happen before region 1 is
    // reached, or a copy would be chosen for a region not in use.
    if (part == 0 && region == 0 && !_maskApplied) {
      const RegionRecord& r0 = _regions[0];
      const uint32_t bit = partBit(0, r0.currentArea);
      if ((r0.checked & bit) != 0 && (r0.passed & bit) != 0) applyInUseMask();
    }
    for (int i = 0; i < kAreaCount; ++i) {
      RegionRecord& record = _regions[region];
      const int current = record.currentArea;
      const int area = i == 0 ? current : 1 - current;
      if ((record.checked & partBit(part, area)) != 0) continue;
      if (hasPartChecksum(region, part)) {
        // Starts the fetch only on the first visit to this pair; on later updates the running one
        // is polled. The first block is always included, as the part's own positions need not
        // contain it and it holds the checksums.
        if (_loopRegion != region || _loopArea != area) {
          const uint64_t first = bitOf(areaBlock(area, regionTable().region(region).firstPosition()));
          beginFetch(regionBlocks(region, area, part) | first, false);
          _loopRegion = region;
          _loopArea = area;
        }
        const FetchStatus status = pollFetch();
        if (status == kFetchPending) return;
        if (status != kFetchReady) {
          stopPipeline(kLoadError, check, region, area);
          return;
        }
      }
      const bool ok = checkPair(part, region, area);
      if (!ok && area == current) {
        stopPipeline(kChecksumError, check, region, area);
        return;
      }
      if (part == 0 && region == 0 && area == current && ok && !_maskApplied) applyInUseMask();
    }
  }
  if (part == 0) {
    _state = kCheckPartB;
    // The last pair of part A may be the first one part B needs. Without this reset it would look
    // as if its fetch had already started.
    _loopRegion = -1;
    stepCheckParts(1);
  } else {
    finishPipeline();
  }
}

// ---------------------------------------------------------------------------
// Requests.

void qmrWexelTag::requestRead(int kind, uint8_t* buffer, int length, int value) {
  static const int kMinimum[3] = {32, 64, 48};
  // The kind is tested before it is used as an index into kMinimum.
  if (_slot == nullptr || !isPresent() || _result == kBusy || kind < kReadHeader || kind > kReadPartB ||
      buffer == nullptr || length < kMinimum[kind]) {
    // A request made while another is busy abandons the busy one.
    if (_result == kBusy && _isWrite && (isWriteState(_state) || (_state == kWaitForCache && isWriteState(_savedState)))) {
      _waiting = false;
      // An abandoned save goes idle with its check results kept. After any other write the tag's
      // contents are no longer known, so the checks run again.
      if (_requestKind == kWriteSave) {
        _state = kIdle;
      } else {
        _result = kBadParameter;
        restartPipeline();
      }
    }
    _result = kBadParameter;
    return;
  }
  _requestKind = kind;
  _requestBuffer = buffer;
  _requestSource = nullptr;
  _requestLength = length;
  _requestValue = value;
  _requestWork = nullptr;
  _requestWorkLength = 0;
  _isWrite = false;
  _result = kBusy;
  serveRead();
}

// Tells whether the checks so far allow the read: kBusy while one is still open, kDone if all
// current copies passed, or kChecksumError with the failing region. Regions are judged in order,
// so an open check in an early region hides a failure in a later one. Spare copies are not
// considered.
int qmrWexelTag::neededForRead(int kind, int& region) {
  region = -1;
  if (kind == kReadHeader) {
    if ((_summaryChecked & 1) == 0) return kBusy;
    return (_summaryPassed & 1) != 0 ? kDone : kChecksumError;
  }
  const int part = kind - kReadPartA;
  for (int r = 0; r < kRegionCount; ++r) {
    const RegionRecord& record = _regions[r];
    const int c = record.currentArea;
    if ((record.checked & kCurrentBit) == 0) return kBusy;
    if (c >= 0 && (record.checked & (firstBit(c) | partBit(part, c))) != (firstBit(c) | partBit(part, c))) return kBusy;
    if ((record.passed & kCurrentBit) == 0 || c < 0 || (record.passed & firstBit(c)) == 0 ||
        (record.passed & partBit(part, c)) == 0) {
      region = r;
      return kChecksumError;
    }
  }
  return kDone;
}

void qmrWexelTag::serveRead() {
  int region = -1;
  const int need = neededForRead(_requestKind, region);
  if (need == kBusy) {
    // Nothing more will be checked once the pipeline has stopped.
    if (_state == kIdle || _state == kWaitForTag) _result = _stop.code != 0 ? _stop.code : kChecksumError;
    return;
  }
  if (need != kDone) {
    _result = need;
    return;
  }
  // Must hold the data blocks of one part summed over all regions; a larger region layout needs
  // more room here.
  int blocks[16];
  int count = 0;
  if (_requestKind == kReadHeader) {
    for (int b = 0; b < 3; ++b) blocks[count++] = b;
  } else {
    for (int r = 0; r < kRegionCount; ++r) {
      const TagRegion& layout = regionTable().region(r);
      const TagRegionPart& part = _requestKind == kReadPartA ? layout.partA : layout.partB;
      // Each region brings its own current area, so one answer may mix blocks from both areas,
      // always in region order.
      for (int i = 0; i < part.dataBlocks; ++i) blocks[count++] = areaBlock(_regions[r].currentArea, part.positions[i]);
    }
  }
  _result = copyBlocks(blocks, count) ? kDone : kLoadError;
}

// Fills the buffer in list order and cuts the last block short if the length runs out. On false,
// the blocks before the missing one have already been copied.
bool qmrWexelTag::copyBlocks(const int* blocks, int count) {
  uint8_t* out = _requestBuffer;
  int remaining = _requestLength;
  for (int i = 0; i < count && remaining > 0; ++i) {
    const int b = blocks[i];
    if ((_zeroFill & bitOf(b)) == 0 && !PlinthSlot::bit(_slot->cachedBlocks, b)) return false;
    const int n = remaining < kBlockSize ? remaining : kBlockSize;
    std::memcpy(out, blockData(b), static_cast<size_t>(n));
    out += n;
    remaining -= n;
  }
  return true;
}

// Works out a refusal first and changes the request fields only if there is none. A save needs
// every check finished and a current copy in each region; a reset needs only a sound header, so it
// also works on a tag whose regions are damaged.
void qmrWexelTag::requestWrite(int kind, const uint8_t* buffer, int length, int value, uint8_t* work, int workLength) {
  int refusal = kDone;
  if (_slot == nullptr || !isPresent() || _result == kBusy) {
    refusal = kBadParameter;
  } else if (kind == kWriteSave) {
    if (buffer == nullptr || length < kToyDataSize || work == nullptr || workLength < kSaveWorkSize) {
      refusal = kBadParameter;
    } else if ((_summaryChecked & 0x1F) != 0x1F) {
      // Not ready while the checks still run; once they stopped they never finish.
      refusal = _state == kIdle || _state == kWaitForTag ? (_stop.code != 0 ? _stop.code : kChecksumError) : kNotReady;
    } else if ((_summaryPassed & 0x5) != 0x5) {
      refusal = kChecksumError;
    }
  } else if (kind == kWriteReset) {
    if (work == nullptr || workLength < kResetWorkSize) {
      refusal = kBadParameter;
    } else if ((_summaryChecked & 1) == 0) {
      refusal = _state == kIdle || _state == kWaitForTag ? (_stop.code != 0 ? _stop.code : kLoadError) : kNotReady;
    } else if ((_summaryPassed & 1) == 0) {
      refusal = kChecksumError;
    }
  } else if (kind == kWriteCorrupt) {
    if ((value != 128 && value != 576) || buffer == nullptr || length < kBlockSize) refusal = kBadParameter;
  } else {
    // Formatting and a write without work are refused.
    refusal = kBadParameter;
  }
  // Tested last, so that a bad parameter or a failed check keeps its own code and the message
  // appears only for requests that would otherwise run.
  if (refusal == kDone && _library->cipher().usesPlaceholder()) {
    // Real toys were not written with the placeholder: they read as damaged,
    // and a write would turn a sound toy into one the game cannot read.
    Core::kwReportError("Plinth: a %s is refused: the toy key text is the placeholder (set \"%s\").",
                        kind == kWriteSave ? "save" : kind == kWriteReset ? "reset" : "block write",
                        PlinthTagKeyText::kSetting);
    refusal = kGeneralError;
  }
  if (refusal != kDone) {
    // With a request already busy the new one was refused above, and this ends the write in
    // progress in the same way as requestRead() does.
    if (refusal == kBadParameter && _result == kBusy && _isWrite &&
        (isWriteState(_state) || (_state == kWaitForCache && isWriteState(_savedState)))) {
      _waiting = false;
      if (_requestKind == kWriteSave) {
        _state = kIdle;
      } else {
        _result = kBadParameter;
        restartPipeline();
      }
    }
    _result = refusal;
    return;
  }
  _requestKind = kind;
  _requestBuffer = nullptr;
  _requestSource = buffer;
  _requestLength = length;
  _requestValue = value;
  _requestWork = work;
  _requestWorkLength = workLength;
  _isWrite = true;
  _result = kBusy;
  _requestStep = 0;
  _planCount = 0;
  _waiting = false;
  _retries = 0;
  // A block write needs nothing from the tag beforehand, so it skips the fetch and starts at step
  // 1 with a finished plan.
  _state = kind == kWriteCorrupt ? kWriteWait : kWriteFetchWait;
  if (kind == kWriteSave) {
    // planSave() needs both copies of every region: the current one to find changes, the other
    // because it will be overwritten.
    uint64_t blocks = kHeaderBlocks;
    for (int r = 0; r < kRegionCount; ++r) blocks |= regionBlocks(r, 0, -1) | regionBlocks(r, 1, -1);
    beginFetch(blocks, false);
  } else if (kind == kWriteReset) {
    uint64_t blocks = kHeaderBlocks;
    for (int r = 0; r < kRegionCount; ++r) {
      const int position = regionTable().region(r).firstPosition();
      blocks |= bitOf(areaBlock(0, position)) | bitOf(areaBlock(1, position));
    }
    beginFetch(blocks, false);
  } else {
    _plan[0] = PlannedWrite();
    // The value is a byte offset on the tag, turned here into a block number. The caller's buffer
    // is the source itself and must last until the write ends.
    _plan[0].block = value / kBlockSize;
    _plan[0].source = buffer;
    _planCount = 1;
    _planIndex = 0;
    _requestStep = 1;
  }
  continueWrite();
}

// Step 0 fetches and makes the plan, step 1 carries it out. The plan is made only once, since the
// cache changes as blocks are written and a second plan would compare against half-saved data.
void qmrWexelTag::continueWrite() {
  if (_requestStep == 0) {
    if (_requestKind == kWriteReset) {
      // A first block that could not be read: the reset waits for a fresh read of the toy.
      uint64_t needed = 0;
      for (int r = 0; r < kRegionCount; ++r) {
        const int position = regionTable().region(r).firstPosition();
        needed |= bitOf(areaBlock(0, position)) | bitOf(areaBlock(1, position));
      }
      if ((_failedBlocks & needed) != 0) {
        finishWrite(kSaveError);
        return;
      }
    }
    const FetchStatus status = pollFetch();
    if (status == kFetchPending) return;
    if (status != kFetchReady) {
      // Summary bit 6 records whether the fetch before a write succeeded; it plays no part in
      // ready().
      _summaryChecked &= ~(1u << 6);
      _summaryPassed &= ~(1u << 6);
      finishWrite(status == kFetchRefused ? kSaveError : kLoadError);
      return;
    }
    _summaryChecked |= 1u << 6;
    _summaryPassed |= 1u << 6;
    if (_requestKind == kWriteSave) {
      for (const RegionRecord& r : _regions) {
        if (r.currentArea < 0) {
          finishWrite(kGeneralError);
          return;
        }
      }
      if (!planSave()) {
        finishWrite(kSaveError);
        return;
      }
    } else {
      planReset();
    }
    _requestStep = 1;
    _state = kWriteWait;
  }
  const FetchStatus status = pollWrite();
  if (status == kFetchPending) return;
  if (status != kFetchReady) {
    finishWrite(kSaveError);
    return;
  }
  // Until this point currentArea still names the old copies, so a save that fails halfway does not
  // switch any region over.
  if (_requestKind == kWriteSave) {
    // Every block is on the tag: the written copies become current.
    for (int r = 0; r < kRegionCount; ++r) {
      RegionRecord& record = _regions[r];
      if (record.unchanged) continue;
      const int other = 1 - record.currentArea;
      const uint32_t bits = firstBit(other) | partBit(0, other) | partBit(1, other);
      record.checked |= bits;
      record.passed |= bits;
      record.currentArea = other;
    }
    for (RegionRecord& record : _regions) {
      for (int a = 0; a < kAreaCount; ++a) {
        if (record.toWrite[a]) {
          record.toWrite[a] = false;
          --_copiesToWrite;
        }
      }
    }
  }
  finishWrite(kDone);
}

// Builds the new contents in the work buffer, finds which regions changed, and lists the writes in
// order. The plan keeps pointers into that buffer, so it must not be touched until the save ends.
// Returns false if a needed block is neither cached nor marked as zeros.
bool qmrWexelTag::planSave() {
  uint8_t* image = _requestWork;
  std::memset(image, 0, kAreaImageSize);
  const auto usable = [this](int block) {
    return (_zeroFill & bitOf(block)) != 0 || PlinthSlot::bit(_slot->cachedBlocks, block);
  };
  for (int r = 0; r < kRegionCount; ++r) {
    const int first = areaBlock(_regions[r].currentArea, regionTable().region(r).firstPosition());
    if (!usable(first)) return false;
    // A copy that reads as blank has no stored counter, so 0 is passed on.
    const uint8_t counter = (_zeroFill & bitOf(first)) != 0 ? 0 : regionCounter(r, _slot->blocks[first]);
    prepareRegionImage(r, _requestSource, counter, image);
  }
  // Which regions differ from their current copy.
  for (int r = 0; r < kRegionCount; ++r) {
    RegionRecord& record = _regions[r];
    const TagRegion& layout = regionTable().region(r);
    const int current = record.currentArea;
    const int other = 1 - current;
    bool changed = false;
    for (int i = 0; i < layout.blockCount(); ++i) {
      const int position = layout.position(i);
      const int block = areaBlock(current, position);
      const int otherBlock = areaBlock(other, position);
      if (!usable(block) || !usable(otherBlock)) return false;
      const uint8_t* wanted = image + position * kBlockSize;
      // A block that only stands in as zeros cannot prove the region unchanged, so the region is
      // written even if the new data is zeros too.
      if ((_zeroFill & bitOf(block)) != 0 || (_zeroFill & bitOf(otherBlock)) != 0) {
        changed = true;
      } else if (i == 0) {
        // The first block apart from its counter and checksums.
        const int from = r == 0 ? 0 : 3;
        const int to = r == 0 ? 9 : kBlockSize;
        changed = changed || std::memcmp(_slot->blocks[block] + from, wanted + from, static_cast<size_t>(to - from)) != 0;
      } else {
        changed = changed || std::memcmp(_slot->blocks[block], wanted, kBlockSize) != 0;
      }
    }
    record.unchanged = !changed;
  }
  _planCount = 0;
  const auto add = [this](int block, const uint8_t* source, bool blank) {
    PlannedWrite& w = _plan[_planCount++];
    w.block = block;
    w.source = source;
    w.compare = true;
    w.blank = blank;
  };
  // Data goes to the copy that is not current, and first blocks are held back to the end. If
  // regions 0 and 1 changed, the order is data of 1, data of 0, blanks for stale copies, first
  // block of 1, first block of 0. An interruption during the data thus comes before any new copy
  // is turned on.
  for (int r = kRegionCount - 1; r >= 0; --r) {
    const RegionRecord& record = _regions[r];
    if (record.unchanged) continue;
    const TagRegion& layout = regionTable().region(r);
    for (int i = 1; i < layout.blockCount(); ++i) {
      add(areaBlock(1 - record.currentArea, layout.position(i)), image + layout.position(i) * kBlockSize, false);
    }
  }
  // A copy still to be written that this save does not write holds stale
  // data: it is made blank before any first block turns the new copies on.
  for (int r = 0; r < kRegionCount; ++r) {
    const RegionRecord& record = _regions[r];
    for (int a = 0; a < kAreaCount; ++a) {
      // If both copies are marked and copy 0 is current in a changed region, copy 1 is filled by
      // this save and is skipped here, while copy 0 gets a blank first block.
      if (!record.toWrite[a] || (!record.unchanged && a == 1 - record.currentArea)) continue;
      add(areaBlock(a, regionTable().region(r).firstPosition()), nullptr, true);
    }
  }
  for (int r = kRegionCount - 1; r >= 0; --r) {
    const RegionRecord& record = _regions[r];
    if (record.unchanged) continue;
    const int position = regionTable().region(r).firstPosition();
    add(areaBlock(1 - record.currentArea, position), image + position * kBlockSize, false);
  }
  _planIndex = 0;
  return true;
}

// Blanks the first block of both copies, the spare one first, so that an interrupted reset does
// not fall back to older data. pollWrite() relies on there being exactly two entries per region,
// from the last region down: entries 0 and 1 belong to the last, 2 and 3 to the one before.
void qmrWexelTag::planReset() {
  _planCount = 0;
  for (int r = kRegionCount - 1; r >= 0; --r) {
    const int current = _regions[r].currentArea < 0 ? 0 : _regions[r].currentArea;
    const int position = regionTable().region(r).firstPosition();
    for (int i = 0; i < 2; ++i) {
      PlannedWrite& w = _plan[_planCount++];
      w = PlannedWrite();
      w.block = areaBlock(i == 0 ? 1 - current : current, position);
      w.blank = true;
      // A reset writes its blocks even if the cache already holds the same bytes.
      w.compare = false;
    }
  }
  _planIndex = 0;
}

// Carries out the plan one block at a time, with a single transfer in flight. It loops so that
// blocks needing no write are passed over in the same call, and _planIndex moves on only when a
// block is done.
qmrWexelTag::FetchStatus qmrWexelTag::pollWrite() {
  while (true) {
    if (!isPresent()) {
      _waiting = false;
      return kFetchFailed;
    }
    if (_waiting) {
      const int transfer = _slot->transfer;
      if (transfer == PlinthSlot::kReading || transfer == PlinthSlot::kWriting) return kFetchPending;
      const int block = _plan[_planIndex].block;
      // A transfer that ended without the block being cached counts as failed too. If the repeat
      // is refused or the slot is busy, the write is given up at once.
      if (transfer == PlinthSlot::kFailed || !PlinthSlot::bit(_slot->cachedBlocks, block)) {
        if (++_retries < kMaxAttempts &&
            cacheWrite(_lastOffset, _lastLength, _lastSource) == kCacheAccepted) {
          return kFetchPending;
        }
        _waiting = false;
        _retries = 0;
        return kFetchFailed;
      }
      _waiting = false;
      _retries = 0;
      // From here on the slot's own bytes count for this block, no longer the zeros that stood in
      // for it.
      _zeroFill &= ~bitOf(block);
      // A reset clears what it knew of a region once its current copy is blank.
      if (_requestKind == kWriteReset && (_planIndex & 1) == 1) {
        // Undoes the pairing made in planReset(): plan entries 0 and 1 give region kRegionCount -
        // 1, and entries 2 and 3 give the one before it.
        const int region = kRegionCount - 1 - _planIndex / 2;
        _regions[region].checked = 0;
        _regions[region].passed = 0;
        _summaryChecked &= ~0x1Eu;
        _summaryPassed &= ~0x1Eu;
      }
      ++_planIndex;
    }
    if (_planIndex >= _planCount) return kFetchReady;
    const PlannedWrite& w = _plan[_planIndex];
    if (!isWritable(w.block)) return kFetchFailed;
    const uint8_t* source = w.source;
    // Blank means zeros in enciphered form. Deciphering zeros gives the plain bytes that encipher
    // back to zeros, and this needs the tag's header. The result sits in a member because the slot
    // keeps the pointer after this call returns.
    if (w.blank) {
      if (!_slot->headerCached()) return kFetchFailed;
      std::memset(_blank, 0, sizeof _blank);
      if (!_library->cipher().decipherBlock(_blank, w.block, _slot->header())) return kFetchFailed;
      source = _blank;
    }
    // Saves a transfer when the cache already holds the wanted bytes, for instance when a save is
    // repeated after one that stopped halfway.
    if (w.compare && PlinthSlot::bit(_slot->cachedBlocks, w.block) &&
        std::memcmp(_slot->blocks[w.block], source, kBlockSize) == 0) {
      _zeroFill &= ~bitOf(w.block);
      ++_planIndex;
      continue;
    }
    switch (cacheWrite(w.block * kBlockSize, kBlockSize, source)) {
      case kCacheAccepted:
        _lastOffset = w.block * kBlockSize;
        _lastLength = kBlockSize;
        _lastSource = source;
        _waiting = true;
        return kFetchPending;
      case kCacheBusy:
        // _planIndex has not moved and _waiting is still false, so the same block is tried again
        // once the slot is free.
        _savedState = _state;
        _state = kWaitForCache;
        return kFetchPending;
      default:
        return kFetchFailed;
    }
  }
}

// The result is stored before any restart, because restartPipeline() would turn a request still
// marked busy into a save error. A save stays idle with its records updated, so the tag needs no
// new check.
void qmrWexelTag::finishWrite(int result) {
  _waiting = false;
  _retries = 0;
  _result = result;
  if (_requestKind == kWriteSave) {
    _state = kIdle;
    return;
  }
  // After a reset or a corrupt write the toy is read afresh.
  restartPipeline();
}
