#include "movie/codec/bink_movie_codec.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/io/archive/archive.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_path.h"
#include "core/object/meta/object.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/os/os_thread.h"
#include "core/runtime/text/report.h"

namespace Movie {

namespace {

uint32_t pow2(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

mk::SoundSink* gSoundSink = nullptr;
std::atomic<ak::System*> gAudioSystem{nullptr};
kwOglBinkMovieCodec::AudioSystemSource gAudioSystemSource = nullptr;

struct OpenStatics {
  std::unique_ptr<kwMovieOpenQueue> queue;
  pthread_t thread{};
  bool running = false;
  Core::kwMemoryPool* pool = nullptr;  // bound to "Video"; not counted
};
OpenStatics gStatics;

// The kit's memory callbacks: a 32-byte head before each block names the
// pool it came from (null: the C heap), so a block goes back where it came
// from even after the codec's statics are released.
constexpr size_t kKitHead = 32;
void* kitAlloc(size_t size) {
  Core::kwMemoryPool* pool = gStatics.pool;
  void* block = pool != nullptr ? pool->allocateAligned(size + kKitHead, 32)
                                : std::aligned_alloc(32, (size + kKitHead + 31) & ~size_t{31});
  if (block == nullptr) return nullptr;
  *static_cast<Core::kwMemoryPool**>(block) = pool;
  return static_cast<char*>(block) + kKitHead;
}
void kitFree(void* user) {
  if (user == nullptr) return;
  void* block = static_cast<char*>(user) - kKitHead;
  if (Core::kwMemoryPool* pool = *static_cast<Core::kwMemoryPool**>(block)) {
    pool->free(block);
  } else {
    std::free(block);
  }
}

void* openLoop(void*) {
  Core::kwOsSetCurrentThreadName("BinkOpenThread");
  for (;;) {
    std::shared_ptr<kwBinkMovieData> request = gStatics.queue->pop();
    if (request == nullptr) break;
    // The request holds a count on its movie (taken when it was queued), so
    // a movie given up while its open runs lives until the open is done.
    kwMovieInfo* movie = request->_movieInfo;
    kwOglBinkMovieCodec::runOpen(request);
    request.reset();
    Core::kwObjectRelease(movie);
    sleepSeconds(0.01);
  }
  return nullptr;
}

kwBinkMovieData* dataOf(kwMovieInfo* movie) {
  auto* data = static_cast<kwBinkMovieData*>(movie->_userdata.get());
  return data != nullptr && data->_bink != nullptr ? data : nullptr;
}

// A zero-filled block of 32-byte alignment from the pool (the C heap
// without one).
void* alignedZero(Core::kwMemoryPool* pool, size_t size) {
  if (pool != nullptr) return pool->callocateAligned(1, size, 32);
  void* block = std::aligned_alloc(32, (size + 31) & ~size_t{31});
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}
void freeBlock(Core::kwMemoryPool* pool, void* block) {
  if (block == nullptr) return;
  if (pool != nullptr) {
    pool->free(block);
  } else {
    std::free(block);
  }
}

// Step 4 of the open, and step 2 of the update.
void applyVolume(kwMovieInfo* movie, kwBinkMovieData* data, const std::vector<uint32_t>& selected) {
  mk::Movie* bink = data->_bink;
  const mk::MovieRecord& r = mk::record(bink);
  const int v = kwMovieKitVolume(movie->_audioVolume);
  if (r.numTracks >= 1 && r.trackIds[0] == 0 && r.numTracks <= 1) {
    if (movie->_audioVolume != -1) mk::setVolume(bink, 0, v);
  } else if (r.numTracks > 2) {
    for (uint32_t i = 0; i < r.numTracks; ++i) mk::setVolume(bink, r.trackIds[i], v);
  } else {
    for (uint32_t index : selected)
      if (index < r.numTracks) mk::setVolume(bink, r.trackIds[index], v);
  }
}

void freeBuffers(kwBinkMovieData* data) {
  mk::FrameBuffers*& buffers = data->_buffers;
  if (buffers != nullptr) {
    Core::kwMemoryPool* pool = data->_buffersPool;
    for (mk::FrameBuffer& f : buffers->frames) {
      freeBlock(pool, f.y.buffer);
      freeBlock(pool, f.cr.buffer);
      freeBlock(pool, f.cb.buffer);
      freeBlock(pool, f.a.buffer);
    }
    buffers->~FrameBuffers();
    freeBlock(pool, buffers);
    buffers = nullptr;
  }
  Core::kwObjectRelease(data->_buffersPool);
  data->_buffersPool = nullptr;
}

// The native path of an engine path ("media:/folder/file"); a path without
// a media part, or any path while no file context runs, is native already.
std::string nativePathOf(const char* path) {
  if (Core::kwFileContext::getExistingInstance() == nullptr) return path;
  Core::kwFilePath* object = Core::kwFilePath::instantiate();
  if (object == nullptr) return path;
  std::string native = path;
  if (object->set(path) == 0 && object->getMedia()[0] != '\0') {
    const char* resolved = object->getNativePath();
    if (object->isValid() && resolved[0] != '\0') native = resolved;
  }
  object->release();
  return native;
}

// Where the kit reads a movie file: its native path, or (when asked) for a
// member of a mounted archive the archive's own file at the member's offset
// (the offset is 0 and `inArchive` false otherwise). False with a report
// when the member cannot be read in place.
bool resolveMoviePath(const char* name, const char* path, bool lookInArchives, std::string& native,
                      uint64_t& offset, bool& inArchive) {
  inArchive = false;
  offset = 0;
  Core::kwFileContext* files = Core::kwFileContext::getExistingInstance();
  if (lookInArchives && files != nullptr && files->isStartedUp()) {
    auto* archive = dynamic_cast<Core::kwArchive*>(files->findDevice(path, false));
    const Core::kwArchiveFileInfo* member = archive != nullptr ? archive->findFileInfo(path) : nullptr;
    if (member != nullptr) {
      const Core::kwFileDescriptor* file = archive->getFileDescriptor();
      if (!member->isStoredWhole() || file == nullptr) {
        Core::kwReportError("Movie \"%s\": \"%s\" is compressed in its archive; movies are read in place and must be "
                            "stored whole.",
                            name, path);
        return false;
      }
      native = nativePathOf(file->_path.c_str());
      offset = archive->getBaseOffset() + member->_dataOffset;
      inArchive = true;
      return true;
    }
  }
  native = nativePathOf(path);
  return true;
}

}  // namespace

kwBinkMovieData::~kwBinkMovieData() {
  if (_bink != nullptr) mk::close(_bink);
  _voice.reset();
  freeBuffers(this);
}

int kwMovieKitVolume(int percent) {
  if (percent == -1) return mk::kMaxVolume;
  return std::clamp(percent, 0, 100) * mk::kMaxVolume / 100;
}

bool kwMovieOpenQueue::tryPush(std::shared_ptr<kwBinkMovieData> request) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_items.size() >= kCapacity) return false;
  _items.push_back(std::move(request));
  _changed.notify_all();
  return true;
}

void kwMovieOpenQueue::push(std::shared_ptr<kwBinkMovieData> request) {
  std::unique_lock<std::mutex> lock(_mutex);
  _changed.wait(lock, [&] { return _items.size() < kCapacity; });
  _items.push_back(std::move(request));
  _changed.notify_all();
}

std::shared_ptr<kwBinkMovieData> kwMovieOpenQueue::pop() {
  std::unique_lock<std::mutex> lock(_mutex);
  _changed.wait(lock, [&] { return !_items.empty(); });
  auto request = std::move(_items.front());
  _items.pop_front();
  _changed.notify_all();
  return request;
}

size_t kwMovieOpenQueue::pending() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _items.size();
}

bool kwOglBinkMovieCodec::initializeStaticResources() {
  gStatics.pool = Core::kwGetMemoryPool(Core::kwPoolIdVideo);
  // The open thread takes blocks from the pool while the main thread uses
  // it too (it may be the pool other ids fall back to): it takes its lock.
  if (gStatics.pool != nullptr && gStatics.pool->_lock == nullptr) gStatics.pool->setThreadSafe(true);
  mk::setMemory(&kitAlloc, &kitFree);
  gStatics.queue = std::make_unique<kwMovieOpenQueue>();
  // A stack of 256 KiB (64-bit frames need more than small stacks give) at
  // the default priority: real-time scheduling needs privileges.
  if (Core::kwOsCreateThread(&gStatics.thread, kOpenThreadStack, 128, &openLoop, nullptr) != 0) {
    Core::kwReportError("Movie: the open thread could not be started.");
    gStatics.queue.reset();
    mk::setMemory(nullptr, nullptr);
    gStatics.pool = nullptr;
    return false;
  }
  gStatics.running = true;
  return true;
}

void kwOglBinkMovieCodec::releaseStaticResources() {
  if (gStatics.running) {
    gStatics.queue->push(nullptr);
    pthread_join(gStatics.thread, nullptr);
    gStatics.running = false;
  }
  gStatics.queue.reset();
  mk::setMemory(nullptr, nullptr);
  gStatics.pool = nullptr;
}

Core::kwMemoryPool* kwOglBinkMovieCodec::binkMemoryPool() { return gStatics.pool; }

kwMovieOpenQueue* kwOglBinkMovieCodec::openQueue() { return gStatics.queue.get(); }
bool kwOglBinkMovieCodec::openThreadRunning() { return gStatics.running; }
void kwOglBinkMovieCodec::setSoundSink(mk::SoundSink* sink) { gSoundSink = sink; }
void kwOglBinkMovieCodec::setAudioSystem(ak::System* system) { gAudioSystem.store(system); }
void kwOglBinkMovieCodec::setAudioSystemSource(AudioSystemSource source) { gAudioSystemSource = source; }

bool kwOglBinkMovieCodec::openMovie(kwMovieInfo* movie, kwBlockingType blocking) {
  if (movie->_type != KW_MOVIE_TYPE_VIDEO && movie->_audioChannel == -1) movie->_audioChannel = 0;
  auto data = std::make_shared<kwBinkMovieData>();
  // The audio system is looked up here, on the main thread; the open
  // (maybe on the open thread) only makes the voice.
  data->_audioSystem = gAudioSystem.load();
  if (data->_audioSystem == nullptr && gAudioSystemSource != nullptr) data->_audioSystem = gAudioSystemSource();
  uint32_t flags = getOpenFlags();
  if (movie->_data != nullptr) {
    flags |= 0x4000 | mk::kOpenFromMemory;
    data->_binkSource = movie->_data;
    data->_settings.memorySize = movie->_dataSize;
    data->_binkOffset = 0;
  } else {
    if (movie->_bufferSize == -1) {
      flags |= 0x4000;
    } else {
      data->_settings.ioBufferSize = static_cast<uint32_t>(std::max(0, movie->_bufferSize));
      flags |= 0x4000 | mk::kOpenIoBufferSize;
    }
    if (movie->_maxIoBytesPerSecond != -1) {
      data->_settings.ioBytesPerSecond = static_cast<uint32_t>(std::max(0, movie->_maxIoBytesPerSecond));
      flags |= mk::kOpenIoRateLimit;
    }
    // The path through the file context: a movie inside a mounted archive
    // is read from the archive's own file at its member's offset.
    std::string native;
    uint64_t memberOffset = 0;
    bool inArchive = false;
    if (!resolveMoviePath(movie->_name.c_str(), movie->_path.c_str(), movie->_fileOffset == 0, native, memberOffset,
                          inArchive)) {
      movie->setState(KW_MOVIE_ERROR);
      return false;
    }
    if (movie->_fileOffset != 0) {
      flags |= mk::kOpenFileOffset;
      data->_binkOffset = movie->_fileOffset;
    } else if (inArchive) {
      flags |= mk::kOpenFileOffset;
      data->_binkOffset = memberOffset;
    }
    data->_binkFileName = native;
  }
  data->_binkFlags = flags;
  data->_movieInfo = movie;
  if (movie->_data == nullptr) data->_binkSource = data->_binkFileName.c_str();
  movie->setState(KW_MOVIE_LOADING);
  if (blocking == kBlocking) {
    runOpen(data);
    return movie->getState() == KW_MOVIE_LOADED;
  }
  Core::kwObjectAddRef(movie);  // dropped by the open thread once the open is done
  if (gStatics.queue == nullptr || !gStatics.queue->tryPush(data)) {
    Core::kwObjectRelease(movie);
    movie->setState(KW_MOVIE_ERROR);
    return false;
  }
  return true;
}

void kwOglBinkMovieCodec::runOpen(const std::shared_ptr<kwBinkMovieData>& request) {
  kwBinkMovieData* data = request.get();
  kwMovieInfo* movie = data->_movieInfo;
  std::vector<uint32_t>& tracks = data->_settings.soundTracks;
  tracks.clear();
  if (movie->_type != KW_MOVIE_TYPE_VIDEO) {
    const int count = movie->_audioType == KW_MOVIE_AUDIO_TYPE_7POINT1   ? 5
                      : movie->_audioType == KW_MOVIE_AUDIO_TYPE_5POINT1 ? 4
                                                                         : 1;
    for (int i = 0; i < count; ++i) tracks.push_back(static_cast<uint32_t>(i));
    if (movie->_audioType == KW_MOVIE_AUDIO_TYPE_DEFAULT && movie->_audioChannel >= 1)
      tracks.push_back(static_cast<uint32_t>(movie->_audioChannel));
  }
  data->_settings.fileOffset = data->_binkOffset;
  mk::Movie* bink = nullptr;
  // Three attempts for a file that cannot be reached yet; a file whose data
  // is wrong reads the same bytes again, so it fails at once.
  for (int attempt = 0; attempt < 3 && bink == nullptr; ++attempt) {
    bink = mk::open(data->_binkSource, data->_binkFlags, data->_settings);
    if (bink == nullptr && mk::lastErrorIsFormat()) break;
    sleepSeconds(0.01);
  }
  if (bink == nullptr) {
    Core::kwReportError("Movie \"%s\": %s", movie->_name.c_str(), mk::lastError().c_str());
    movie->setState(KW_MOVIE_ERROR);
    return;
  }
  if (movie->getState() != KW_MOVIE_LOADING) {
    // Given up while it opened (the wait for it ran out): nothing of it is
    // handed to the movie.
    mk::close(bink);
    return;
  }
  const mk::MovieRecord& r = mk::record(bink);
  movie->_width = static_cast<int>(r.width);
  movie->_height = static_cast<int>(r.height);
  data->_bink = bink;
  if (movie->_type != KW_MOVIE_TYPE_VIDEO) applyVolume(movie, data, tracks);
  mk::setVideoOnOff(bink, movie->_type != KW_MOVIE_TYPE_AUDIO);
  mk::setWillLoop(bink, movie->_loop);
  if (gSoundSink == nullptr && data->_audioSystem != nullptr && movie->_type != KW_MOVIE_TYPE_VIDEO)
    data->_voice = std::make_unique<kwMovieStreamVoice>(data->_audioSystem);
  mk::setSoundSink(bink, gSoundSink != nullptr ? gSoundSink : data->_voice.get());
  data->_copyFlags = 3;
  movie->_userdata = request;
  kwOglBinkMovieCodec codec;
  if (codec.allocateFrameBuffers(movie)) {
    movie->setState(KW_MOVIE_LOADED);
  } else {
    Core::kwReportError("Movie \"%s\": its frame buffers could not be allocated.", movie->_name.c_str());
    codec.closeMovie(movie);
    movie->setState(KW_MOVIE_ERROR);
  }
}

bool kwOglBinkMovieCodec::allocateFrameBuffers(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (movie->_type == KW_MOVIE_TYPE_AUDIO || data == nullptr) return true;
  // The movie's own pool, else the one bound to "Video" (the C heap when
  // no memory context runs).
  Core::kwMemoryPool* pool = movie->_bufferMemoryPool;
  if (pool == nullptr) pool = gStatics.pool;
  if (pool == nullptr) pool = Core::kwGetMemoryPool(Core::kwPoolIdVideo);
  freeBuffers(data);
  auto* fb = static_cast<mk::FrameBuffers*>(alignedZero(pool, sizeof(mk::FrameBuffers)));
  if (fb == nullptr) return false;
  Core::kwObjectAddRef(pool);
  data->_buffersPool = pool;
  new (fb) mk::FrameBuffers;
  mk::getFrameBuffersInfo(data->_bink, fb);
  data->_buffers = fb;
  data->_YASize = pow2(fb->yaWidth) * pow2(fb->yaHeight);
  data->_cRcBSize = pow2(fb->crcbWidth) * pow2(fb->crcbHeight);
  for (uint32_t i = 0; i < fb->totalFrames && i < mk::kMaxFrameBuffers; ++i) {
    mk::Plane* planes[4] = {&fb->frames[i].y, &fb->frames[i].cr, &fb->frames[i].cb, &fb->frames[i].a};
    for (int p = 0; p < 4; ++p) {
      if (planes[p]->allocate == 0) continue;
      const bool luma = p == 0 || p == 3;
      planes[p]->buffer = alignedZero(pool, luma ? data->_YASize : data->_cRcBSize);
      if (planes[p]->buffer == nullptr) return false;
      planes[p]->pitch = pow2(luma ? fb->yaWidth : fb->crcbWidth);
    }
  }
  return mk::registerFrameBuffers(data->_bink, fb);
}

void kwOglBinkMovieCodec::freeFrameBuffers(kwMovieInfo* movie) {
  auto* data = static_cast<kwBinkMovieData*>(movie->_userdata.get());
  if (data != nullptr) freeBuffers(data);
}

bool kwOglBinkMovieCodec::closeMovie(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return false;
  mk::close(data->_bink);
  data->_bink = nullptr;
  data->_voice.reset();
  freeFrameBuffers(movie);
  movie->_userdata.reset();
  movie->_sceneInfo.reset();
  movie->_runtimeTextures.clear();
  movie->_width = movie->_height = -1;
  return true;
}

bool kwOglBinkMovieCodec::startMovie(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return false;
  movie->setState(KW_MOVIE_PLAY);
  mk::pause(data->_bink, false);
  if (data->_voice != nullptr) data->_voice->setPaused(false);
  return true;
}

bool kwOglBinkMovieCodec::pauseMovie(kwMovieInfo* movie, KW_MOVIE_STATE state) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return false;
  movie->setState(state);
  mk::pause(data->_bink, true);
  if (data->_voice != nullptr) {
    if (state == KW_MOVIE_ENDED) {
      data->_voice->end();
    } else {
      data->_voice->setPaused(true);
    }
  }
  return true;
}

int kwOglBinkMovieCodec::getCurrentFrame(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  return data == nullptr ? 0 : static_cast<int>(mk::record(data->_bink).frameNum);
}

void kwOglBinkMovieCodec::updateMovie(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return;
  mk::Movie* bink = data->_bink;
  const mk::MovieRecord& r = mk::record(bink);
  const KW_MOVIE_STATE state = movie->getState();
  if (state == KW_MOVIE_PAUSE && !mk::paused(bink)) mk::pause(bink, true);
  if (state == KW_MOVIE_PLAY && mk::paused(bink)) mk::pause(bink, false);
  if (movie->_audioType == KW_MOVIE_AUDIO_TYPE_DEFAULT && movie->_type != KW_MOVIE_TYPE_VIDEO) {
    const int v = kwMovieKitVolume(movie->_audioVolume);
    if (movie->_audioChannel >= 0 && static_cast<uint32_t>(movie->_audioChannel) < r.numTracks)
      mk::setVolume(bink, r.trackIds[movie->_audioChannel], v);
    if (r.numTracks >= 2) mk::setVolume(bink, r.trackIds[0], v);
  }
  if (mk::wait(bink)) return;
  auto decode = [&]() {
    if (mk::doFrame(bink)) return true;
    // A damaged frame ends the movie instead of showing stale pictures.
    Core::kwReportError("Movie \"%s\": %s", movie->_name.c_str(), mk::lastError().c_str());
    movie->setState(KW_MOVIE_ENDED);
    return false;
  };
  if (!decode()) return;
  if ((data->_binkFlags & mk::kOpenNoSkip) == 0) {
    while (mk::shouldSkip(bink)) {
      if (r.frameNum >= r.frames) {
        if (movie->_loop) {
          mk::gotoFrame(bink, 1, mk::kGotoQuick);
          mk::setWillLoop(bink, true);
        } else {
          movie->setState(KW_MOVIE_ENDED);
          return;
        }
      }
      mk::nextFrame(bink);
      if (!decode()) return;
    }
  }
  bindFrameBuffers(movie);
  if (r.frameNum < r.frames) {
    mk::nextFrame(bink);
  } else if (movie->_loop) {
    mk::gotoFrame(bink, 1, mk::kGotoQuick);
  } else {
    movie->setState(KW_MOVIE_ENDED);
  }
}

void kwOglBinkMovieCodec::bindFrameBuffers(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr || data->_buffers == nullptr) return;
  mk::FrameBuffers now;
  mk::getFrameBuffersInfo(data->_bink, &now);
  const mk::FrameBuffer& f = now.frames[now.frameNum % mk::kMaxFrameBuffers];
  const mk::Plane* planes[4] = {&f.y, &f.cr, &f.cb, &f.a};
  size_t t = 0;
  for (const mk::Plane* p : planes) {
    if (p->allocate == 0) continue;
    if (t < movie->_runtimeTextures.size()) movie->_runtimeTextures[t].videoBuffer = p->buffer;
    ++t;
  }
}

float kwOglBinkMovieCodec::getBufferFill(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return 0;
  mk::Realtime rt;
  mk::getRealtime(data->_bink, &rt);
  if (rt.words[11] == 0) return 0;
  const mk::MovieRecord& r = mk::record(data->_bink);
  if (!movie->_loop && uint64_t{rt.words[3]} + r.frameNum >= r.frames) return 1.0f;
  return static_cast<float>(rt.words[12]) / static_cast<float>(rt.words[11]);
}

void kwOglBinkMovieCodec::setBackgroundReading(kwMovieInfo* movie, bool on) {
  if (kwBinkMovieData* data = dataOf(movie))
    mk::backgroundControl(data->_bink, on ? mk::kBackgroundResume : mk::kBackgroundSuspend);
}

float kwOglBinkMovieCodec::getCurrentTime(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return 0;
  const mk::MovieRecord& r = mk::record(data->_bink);
  return static_cast<float>(static_cast<double>(r.frameNum) * r.frameRateDiv / r.frameRate);
}

float kwOglBinkMovieCodec::getDuration(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return 0;
  const mk::MovieRecord& r = mk::record(data->_bink);
  return static_cast<float>(static_cast<double>(r.frames) * r.frameRateDiv / r.frameRate);
}

void kwOglBinkMovieCodec::seek(kwMovieInfo* movie, float seconds) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return;
  const float duration = getDuration(movie);
  float f = duration > 0 ? seconds / duration : 0;
  if (!(f >= 0)) f = 0;  // also NaN
  f = std::min(f, 1.0f);
  const float frame = std::floor(static_cast<float>(mk::record(data->_bink).frames) * f);
  mk::gotoFrame(data->_bink, static_cast<uint32_t>(frame), mk::kGotoQuickSound);
}

bool kwOglBinkMovieCodec::createScene(kwMovieInfo* movie, int windowWidth, int windowHeight, bool vflip) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr || data->_buffers == nullptr) return false;
  const mk::FrameBuffers& fb = *data->_buffers;
  // First form: the scene is the quad, its matrices and the textures'
  // descriptions; the attribute set (shader modes, shader binds, blend,
  // projection and model-view attributes, geometry node, texture and
  // texture-bind attributes) and the scene info built from them complete it.
  auto scene = std::make_shared<kwMovieScene>();
  scene->name = movie->_name.c_str();
  float w = static_cast<float>(movie->_width), h = static_cast<float>(movie->_height);
  float x = 0, y = 0;
  if (movie->_displaySizeMode == KW_MOVIE_SIZE_WINDOW) {
    w = static_cast<float>(windowWidth);
    h = static_cast<float>(windowHeight);
  } else if (movie->_displaySizeMode == KW_MOVIE_SIZE_USER) {
    w = movie->_userWidth;
    h = movie->_userHeight;
    x = movie->_userXOffset;
    y = movie->_userYOffset;
  } else {
    x = (static_cast<float>(windowWidth) - w) / 2;
    y = (static_cast<float>(windowHeight) - h) / 2;
  }
  const float l = -x, r = static_cast<float>(windowWidth) - 1 - x, b = -y, t = static_cast<float>(windowHeight) - 1 - y;
  const float n = 0, f = -1;
  float* p = scene->projection;
  p[0] = 2 / (r - l);
  p[5] = 2 / (t - b);
  p[10] = 2 / (n - f);
  p[12] = -(l + r) / (r - l);
  p[13] = -(b + t) / (t - b);
  p[14] = (n + f) / (n - f);
  p[15] = 1;
  float* m = scene->modelView;
  m[0] = m[5] = m[10] = m[15] = 1;
  m[14] = movie->_depth;
  const float d = movie->_depth;
  const float s = static_cast<float>(movie->_width) / static_cast<float>(pow2(fb.yaWidth));
  const float tt = static_cast<float>(movie->_height) / static_cast<float>(pow2(fb.yaHeight));
  const float pos[4][3] = {{0, h, d}, {0, 0, d}, {w, h, d}, {w, 0, d}};
  const float tex[4][2] = {{0, 0}, {0, tt}, {s, 0}, {s, tt}};
  const float texFlip[4][2] = {{0, tt}, {0, 0}, {s, tt}, {s, 0}};
  for (int i = 0; i < 4; ++i) {
    std::copy(pos[i], pos[i] + 3, scene->vertices[i]);
    std::copy(vflip ? texFlip[i] : tex[i], (vflip ? texFlip[i] : tex[i]) + 2, scene->vertices[i] + 3);
  }
  const mk::FrameBuffer& f0 = fb.frames[0];
  const mk::Plane* planes[4] = {&f0.y, &f0.cr, &f0.cb, &f0.a};
  movie->_runtimeTextures.clear();
  for (int i = 0; i < 4; ++i) {
    if (planes[i]->allocate == 0) continue;
    const bool luma = i == 0 || i == 3;
    kwMovieTexture texture;
    texture.width = static_cast<int>(pow2(luma ? fb.yaWidth : fb.crcbWidth));
    texture.height = static_cast<int>(pow2(luma ? fb.yaHeight : fb.crcbHeight));
    texture.unit = static_cast<int>(movie->_runtimeTextures.size());
    texture.videoBuffer = planes[i]->buffer;
    movie->_runtimeTextures.push_back(texture);
  }
  scene->alpha = f0.a.allocate != 0;
  movie->_sceneInfo = scene;
  return true;
}

bool kwOglBinkMovieCodec::isSceneValid(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr || data->_buffers == nullptr || movie->_runtimeTextures.empty()) return false;
  mk::FrameBuffers fb;
  mk::getFrameBuffersInfo(data->_bink, &fb);
  const mk::FrameBuffer& f0 = fb.frames[0];
  const mk::Plane* planes[4] = {&f0.y, &f0.cr, &f0.cb, &f0.a};
  size_t t = 0;
  for (int i = 0; i < 4; ++i) {
    if (planes[i]->allocate == 0) continue;
    if (t >= movie->_runtimeTextures.size()) return false;
    const kwMovieTexture& texture = movie->_runtimeTextures[t++];
    const bool luma = i == 0 || i == 3;
    if (!texture.a8 || texture.width != static_cast<int>(pow2(luma ? fb.yaWidth : fb.crcbWidth)) ||
        texture.height != static_cast<int>(pow2(luma ? fb.yaHeight : fb.crcbHeight)))
      return false;
  }
  return t == movie->_runtimeTextures.size();
}

}  // namespace Movie
