#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

#include "movie/codec/movie_stream_voice.h"
#include "movie/player/movie_player.h"
#include "platform/moviekit/movie_kit.h"

namespace Core {
class kwUnsignedCharList;
}
namespace Gfx {
class kwVisualContext;
}

// The movie codec over the movie kit. Created by the name "kwBinkMovieCodec"
// (one codec object per movie: it is not reentrant). Movies open on the open
// thread (or at once when blocking), then decode one frame per main-thread
// update into power-of-two frame buffers whose blocks the picture textures
// take their texels from; the colour conversion runs in the pixel shader.
//
// A movie's scene is an attribute set: shader pipeline modes, the vertex
// and pixel programs' binds, blending, the projection and model-view
// matrices, then one texture bind per picture texture, over a geometry node
// holding the picture quad. The picture textures are "a8" images of
// power-of-two sizes with a video source: each time a texture is bound, the
// device takes its texels from the plane block of the current frame.

namespace Movie {

#define KW_FIELDS_kwBinkMovieData(F)                                                                      \
  F(_bink, Core::kwRawRefMetaField, Core::kwNotPersistent())                                               \
  F(_buffers, Core::kwRawRefMetaField, Core::kwNotPersistent())                                            \
  F(_copyFlags, Core::kwUnsignedIntMetaField, Core::kwNotPersistent())                                     \
  F(_YASize, Core::kwUnsignedIntMetaField, Core::kwNotPersistent())                                        \
  F(_cRcBSize, Core::kwUnsignedIntMetaField, Core::kwNotPersistent())                                      \
  F(_movieInfo, Core::kwObjectRefMetaField, Core::kwRefersTo<kwMovieInfo>(), Core::kwNotCounted())          \
  F(_binkFileName, Core::kwStringMetaField)                                                                \
  F(_binkSource, Core::kwRawRefMetaField, Core::kwNotPersistent())                                         \
  F(_binkFlags, Core::kwUnsignedIntMetaField)                                                              \
  F(_binkOffset, Core::kwUnsignedLongMetaField)

// One open movie: kept (counted) in the movie's `_userdata`, and held by
// an open request while the open thread works on it. Its release closes
// the kit's movie and frees the frame buffers still out.
class kwBinkMovieData : public Core::kwObject {
  KW_CLASS(kwBinkMovieData, Core::kwObject, KW_FIELDS_kwBinkMovieData)
  kwBinkMovieData() = default;
  ~kwBinkMovieData() override;
  void userRelease() override;

  mk::Movie* _bink = nullptr;            // the kit's movie; null until open
  mk::FrameBuffers* _buffers = nullptr;  // frame-buffer description
  uint32_t _copyFlags = 0;               // 3 once the movie is open
  uint32_t _YASize = 0;                  // bytes of one Y or alpha block
  uint32_t _cRcBSize = 0;                // bytes of one Cr or Cb block
  kwMovieInfo* _movieInfo = nullptr;     // not counted
  Core::kwStringRef _binkFileName;       // name passed to the open
  const void* _binkSource = nullptr;     // native path text, or the movie's memory
  uint32_t _binkFlags = 0;
  uint64_t _binkOffset = 0;
  Core::kwMemoryPool* _buffersPool = nullptr;  // where _buffers and its blocks came from (counted; null: C heap)
  mk::OpenSettings _settings;  // read-buffer size, rate limit, memory size
  ak::System* _audioSystem = nullptr;          // where the movie's sound plays; null: silent
  std::unique_ptr<kwMovieStreamVoice> _voice;  // the movie's sound in the mix, if any
};

// The queue between the main thread and the open thread: at most 4
// requests, each holding a count on its data (handed over by the pusher,
// handed on to the popper); a null request ends the thread. Safe across
// threads.
class kwMovieOpenQueue {
 public:
  static constexpr size_t kCapacity = 4;
  // False when 4 requests are pending (the request is dropped).
  bool tryPush(kwBinkMovieData* request);
  // Waits for room (used for the ending null request).
  void push(kwBinkMovieData* request);
  kwBinkMovieData* pop();  // waits for a request; the caller releases it
  size_t pending();
  ~kwMovieOpenQueue();

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::deque<kwBinkMovieData*> _items;
};

// The codec chain: created by the class name "kwBinkMovieCodec", whose
// instantiation yields the OpenGL ES codec, the only concrete one.
class kwBinkMovieCodec : public kwMovieCodec {
  KW_CLASS(kwBinkMovieCodec, kwMovieCodec, KW_NO_FIELDS)
  kwBinkMovieCodec() = default;
};
class kwFrameBufferBinkMovieCodec : public kwBinkMovieCodec {
  KW_CLASS(kwFrameBufferBinkMovieCodec, kwBinkMovieCodec, KW_NO_FIELDS)
  kwFrameBufferBinkMovieCodec() = default;
};
class kwShaderBinkMovieCodec : public kwFrameBufferBinkMovieCodec {
  KW_CLASS(kwShaderBinkMovieCodec, kwFrameBufferBinkMovieCodec, KW_NO_FIELDS)
  kwShaderBinkMovieCodec() = default;
};

class kwOglBinkMovieCodec : public kwShaderBinkMovieCodec {
  KW_CLASS(kwOglBinkMovieCodec, kwShaderBinkMovieCodec, KW_NO_FIELDS)
  kwOglBinkMovieCodec() = default;

  static constexpr size_t kOpenThreadStack = 256 * 1024;
  bool isReentrant() override { return false; }
  void setWindow(Display::kwWindow* window) override;
  bool openMovie(kwMovieInfo* movie, kwBlockingType blocking) override;
  bool closeMovie(kwMovieInfo* movie) override;
  bool startMovie(kwMovieInfo* movie) override;
  bool pauseMovie(kwMovieInfo* movie, KW_MOVIE_STATE state) override;
  int getCurrentFrame(kwMovieInfo* movie) override;
  void updateMovie(kwMovieInfo* movie) override;
  float getBufferFill(kwMovieInfo* movie) override;
  void setBackgroundReading(kwMovieInfo* movie, bool on) override;
  float getCurrentTime(kwMovieInfo* movie) override;
  void seek(kwMovieInfo* movie, float seconds) override;
  float getDuration(kwMovieInfo* movie) override;
  bool createScene(kwMovieInfo* movie, int windowWidth, int windowHeight, bool vflip) override;
  bool isSceneValid(kwMovieInfo* movie) override;

  virtual uint32_t getOpenFlags() { return 0x100400; }
  virtual bool allocateFrameBuffers(kwMovieInfo* movie);
  virtual void freeFrameBuffers(kwMovieInfo* movie);
  virtual void bindFrameBuffers(kwMovieInfo* movie);
  // A new list (one reference for the caller) holding the program's text.
  virtual Core::kwUnsignedCharList* getVertexShaderSource();
  virtual Core::kwUnsignedCharList* getPixelShaderSource(bool alpha);
  // The texts themselves.
  static const char* vertexShaderText();
  static const char* pixelShaderText(bool alpha);

  // The open itself (the open thread runs it for queued requests).
  static void runOpen(kwBinkMovieData* request);
  // The static resources (the meta functions of "kwBinkMovieCodec"): the
  // pool bound to "Video" (every kit block and,
  // unless a movie names its own pool, every frame buffer comes from it,
  // 32-byte aligned), the open queue and the open thread.
  static bool initializeStaticResources();
  static void releaseStaticResources();
  static Core::kwMemoryPool* binkMemoryPool();
  static kwMovieOpenQueue* openQueue();
  static bool openThreadRunning();
  // Where movies' sound goes: each movie opened after the call gets a
  // stream voice of the audio kit's system (null: the movies are silent);
  // a sink of the caller's own, when set, takes the sound instead. Without
  // a system set, the source (the program's audio context) is asked at
  // each open.
  static void setAudioSystem(ak::System* system);
  using AudioSystemSource = ak::System* (*)();
  static void setAudioSystemSource(AudioSystemSource source);
  static void setSoundSink(mk::SoundSink* sink);

  Gfx::kwVisualContext* _visualContext = nullptr;  // the window's; not counted
};

// The kit volume for a volume in percent (-1 full).
int kwMovieKitVolume(int percent);

}  // namespace Movie
