#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The movie kit: our own small movie library that the engine's movie codec
// drives. It plays files of the project's own simple format (below) and
// nothing else: any other file, damaged data or values past the limits fail
// the open with a clear report in `lastError()`.
//
// File layout, little-endian 32-bit words unless said otherwise:
//   header (44 bytes): "KWMV", version 1, width, height, frame rate, rate
//     divisor, frame count, flags (bit 0: alpha plane), track count,
//     reserved 0, reserved 0
//   per track (12 bytes): track id, sample rate, channel count
//   frame table: one word per frame, the byte size of that frame's record
//   per frame: Y (width x height bytes), Cr and Cb ((width+1)/2 x
//     (height+1)/2 bytes each), alpha (width x height bytes, when flagged),
//     then per track a word of sample frames and that many interleaved
//     signed 16-bit samples of the track's channel count
// The frame table lets the open check every frame record against the file
// size before any frame is read, so a truncated movie never opens.
//
// Threads: a movie is used by one thread at a time (it may be opened on one
// thread and then handed to another). The memory callbacks and the clock are
// process-wide and are set before any movie opens.

namespace mk {

constexpr uint32_t kMagic = 0x564D574Bu;  // "KWMV"
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 44;
constexpr size_t kTrackBytes = 12;

// Limits of what the kit plays; anything past them fails the open.
constexpr uint32_t kMaxDimension = 4096;
constexpr uint32_t kMaxFrames = 1u << 20;
constexpr uint32_t kMaxRate = 1000000;
constexpr uint32_t kMaxTracks = 8;
constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kMaxSampleRate = 192000;
constexpr uint32_t kMaxFrameBuffers = 2;

// Open flags.
enum OpenFlags : uint32_t {
  kOpenFileOffset = 0x20,            // OpenSettings::fileOffset is used
  kOpenAlphaPlane = 0x100000,        // decode the alpha plane when there is one
  kOpenSoundTracks = 0x4000,         // OpenSettings' track selection is used
  kOpenIoBufferSize = 0x1000000,     // OpenSettings::ioBufferSize is used
  kOpenIoRateLimit = 0x400000,       // OpenSettings::ioBytesPerSecond is used
  kOpenFromMemory = 0x4000000,       // the source is the movie's bytes
  kOpenNoSkip = 0x80000,             // never advise a skip
  kOpenNoFrameBuffers = 0x400,       // the caller registers the frame buffers
};

// Go-to flags.
enum GotoFlags : uint32_t { kGotoQuick = 0, kGotoQuickSound = 1 };

// Background reading control.
enum BackgroundControl : uint32_t { kBackgroundSuspend = 1, kBackgroundResume = 2 };

constexpr int kMaxVolume = 32768;
constexpr uint32_t kDefaultIoBufferSize = 1u << 20;

using AllocCallback = void* (*)(size_t size);
using FreeCallback = void (*)(void* block);
// Installs the memory callbacks every kit allocation goes through (null for
// the C library's). Blocks the kit takes are aligned to 32 bytes. A movie
// keeps the callbacks it opened with until it closes.
void setMemory(AllocCallback alloc, FreeCallback free);

// The clock the next-frame timing reads, in seconds (null: the steady clock).
using ClockCallback = double (*)(void* user);
void setClock(ClockCallback clock, void* user);

// What an open takes besides its source and flags.
struct OpenSettings {
  std::vector<uint32_t> soundTracks;  // track indices to play (kOpenSoundTracks)
  uint32_t ioBufferSize = 0;          // read-buffer bytes (kOpenIoBufferSize)
  uint32_t ioBytesPerSecond = 0;      // read-rate limit (kOpenIoRateLimit)
  uint64_t fileOffset = 0;            // first byte of the movie in its file
  size_t memorySize = 0;              // bytes at the source (kOpenFromMemory)
};

struct Movie;

// The movie record the caller reads; the kit keeps it current.
struct MovieRecord {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frames = 0;
  uint32_t frameNum = 1;  // current frame, 1-based as the kit counts
  uint32_t frameRate = 0;
  uint32_t frameRateDiv = 1;
  uint32_t numTracks = 0;          // sound tracks in the file
  uint32_t trackIds[kMaxTracks]{};  // id of each track index
  bool hasAlpha = false;
};

// One plane of a frame buffer: the caller's block and its pitch.
struct Plane {
  int allocate = 0;       // set by the kit: the plane is used
  void* buffer = nullptr; // set by the caller: pitch x plane height bytes
  uint32_t pitch = 0;
};
struct FrameBuffer {
  Plane y, cr, cb, a;
};
// The frame-buffer description (native pointers, never stored).
struct FrameBuffers {
  uint32_t totalFrames = 0;  // at most kMaxFrameBuffers
  uint32_t yaWidth = 0, yaHeight = 0;
  uint32_t crcbWidth = 0, crcbHeight = 0;
  uint32_t frameNum = 0;  // index of the buffer holding the last decoded frame
  FrameBuffer frames[kMaxFrameBuffers];
};

// The real-time status record: 13 words. Word 3 counts the frames whose
// bytes the read buffer holds ahead of the current one, word 11 is the read
// buffer's size and word 12 the bytes of it in use.
struct Realtime {
  uint32_t words[13]{};
};

// Receives the decoded sound of each played track (the stream voice of the
// audio kit in the engine; tests collect it).
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // `samples` holds frames x channels interleaved values, already scaled by
  // the track's volume.
  virtual void sound(uint32_t trackId, const int16_t* samples, uint32_t frames, uint32_t channels,
                     uint32_t sampleRate) = 0;
};

// Opens a movie from a native path (or from memory with kOpenFromMemory).
// Null on failure, with the reason in lastError() of this thread.
Movie* open(const void* source, uint32_t flags, const OpenSettings& settings);
const std::string& lastError();
// Whether the last failed open of this thread failed on the data itself (a
// retry reads the same bytes) rather than on reaching the file.
bool lastErrorIsFormat();
void close(Movie* movie);

const MovieRecord& record(const Movie* movie);
void getFrameBuffersInfo(const Movie* movie, FrameBuffers* out);
// Refuses (false) a description whose used planes lack a block or whose
// pitch is below the plane's width.
bool registerFrameBuffers(Movie* movie, const FrameBuffers* buffers);

void setSoundSink(Movie* movie, SoundSink* sink);
// Volume 0..32768 of the track with that id (values outside are clamped).
void setVolume(Movie* movie, uint32_t trackId, int volume);
int volume(const Movie* movie, uint32_t trackId);
void setVideoOnOff(Movie* movie, bool on);
void setWillLoop(Movie* movie, bool loop);

// True while the current frame is not due yet (or the movie is paused).
bool wait(Movie* movie);
// Decodes the current frame into the next registered buffer and hands its
// sound to the sink. False when the frame record is damaged: the movie is
// then marked damaged and every later decode fails.
bool doFrame(Movie* movie);
// True when the movie has fallen behind by more than a frame.
bool shouldSkip(Movie* movie);
void nextFrame(Movie* movie);
// Frame is 1-based; out of range values are clamped.
void gotoFrame(Movie* movie, uint32_t frame, uint32_t flags);
void pause(Movie* movie, bool paused);
bool paused(const Movie* movie);
bool damaged(const Movie* movie);
void getRealtime(const Movie* movie, Realtime* out);
void backgroundControl(Movie* movie, uint32_t control);
uint32_t backgroundState(const Movie* movie);

// The writer: the one encoder of the format, used by tests and
// `kwtool movie make`.
struct WriterTrack {
  uint32_t id = 0;
  uint32_t sampleRate = 22050;
  uint32_t channels = 1;
};
struct MovieLayout {
  uint32_t width = 0, height = 0;
  uint32_t frameRate = 30, frameRateDiv = 1;
  bool alpha = false;
  std::vector<WriterTrack> tracks;
};
class Writer {
 public:
  explicit Writer(const MovieLayout& layout);
  // Appends one frame: planes of the sizes the header gives (alpha only with
  // the flag; missing planes are written as zero), and per track its samples.
  void addFrame(const uint8_t* y, const uint8_t* cr, const uint8_t* cb, const uint8_t* a,
                const std::vector<std::vector<int16_t>>& sound = {});
  std::vector<uint8_t> finish() const;
  uint32_t frames() const { return static_cast<uint32_t>(_frames.size()); }

 private:
  MovieLayout _layout;
  std::vector<std::vector<uint8_t>> _frames;
};

// A test pattern: a Y ramp moved by one per frame, constant Cr and Cb, an
// alpha ramp, and (toneSeconds > 0) a 440 Hz tone on track 0 for that long.
std::vector<uint8_t> makeTestPattern(uint32_t width, uint32_t height, uint32_t frames, uint32_t rate, bool alpha,
                                     double toneSeconds);

}  // namespace mk
