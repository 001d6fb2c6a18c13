/*
 * Opens movies of the kit's own format, checks their whole structure up front, then decodes one
 * frame at a time into the caller's planes and sound sink. open() allocates the movie, picks file
 * or memory as the source and lets parse() fill the record, frame table and buffer description; a
 * failure after the allocation goes through close(), which releases a partly built movie. The
 * caller then repeats wait(), doFrame() and nextFrame(), since doFrame() decodes without moving
 * on. Due times derive from one anchor, a start time paired with a start frame, which looping,
 * go-to and resuming move.
 */
#include "platform/moviekit/movie_kit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace mk {

// The memory callbacks, installed as one pair so that an open on another
// thread never sees half of a change.
struct MovieMemory {
  AllocCallback alloc = nullptr;
  FreeCallback free = nullptr;
};

// A sound track of a movie.
struct MovieTrack {
  uint32_t id = 0;
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  int volume = kMaxVolume;
  bool selected = false;
};

namespace {

std::atomic<const MovieMemory*> gMemory{nullptr};
ClockCallback gClock = nullptr;
void* gClockUser = nullptr;
thread_local std::string tError;
// Changed by open() alone. fail() leaves it as it is, so an error from registering buffers or
// decoding does not disturb the answer about this thread's latest open.
thread_local bool tFormat = false;

// A movie takes and gives back every block of its own with the callbacks
// that were installed when it opened, so blocks never reach the wrong pool
// when the callbacks change while it plays.
void* kitAlloc(const MovieMemory& memory, size_t size) {
  if (memory.alloc != nullptr) return memory.alloc(size);
  // aligned_alloc expects a size that is a multiple of the alignment, so the size is rounded up:
  // 100 becomes 131, then 128 once the low five bits are cleared.
  return std::aligned_alloc(32, (size + 31) & ~size_t{31});
}
void kitFree(const MovieMemory& memory, void* block) {
  if (block == nullptr) return;
  if (memory.free != nullptr) {
    memory.free(block);
  } else {
    std::free(block);
  }
}

double now() {
  if (gClock != nullptr) return gClock(gClockUser);
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Builds the value byte by byte, so it gives the same result on any host byte order and needs no
// alignment of p. Each byte is widened to unsigned first, because shifting a promoted int left by
// 24 could reach its sign bit.
uint32_t word(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Returns false so that a caller can report and leave in one statement. The format may use at most
// two values, both as %llu; values it does not use are ignored.
bool fail(const char* format, unsigned long long a = 0, unsigned long long b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  tError = text;
  return false;
}

// Bounds the sound in one frame record to 67108864 bytes. The largest picture with alpha takes
// 41943040 bytes, so a record stays within 109051904 bytes, which fits the 32-bit sizes and limits
// the scratch block.
constexpr uint64_t kMaxFrameSoundBytes = 64ull << 20;

}  // namespace

struct Movie {
  MovieMemory memory_;  // the callbacks its blocks came from
  MovieRecord record;
  uint32_t flags = 0;
  MovieTrack tracks[kMaxTracks];
  // Source: a file (read on demand) or the caller's memory.
  std::FILE* file = nullptr;
  // Borrowed from the caller and neither copied nor freed here. Decoding reads straight from it,
  // so the bytes must stay valid until the movie closes.
  const uint8_t* memory = nullptr;
  uint64_t base = 0;    // offset of the movie's first byte in the file
  uint64_t length = 0;  // bytes of the movie
  // Frame records: offset from the movie's start and byte size.
  uint64_t* frameOffsets = nullptr;
  uint32_t* frameSizes = nullptr;
  uint8_t* scratch = nullptr;  // one frame record when reading a file
  uint32_t largestFrame = 0;
  uint32_t ioBufferSize = kDefaultIoBufferSize;
  uint32_t ioBytesPerSecond = 0;
  uint32_t background = kBackgroundResume;
  FrameBuffers buffers;
  bool registered = false;
  bool video = true;
  bool loop = false;
  bool isPaused = false;
  bool isDamaged = false;
  // The timing anchor: frame startFrame is due at startTime, and other due times are counted from
  // there. The two must change together.
  double startTime = 0;
  uint32_t startFrame = 1;
  SoundSink* sink = nullptr;
};

void setMemory(AllocCallback alloc, FreeCallback free) {
  // Pairs live for the program: a movie still open keeps using the one it
  // opened with. The distinct pairs a program installs are few.
  static std::mutex mutex;
  // Held by pointer so that growth of the vector does not move a pair that gMemory still points
  // to.
  static std::vector<std::unique_ptr<MovieMemory>> pairs;
  std::lock_guard<std::mutex> lock(mutex);
  const MovieMemory* chosen = nullptr;
  for (const auto& pair : pairs)
    if (pair->alloc == alloc && pair->free == free) chosen = pair.get();
  if (chosen == nullptr) {
    pairs.push_back(std::make_unique<MovieMemory>(MovieMemory{alloc, free}));
    chosen = pairs.back().get();
  }
  // The release store pairs with the acquire load in open(), so a thread that sees the new pointer
  // also sees both callbacks filled in.
  gMemory.store(chosen, std::memory_order_release);
}

void setClock(ClockCallback clock, void* user) {
  gClock = clock;
  gClockUser = user;
}

const std::string& lastError() { return tError; }
bool lastErrorIsFormat() { return tFormat; }

namespace {

// Size of the picture part of a frame record, where the sound begins. Chroma sides round up: 5 x 3
// gives 15 for Y and 3 x 2 = 6 for each chroma plane, so 27 bytes, or 42 with alpha. Alpha counts
// whenever the file has it, even if it is not decoded, because its bytes still sit in the record.
uint64_t pictureBytes(const MovieRecord& r) {
  const uint64_t y = uint64_t{r.width} * r.height;
  const uint64_t c = uint64_t{(r.width + 1) / 2} * ((r.height + 1) / 2);
  return y + 2 * c + (r.hasAlpha ? y : 0);
}

// Reads `size` bytes at `offset` of the movie into `out`.
bool readAt(Movie* m, uint64_t offset, void* out, size_t size) {
  // Testing the offset first keeps the subtraction from wrapping below zero, and comparing against
  // the remainder avoids an overflowing offset + size.
  if (offset > m->length || size > m->length - offset) return false;
  if (m->memory != nullptr) {
    std::memcpy(out, m->memory + offset, size);
    return true;
  }
  if (std::fseek(m->file, static_cast<long>(m->base + offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, size, m->file) == size;
}

// Works through the file in order, checking each value before anything relies on it. On failure it
// may leave blocks allocated; they are already stored in the movie, so the close() in open()
// releases them.
bool parse(Movie* m, const OpenSettings& settings) {
  uint8_t header[kHeaderBytes];
  if (!readAt(m, 0, header, sizeof header)) return fail("movie: %llu bytes are too short for a movie header", m->length);
  if (word(header) != kMagic) return fail("movie: not a movie of this kit's format (other movie formats are not played)");
  if (word(header + 4) != kVersion) return fail("movie: version %llu is not played", word(header + 4));
  MovieRecord& r = m->record;
  r.width = word(header + 8);
  r.height = word(header + 12);
  r.frameRate = word(header + 16);
  r.frameRateDiv = word(header + 20);
  r.frames = word(header + 24);
  const uint32_t flags = word(header + 28);
  r.numTracks = word(header + 32);
  r.hasAlpha = (flags & 1) != 0;
  if (r.width == 0 || r.height == 0 || r.width > kMaxDimension || r.height > kMaxDimension)
    return fail("movie: picture size %llux%llu is outside 1..4096", r.width, r.height);
  if (r.frames == 0 || r.frames > kMaxFrames) return fail("movie: frame count %llu is outside 1..1048576", r.frames);
  if (r.frameRate == 0 || r.frameRate > kMaxRate || r.frameRateDiv == 0 || r.frameRateDiv > kMaxRate)
    return fail("movie: frame rate %llu / %llu is outside the limits", r.frameRate, r.frameRateDiv);
  if (r.numTracks > kMaxTracks) return fail("movie: %llu sound tracks, at most 8 are played", r.numTracks);
  uint64_t at = kHeaderBytes;
  for (uint32_t i = 0; i < r.numTracks; ++i, at += kTrackBytes) {
    uint8_t t[kTrackBytes];
    if (!readAt(m, at, t, sizeof t)) return fail("movie: the track list ends at byte %llu", m->length);
    MovieTrack& track = m->tracks[i];
    track.id = word(t);
    track.sampleRate = word(t + 4);
    track.channels = word(t + 8);
    if (track.sampleRate == 0 || track.sampleRate > kMaxSampleRate || track.channels == 0 ||
        track.channels > kMaxChannels)
      return fail("movie: track %llu has a sample rate or channel count outside the limits", i);
    r.trackIds[i] = track.id;
  }
  // The frame table: every record must lie inside the movie.
  const uint64_t tableBytes = uint64_t{r.frames} * 4;
  // Checked before allocating, so a large frame count in a short file fails here instead of
  // claiming memory for a table that does not exist.
  if (at + tableBytes > m->length) return fail("movie: the frame table of %llu frames is cut off", r.frames);
  m->frameOffsets = static_cast<uint64_t*>(kitAlloc(m->memory_, sizeof(uint64_t) * r.frames));
  m->frameSizes = static_cast<uint32_t*>(kitAlloc(m->memory_, sizeof(uint32_t) * r.frames));
  if (m->frameOffsets == nullptr || m->frameSizes == nullptr) return fail("movie: out of memory for the frame table");
  std::vector<uint8_t> table(static_cast<size_t>(tableBytes));
  if (!readAt(m, at, table.data(), table.size())) return fail("movie: the frame table cannot be read");
  uint64_t offset = at + tableBytes;
  const uint64_t picture = pictureBytes(r);
  for (uint32_t f = 0; f < r.frames; ++f) {
    const uint32_t size = word(table.data() + 4 * f);
    // Each track contributes at least its 4-byte count word, even when it has no samples. This
    // minimum lets doFrame() copy the planes without checking their bounds again.
    if (size < picture + 4ull * r.numTracks)
      return fail("movie: frame %llu is smaller than its picture (%llu bytes)", f + 1, size);
    if (size > picture + kMaxFrameSoundBytes)
      return fail("movie: frame %llu holds %llu bytes, more than a picture and its sound", f + 1, size);
    if (offset + size > m->length) return fail("movie: frame %llu is cut off (the file ends at byte %llu)", f + 1, m->length);
    m->frameOffsets[f] = offset;
    m->frameSizes[f] = size;
    m->largestFrame = std::max(m->largestFrame, size);
    offset += size;
  }
  if (m->memory == nullptr) {
    // Sized for the largest record, so any frame can be read into the same block during playback.
    // A memory source needs none.
    m->scratch = static_cast<uint8_t*>(kitAlloc(m->memory_, m->largestFrame));
    if (m->scratch == nullptr) return fail("movie: out of memory for a frame of %llu bytes", m->largestFrame);
  }
  // Sound track selection: track 0 unless the caller chose.
  if ((m->flags & kOpenSoundTracks) != 0) {
    // These are track indices, not ids. Indices past the track count are ignored, and an empty
    // list with the flag set plays no sound at all.
    for (uint32_t index : settings.soundTracks)
      if (index < r.numTracks) m->tracks[index].selected = true;
  } else if (r.numTracks > 0) {
    m->tracks[0].selected = true;
  }
  if ((m->flags & kOpenIoBufferSize) != 0) m->ioBufferSize = settings.ioBufferSize;
  if ((m->flags & kOpenIoRateLimit) != 0) m->ioBytesPerSecond = settings.ioBytesPerSecond;
  // Frame buffers: two, each with Y, Cr, Cb and (when decoded) alpha planes.
  FrameBuffers& b = m->buffers;
  b.totalFrames = kMaxFrameBuffers;
  b.yaWidth = r.width;
  b.yaHeight = r.height;
  b.crcbWidth = (r.width + 1) / 2;
  b.crcbHeight = (r.height + 1) / 2;
  // Starts on the last buffer because doFrame() advances before it writes: (1 + 1) % 2 = 0, so the
  // first decoded frame lands in buffer 0.
  b.frameNum = kMaxFrameBuffers - 1;
  for (FrameBuffer& fb : b.frames) {
    fb.y.allocate = fb.cr.allocate = fb.cb.allocate = 1;
    fb.a.allocate = r.hasAlpha && (m->flags & kOpenAlphaPlane) != 0 ? 1 : 0;
  }
  return true;
}

}  // namespace

Movie* open(const void* source, uint32_t flags, const OpenSettings& settings) {
  tError.clear();
  tFormat = false;
  if (source == nullptr) {
    fail("movie: no source to open");
    return nullptr;
  }
  const MovieMemory* installed = gMemory.load(std::memory_order_acquire);
  // Copied by value; before the first setMemory() both callbacks are null, which selects the C
  // library.
  const MovieMemory memory = installed != nullptr ? *installed : MovieMemory{};
  void* block = kitAlloc(memory, sizeof(Movie));
  if (block == nullptr) {
    fail("movie: out of memory");
    return nullptr;
  }
  // Constructed in place because the block comes from the callbacks; close() therefore has to run
  // the destructor itself and cannot use delete.
  Movie* m = new (block) Movie;
  m->memory_ = memory;
  m->flags = flags;
  if ((flags & kOpenFromMemory) != 0) {
    m->memory = static_cast<const uint8_t*>(source);
    m->length = settings.memorySize;
  } else {
    const char* path = static_cast<const char*>(source);
    m->file = std::fopen(path, "rb");
    if (m->file == nullptr) {
      fail("movie: cannot open the file");
      close(m);
      return nullptr;
    }
    m->base = (flags & kOpenFileOffset) != 0 ? settings.fileOffset : 0;
    uint64_t size = 0;
    if (std::fseek(m->file, 0, SEEK_END) == 0) {
      const long end = std::ftell(m->file);
      size = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    if (m->base > size) {
      tFormat = true;
      fail("movie: offset %llu lies past the file's end (%llu bytes)", m->base, size);
      close(m);
      return nullptr;
    }
    m->length = size - m->base;
  }
  if (!parse(m, settings)) {
    tFormat = true;
    close(m);
    return nullptr;
  }
  // Taken after parsing, so the time spent opening does not count as lateness and frame 1 is due
  // at once.
  m->startTime = now();
  return m;
}

void close(Movie* m) {
  if (m == nullptr) return;
  if (m->file != nullptr) std::fclose(m->file);
  // The pair lives inside the movie, so it is copied out first: the last kitFree() runs after the
  // movie has been destroyed.
  const MovieMemory memory = m->memory_;
  kitFree(memory, m->frameOffsets);
  kitFree(memory, m->frameSizes);
  kitFree(memory, m->scratch);
  m->~Movie();
  kitFree(memory, m);
}

const MovieRecord& record(const Movie* m) { return m->record; }

void getFrameBuffersInfo(const Movie* m, FrameBuffers* out) { *out = m->buffers; }

// Checks all used planes of all buffers before storing any, so a refused description leaves an
// earlier registration intact. Which planes are used is decided by the movie's own allocate marks,
// not by those in the argument.
bool registerFrameBuffers(Movie* m, const FrameBuffers* in) {
  const FrameBuffers& b = m->buffers;
  for (uint32_t i = 0; i < b.totalFrames; ++i) {
    const FrameBuffer& want = b.frames[i];
    const FrameBuffer& got = in->frames[i];
    const Plane* planes[4][2] = {{&want.y, &got.y}, {&want.cr, &got.cr}, {&want.cb, &got.cb}, {&want.a, &got.a}};
    for (int p = 0; p < 4; ++p) {
      if (planes[p][0]->allocate == 0) continue;
      const uint32_t width = p == 0 || p == 3 ? b.yaWidth : b.crcbWidth;
      if (planes[p][1]->buffer == nullptr || planes[p][1]->pitch < width)
        return fail("movie: frame buffer %llu plane %llu has no block or too small a pitch", i, p);
    }
  }
  for (uint32_t i = 0; i < b.totalFrames; ++i) {
    FrameBuffer& mine = m->buffers.frames[i];
    const FrameBuffer& got = in->frames[i];
    Plane* dst[4] = {&mine.y, &mine.cr, &mine.cb, &mine.a};
    const Plane* src[4] = {&got.y, &got.cr, &got.cb, &got.a};
    for (int p = 0; p < 4; ++p) {
      if (dst[p]->allocate == 0) continue;
      dst[p]->buffer = src[p]->buffer;
      dst[p]->pitch = src[p]->pitch;
    }
  }
  m->registered = true;
  return true;
}

void setSoundSink(Movie* m, SoundSink* sink) { m->sink = sink; }

// Ids need not be unique in the file: every track with this id is changed, while volume() answers
// for the first match. An unknown id changes nothing.
void setVolume(Movie* m, uint32_t trackId, int volume) {
  volume = std::clamp(volume, 0, kMaxVolume);
  for (uint32_t i = 0; i < m->record.numTracks; ++i)
    if (m->tracks[i].id == trackId) m->tracks[i].volume = volume;
}

int volume(const Movie* m, uint32_t trackId) {
  for (uint32_t i = 0; i < m->record.numTracks; ++i)
    if (m->tracks[i].id == trackId) return m->tracks[i].volume;
  // Lies outside 0..kMaxVolume, so it cannot be confused with a silent track.
  return -1;
}

void setVideoOnOff(Movie* m, bool on) { m->video = on; }
void setWillLoop(Movie* m, bool loop) { m->loop = loop; }

namespace {
// With a rate of 10 / 1 the period is 0.1 s, so an anchor of frame 1 at 10.0 makes frame 4 due at
// 10.3. Counting from the anchor avoids adding up rounding errors frame by frame.
double dueTime(const Movie* m, uint32_t frame) {
  const double period = static_cast<double>(m->record.frameRateDiv) / m->record.frameRate;
  return m->startTime + (static_cast<double>(frame) - m->startFrame) * period;
}
// Makes the current frame due now and drops any lateness or lead gathered so far.
void anchor(Movie* m) {
  m->startTime = now();
  m->startFrame = m->record.frameNum;
}
}  // namespace

bool wait(Movie* m) { return m->isPaused || now() < dueTime(m, m->record.frameNum); }

// Advises a skip once the following frame is due as well: if frame 4 is due at 10.3 and frame 5 at
// 10.4, it turns true at 10.4. It only advises; the caller moves on with nextFrame().
bool shouldSkip(Movie* m) {
  if ((m->flags & kOpenNoSkip) != 0 || m->isPaused) return false;
  return now() >= dueTime(m, m->record.frameNum + 1);
}

// Writes the picture before walking the sound, so when the sound proves damaged the planes already
// hold the new picture and earlier tracks may have reached the sink. Calling it again without
// nextFrame() decodes the same frame into the other buffer.
bool doFrame(Movie* m) {
  if (m->isDamaged) return false;
  const uint32_t index = m->record.frameNum - 1;
  const uint32_t size = m->frameSizes[index];
  const uint8_t* data = nullptr;
  if (m->memory != nullptr) {
    data = m->memory + m->frameOffsets[index];
  } else {
    if (!readAt(m, m->frameOffsets[index], m->scratch, size)) {
      m->isDamaged = true;
      return fail("movie: frame %llu cannot be read", index + 1);
    }
    data = m->scratch;
  }
  const MovieRecord& r = m->record;
  const uint64_t picture = pictureBytes(r);
  if (m->video && m->registered) {
    FrameBuffers& b = m->buffers;
    b.frameNum = (b.frameNum + 1) % b.totalFrames;
    FrameBuffer& fb = b.frames[b.frameNum];
    const uint64_t ySize = uint64_t{r.width} * r.height;
    const uint64_t cSize = uint64_t{b.crcbWidth} * b.crcbHeight;
    const uint8_t* planes[4] = {data, data + ySize, data + ySize + cSize, data + ySize + 2 * cSize};
    Plane* dst[4] = {&fb.y, &fb.cr, &fb.cb, &fb.a};
    for (int p = 0; p < 4; ++p) {
      if (dst[p]->allocate == 0) continue;
      const uint32_t w = p == 0 || p == 3 ? b.yaWidth : b.crcbWidth;
      const uint32_t h = p == 0 || p == 3 ? b.yaHeight : b.crcbHeight;
      auto* out = static_cast<uint8_t*>(dst[p]->buffer);
      // Copied row by row because source rows are packed while the caller's pitch may be wider;
      // bytes beyond the plane's width are left untouched.
      for (uint32_t row = 0; row < h; ++row) std::memcpy(out + size_t{row} * dst[p]->pitch, planes[p] + size_t{row} * w, w);
    }
  }
  // Sound: per track a sample-frame count and the samples.
  uint64_t at = picture;
  // Unselected tracks are walked and checked too, since a track's position is known only from the
  // counts of those before it.
  for (uint32_t t = 0; t < r.numTracks; ++t) {
    if (at + 4 > size) {
      m->isDamaged = true;
      return fail("movie: frame %llu's sound of track %llu is cut off", index + 1, t);
    }
    const uint32_t count = word(data + at);
    at += 4;
    const MovieTrack& track = m->tracks[t];
    // Computed in 64 bits, as a count near the 32-bit limit times 8 channels times 2 would wrap
    // and slip past the check below.
    const uint64_t bytes = uint64_t{count} * track.channels * 2;
    if (bytes > size - at) {
      m->isDamaged = true;
      return fail("movie: frame %llu's sound of track %llu runs past the frame", index + 1, t);
    }
    if (track.selected && m->sink != nullptr && count > 0) {
      // Lives only for this pass of the loop, so a sink that needs the samples after sound()
      // returns has to copy them.
      std::vector<int16_t> samples(static_cast<size_t>(count) * track.channels);
      for (size_t i = 0; i < samples.size(); ++i) {
        const int v = static_cast<int16_t>(data[at + 2 * i] | data[at + 2 * i + 1] << 8);
        // Half volume, 16384, turns 1000 into 500. Even -32768 at full volume gives a product of
        // -1073741824, which fits an int.
        samples[i] = static_cast<int16_t>(v * track.volume / kMaxVolume);
      }
      m->sink->sound(track.id, samples.data(), count, track.channels, track.sampleRate);
    }
    at += bytes;
  }
  return true;
}

// On the last frame without looping the number stays put, so a further doFrame() would decode that
// frame again. Wrapping to frame 1 needs a new anchor, or its due time would lie far in the past.
void nextFrame(Movie* m) {
  if (m->record.frameNum < m->record.frames) {
    ++m->record.frameNum;
  } else if (m->loop) {
    m->record.frameNum = 1;
    anchor(m);
  }
}

// A go-to keeps the pace: the new frame is due when the current one's
// successor would have been (or now, when that has passed).
void gotoFrame(Movie* m, uint32_t frame, uint32_t) {
  // Must be worked out before frameNum and the anchor change, since dueTime() reads both.
  const double next = std::max(now(), dueTime(m, m->record.frameNum + 1));
  m->record.frameNum = std::clamp<uint32_t>(frame, 1, m->record.frames);
  m->startTime = next;
  m->startFrame = m->record.frameNum;
}

void pause(Movie* m, bool paused) {
  if (paused == m->isPaused) return;
  m->isPaused = paused;
  // The clock runs on during a pause; without a new anchor that time would count as lateness and
  // shouldSkip() would advise skipping. The early return keeps a repeated resume from shifting the
  // schedule.
  if (!paused) anchor(m);
}

bool paused(const Movie* m) { return m->isPaused; }
bool damaged(const Movie* m) { return m->isDamaged; }

// The fill level is calculated from the frame table, not measured. With a 1000-byte buffer and
// following frames of 400 bytes each, it reports 2 frames and 800 bytes.
void getRealtime(const Movie* m, Realtime* out) {
  *out = Realtime{};
  const uint32_t size = m->ioBufferSize;
  out->words[11] = size;
  if (size == 0) return;
  // The read buffer holds the frames after the current one, as many as fit.
  uint64_t used = 0;
  uint32_t frames = 0;
  // frameNum is 1-based and the table 0-based, so starting at frameNum already means the frame
  // after the current one.
  for (uint32_t f = m->record.frameNum; f < m->record.frames; ++f) {
    if (used + m->frameSizes[f] > size) break;
    used += m->frameSizes[f];
    ++frames;
  }
  out->words[3] = frames;
  out->words[12] = static_cast<uint32_t>(used);
}

void backgroundControl(Movie* m, uint32_t control) {
  // Other values are ignored and keep the previous state.
  if (control == kBackgroundSuspend || control == kBackgroundResume) m->background = control;
}
uint32_t backgroundState(const Movie* m) { return m->background; }

}  // namespace mk
