/*
 * Plays movies through the mk kit: it opens a file, a memory block or an archive member, decodes
 * into plane buffers it allocates, and draws them on a quad whose pixel shader turns Y, Cr and Cb
 * into RGB. openMovie prepares a request and runs runOpen at once or queues it for the open
 * thread; runOpen attaches the data to the movie and sets its state to loaded or error. From then
 * on updateMovie decodes due frames and bindFrameBuffers points the scene's textures at them.
 * Queued opens need initializeStaticResources first; releaseStaticResources joins the thread.
 */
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
#include "core/object/containers/typed_data_list.h"
#include "gfx/device/shader_constant.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_data.h"
#include "gfx/device/vertex_format.h"
#include "gfx/display/window.h"
#include "gfx/image/image2.h"
#include "gfx/image/meta_image.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/shader_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/scene_nodes.h"

namespace Movie {

namespace {

// Smallest power of two not below n, used for texture sizes: 720 gives 1024, 1024 stays 1024 and 0
// gives 1. n must not exceed 2^31, the highest power the type holds.
uint32_t pow2(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// While this is set, runOpen hands it to each movie it opens and makes no voice for that movie.
mk::SoundSink* gSoundSink = nullptr;
// Atomic because it is set and read without a lock. openMovie asks gAudioSystemSource only when
// this is null.
std::atomic<ak::System*> gAudioSystem{nullptr};
kwOglBinkMovieCodec::AudioSystemSource gAudioSystemSource = nullptr;

struct OpenStatics {
  std::unique_ptr<kwMovieOpenQueue> queue;
  // Holds a thread only while running is true; releaseStaticResources joins it in that case alone.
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
  // The head takes 32 bytes although it stores one pointer, so the address given to the kit keeps
  // the block's 32-byte alignment. The heap branch rounds the total up to a multiple of 32, as
  // aligned_alloc expects: a size of 100 asks for 160 bytes.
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
    kwBinkMovieData* request = gStatics.queue->pop();
    // Null is the stop mark pushed by releaseStaticResources. The queue is first in, first out, so
    // requests queued before the mark are still opened.
    if (request == nullptr) break;
    // The request holds a count on its movie (taken when it was queued), so
    // a movie given up while its open runs lives until the open is done.
    kwMovieInfo* movie = request->_movieInfo;
    kwOglBinkMovieCodec::runOpen(request);
    // The movie pointer was copied out before the open because this release may destroy the
    // request. After a successful open the data lives on through the count held by
    // movie->_userdata.
    request->release();
    Core::kwObjectRelease(movie);
    sleepSeconds(0.01);
  }
  return nullptr;
}

// The movie's data when it is the codec's (open or not).
kwBinkMovieData* ownData(kwMovieInfo* movie) {
  Core::kwObject* data = movie->_userdata;
  // _userdata is a plain kwObject that need not belong to this codec, so the type is tested before
  // the cast.
  return data != nullptr && data->isOfType(kwBinkMovieData::getClassMetaSafe()) ? static_cast<kwBinkMovieData*>(data)
                                                                                 : nullptr;
}

// Gives the data only while a kit movie is open. Methods that start with this lookup therefore do
// no work on a movie whose open is not done or that has been closed.
kwBinkMovieData* dataOf(kwMovieInfo* movie) {
  auto* data = ownData(movie);
  return data != nullptr && data->_bink != nullptr ? data : nullptr;
}

// A zero-filled block of 32-byte alignment from the pool (the C heap
// without one).
void* alignedZero(Core::kwMemoryPool* pool, size_t size) {
  if (pool != nullptr) return pool->callocateAligned(1, size, 32);
  // Rounded up because aligned_alloc expects a multiple of the alignment: 33 bytes become 64. Only
  // the requested size is cleared.
  void* block = std::aligned_alloc(32, (size + 31) & ~size_t{31});
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}
// The pool must be the one the block came from, null for the C heap. Unlike the kit's blocks these
// carry no head that names it, which is why the data keeps _buffersPool beside the buffers.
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
  // A single track with id 0 is left at the kit's own volume when _audioVolume is -1. With more
  // than two tracks all of them get the volume, whatever was selected. Otherwise only the selected
  // tracks do: selected holds indices, not ids, so index 1 addresses the track with id
  // trackIds[1], and an index at or past numTracks is passed over.
  if (r.numTracks >= 1 && r.trackIds[0] == 0 && r.numTracks <= 1) {
    if (movie->_audioVolume != -1) mk::setVolume(bink, 0, v);
  } else if (r.numTracks > 2) {
    for (uint32_t i = 0; i < r.numTracks; ++i) mk::setVolume(bink, r.trackIds[i], v);
  } else {
    for (uint32_t index : selected)
      if (index < r.numTracks) mk::setVolume(bink, r.trackIds[index], v);
  }
}

// Frees the plane buffers first, then the table that points to them, and last drops the count on
// the pool, which has to outlive its blocks. Planes without a buffer are passed over by freeBlock.
// Both fields end up null, so a second call finds no table to free.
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
    // The table was built by placement new in a raw block, so its destructor is called by hand
    // before the block goes back.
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
  // Starts as the path unchanged, and stays so when the path cannot be parsed, names no media or
  // resolves to nothing valid. As a copy it outlives the release of object.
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
    // Only a path served by an archive that lists the file takes the branch below. For another
    // kind of device the cast gives null, and the path is resolved as an ordinary file.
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
      // The member's data offset is relative to the archive's base, so both are added: base 64 and
      // member offset 4096 put the movie at byte 4160 of the archive file.
      offset = archive->getBaseOffset() + member->_dataOffset;
      inArchive = true;
      return true;
    }
  }
  native = nativePathOf(path);
  return true;
}


// The name matMVP is repeated in createScene, where constantList ties it to kw_matrix_mvp; a
// rename has to be made in both places.
const char kVertexText[] =
    "attribute vec4 kw_vertex_position;\n"
    "attribute vec2 kw_vertex_texcoord0;\n"
    "uniform highp mat4 matMVP;\n"
    "varying mediump vec2 texcoord;\n"
    "void main() {\n"
    "  texcoord = kw_vertex_texcoord0;\n"
    "  gl_Position = matMVP * kw_vertex_position;\n"
    "}\n";

// The planes are "a8" textures: the platform form keeps the byte in the
// alpha channel.
#define KW_MOVIE_PIXEL_HEAD                                                     \
  "precision mediump float;\n"                                                  \
  "varying mediump vec2 texcoord;\n"                                            \
  "uniform sampler2D kw_texture_bind[4];\n"                                     \
  "void main() {\n"                                                             \
  "  float y = texture2D(kw_texture_bind[0], texcoord).a;\n"                    \
  "  float cr = texture2D(kw_texture_bind[1], texcoord).a;\n"                   \
  "  float cb = texture2D(kw_texture_bind[2], texcoord).a;\n"                   \
  "  vec3 rgb = vec3(1.16412 * y + 1.59579 * cr - 0.870655,\n"                  \
  "                  1.16412 * y - 0.813477 * cr - 0.391449 * cb + 0.529705,\n" \
  "                  1.16412 * y + 2.01782 * cb - 1.08167);\n"

// Sampler indices follow the order of planeSizes: 0 for Y, 1 for Cr, 2 for Cb and 3 for alpha.
// createScene binds texture i to unit i, so these orders must change together. The constants in
// the head map video black to about 0: Y 16 and Cr 128 out of 255 give a red of 0.073 + 0.801 -
// 0.871.
const char kPixelText[] = KW_MOVIE_PIXEL_HEAD "  gl_FragColor = vec4(rgb, 1.0);\n}\n";
const char kPixelAlphaText[] =
    KW_MOVIE_PIXEL_HEAD "  gl_FragColor = vec4(rgb, texture2D(kw_texture_bind[3], texcoord).a);\n}\n";
#undef KW_MOVIE_PIXEL_HEAD

// The caller owns one count on the result and must release it or pass it on, as add does. The
// result can be null and has to be tested.
template <class T>
T* makeObject(Core::kwMemoryPool* pool) {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(pool));
}

Core::kwUnsignedCharList* textList(const char* text, Core::kwMemoryPool* pool) {
  auto* list = makeObject<Core::kwUnsignedCharList>(pool);
  if (list == nullptr) return nullptr;
  // The closing zero is not copied, so the list's count is the exact length of the text and is the
  // only record of where it ends.
  const size_t size = std::strlen(text);
  if (list->setCount(static_cast<int>(size)) != 0) {
    list->release();
    return nullptr;
  }
  std::memcpy(list->getData(), text, size);
  return list;
}

// A shader-constant list of one constant.
Gfx::kwGfxShaderConstantList* constantList(const char* name, const char* parameter, Core::kwMemoryPool* pool) {
  auto* list = makeObject<Gfx::kwGfxShaderConstantList>(pool);
  auto* constant = makeObject<Gfx::kwGfxShaderConstant>(pool);
  if (list == nullptr || constant == nullptr) {
    // One of the two may exist although the other failed, so both are released.
    Core::kwObjectRelease(list);
    Core::kwObjectRelease(constant);
    return nullptr;
  }
  constant->setName(name);
  constant->_parameterName = Core::kwStringRef(parameter);
  list->append(constant);
  // The list keeps its own count on the constant; dropping the local one leaves the list as its
  // holder.
  constant->release();
  return list;
}

// Appends the attribute to the list; the list holds it.
template <class T>
T* add(Attrs::kwAttrList* list, T* attr) {
  if (attr == nullptr) return nullptr;
  list->append(attr);
  // After this the list's count alone keeps the attribute alive. The returned pointer is borrowed:
  // callers may fill in its fields but must not release it. A null attribute is returned as null,
  // which lets createScene record the failure with check.
  attr->release();
  return attr;
}

// The "a8" form of the running platform (not counted), or null.
Gfx::kwMetaImage* a8Format() {
  Gfx::kwMetaImage::getClassMetaSafe();  // the formats exist once the class does
  Gfx::kwMetaImage* canonical = Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("a8"));
  return canonical != nullptr ? canonical->getPlatformMetaImage(Gfx::KW_GFX_PLATFORM_QUERN) : nullptr;
}

// A new strip of four vertices, each a float3 position and float2 texture
// coordinates; null when it cannot be made.
Gfx::kwVertexBuffer* quadBuffer(const float pos[4][3], const float tex[4][2], Core::kwMemoryPool* pool) {
  Gfx::kwVertexElement elements[3];
  elements[0]._type = Gfx::KW_VERTEX_TYPE_FLOAT3;
  elements[0]._usage = Gfx::KW_VERTEX_USAGE_POSITION;
  elements[1]._type = Gfx::KW_VERTEX_TYPE_FLOAT2;
  elements[1]._usage = Gfx::KW_VERTEX_USAGE_TEXCOORD;
  auto* format = makeObject<Gfx::kwVertexFormat>(pool);
  if (format == nullptr || format->setElements(elements) != Keel::kSuccess) {
    Core::kwObjectRelease(format);
    return nullptr;
  }
  auto* buffer = makeObject<Gfx::kwVertexBuffer>(pool);
  // The steps are chained through ok, so a buffer that was not made or got no data is never
  // locked. For allocateData and lock, 0 means success.
  bool ok = buffer != nullptr && buffer->allocateData(buffer->configure(4, format, Gfx::KW_GFX_DRAW_TRIANGLE_STRIP)) == 0;
  // The local count is dropped on success and failure alike; from here on the format is read
  // through the buffer.
  format->release();
  Gfx::kwVertexLock lock;
  ok = ok && buffer->lock(lock, Gfx::kwVertexLock::kLockWrite) == 0;
  if (!ok) {
    Core::kwObjectRelease(buffer);
    return nullptr;
  }
  const Gfx::kwVertexFormat* f = buffer->_format;
  // The elements are looked up in the buffer's own format instead of the local array, so the
  // copies below follow the stream and offset recorded there.
  const Gfx::kwVertexElement* position = f->findElement(Gfx::KW_VERTEX_USAGE_POSITION);
  const Gfx::kwVertexElement* uv = f->findElement(Gfx::KW_VERTEX_USAGE_TEXCOORD);
  for (unsigned v = 0; v < 4; ++v) {
    std::memcpy(f->getElementPointer(position, v, lock._streams[position->_stream]), pos[v], 3 * sizeof(float));
    std::memcpy(f->getElementPointer(uv, v, lock._streams[uv->_stream]), tex[v], 2 * sizeof(float));
  }
  buffer->unlock(lock);
  return buffer;
}

// The planes in the order Y, Cr, Cb, alpha, with their texture sizes.
struct PlaneSize {
  // Points into the table passed to planeSizes, so an entry must not be used after that table is
  // gone.
  const mk::Plane* plane;
  int width, height;                // the texture's (powers of two)
  int pictureWidth, pictureHeight;  // the picture's part of it
};
int planeSizes(const mk::FrameBuffers& fb, uint32_t frame, PlaneSize out[4]) {
  // The modulo keeps the index inside the array whatever frame number is passed.
  const mk::FrameBuffer& f = fb.frames[frame % mk::kMaxFrameBuffers];
  const mk::Plane* planes[4] = {&f.y, &f.cr, &f.cb, &f.a};
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    // Planes the movie lacks leave no gap in the result. Alpha comes last, so a movie without it
    // yields three entries and Y, Cr and Cb keep the places 0, 1 and 2.
    if (planes[i]->allocate == 0) continue;
    const bool luma = i == 0 || i == 3;
    const uint32_t w = luma ? fb.yaWidth : fb.crcbWidth;
    const uint32_t h = luma ? fb.yaHeight : fb.crcbHeight;
    // Both sizes are kept because the picture covers only part of its texture: a 1280 x 720 plane
    // gets a 2048 x 1024 texture, and a 640 x 360 one gets 1024 x 512.
    out[n++] = {planes[i], static_cast<int>(pow2(w)), static_cast<int>(pow2(h)), static_cast<int>(w),
                static_cast<int>(h)};
  }
  return n;
}


// Drops the movie's scene and picture textures; the textures forget the
// frame buffers first, since a render model may still draw them.
void dropScene(kwMovieInfo* movie) {
  if (Attrs::kwTextureAttr2List* textures = movie->_runtimeTextures) {
    for (int i = 0; i < textures->getCount(); ++i)
      if (Attrs::kwTextureAttr2* texture = textures->getAt(i)) texture->_videoBuffer = nullptr;
  }
  Core::kwObjectReleaseAndClear(movie->_runtimeTextures);
  Core::kwObjectReleaseAndClear(movie->_sceneInfo);
}

}  // namespace

// The release of the object system (its fields are cleared after it).
void kwBinkMovieData::userRelease() {
  // The kit was given the voice as its sound sink and the frame buffers to write to, so it is
  // closed before either of them goes away.
  if (_bink != nullptr) mk::close(_bink);
  _bink = nullptr;
  _voice.reset();
  freeBuffers(this);
  Core::kwObject::userRelease();
}

// A data object of the caller's own (not through release).
kwBinkMovieData::~kwBinkMovieData() {
  // Same order as in userRelease. If that ran before, _bink and _buffers are null and nothing is
  // closed or freed twice.
  if (_bink != nullptr) mk::close(_bink);
  _voice.reset();
  freeBuffers(this);
}

int kwMovieKitVolume(int percent) {
  // -1 stands for no volume set and gives the full one. Other values are clamped, so -5 gives 0
  // and 150 counts as 100. Multiplying before dividing matters in integers: 50 / 100 would be 0,
  // while this order gives half of kMaxVolume.
  if (percent == -1) return mk::kMaxVolume;
  return std::clamp(percent, 0, 100) * mk::kMaxVolume / 100;
}

kwMovieOpenQueue::~kwMovieOpenQueue() {
  // The queue holds the pusher's count on each request, so requests that nobody popped are
  // released with it.
  for (kwBinkMovieData* request : _items) Core::kwObjectRelease(request);
}

bool kwMovieOpenQueue::tryPush(kwBinkMovieData* request) {
  std::lock_guard<std::mutex> lock(_mutex);
  // A full queue refuses instead of waiting, so slow opens do not hold up the caller. On false the
  // request's count stays with the caller.
  if (_items.size() >= kCapacity) return false;
  _items.push_back(request);
  // One condition variable serves both waits, push for room and pop for an item. Waking a single
  // thread could pick one whose condition is still false, so all are woken and test again.
  _changed.notify_all();
  return true;
}

// Waits for room instead of refusing. releaseStaticResources relies on this for the stop mark,
// without which its join would never return.
void kwMovieOpenQueue::push(kwBinkMovieData* request) {
  std::unique_lock<std::mutex> lock(_mutex);
  _changed.wait(lock, [&] { return _items.size() < kCapacity; });
  _items.push_back(request);
  _changed.notify_all();
}

// Waits until there is an item and passes its count on to the caller. Null is a valid item, the
// stop mark, and does not mean that the queue is empty.
kwBinkMovieData* kwMovieOpenQueue::pop() {
  std::unique_lock<std::mutex> lock(_mutex);
  _changed.wait(lock, [&] { return !_items.empty(); });
  kwBinkMovieData* request = _items.front();
  _items.pop_front();
  _changed.notify_all();
  return request;
}

// A snapshot only: another thread may change the queue as soon as the lock is released.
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
  // The pool, the memory callbacks and the queue are set up before the thread starts, because
  // openLoop uses the queue at once and its opens allocate through the kit.
  gStatics.queue = std::make_unique<kwMovieOpenQueue>();
  // A stack of 256 KiB (64-bit frames need more than small stacks give) at
  // the default priority: real-time scheduling needs privileges.
  if (Core::kwOsCreateThread(&gStatics.thread, kOpenThreadStack, 128, &openLoop, nullptr) != 0) {
    Core::kwReportError("Movie: the open thread could not be started.");
    // Everything set above is taken back. Without a queue, openMovie then fails requests for the
    // open thread, while blocking opens still run on the caller's thread.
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
    // The stop mark goes in behind the requests already queued, so this call lasts until those
    // have been opened. The join has to come before the queue is reset, as the thread still pops
    // from it.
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

// For a blocking open, true means the movie is loaded. For a queued one it means only that the
// request was accepted; the outcome shows later in the movie's state.
bool kwOglBinkMovieCodec::openMovie(kwMovieInfo* movie, kwBlockingType blocking) {
  // A movie with sound needs a track index, so an unset channel (-1) becomes 0.
  if (movie->_type != KW_MOVIE_TYPE_VIDEO && movie->_audioChannel == -1) movie->_audioChannel = 0;
  // The data is made in the codec's pool; a request for the open thread
  // may be dropped there, so it needs a pool safe across threads (the
  // static pool always is).
  Core::kwMemoryPool* pool = getMemoryPool();
  if (blocking != kBlocking && (pool == nullptr || pool->_lock == nullptr))
    pool = Core::kwGetMemoryPool(Core::kwPoolIdStatic);
  auto* data = static_cast<kwBinkMovieData*>(kwBinkMovieData::getClassMetaSafe()->createInstance(pool));
  if (data == nullptr) {
    Core::kwReportError("Movie \"%s\": no memory for its open.", movie->_name.c_str());
    movie->setState(KW_MOVIE_ERROR);
    return false;
  }
  // The audio system is looked up here, on the main thread; the open
  // (maybe on the open thread) only makes the voice.
  data->_audioSystem = gAudioSystem.load();
  if (data->_audioSystem == nullptr && gAudioSystemSource != nullptr) data->_audioSystem = gAudioSystemSource();
  uint32_t flags = getOpenFlags();
  if (movie->_data != nullptr) {
    flags |= 0x4000 | mk::kOpenFromMemory;
    // The caller's bytes are passed on by pointer without a copy here, so they must stay valid at
    // least until the open is done, which may be after this method returns.
    data->_binkSource = movie->_data;
    data->_settings.memorySize = movie->_dataSize;
    data->_binkOffset = 0;
  } else {
    // -1 leaves the buffer size to the kit, with the flag for it not raised. Other negative values
    // become 0 before the cast, which would turn -2 into 4294967294. The I/O rate below follows
    // the same rule.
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
    // An explicit _fileOffset already says where the movie starts, so the archive lookup is made
    // only when it is 0.
    if (!resolveMoviePath(movie->_name.c_str(), movie->_path.c_str(), movie->_fileOffset == 0, native, memberOffset,
                          inArchive)) {
      movie->setState(KW_MOVIE_ERROR);
      data->release();
      return false;
    }
    if (movie->_fileOffset != 0) {
      flags |= mk::kOpenFileOffset;
      data->_binkOffset = movie->_fileOffset;
    } else if (inArchive) {
      flags |= mk::kOpenFileOffset;
      data->_binkOffset = memberOffset;
    }
    data->_binkFileName.assign(native.c_str());
  }
  data->_binkFlags = flags;
  data->_movieInfo = movie;
  // The pointer is taken after the last change to _binkFileName, as assigning the string again
  // could leave it dangling. The name is kept in the data so that it is still there when the open
  // thread runs.
  if (movie->_data == nullptr) data->_binkSource = data->_binkFileName.c_str();
  // Must be set before the request can reach the open thread: runOpen takes any other state to
  // mean that the movie was given up, and closes what it opened.
  movie->setState(KW_MOVIE_LOADING);
  if (blocking == kBlocking) {
    runOpen(data);
    // Drops the count from creation. After a successful open _userdata holds another; after a
    // failure this was the last one taken here.
    data->release();
    return movie->getState() == KW_MOVIE_LOADED;
  }
  Core::kwObjectAddRef(movie);  // dropped by the open thread once the open is done
  // On success the data's count passes to the queue and on to the open thread. On a refusal it is
  // dropped here, together with the one just taken on the movie.
  if (gStatics.queue == nullptr || !gStatics.queue->tryPush(data)) {
    data->release();
    Core::kwObjectRelease(movie);
    movie->setState(KW_MOVIE_ERROR);
    return false;
  }
  return true;
}

// Runs on the caller's thread or on the open thread. The request's count stays with the caller,
// and the result is reported only through the movie's state.
void kwOglBinkMovieCodec::runOpen(kwBinkMovieData* request) {
  kwBinkMovieData* data = request;
  kwMovieInfo* movie = data->_movieInfo;
  std::vector<uint32_t>& tracks = data->_settings.soundTracks;
  tracks.clear();
  if (movie->_type != KW_MOVIE_TYPE_VIDEO) {
    // Picks tracks 0 to 4 for 7.1 sound, 0 to 3 for 5.1 and track 0 otherwise. Default sound on
    // channel 2 picks tracks 0 and 2. These are indices, which applyVolume later turns into the
    // kit's track ids.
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
  // A voice is made only when no sink is set, an audio system was found and the movie has sound.
  // In the remaining cases without a sink, _voice is empty and the kit is given null.
  if (gSoundSink == nullptr && data->_audioSystem != nullptr && movie->_type != KW_MOVIE_TYPE_VIDEO)
    data->_voice = std::make_unique<kwMovieStreamVoice>(data->_audioSystem);
  mk::setSoundSink(bink, gSoundSink != nullptr ? gSoundSink : data->_voice.get());
  data->_copyFlags = 3;
  // The new count is taken before the old _userdata is released, so the data survives even if both
  // are the same object.
  Core::kwObjectAddRef(data);
  Core::kwObjectRelease(movie->_userdata);
  // Has to be attached before the calls below, since allocateFrameBuffers and closeMovie find the
  // data through _userdata.
  movie->_userdata = data;
  // A temporary codec is enough, because both methods called on it work only on the movie, its
  // data and the statics.
  kwOglBinkMovieCodec codec;
  if (codec.allocateFrameBuffers(movie)) {
    // Set last, once the buffers exist: whoever queued the open learns from this state that the
    // movie can be used.
    movie->setState(KW_MOVIE_LOADED);
  } else {
    Core::kwReportError("Movie \"%s\": its frame buffers could not be allocated.", movie->_name.c_str());
    // Also frees the buffers allocated so far and drops the count of _userdata. The caller's count
    // on the request keeps the data alive until this returns.
    codec.closeMovie(movie);
    movie->setState(KW_MOVIE_ERROR);
  }
}

bool kwOglBinkMovieCodec::allocateFrameBuffers(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  // An audio movie needs no picture buffers and one that is not open has nothing to size them by;
  // both count as success.
  if (movie->_type == KW_MOVIE_TYPE_AUDIO || data == nullptr) return true;
  // The movie's own pool, else the one bound to "Video" (the C heap when
  // no memory context runs).
  Core::kwMemoryPool* pool = movie->_bufferMemoryPool;
  if (pool == nullptr) pool = gStatics.pool;
  if (pool == nullptr) pool = Core::kwGetMemoryPool(Core::kwPoolIdVideo);
  freeBuffers(data);
  auto* fb = static_cast<mk::FrameBuffers*>(alignedZero(pool, sizeof(mk::FrameBuffers)));
  if (fb == nullptr) return false;
  // The count lasts as long as the buffers, so the pool cannot go before them; freeBuffers drops
  // it. The pool is recorded before the planes are allocated, so that a failure halfway can still
  // be cleaned up by freeBuffers.
  Core::kwObjectAddRef(pool);
  data->_buffersPool = pool;
  new (fb) mk::FrameBuffers;
  mk::getFrameBuffersInfo(data->_bink, fb);
  data->_buffers = fb;
  // Sizes cover the whole texture at one byte per pixel, not just the picture: 1280 x 720 takes
  // 2048 * 1024 = 2097152 bytes. The pitch below is the same rounded width, so the rows in the
  // buffer line up with those of the texture.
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
  // The kit is given the table only now, when each plane to be allocated has its buffer and pitch.
  return mk::registerFrameBuffers(data->_bink, fb);
}

void kwOglBinkMovieCodec::freeFrameBuffers(kwMovieInfo* movie) {
  // Uses ownData and not dataOf, because closeMovie has already set _bink to null when it calls
  // this, and dataOf would then find nothing.
  if (kwBinkMovieData* data = ownData(movie)) freeBuffers(data);
}

bool kwOglBinkMovieCodec::closeMovie(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return false;
  // The scene may still be drawn after the close (a render model can hold
  // it): its textures forget the frame buffers before those are freed.
  dropScene(movie);
  mk::close(data->_bink);
  data->_bink = nullptr;
  data->_voice.reset();
  freeFrameBuffers(movie);
  // This may destroy the data, so it comes after the last use of it.
  Core::kwObjectReleaseAndClear(movie->_userdata);
  movie->_width = movie->_height = -1;
  return true;
}

bool kwOglBinkMovieCodec::startMovie(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return false;
  movie->setState(KW_MOVIE_PLAY);
  mk::pause(data->_bink, false);
  // The voice has to be switched here: updateMovie later brings the kit's pause in line with the
  // movie's state but does not touch the voice.
  if (data->_voice != nullptr) data->_voice->setPaused(false);
  return true;
}

bool kwOglBinkMovieCodec::pauseMovie(kwMovieInfo* movie, KW_MOVIE_STATE state) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return false;
  movie->setState(state);
  mk::pause(data->_bink, true);
  if (data->_voice != nullptr) {
    // Both states pause the kit. An ended movie finishes its voice, while a paused one only holds
    // it so that startMovie can resume it.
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
  // A reference and not a copy: the tests of frameNum below rely on it following the kit as frames
  // advance.
  const mk::MovieRecord& r = mk::record(bink);
  const KW_MOVIE_STATE state = movie->getState();
  if (state == KW_MOVIE_PAUSE && !mk::paused(bink)) mk::pause(bink, true);
  if (state == KW_MOVIE_PLAY && mk::paused(bink)) mk::pause(bink, false);
  // Done before the wait, so a changed volume takes hold even when no frame is due. With three
  // tracks and channel 2, tracks 2 and 0 are set, matching those runOpen selects for default
  // sound.
  if (movie->_audioType == KW_MOVIE_AUDIO_TYPE_DEFAULT && movie->_type != KW_MOVIE_TYPE_VIDEO) {
    const int v = kwMovieKitVolume(movie->_audioVolume);
    if (movie->_audioChannel >= 0 && static_cast<uint32_t>(movie->_audioChannel) < r.numTracks)
      mk::setVolume(bink, r.trackIds[movie->_audioChannel], v);
    if (r.numTracks >= 2) mk::setVolume(bink, r.trackIds[0], v);
  }
  // No frame is due yet, so the textures keep the one already bound.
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
    // Frames the kit wants skipped are still decoded in turn, but not bound; only the last one
    // decoded reaches the textures.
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
  // Bound after the decode and before the kit moves on, because the buffer is chosen by the kit's
  // current frame number.
  bindFrameBuffers(movie);
  // Frames count from 1, so in a movie of 100 frames number 100 is the last, after which it goes
  // back to 1 or ends.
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
  // The kit is asked again on each call because the current buffer changes from frame to frame.
  // The table is local, but the pointers taken from it are those of the plane buffers, which
  // outlive it.
  mk::getFrameBuffersInfo(data->_bink, &now);
  Attrs::kwTextureAttr2List* textures = movie->_runtimeTextures;
  if (textures == nullptr) return;
  PlaneSize planes[4];
  const int count = planeSizes(now, now.frameNum, planes);
  // planeSizes orders and skips planes here just as it did in createScene, so texture i gets the
  // plane it was made for.
  for (int i = 0; i < count && i < textures->getCount(); ++i) {
    if (Attrs::kwTextureAttr2* texture = textures->getAt(i))
      texture->_videoBuffer = const_cast<void*>(static_cast<const void*>(planes[i].plane->buffer));
  }
}

float kwOglBinkMovieCodec::getBufferFill(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr) return 0;
  mk::Realtime rt;
  mk::getRealtime(data->_bink, &rt);
  // This word is the divisor of the ratio below, so 0 is answered before the division.
  if (rt.words[11] == 0) return 0;
  const mk::MovieRecord& r = mk::record(data->_bink);
  // A movie that does not loop counts as full once this sum reaches its end: 10 in words[3] at
  // frame 90 of 100 gives 1. The sum is made in 64 bits so that it cannot wrap.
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
  // The frame rate is the fraction frameRate / frameRateDiv: frame 60 at 30000 / 1001 is 60 * 1001
  // / 30000 = 2.002 seconds. getDuration applies the same formula to the frame count.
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
  // The time becomes a share of the duration and then a frame: 2.5 seconds into a 10 second movie
  // of 300 frames is 0.25, hence frame 75. A time past the end is limited to the share 1, and a
  // duration of 0 gives the share 0.
  float f = duration > 0 ? seconds / duration : 0;
  if (!(f >= 0)) f = 0;  // also NaN
  f = std::min(f, 1.0f);
  const float frame = std::floor(static_cast<float>(mk::record(data->_bink).frames) * f);
  mk::gotoFrame(data->_bink, static_cast<uint32_t>(frame), mk::kGotoQuickSound);
}


void kwOglBinkMovieCodec::setWindow(Display::kwWindow* window) {
  _visualContext = window != nullptr ? window->getVisualContext() : nullptr;
}

const char* kwOglBinkMovieCodec::vertexShaderText() { return kVertexText; }
const char* kwOglBinkMovieCodec::pixelShaderText(bool alpha) { return alpha ? kPixelAlphaText : kPixelText; }

Core::kwUnsignedCharList* kwOglBinkMovieCodec::getVertexShaderSource() {
  return textList(vertexShaderText(), getMemoryPool());
}
Core::kwUnsignedCharList* kwOglBinkMovieCodec::getPixelShaderSource(bool alpha) {
  return textList(pixelShaderText(alpha), getMemoryPool());
}

// Builds the new scene completely before it touches the movie. A failure returns false and leaves
// the movie's current scene and textures in place.
bool kwOglBinkMovieCodec::createScene(kwMovieInfo* movie, int windowWidth, int windowHeight, bool vflip) {
  kwBinkMovieData* data = dataOf(movie);
  if (data == nullptr || data->_buffers == nullptr) return false;
  const mk::FrameBuffers& fb = *data->_buffers;
  Core::kwMemoryPool* pool = getMemoryPool();
  const bool alpha = fb.frames[0].a.allocate != 0;

  // Picture size and placement.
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
    // Centres the picture at its own size: 1280 pixels in a window of 1920 give x = 320. A picture
    // larger than the window gets a negative offset and is cut evenly on both sides.
    x = (static_cast<float>(windowWidth) - w) / 2;
    y = (static_cast<float>(windowHeight) - h) / 2;
  }
  // These are the window's edges seen from the picture, whose lower left corner is the origin.
  // With x = 320 and a window width of 1920, l is -320 and r is 1599.
  const float l = -x, r = static_cast<float>(windowWidth) - 1 - x, b = -y, t = static_cast<float>(windowHeight) - 1 - y;
  const float n = 0, f = -1;
  Math::kwMatrix44f projection = Attrs::kwAttrIdentity;
  // An orthographic projection with the translation in row 3. For l = -320 and r = 1599, the left
  // edge maps to (-640 - 1279) / 1919 = -1 and the right edge to 1.
  projection.m[0][0] = 2 / (r - l);
  projection.m[1][1] = 2 / (t - b);
  projection.m[2][2] = 2 / (n - f);
  projection.m[3][0] = -(l + r) / (r - l);
  projection.m[3][1] = -(b + t) / (t - b);
  projection.m[3][2] = (n + f) / (n - f);
  Math::kwMatrix44f modelView = Attrs::kwAttrIdentity;
  modelView.m[3][2] = movie->_depth;

  // Everything below is owned by the attribute set once it is made; a
  // failure releases the set and with it whatever was already added.
  auto* set = makeObject<Sg::kwAttrSet>(pool);
  if (set == nullptr || set->_attributes == nullptr) {
    Core::kwObjectRelease(set);
    return false;
  }
  bool ok = true;
  // Records a failure in ok and lets the building go on, so the clean-up is needed in one place
  // near the end. The result tells whether the object can be filled in.
  auto check = [&ok](const void* made) {
    if (made == nullptr) ok = false;
    return made != nullptr;
  };
  Attrs::kwAttrList* attrs = set->_attributes;
  if (auto* mode = add(attrs, makeObject<Attrs::kwVertexPipelineModeAttr>(pool)); check(mode))
    mode->_mode = Gfx::KW_GFX_VERTEX_PIPELINE_MODE_SHADER;
  if (auto* mode = add(attrs, makeObject<Attrs::kwPixelPipelineModeAttr>(pool)); check(mode))
    mode->_pipelineMode = Gfx::KW_GFX_PIXEL_PIPELINE_MODE_SHADER;
  auto* vertexShader = makeObject<Attrs::kwVertexShaderAttr>(pool);
  auto* pixelShader = makeObject<Attrs::kwPixelShaderAttr>(pool);
  if (check(vertexShader)) {
    vertexShader->_binaryDefinition = getVertexShaderSource();
    vertexShader->_stateList = constantList("kw_matrix_mvp", "matMVP", pool);
    if (vertexShader->_inputList == nullptr) vertexShader->_inputList = makeObject<Gfx::kwVertexDataList>(pool);
    check(vertexShader->_binaryDefinition);
    check(vertexShader->_stateList);
    check(vertexShader->_inputList);
  }
  if (check(pixelShader)) {
    pixelShader->_binaryDefinition = getPixelShaderSource(alpha);
    pixelShader->_stateList = constantList("kw_texture_bind", "kw_texture_bind", pool);
    check(pixelShader->_binaryDefinition);
    check(pixelShader->_stateList);
  }
  if (auto* bind = add(attrs, makeObject<Attrs::kwVertexShaderBindAttr>(pool)); check(bind)) {
    // The bind needs a count of its own, as the local counts on both shaders are dropped below.
    Core::kwObjectAddRef(vertexShader);
    bind->_vertexShader = vertexShader;
  }
  if (auto* bind = add(attrs, makeObject<Attrs::kwPixelShaderBindAttr>(pool)); check(bind)) {
    Core::kwObjectAddRef(pixelShader);
    bind->_pixelShader = pixelShader;
  }
  Core::kwObjectRelease(vertexShader);
  Core::kwObjectRelease(pixelShader);
  if (auto* blend = add(attrs, makeObject<Attrs::kwBlendStateAttr>(pool)); check(blend)) blend->_enabled = true;
  if (auto* matrix = add(attrs, makeObject<Attrs::kwProjectionMatrixAttr>(pool)); check(matrix)) matrix->_m = projection;
  if (auto* matrix = add(attrs, makeObject<Attrs::kwModelViewMatrixAttr>(pool)); check(matrix)) matrix->_m = modelView;

  // The quad: a strip of four vertices, position and texture coordinates.
  const float d = movie->_depth;
  // Limits the quad to the picture's part of the texture, so the padding stays out of view: 1280 /
  // 2048 = 0.625 and 720 / 1024 = 0.703125. A chroma plane 640 wide in a 1024 texture has the same
  // ratio, so one pair of coordinates serves both.
  const float s = static_cast<float>(movie->_width) / static_cast<float>(pow2(fb.yaWidth));
  const float tt = static_cast<float>(movie->_height) / static_cast<float>(pow2(fb.yaHeight));
  const float pos[4][3] = {{0, h, d}, {0, 0, d}, {w, h, d}, {w, 0, d}};
  // Puts the first row of the buffer at the top edge of the quad, where y = h; texFlip puts it at
  // the bottom.
  const float tex[4][2] = {{0, 0}, {0, tt}, {s, 0}, {s, tt}};
  const float texFlip[4][2] = {{0, tt}, {0, 0}, {s, tt}, {s, 0}};
  auto* geometry = makeObject<Sg::kwGeometry>(pool);
  if (check(geometry) && check(geometry->_attributes)) {
    Gfx::kwVertexBuffer* buffer = quadBuffer(pos, vflip ? texFlip : tex, pool);
    if (check(buffer)) {
      if (auto* quad = add(geometry->_attributes, makeObject<Attrs::kwGeometryAttr>(pool)); check(quad))
        quad->setVertexBuffer(buffer);
      buffer->release();
    }
    set->appendChild(geometry);
  }
  Core::kwObjectRelease(geometry);

  // The picture textures, one per allocated plane, and their binds.
  auto* textures = makeObject<Attrs::kwTextureAttr2List>(pool);
  check(textures);
  PlaneSize planes[4];
  const int count = planeSizes(fb, 0, planes);
  Gfx::kwMetaImage* format = a8Format();
  check(format);
  // Testing ok here also keeps a missing format or texture list from being used inside the loop.
  for (int i = 0; ok && i < count; ++i) {
    auto* image = makeObject<Gfx::kwImage2>(pool);
    // Here 0 means failure, unlike allocateData of the vertex buffer, where 0 means success.
    if (!check(image) || image->allocate(planes[i].width, planes[i].height, 1, 1, 1, format) == 0) {
      ok = false;
      Core::kwObjectRelease(image);
      break;
    }
    auto* texture = makeObject<Attrs::kwTextureAttr2>(pool);
    if (!check(texture)) {
      image->release();
      break;
    }
    texture->setImage(image);
    image->release();
    texture->_source = Gfx::KW_GFX_TEXTURE_SOURCE_VIDEO;
    texture->_minFilter = movie->_minificationFilter;
    texture->_magFilter = movie->_magnificationFilter;
    texture->_wrapS = texture->_wrapT = 0;
    texture->_readOnlyCopy = true;
    // Starts on the buffers of frame 0; bindFrameBuffers replaces the pointer as frames are
    // decoded.
    texture->_videoBuffer = const_cast<void*>(static_cast<const void*>(planes[i].plane->buffer));
    // Each frame sends only the picture; the padding keeps the first upload's
    // (the frame buffers are made zeroed, and the kit writes only the picture).
    texture->_videoPictureWidth = planes[i].pictureWidth;
    texture->_videoPictureHeight = planes[i].pictureHeight;
    textures->append(texture);
    if (auto* bind = add(attrs, makeObject<Attrs::kwTextureBindAttr2>(pool)); check(bind)) {
      Core::kwObjectAddRef(texture);
      bind->_texture = texture;
      bind->_unitID = i;
      bind->_cachedUnitID = static_cast<int16_t>(i);  // the unit it binds (a loaded bind takes it from _unitID)
    }
    texture->release();
  }

  // No scene is made once a step has failed, so the single test below covers the failures recorded
  // in ok as well as this one.
  auto* scene = ok ? makeObject<Sg::kwSceneInfo>(pool) : nullptr;
  if (!check(scene)) {
    Core::kwObjectRelease(textures);
    set->release();
    return false;
  }
  scene->setName(movie->_name.c_str());
  scene->setSceneGraph(set);
  set->release();
  dropScene(movie);
  // The movie takes over the local counts on the scene and the textures, so neither is released
  // here; dropScene does that later.
  movie->_sceneInfo = scene;
  movie->_runtimeTextures = textures;
  return true;
}

bool kwOglBinkMovieCodec::isSceneValid(kwMovieInfo* movie) {
  kwBinkMovieData* data = dataOf(movie);
  Attrs::kwTextureAttr2List* textures = movie->_runtimeTextures;
  if (data == nullptr || data->_buffers == nullptr || textures == nullptr || textures->getCount() == 0) return false;
  mk::FrameBuffers fb;
  mk::getFrameBuffersInfo(data->_bink, &fb);
  PlaneSize planes[4];
  const int count = planeSizes(fb, 0, planes);
  // The number of planes has to match too: three textures do not fit a movie that also has an
  // alpha plane.
  if (textures->getCount() != count) return false;
  Gfx::kwMetaImage* format = a8Format();
  bool valid = format != nullptr;
  for (int i = 0; valid && i < count; ++i) {
    Attrs::kwTextureAttr2* texture = textures->getAt(i);
    Gfx::kwImage2* image = texture != nullptr ? texture->getImage() : nullptr;
    // Formats are compared by pointer, which works because createScene got its format from the
    // same a8Format lookup. Sizes are those of the textures, so two pictures that round up to the
    // same powers of two both pass.
    valid = image != nullptr && image->_format == format && image->_width == planes[i].width &&
            image->_height == planes[i].height;
    // Released on a mismatch as well, since valid is tested only at the start of the next round.
    Core::kwObjectRelease(image);
  }
  return valid;
}

}  // namespace Movie
