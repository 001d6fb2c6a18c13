/*
 * Decodes keyframe animation stored as changes of velocity. load checks a block's header; a
 * context bound to the stream by SetStream then holds two neighbouring keys per track, a velocity
 * of seven components (four of rotation, three of translation) and flags for the velocities that
 * change. DecodeToTime moves that pair frame by frame, either way, until it brackets the wanted
 * time, or restarts from the first key. A reader that runs out sets its dry flag, which stops the
 * context.
 */
#include "render/anim/anim_stream.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"

namespace Anim {

namespace {

// Assembled byte by byte as little-endian, so p needs no alignment and the host's byte order does
// not matter.
uint32_t pgReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
int32_t pgReadI32(const uint8_t* p) { return static_cast<int32_t>(pgReadU32(p)); }
float pgReadF32(const uint8_t* p) {
  const uint32_t bits = pgReadU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
uint16_t pgReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The data order of the sub-streams after the header.
constexpr PgSubStream kPgDataOrder[kSubStreamCount] = {kSubI32, kSubD32, kSubR32, kSubI16, kSubD16, kSubR16, kSubI2,
                                                     kSubI8,  kSubD2,  kSubD4,  kSubD8,  kSubR2,  kSubR8,  kSubF};

constexpr float kPgNormaliseAbove = 0.0001f;
constexpr float kPgFirstFrameTime = 0.000001f;
constexpr float kPgEndTolerance = 0.00001f;

// The nibble map of the delta coding (nibble 0 escapes to a byte).
constexpr int32_t kPgNibbleValue[16] = {0, 8, 2, 3, 4, 5, 6, 7, -8, -7, -6, -5, -4, -3, -2, -9};

// Small values have shorter codings, so their byte patterns are reused to widen the range: 1 to 8
// mean 128 to 135, and 248 to 255 mean -136 to -129. For example 3 gives 130 and 250 gives -134,
// while 100 stays 100. The decoders take byte 0 as an escape before calling this.
int32_t pgByteDelta(uint8_t u) {
  if (u <= 8) return u + 127;
  if (u >= 248) return static_cast<int32_t>(u) - 384;
  return static_cast<int8_t>(u);
}

// A 2-bit code of a code stream (four a byte, the first in bits 7-6).
uint32_t pgCodeAt(const PgSpan& s, uint32_t pos) { return (s.begin[pos >> 2] >> (6 - 2 * (pos & 3))) & 3u; }
bool pgHasCode(const PgSpan& s, uint32_t pos) { return (pos >> 2) < s.size; }

void pgNormaliseIfLong(float* q) {
  const float len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  // The threshold applies to the squared length, so 0.0001 means a length of 0.01. Shorter
  // rotations, zero included, stay as they are, which also avoids a division by zero.
  if (len2 > kPgNormaliseAbove) {
    const float inv = 1.0f / std::sqrt(len2);
    q[0] *= inv;
    q[1] *= inv;
    q[2] *= inv;
    q[3] *= inv;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Stream

int PgAnimationStream::load(const void* block, size_t size, const char* name, int maxTracks) {
  // Clearing first means that a refused block leaves the stream empty, not with its former
  // animation.
  clear();
  const char* what = name != nullptr ? name : "(unnamed)";
  if (block == nullptr || size < static_cast<size_t>(kPgHeaderSize)) {
    Core::kwReportError("Anim: compressed animation %s: %zu bytes cannot hold the %d-byte header", what, size,
                        kPgHeaderSize);
    return 1;
  }
  if (maxTracks < 0) {
    maxTracks = kPgDefaultMaxTrackCount;
    if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) {
      registry->getInt("Anim/@enbayaMaxTrackCount", maxTracks);
    }
  }
  // Frame toggles count 7 positions a track in an int.
  if (maxTracks > kPgTrackCountCeiling) maxTracks = kPgTrackCountCeiling;
  const uint8_t* p = static_cast<const uint8_t*>(block);
  const int32_t tracks = pgReadI32(p + 0);
  const float qr = pgReadF32(p + 4);
  const float qt = pgReadF32(p + 8);
  const float duration = pgReadF32(p + 12);
  const int32_t rate = pgReadI32(p + 16);
  int32_t sizes[kSubStreamCount];
  int64_t total = kPgHeaderSize;
  for (int i = 0; i < kSubStreamCount; ++i) {
    sizes[i] = pgReadI32(p + 20 + 4 * i);
    if (sizes[i] < 0) {
      Core::kwReportError("Anim: compressed animation %s: sub-stream %d has size %d", what, i, sizes[i]);
      return 1;
    }
    total += sizes[i];
  }
  if (total != static_cast<int64_t>(size)) {
    Core::kwReportError("Anim: compressed animation %s: header sizes add up to %lld bytes, the block has %zu", what,
                        static_cast<long long>(total), size);
    return 1;
  }
  // Each track needs one flag byte; the context's reset reads it without a bounds test and relies
  // on this check.
  if (tracks < 0 || tracks > maxTracks || tracks > sizes[kSubF]) {
    Core::kwReportError("Anim: compressed animation %s: track count %d (at most %d, flag bytes %d)", what, tracks,
                        maxTracks, sizes[kSubF]);
    return 1;
  }
  if (rate <= 0) {
    Core::kwReportError("Anim: compressed animation %s: rate %d is not positive", what, rate);
    return 1;
  }
  if (!std::isfinite(duration) || static_cast<double>(duration) * rate > static_cast<double>(kPgMaxFrameCount)) {
    Core::kwReportError("Anim: compressed animation %s: duration %g at %d frames a second is out of range", what,
                        static_cast<double>(duration), rate);
    return 1;
  }
  // Only the pointer is stored here, so the caller's block must stay valid while the stream is in
  // use.
  _block = p;
  _totalSize = static_cast<uint32_t>(total);
  _trackCount = tracks;
  _rotationScale = qr;
  _translationScale = qt;
  _duration = duration;
  _rate = rate;
  std::memcpy(_sizes, sizes, sizeof sizes);
  FixUp();
  return 0;
}

void PgAnimationStream::clear() { *this = PgAnimationStream(); }

// Sizes are indexed by PgSubStream but the data lies in kPgDataOrder, so a start is found by
// adding up the sizes ahead of it.
const uint8_t* PgAnimationStream::getSubStream(PgSubStream s) const {
  if (_data == nullptr) return nullptr;
  const uint8_t* at = _data;
  for (PgSubStream d : kPgDataOrder) {
    if (d == s) return at;
    at += _sizes[d];
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Readers

int32_t PgBidirectionalSVIntDecoder::DecodeFrwd() {
  // A delta begins with a 2-bit code: 0, 1 and 3 mean 0, 1 and -1, and 2 leads to a nibble. From
  // there a zero escapes to the next wider sub-stream: byte, 16 bits, 32 bits. A delta of 130 is
  // code 2, nibble 0, byte 3. Running out returns 0, also a valid delta, so callers must test dry.
  if (!pgHasCode(d2, codePos)) return dry = true, 0;
  const uint32_t code = pgCodeAt(d2, codePos++);
  if (code == 0) return 0;
  if (code == 1) return 1;
  if (code == 3) return -1;
  if ((nibblePos >> 1) >= d4.size) return dry = true, 0;
  const uint8_t nb = d4.begin[nibblePos >> 1];
  const uint32_t nibble = (nibblePos & 1) == 0 ? (nb >> 4) : (nb & 15u);
  ++nibblePos;
  if (nibble != 0) return kPgNibbleValue[nibble];
  if (bytePos >= d8.size) return dry = true, 0;
  const uint8_t u = d8.begin[bytePos++];
  if (u != 0) return pgByteDelta(u);
  if (2u * shortPos + 2u > d16.size) return dry = true, 0;
  const int16_t s = static_cast<int16_t>(pgReadU16(d16.begin + 2u * shortPos));
  ++shortPos;
  if (s != 0) return s;
  if (4u * wordPos + 4u > d32.size) return dry = true, 0;
  return pgReadI32(d32.begin + 4u * wordPos++);
}

int32_t PgBidirectionalSVIntDecoder::DecodeBckwd() {
  // Each cursor stands one past the last element read, so it is stepped back before reading. The
  // same escapes lead through the levels, because a forward read took exactly one element from
  // each level it visited. Only the start is tested: the cursors must come from forward reads.
  if (codePos == 0) return dry = true, 0;
  const uint32_t code = pgCodeAt(d2, --codePos);
  if (code == 0) return 0;
  if (code == 1) return 1;
  if (code == 3) return -1;
  if (nibblePos == 0) return dry = true, 0;
  --nibblePos;
  const uint8_t nb = d4.begin[nibblePos >> 1];
  const uint32_t nibble = (nibblePos & 1) == 0 ? (nb >> 4) : (nb & 15u);
  if (nibble != 0) return kPgNibbleValue[nibble];
  if (bytePos == 0) return dry = true, 0;
  const uint8_t u = d8.begin[--bytePos];
  if (u != 0) return pgByteDelta(u);
  if (shortPos == 0) return dry = true, 0;
  const int16_t s = static_cast<int16_t>(pgReadU16(d16.begin + 2u * --shortPos));
  if (s != 0) return s;
  if (wordPos == 0) return dry = true, 0;
  return pgReadI32(d32.begin + 4u * --wordPos);
}

uint32_t PgCodedValueReader::readUnsigned() {
  // Here the code gives the width outright, with no chain of escapes: 0 is the value zero, 1 a
  // byte, 2 sixteen bits, 3 thirty-two bits. Code 1 with byte 200 gives 200, which readSigned
  // would return as -56.
  if (!pgHasCode(codes, codePos)) return dry = true, 0;
  switch (pgCodeAt(codes, codePos++)) {
    case 0:
      return 0;
    case 1:
      if (pos8 >= v8.size) return dry = true, 0;
      return v8.begin[pos8++];
    case 2:
      if (2u * pos16 + 2u > v16.size) return dry = true, 0;
      return pgReadU16(v16.begin + 2u * pos16++);
    default:
      if (4u * pos32 + 4u > v32.size) return dry = true, 0;
      return pgReadU32(v32.begin + 4u * pos32++);
  }
}

int32_t PgCodedValueReader::readSigned() {
  if (!pgHasCode(codes, codePos)) return dry = true, 0;
  switch (pgCodeAt(codes, codePos++)) {
    case 0:
      return 0;
    case 1:
      if (pos8 >= v8.size) return dry = true, 0;
      return static_cast<int8_t>(v8.begin[pos8++]);
    case 2:
      if (2u * pos16 + 2u > v16.size) return dry = true, 0;
      return static_cast<int16_t>(pgReadU16(v16.begin + 2u * pos16++));
    default:
      if (4u * pos32 + 4u > v32.size) return dry = true, 0;
      return pgReadI32(v32.begin + 4u * pos32++);
  }
}

uint32_t PgCodedValueReader::stepBack() {
  if (codePos == 0) return dry = true, 0;
  switch (pgCodeAt(codes, --codePos)) {
    case 0:
      return 0;
    case 1:
      if (pos8 == 0) return dry = true, 0;
      return v8.begin[--pos8];
    case 2:
      if (pos16 == 0) return dry = true, 0;
      return pgReadU16(v16.begin + 2u * --pos16);
    default:
      if (pos32 == 0) return dry = true, 0;
      return pgReadU32(v32.begin + 4u * --pos32);
  }
}

// ---------------------------------------------------------------------------
// Context

size_t PgAnimationContext::ComputeSize(int trackCount) {
  return sizeof(PgAnimationContext) + sizeof(PgTrackRecord) * static_cast<size_t>(trackCount < 0 ? 0 : trackCount);
}

PgAnimationContext* PgAnimationContext::Construct(void* memory, int trackCount) {
  if (memory == nullptr) return nullptr;
  auto* c = new (memory) PgAnimationContext();
  c->_capacity = trackCount < 0 ? 0 : trackCount;
  // The track records follow the context in the same memory, so the caller must supply
  // ComputeSize(trackCount) bytes, suitably aligned.
  c->_tracks = reinterpret_cast<PgTrackRecord*>(reinterpret_cast<uint8_t*>(memory) + sizeof(PgAnimationContext));
  c->_recordBytes = static_cast<uint32_t>(sizeof(PgTrackRecord) * static_cast<size_t>(c->_capacity));
  c->_remainingRun = -1;
  c->_bitsTaken = -1;
  c->_lastTime = 0.0f;
  c->_keySelector = 0;
  std::memset(static_cast<void*>(c->_tracks), 0, c->_recordBytes);
  return c;
}

int PgAnimationContext::SetStream(const PgAnimationStream* stream) {
  _stream = nullptr;
  if (stream == nullptr || !stream->isLoaded() || stream->GetTrackCount() > _capacity) return 1;
  _stream = stream;
  // Marks that nothing has been decoded yet, which makes the next DecodeToTime reset before it
  // steps.
  _lastTime = -1.0f;
  _frame = -1;
  _currentKeyTime = -1.0f;
  _previousKeyTime = -1.0f;
  _frameDuration = 1.0f / static_cast<float>(stream->getRate());
  _keySelector = 0;
  _totalSize = stream->GetTotalSize();
  _dry = false;
  _reported = false;
  auto span = [stream](PgSubStream s) {
    return PgSpan{stream->getSubStream(s), static_cast<uint32_t>(stream->getSubStreamSize(s))};
  };
  _initialFlags = span(kSubF);
  _initialStart = PgCodedValueReader{span(kSubI2), span(kSubI8), span(kSubI16), span(kSubI32)};
  _deltasStart = PgBidirectionalSVIntDecoder{span(kSubD2), span(kSubD4), span(kSubD8), span(kSubD16), span(kSubD32)};
  _runsStart = PgCodedValueReader{span(kSubR2), span(kSubR8), span(kSubR16), span(kSubR32)};
  _initial = _initialStart;
  _deltas = _deltasStart;
  _runs = _runsStart;
  _direction = 0;
  return 0;
}

void PgAnimationContext::reportDry() {
  // reset clears _dry but only SetStream clears _reported, so an animation that is replayed again
  // and again reports once.
  _dry = true;
  if (_reported) return;
  _reported = true;
  Core::kwReportError("Anim: compressed animation stream ran out of data after frame %d; it stops there", _frame);
}

void PgAnimationContext::reset() {
  const PgAnimationStream& s = *_stream;
  const int n = s.GetTrackCount();
  _frame = 0;
  _currentKeyTime = 0.0f;
  _previousKeyTime = 0.0f;
  _initial = _initialStart;
  _deltas = _deltasStart;
  _runs = _runsStart;
  _direction = 0;
  _dry = false;
  const uint32_t firstRun = _runs.readUnsigned();
  _remainingRun = firstRun > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(firstRun);
  _bitsTaken = 0;
  for (int t = 0; t < n; ++t) {
    // velocity serves as scratch space for the quantised first key, which is scaled into both keys
    // below before the velocities are zeroed. With a rotation scale of 0.001, a stored 500 becomes
    // 0.5 before normalising.
    for (int k = 0; k < 7; ++k) _tracks[t].velocity[k] = static_cast<float>(_initial.readSigned());
  }
  const float qr = s.getRotationScale();
  const float qt = s.getTranslationScale();
  for (int t = 0; t < n; ++t) {
    PgTrackRecord& r = _tracks[t];
    PgAnimationKey& key = r.keys[0];
    for (int k = 0; k < 4; ++k) key.rotation[k] = qr * r.velocity[k];
    for (int k = 0; k < 3; ++k) key.translation[k] = qt * r.velocity[4 + k];
    pgNormaliseIfLong(key.rotation);
    key.time = 0.0f;
    r.keys[1] = key;
    for (float& v : r.velocity) v = 0.0f;
    r.flags = static_cast<uint8_t>(_initialFlags.begin[t] & 0x7Fu);
  }
  _keySelector = 0;
  if (_initial.dry || _runs.dry) reportDry();
}

void PgAnimationContext::toggleForward() {
  // Flag changes are run-length coded over positions 7 * track + component; a run counts the
  // unchanged positions before the next toggle. With two tracks and runs 3 and 5, positions 3 and
  // 9 toggle: track 0 bit 3 and track 1 bit 2. A run may continue into the next frame, so
  // _remainingRun and _bitsTaken keep what lies ahead and what has been passed.
  const int32_t positions = 7 * _stream->GetTrackCount();
  int32_t p = 0;
  while (p < positions) {
    if (_remainingRun > 0) {
      const int32_t k = _remainingRun < positions - p ? _remainingRun : positions - p;
      _remainingRun -= k;
      _bitsTaken += k;
      p += k;
    } else {
      _tracks[p / 7].flags ^= static_cast<uint8_t>(1u << (p % 7));
      const uint32_t run = _runs.readUnsigned();
      _remainingRun = run > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(run);
      _bitsTaken = 0;
      ++p;
    }
  }
}

void PgAnimationContext::toggleBackward() {
  // Retraces toggleForward from the last position down. Passed positions return to _remainingRun;
  // where none are left the position was a toggle, so it is flipped back and the run before it is
  // taken up as wholly passed.
  int32_t p = 7 * _stream->GetTrackCount() - 1;
  while (p >= 0) {
    if (_bitsTaken > 0) {
      const int32_t k = _bitsTaken < p + 1 ? _bitsTaken : p + 1;
      _bitsTaken -= k;
      _remainingRun += k;
      p -= k;
    } else {
      _tracks[p / 7].flags ^= static_cast<uint8_t>(1u << (p % 7));
      const uint32_t run = _runs.stepBack();
      _bitsTaken = run > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(run);
      _remainingRun = 0;
      --p;
    }
  }
}

bool PgAnimationContext::stepForward() {
  const PgAnimationStream& s = *_stream;
  const int n = s.GetTrackCount();
  // After a backward step the flags already suit the frame ahead, so only the run reader moves,
  // past the run whose length the counters still hold. Otherwise the flags advance, except on the
  // step to frame 1, which uses the initial flags.
  if (_direction == 2) {
    _runs.readUnsigned();
    _direction = 1;
  } else if (_frame >= 1) {
    toggleForward();
    _direction = 1;
  }
  if (_runs.dry) {
    reportDry();
    return false;
  }
  const int32_t frame = _frame + 1;
  for (int t = 0; t < n; ++t) {
    PgTrackRecord& r = _tracks[t];
    for (int k = 0; k < 7; ++k) {
      if ((r.flags >> k) & 1u) r.velocity[k] += static_cast<float>(_deltas.DecodeFrwd());
    }
  }
  // Keys, selector and frame are still untouched, so a failed step leaves the last complete pair
  // in place.
  if (_deltas.dry) {
    reportDry();
    return false;
  }
  const float qr = s.getRotationScale();
  const float qt = s.getTranslationScale();
  const float frameTime = static_cast<float>(frame) * _frameDuration;
  // A last frame beyond the end is placed at the duration: at 30 frames a second and 0.05 seconds,
  // frame 2 (0.0667) gets key time 0.05. _currentKeyTime keeps the unclamped value.
  const float keyTime = frameTime < s.GetDuration() ? frameTime : s.GetDuration();
  const uint8_t next = _keySelector ^ 1;
  for (int t = 0; t < n; ++t) {
    PgTrackRecord& r = _tracks[t];
    const PgAnimationKey& cur = r.keys[_keySelector];
    PgAnimationKey& key = r.keys[next];
    for (int k = 0; k < 4; ++k) key.rotation[k] = cur.rotation[k] + qr * r.velocity[k];
    for (int k = 0; k < 3; ++k) key.translation[k] = cur.translation[k] + qt * r.velocity[4 + k];
    pgNormaliseIfLong(key.rotation);
    key.time = keyTime;
  }
  _keySelector = next;
  _frame = frame;
  _currentKeyTime = frameTime;
  _previousKeyTime = static_cast<float>(frame - 1) * _frameDuration;
  return true;
}

bool PgAnimationContext::stepBackward() {
  const PgAnimationStream& s = *_stream;
  const int n = s.GetTrackCount();
  // The flags in force are those of the step that led to this frame, so the first backward step
  // after a forward one needs no toggling. Only the run reader turns round, to the start of the
  // run in hand, so that toggleBackward's next stepBack yields the run before it.
  if (_direction == 1) {
    _runs.stepBack();
    _direction = 2;
  } else {
    toggleBackward();
  }
  if (_runs.dry) {
    reportDry();
    return false;
  }
  const int32_t frame = _frame - 1;
  // The deltas are read in reverse, so tracks and components must be visited in exactly the
  // opposite order to stepForward.
  for (int t = n - 1; t >= 0; --t) {
    PgTrackRecord& r = _tracks[t];
    for (int k = 6; k >= 0; --k) {
      if ((r.flags >> k) & 1u) r.velocity[k] -= static_cast<float>(_deltas.DecodeBckwd());
    }
  }
  if (_deltas.dry) {
    reportDry();
    return false;
  }
  const float qr = s.getRotationScale();
  const float qt = s.getTranslationScale();
  // The previous key becomes the current one and the key before it is rebuilt in the freed slot.
  // Going from frame 5 to 4, the loop above has restored the velocity of frame 4, and key 3 is key
  // 4 less that velocity, scaled.
  const uint8_t other = _keySelector ^ 1;
  const float keyTime = static_cast<float>(frame - 1) * _frameDuration;
  for (int t = 0; t < n; ++t) {
    PgTrackRecord& r = _tracks[t];
    const PgAnimationKey& prev = r.keys[other];
    PgAnimationKey& key = r.keys[_keySelector];
    for (int k = 0; k < 4; ++k) key.rotation[k] = prev.rotation[k] - qr * r.velocity[k];
    for (int k = 0; k < 3; ++k) key.translation[k] = prev.translation[k] - qt * r.velocity[4 + k];
    pgNormaliseIfLong(key.rotation);
    key.time = keyTime;
  }
  _keySelector = other;
  _frame = frame;
  _currentKeyTime = static_cast<float>(frame) * _frameDuration;
  _previousKeyTime = keyTime;
  return true;
}

void PgAnimationContext::DecodeToTime(float t) {
  if (_stream == nullptr) return;
  // A jump back to less than half the last time restarts, because that is the shorter way: from
  // 2.0, a target of 0.9 resets while 1.2 steps backward. Falling back into the first frame also
  // restarts.
  const float fd = _frameDuration;
  // A context that ran dry has velocities and flags of a frame it never
  // finished: it starts again from the first key.
  if (_lastTime == -1.0f || t < kPgFirstFrameTime || _lastTime - t > t || (_lastTime >= fd && t < fd) || _dry) reset();
  if (!(t >= kPgFirstFrameTime)) {
    _lastTime = t;
    return;
  }
  // The loops end with the two keys around t: at 30 frames a second, t = 0.05 stops on frame 2,
  // between 0.0333 and 0.0667. A time past the duration stays on the last key.
  const float duration = _stream->GetDuration();
  while (!_dry && _currentKeyTime < t && duration - _currentKeyTime > kPgEndTolerance) {
    if (!stepForward()) break;
  }
  // The limit on _frame keeps stepBackward from rebuilding a key before frame 0, and ensures that
  // a toggling step has already set _direction.
  while (!_dry && _previousKeyTime > t && _frame > 1) {
    if (!stepBackward()) break;
  }
  _lastTime = t;
}

// ---------------------------------------------------------------------------
// Memory manager

void* PgOSMemoryManagement::allocate(size_t size) { return std::malloc(size); }
void PgOSMemoryManagement::deallocate(void* p) { std::free(p); }
void* PgOSMemoryManagement::reallocate(void* p, size_t size) { return std::realloc(p, size); }
// Unlike allocate, this returns zeroed memory.
void* PgOSMemoryManagement::allocateArray(size_t count, size_t size) { return std::calloc(count, size); }
void PgOSMemoryManagement::deallocateArray(void* p) { std::free(p); }

}  // namespace Anim
