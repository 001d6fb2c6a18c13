#pragma once

#include <cstddef>
#include <cstdint>

// Compressed animation streams: every track of a skeletal animation (one per
// animated bone, each a rotation quaternion x, y, z, w and a translation x,
// y, z) in one block, second-order delta coded with sparse flags, and the
// context that decodes it forwards and backwards one frame at a time.
//
// File layout (little-endian; read field by field, never written here): an
// 88-byte header followed by fourteen sub-streams back to back.
//
//   0 int32 track count n        4 float rotation scale     8 float translation scale
//  12 float duration (s)        16 int32 rate (frames/s)
//  20..72 int32 sizes of I2 I8 I16 I32 D2 D4 D8 D16 D32 R2 R8 R16 R32 F
//  76 unused   80 data pointer (stored value ignored, never written)   84 unused
//
// Data order: I32 D32 R32 I16 D16 R16 I2 I8 D2 D4 D8 R2 R8 F. The block is
// read-only and shared by every context that plays it; the loader keeps the
// data address (block + 88) in the stream object instead of header word 80.
//
// Code streams (I2, D2, R2) hold four 2-bit codes a byte, the first in bits
// 7-6; D4 holds two nibbles a byte, the high one first.

namespace Anim {

// The sub-streams in header order (the index of their size word).
enum PgSubStream : int {
  kSubI2 = 0,
  kSubI8,
  kSubI16,
  kSubI32,
  kSubD2,
  kSubD4,
  kSubD8,
  kSubD16,
  kSubD32,
  kSubR2,
  kSubR8,
  kSubR16,
  kSubR32,
  kSubF,
  kSubStreamCount
};

inline constexpr int kPgHeaderSize = 88;
// Default of "Anim/@enbayaMaxTrackCount": the most tracks a stream may have.
inline constexpr int kPgDefaultMaxTrackCount = 1024;
// No setting raises the limit above this.
inline constexpr int kPgTrackCountCeiling = 1 << 20;
// The most frames a stream may span: frame times stay exact in a float and
// the frame index never overflows.
inline constexpr int64_t kPgMaxFrameCount = int64_t{1} << 24;

// A loaded stream: a view of the block (not owned) with its header read out.
class PgAnimationStream {
 public:
  // Reads and checks the header of a block (validating loader): refuses a
  // block shorter than the header, sizes that are negative or do not add up
  // to the block, a track count that is negative, above maxTracks or more
  // than the flag stream holds, a rate that is not positive, a duration that
  // is not finite or spans more than kPgMaxFrameCount frames. 0 on success
  // (the stream is fixed up); 1 with a report naming the fault (the stream
  // is then empty). maxTracks < 0 reads "Anim/@enbayaMaxTrackCount".
  int load(const void* block, size_t size, const char* name = nullptr, int maxTracks = -1);
  void clear();
  // Points the data at block + 88.
  void FixUp() { _data = _block != nullptr ? _block + kPgHeaderSize : nullptr; }

  bool isLoaded() const { return _block != nullptr; }
  int GetTrackCount() const { return _trackCount; }
  float GetDuration() const { return _duration; }
  // 88 + the fourteen sizes.
  uint32_t GetTotalSize() const { return _totalSize; }
  float getRotationScale() const { return _rotationScale; }
  float getTranslationScale() const { return _translationScale; }
  int getRate() const { return _rate; }
  int getSubStreamSize(PgSubStream s) const { return _sizes[s]; }
  // Start of a sub-stream (layout order above); null before loading.
  const uint8_t* getSubStream(PgSubStream s) const;
  const uint8_t* getBlock() const { return _block; }

 private:
  const uint8_t* _block = nullptr;  // header; not owned
  const uint8_t* _data = nullptr;   // block + 88 after FixUp
  uint32_t _totalSize = 0;
  int32_t _trackCount = 0;
  float _rotationScale = 0.0f;
  float _translationScale = 0.0f;
  float _duration = 0.0f;
  int32_t _rate = 0;
  int32_t _sizes[kSubStreamCount] = {};  // header order
};

// A byte range a reader may not leave.
struct PgSpan {
  const uint8_t* begin = nullptr;
  uint32_t size = 0;
};

// Signed variable-length deltas over D2, D4, D8, D16 and D32, readable
// forwards and backwards: a run of DecodeBckwd calls returns the values of
// the preceding DecodeFrwd calls in reverse order. Positions count items
// (codes, nibbles, bytes, 16- and 32-bit values) from each stream's start;
// a read outside its stream sets `dry` and gives 0.
struct PgBidirectionalSVIntDecoder {
  PgSpan d2, d4, d8, d16, d32;
  uint32_t codePos = 0;    // codes taken from D2 (byte codePos / 4, code codePos % 4)
  uint32_t nibblePos = 0;  // nibbles taken from D4
  uint32_t bytePos = 0;
  uint32_t shortPos = 0;
  uint32_t wordPos = 0;
  bool dry = false;

  int32_t DecodeFrwd();
  int32_t DecodeBckwd();
  void rewind() { codePos = nibblePos = bytePos = shortPos = wordPos = 0; }
};

// Coded values over a code stream and its 8-, 16- and 32-bit values: code 0
// is 0, 1 one 8-bit value, 2 one 16-bit value, 3 one 32-bit value. The I
// streams read signed values, the R streams unsigned ones.
struct PgCodedValueReader {
  PgSpan codes, v8, v16, v32;
  uint32_t codePos = 0;
  uint32_t pos8 = 0;
  uint32_t pos16 = 0;  // in 16-bit values
  uint32_t pos32 = 0;  // in 32-bit values
  bool dry = false;

  int32_t readSigned();
  uint32_t readUnsigned();
  // Steps back over the value read last and returns it (unsigned).
  uint32_t stepBack();
  void rewind() { codePos = pos8 = pos16 = pos32 = 0; }
};

// One key of a track (a key block of the track record).
struct PgAnimationKey {
  float rotation[4];     // x, y, z, w
  float translation[3];  // x, y, z
  float time;            // seconds
};

// Per track: two key blocks and the accumulator block (96 bytes of floats).
struct PgTrackRecord {
  PgAnimationKey keys[2];
  float velocity[7];  // quantised units: rotation x, y, z, w, translation x, y, z
  uint8_t flags;      // bit k: component k takes a delta every frame (bit 7 clear)
  uint8_t pad[3];
};
static_assert(sizeof(PgTrackRecord) == 96, "track records are 96 bytes");

// The decoding context of one playing compressed animation: this fixed part
// followed by one track record per track, in one 16-byte aligned block of
// ComputeSize(n) bytes. The context keeps the two keys around the last
// decoded time and moves from there frame by frame.
class alignas(16) PgAnimationContext {
 public:
  // The bytes a context for n tracks needs.
  static size_t ComputeSize(int trackCount);
  // Prepares a block of ComputeSize(n) bytes (16-byte aligned).
  static PgAnimationContext* Construct(void* memory, int trackCount);

  // Binds the context to a loaded stream; 1 (and unbound) when the stream
  // has more tracks than the context was made for.
  int SetStream(const PgAnimationStream* stream);
  // Makes the two keys of every track bracket the time (seconds).
  void DecodeToTime(float time);

  const PgAnimationKey& GetCurrentKey(int track) const { return _tracks[track].keys[_keySelector]; }
  const PgAnimationKey& GetPreviousKey(int track) const { return _tracks[track].keys[_keySelector ^ 1]; }
  const PgAnimationStream* getStream() const { return _stream; }
  int getFrame() const { return _frame; }
  float getCurrentKeyTime() const { return _currentKeyTime; }
  float getPreviousKeyTime() const { return _previousKeyTime; }
  float getFrameDuration() const { return _frameDuration; }
  int getCapacity() const { return _capacity; }
  // True when the stream ran out of data since it was bound (reported once).
  bool ranDry() const { return _reported; }
  const PgTrackRecord& getTrack(int track) const { return _tracks[track]; }

 private:
  void reset();
  // One frame forward or backward; false (nothing moved) when the stream
  // ran dry.
  bool stepForward();
  bool stepBackward();
  void toggleForward();
  void toggleBackward();
  void reportDry();

  int32_t _frame = -1;            // F: the frame of the current key
  float _currentKeyTime = -1.0f;  // F x fd
  float _previousKeyTime = -1.0f; // (F - 1) x fd
  const PgAnimationStream* _stream = nullptr;
  PgTrackRecord* _tracks = nullptr;  // right after the fixed part
  uint32_t _totalSize = 0;
  uint32_t _recordBytes = 0;  // 96 x capacity
  int32_t _capacity = 0;      // tracks the block was made for
  float _lastTime = 0.0f;     // -1: nothing decoded yet
  float _frameDuration = 0.0f;
  int32_t _remainingRun = -1;
  int32_t _bitsTaken = -1;
  PgSpan _initialFlags;
  PgCodedValueReader _initial;
  PgCodedValueReader _initialStart;
  PgBidirectionalSVIntDecoder _deltas;
  PgBidirectionalSVIntDecoder _deltasStart;
  PgCodedValueReader _runs;
  PgCodedValueReader _runsStart;
  uint8_t _direction = 0;    // 0 after a reset, 1 after a forward step, 2 after a backward one
  uint8_t _keySelector = 0;  // the key block holding the current key
  bool _dry = false;         // ran out of data: no further steps until a reset
  bool _reported = false;
};

// The library's memory-manager interface over the process heap. Nothing in
// the program allocates through it (contexts come from the engine's pools).
class PgOSMemoryManagement {
 public:
  virtual ~PgOSMemoryManagement() = default;
  virtual void* allocate(size_t size);
  virtual void deallocate(void* p);
  virtual void* reallocate(void* p, size_t size);
  virtual void* allocateArray(size_t count, size_t size);
  virtual void deallocateArray(void* p);
};

}  // namespace Anim
