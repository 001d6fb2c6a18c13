/*
 * Holds the device-independent part of a graphics context: pools, per-frame vertex memory, shader
 * state constants and frame statistics. userInstantiate sizes everything from the "Gfx/" settings
 * and binds the constants to the context's own arrays; userRelease gives it back. Between
 * beginScene and endScene draws are counted, optionally by named section, and endScene publishes
 * and clears the counts. advanceFrame rotates the double or triple buffers so that slot 0 is the
 * one being written and slot 1 of the blend tables holds the frame before. Two spin locks guard
 * what is shared across threads: the pool state and the last frame's section counts.
 */
#include "gfx/device/base_visual_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/object/containers/string_ref_list.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/threads/scoped_lock.h"
#include "gfx/device/ogl_visual_context.h"
#include "gfx/image/meta_image.h"
#include "math/meta/math_meta_fields.h"

namespace Gfx {

namespace {

// Limits of the size settings: a negative or larger value is reported and
// the default kept.
constexpr int kMaxPoolSize = 1 << 16;
// 1 << 28 is 268435456 bytes (256 MiB), so an accepted byte size fits an int and can be divided
// among the buffered frames without overflow.
constexpr int kMaxBufferBytes = 1 << 28;

// Without a current registry the value stays as the caller set it, so the field's initial value
// acts as the default.
void readBool(const char* path, bool& value, bool writeBack) {
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  if (registry != nullptr) registry->getBool(path, value, writeBack ? 1 : 0);
}

// The size the settings give (0 to limit), or -1 when they give none.
int readGivenSize(const char* path, int defaultValue, int limit) {
  // The result -1 is kept apart from 0 because 0 is a valid size, which turns a feature off. With
  // a limit of 65536, a setting of 70000 is reported and gives -1, while 0 comes back as 0.
  // userInstantiate relies on this to tell "no setting" from "a setting of 0".
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  int value = defaultValue;
  if (registry == nullptr || registry->getInt(path, value, 0) != 0) return -1;
  if (value < 0 || value > limit) {
    Core::kwReportWarning("Gfx: setting %s is %d (0 to %d allowed); the default %d is kept.", path, value,
                                    limit, defaultValue);
    return -1;
  }
  return value;
}

// Folds the -1 of readGivenSize into the default, for the sizes where it makes no difference
// whether the setting was present.
int readSize(const char* path, int defaultValue, int limit) {
  const int given = readGivenSize(path, defaultValue, limit);
  return given >= 0 ? given : defaultValue;
}

// Only the capacity changes: the pool's own element size and alignment are passed back to it. A
// null pool is skipped, so userInstantiate needs no check for each pool.
void setPoolCapacity(Core::kwPool* pool, int capacity) {
  if (pool != nullptr) pool->setCapacity(pool->_elementSize, pool->_elementAlignment, capacity, nullptr);
}

// Exchanges the raw word and data pointer of the two blocks, so advanceFrame can rotate whole
// vertex buffers without copying their bytes. Both values of `a` are read first, since the first
// setRaw overwrites them.
void swapMemory(Core::kwMemory& a, Core::kwMemory& b) {
  const uint32_t wordA = a.getWord();
  void* dataA = a.getData();
  a.setRaw(b.getWord(), b.getData());
  b.setRaw(wordA, dataA);
}

template <class T>
void swapPointers(T*& a, T*& b) {
  T* t = a;
  a = b;
  b = t;
}

// The frame-rate and rendering-statistics accumulators (process-wide; only
// endScene touches them).
struct FrameRateAccumulator {
  // The figures cover one window of about 1.5 seconds and are cleared after it, while `text` keeps
  // the last finished result so that it can be drawn in each frame between two refreshes.
  // `shortest` starts very large so that the first frame time replaces it.
  float total = 0.0f;
  float count = 0.0f;
  float shortest = 1000000.0f;
  float longest = 0.0f;
  char text[128] = {};
};
struct StatsAccumulator {
  float total = 0.0f;
  uint32_t primitives = 0;
  uint32_t frames = 0;
  char text[128] = {};
};
FrameRateAccumulator sFrameRate;
StatsAccumulator sStats;

// Four numbers separated by blanks or commas, and nothing else.
bool parseFourFloats(const char* text, Math::kwVec4f& out) {
  // `out` is written only once the whole text has been accepted, so a failed parse leaves the
  // caller's value as it was. "1, 2 3,4" gives (1, 2, 3, 4); "1 2 3" fails at the fourth number.
  if (text == nullptr) return false;
  float v[4];
  const char* p = text;
  for (float& f : v) {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    char* end = nullptr;
    f = std::strtof(p, &end);
    // strtof leaves `end` at the start when it finds no number, which covers both a text that is
    // too short and one with letters in it.
    if (end == p) return false;
    p = end;
  }
  while (*p == ' ' || *p == '\t') ++p;
  // Only blanks and tabs are skipped after the last number, so "1 2 3 4 5" is refused, and so is
  // "1 2 3 4," with its closing comma.
  if (*p != '\0') return false;
  out = Math::kwVec4f(v[0], v[1], v[2], v[3]);
  return true;
}

}  // namespace

Math::kwMatrix44f kwIdentityMatrix() {
  Math::kwMatrix44f m;
  m.makeIdentity();
  return m;
}

// The type is checked before the cast, so the result is null both when there is no current context
// and when the current one is of another kind.
kwOglVisualContext* kwBaseVisualContext::getCurrentOgl() {
  return sCurrent != nullptr && sCurrent->isOfType(kwOglVisualContext::_classMeta)
             ? static_cast<kwOglVisualContext*>(sCurrent)
             : nullptr;
}

// The text is empty until the first 1.5 second window has closed. The pointer leads to the
// process-wide buffer that later frames rewrite, so a caller that wants to keep the text must copy
// it.
const char* kwBaseVisualContext::getFrameRateText() { return sFrameRate.text; }
const char* kwBaseVisualContext::getRenderingStatsText() { return sStats.text; }
void kwBaseVisualContext::resetStatisticsTexts() {
  sFrameRate = FrameRateAccumulator();
  sStats = StatsAccumulator();
}

// ---- Object operations ----

void kwBaseVisualContext::userAllocateFields(bool constructing) {
  kwParent::userAllocateFields(constructing);
  // The check keeps a timer that is already there, with its running time. The frame methods accept
  // a null timer and count its time as 0, so a failed creation costs only the statistics.
  if (_timer == nullptr) {
    _timer = Core::kwTimer::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdStatic));
    if (_timer != nullptr) _timer->start();
  }
}

void kwBaseVisualContext::onConstructed(bool constructing) {
  kwParent::onConstructed(constructing);
  // The matrix arrays start as identities (an array field's default is one
  // element); the four-float vectors are 16-byte aligned.
  for (Math::kwMatrix44f& m : _matrices) m.makeIdentity();
  // The alignment is set only while an array is empty, before createShaderStateConstants sizes it;
  // an array that already has elements keeps the storage it has.
  for (Core::kwVector<Math::kwVec4f>* v : {&_blendVectors, &_previousBlendVectors, &_textureDimensions, &_textureBorderColor}) {
    if (v->getCount() == 0) v->getMemory().setAlignment(16);
  }
}

// The order matters: `_tripleBuffer` must be read before the dynamic memory is divided into
// frames, and the pools must have their sizes before anything is created in them. The context
// makes itself the current one at once, replacing any earlier context.
void kwBaseVisualContext::userInstantiate(bool fromFile) {
  sCurrent = this;
  kwParent::userInstantiate(fromFile);
  kwMetaImage::getClassMetaSafe();
  kwVertexFormat::getClassMetaSafe();

  readBool("Gfx/@showFrameRate", _showFrameRate, true);
  readBool("Gfx/@commandLineFrameRate", _commandLineFrameRate, true);
  readBool("Gfx/@softwareBlending", _softwareBlending, true);
  setPoolCapacity(_textures, readSize("Gfx/@texturePoolSize", 1024, kMaxPoolSize));
  // These bytes cover all buffered frames together, not each one. The same number also decides how
  // many vertex arrays are added to the pool for dynamic geometry.
  const int dynamicBytes = readSize("Gfx/@dynamicVertexBufferSize", 65536, kMaxBufferBytes);
  // The arrays of loaded geometry, and those of the frames' dynamic
  // geometry in proportion to its memory.
  const int transientArrays = dynamicBytes / kDynamicBytesPerArray;
  // Without a setting, the arrays of loaded geometry are sized from what
  // the levels load: the pools grow as geometries ask (see
  // takeVertexArray); a setting holds its pool to it.
  const int givenVertexArrays = readGivenSize("Gfx/@vertexArrayPoolSize", kDefaultLoadedArrays, kMaxArrayPoolSize);
  const int givenIndexArrays = readGivenSize("Gfx/@indexArrayPoolSize", kDefaultLoadedArrays, kMaxArrayPoolSize);
  // A negative result means that no usable setting was given, and only then may the pool grow with
  // the loaded geometry. A setting of 0 counts as given and holds the pool to it.
  _vertexArraysFitLoaded = givenVertexArrays < 0;
  _indexArraysFitLoaded = givenIndexArrays < 0;
  const int loadedArrays = _vertexArraysFitLoaded ? kDefaultLoadedArrays : givenVertexArrays;
  // The sum is capped because both parts can be large by themselves: the loaded arrays have their
  // own limit and the transient ones follow from the byte setting.
  setPoolCapacity(_vertexArrays, std::min(loadedArrays + transientArrays, kMaxPoolSize));
  // A quarter of the transient arrays, rounded down, is recorded as reserved; 10 transient arrays
  // give 2.
  _reservedVertexArrays = transientArrays / 4;
  _loadedVertexArrayLimit = loadedArrays;
  _loadedVertexArrays = 0;
  setPoolCapacity(_indexArrays, _indexArraysFitLoaded ? kDefaultLoadedArrays : givenIndexArrays);
  // The array pools never grow by themselves: the arrays of loaded
  // geometry are added in steps where they fit what loads, and otherwise,
  // with every array in use, creation fails (the geometry is not drawn).
  for (Core::kwPool* pool : {static_cast<Core::kwPool*>(_vertexArrays), static_cast<Core::kwPool*>(_indexArrays)}) {
    if (pool != nullptr) pool->_fixed = true;
  }
  setPoolCapacity(_shaders, readSize("Gfx/@shaderPoolSize", 64, kMaxPoolSize));
  readBool("Gfx/@tripleBuffer", _tripleBuffer, false);
  const int blendVectorBytes = readSize("Gfx/@blendVectorPoolSize", 65536, kMaxBufferBytes);
  const int previousMVMSize = readSize("Gfx/@previousMVMTableSize", 128, kMaxPoolSize);

  // The two labels are given back in reverse order by userRelease. Without a handle context none
  // are taken.
  if (Core::kwMemoryHandleContext* labels = Core::kwMemoryHandleContext::getInstance()) {
    _drawMemoryLabel = labels->allocateLabel();
    _drawMemoryLabel2 = labels->allocateLabel();
  }

  // Dynamic vertex data: one block per buffered frame.
  const int frames = _tripleBuffer ? 3 : 2;
  // The division rounds down. The default 65536 bytes give 32768 per frame with two buffers, or
  // 21845 with three; the reserved quarter below is then 8192 or 5461 bytes.
  const int perFrame = dynamicBytes / frames;
  _reservedDynamicBytes = static_cast<size_t>(perFrame / 4);
  // With a size of 0 no vertex blocks are allocated, and the array lists keep the capacity they
  // had.
  if (perFrame != 0) {
    const size_t alignment = kwGetPlatformVertexAlignment(kwGetGfxPlatform());
    for (int i = 0; i < frames; ++i) {
      if (_dynamicVertexArrays[i] != nullptr) _dynamicVertexArrays[i]->setCapacity(100, static_cast<int>(sizeof(Core::kwObject*)));
      _dynamicVertexBuffer[i].allocateAligned(static_cast<size_t>(perFrame), alignment,
                                              Core::kwGetMemoryPool(Core::kwPoolIdVertex));
    }
  }

  // Slot 0 of each pair belongs to the frame being drawn and slot 1 to the one before. Each stack
  // pool gets half of the bytes, 32768 of the default 65536. With a setting of 0 this block makes
  // no tables, and the code that uses them tests slot 0 for null to skip the history.
  if (blendVectorBytes != 0) {
    Core::kwMemoryPool* own = getMemoryPool();
    for (int i = 0; i < 2; ++i) {
      auto* stack = static_cast<Core::kwStackMemoryPool*>(Core::kwStackMemoryPool::getClassMetaSafe()->createInstance(own));
      if (stack != nullptr) {
        stack->createMemory(own, static_cast<size_t>(blendVectorBytes / 2), 16);
        stack->setName("Blend Vectors Pool");
        stack->activate();
      }
      // The old object is released before the field takes over the reference from createInstance,
      // so instantiating again does not leak the earlier pool. The tables below follow the same
      // pattern.
      Core::kwObjectReleaseAndClear(_blendVectorsPool[i]);
      _blendVectorsPool[i] = stack;
      auto* vectors = static_cast<Math::kwUnsignedIntVec4fListHashTable*>(
          Math::kwUnsignedIntVec4fListHashTable::getClassMetaSafe()->createInstance(own));
      if (vectors != nullptr) vectors->activate(128);
      Core::kwObjectReleaseAndClear(_blendVectorTable[i]);
      _blendVectorTable[i] = vectors;
      auto* mvm = static_cast<Math::kwUnsignedIntMatrix44fHashTable*>(
          Math::kwUnsignedIntMatrix44fHashTable::getClassMetaSafe()->createInstance(own));
      if (mvm != nullptr) mvm->activate(static_cast<unsigned>(previousMVMSize));
      Core::kwObjectReleaseAndClear(_previousMVMTable[i]);
      _previousMVMTable[i] = mvm;
      auto* morph = static_cast<Math::kwUnsignedIntVec4fHashTable*>(
          Math::kwUnsignedIntVec4fHashTable::getClassMetaSafe()->createInstance(own));
      if (morph != nullptr) morph->activate(32);
      Core::kwObjectReleaseAndClear(_previousMorphWeightsTable[i]);
      _previousMorphWeightsTable[i] = morph;
    }
  }

  // The library's index-array lock records take this context's pool.
  Core::kwMemory& locks = kwGetIndexArrayLocks().getMemory();
  // The pool is set only while the list has no data, so storage it already took stays with the
  // pool it came from.
  if (!locks.hasData()) locks.setMemoryPool(getMemoryPool());
  createShaderStateConstants();
  platformInstantiate();
}

// Pool elements go first, while the pools and their locks still work, then the vertex blocks, the
// labels and the timer. The pools can have gaps, so the loops run over the whole capacity and ask
// for each slot whether it is in use.
void kwBaseVisualContext::userRelease() {
  if (_textures != nullptr) {
    for (unsigned i = 0; i < _textures->_capacity; ++i) {
      if (_textures->isElementAllocated(static_cast<int>(i))) deleteTexture(static_cast<int>(i));
    }
  }
  if (_vertexArrays != nullptr) {
    for (unsigned i = 0; i < _vertexArrays->_capacity; ++i) {
      if (_vertexArrays->isElementAllocated(static_cast<int>(i))) freeVertexArray(_vertexArrays->get(static_cast<int>(i)));
    }
  }
  _vertexArray = nullptr;
  for (Core::kwMemory& block : _dynamicVertexBuffer) block.release();
  if (Core::kwMemoryHandleContext* labels = Core::kwMemoryHandleContext::getInstance()) {
    labels->freeLabel(_drawMemoryLabel2);
    labels->freeLabel(_drawMemoryLabel);
  }
  Core::kwObjectReleaseAndClear(_timer);
  // The unbinding and the platform and shader releases run with this context current, so it is
  // given up only after them.
  makeCurrent();
  unbindVertexArray();
  platformRelease();
  releaseShaders();
  releaseCurrent();
  // A context created later may have taken the place of this one; the test leaves that newer
  // context current.
  if (sCurrent == this) sCurrent = nullptr;
  kwParent::userRelease();
}

// ---- Small operations ----

void kwBaseVisualContext::setStereo3dMode(KW_GFX_STEREO3D_MODE mode) {
  // A request for hardware stereo becomes "disabled" when the hardware support is not enabled;
  // other modes are stored as given. Callers should read the mode back and not assume that the
  // request was met.
  _stereo3dMode = mode == KW_GFX_STEREO3D_HARDWARE && !_hardwareStereo3dEnabled ? KW_GFX_STEREO3D_DISABLED : mode;
}

// The base context answers no queries: it reports failure and still writes 0, so that a caller who
// ignores the result does not read an unset number.
Keel::kwResult kwBaseVisualContext::getQueryResult(void*, int* result) {
  if (result != nullptr) *result = 0;
  return Keel::kFailure;
}

void kwBaseVisualContext::setViewport(int x, int y, int width, int height, float nearValue, float farValue) {
  _viewportX = x;
  _viewportY = y;
  _viewportWidth = width;
  _viewportHeight = height;
  _viewportNear = nearValue;
  _viewportFar = farValue;
}

// Each output pointer may be null, so a caller can ask for just the values it needs.
void kwBaseVisualContext::getViewport(int* x, int* y, int* width, int* height, float* nearValue, float* farValue) const {
  if (x != nullptr) *x = _viewportX;
  if (y != nullptr) *y = _viewportY;
  if (width != nullptr) *width = _viewportWidth;
  if (height != nullptr) *height = _viewportHeight;
  if (nearValue != nullptr) *nearValue = _viewportNear;
  if (farValue != nullptr) *farValue = _viewportFar;
}

void kwBaseVisualContext::restoreDefaultVertexShader() {
  // The context's reference to the variant is dropped and the default handle bound. endScene and
  // setDefaultState call this and its pixel counterpart, so that no shader choice carries over
  // into the next frame.
  Core::kwObjectReleaseAndClear(_vertexShaderVariant);
  setVertexShader(_defaultVertexShaderHandle);
}

void kwBaseVisualContext::restoreDefaultPixelShader() {
  Core::kwObjectReleaseAndClear(_pixelShaderVariant);
  setPixelShader(_defaultPixelShaderHandle);
}

void kwBaseVisualContext::setVertexPipelineMode(KW_GFX_VERTEX_PIPELINE_MODE mode) { _vertexPipelineMode = mode; }
void kwBaseVisualContext::setPixelPipelineMode(KW_GFX_PIXEL_PIPELINE_MODE mode) { _pixelPipelineMode = mode; }

// Only the pointer is stored, so the caller's array must stay alive while it is set. The shader
// rows are refreshed right here, which means that setBlendMatricesTag has to be called first: the
// refresh uses the tag and flag it finds at that moment.
void kwBaseVisualContext::setBlendMatrices(int count, const Math::kwMatrix44f* matrices) {
  _blendMatrices = matrices;
  _blendMatricesCount = count;
  // The inverse-transpose buffer only grows: after 40 matrices, a call with 20 keeps it and a call
  // with 60 reallocates it. The recorded count rises only when the allocation succeeds (result 0),
  // so it never claims more room than there is.
  if (_inverseTransposeState && count > 0 && _inverseTransposeCount < static_cast<uint32_t>(count)) {
    if (_inverseTranspose.reallocateAligned(static_cast<size_t>(count) * sizeof(Math::kwMatrix44f), 16, getMemoryPool()) == 0) {
      _inverseTransposeCount = static_cast<uint32_t>(count);
    }
  }
  if (hasProgrammableSupport()) updateBlendVectorConstants();
}

void kwBaseVisualContext::setBlendMatricesTag(uint32_t low, uint32_t high, bool usePrevious) {
  // The two halves form one 64-bit tag: high 1 and low 2 give 0x100000002. It identifies the same
  // set of matrices from frame to frame, so it must be stable for an object and differ between
  // objects.
  _blendMatricesTag = (static_cast<uint64_t>(high) << 32) | low;
  _usePreviousBlendMatrices = usePrevious;
}

// Converts the blend matrices to three shader rows each and, when asked, supplies last frame's
// rows for the same tag. The current rows are filed in table 0 under a hash of the tag;
// advanceFrame turns that into table 1, where the next frame finds them.
void kwBaseVisualContext::updateBlendVectorConstants() {
  kwVCConstant* record = _blendVectorsConstant;
  if (record == nullptr) return;
  // No more rows than the bound storage holds.
  int count = _blendMatricesCount;
  // Each matrix takes three rows, so the 768 vectors from createShaderStateConstants hold 256
  // matrices; a request for 300 is cut to 256. A negative count or a null array is treated as no
  // matrices.
  const int capacity = _blendVectors.getCount() / 3;
  if (count > capacity) count = capacity;
  if (count < 0 || _blendMatrices == nullptr) count = 0;
  mark(record);
  // The count is in rows, not matrices: 20 matrices give 60, combined with the bound bit. The bit
  // is set for 0 rows too, so the constant stays bound.
  record->_count = kwConstantBoundBit | static_cast<uint32_t>(3 * count);
  Math::kwVec4f* rows = _blendVectors.getData();
  for (int i = 0; i < count; ++i) {
    const Math::kwMatrix44f& m = _blendMatrices[i];
    // Output row k is column k of the matrix, so the values are transposed on the way. The fourth
    // column is not sent, which saves a quarter of the space.
    for (int k = 0; k < 3; ++k) rows[3 * i + k] = Math::kwVec4f(m.m[0][k], m.m[1][k], m.m[2][k], m.m[3][k]);
  }
  Math::kwVec4fList* current = nullptr;
  unsigned key = 0;
  // The key 0 stands for "no key", so in the rare case that the hash itself is 0 the rows are not
  // filed in the table.
  if (_usePreviousBlendMatrices && count != 0 && _blendVectorTable[0] != nullptr) {
    key = Core::kwHashMemory(&_blendMatricesTag, sizeof _blendMatricesTag, 0x811c9dc5u);
    Core::kwSmartPointer<Math::kwVec4fList> found;
    // A hit means that this tag was already set during the frame. Its list is reused and
    // overwritten below, so the last matrices set are the ones the next frame sees. The raw
    // pointer stays valid after `found` ends because the table holds its own reference.
    if (key != 0 && _blendVectorTable[0]->lookup(key, found) && found.get() != nullptr) {
      current = found.get();
    } else {
      auto* list = static_cast<Math::kwVec4fList*>(Math::kwVec4fList::getClassMetaSafe()->createInstance(_blendVectorsPool[0]));
      if (list != nullptr) {
        current = list;
        // Under a key the table holds it; without one it lives to the end
        // of this call.
        if (key != 0) {
          _blendVectorTable[0]->insert(key, Core::kwSmartPointer<Math::kwVec4fList>(list), key);
          // The table now has its reference through the smart pointer, so the one from the
          // creation is given up here; keeping it would stop clear() from freeing the list.
          list->release();
        }
      }
    }
    if (current != nullptr) {
      current->setCount(3 * count);
      std::memcpy(current->getData(), rows, sizeof(Math::kwVec4f) * static_cast<size_t>(3 * count));
    }
  }
  if (_previousBlendVectorsConstant != nullptr && current != nullptr) {
    mark(_previousBlendVectorsConstant);
    // Without an entry from last frame, the current rows serve as the previous ones, so a newly
    // seen object shows no movement. If a tag first appears in frame 5, that frame uses its own
    // rows and frame 6 finds those of frame 5.
    Math::kwVec4fList* previous = current;
    Core::kwSmartPointer<Math::kwVec4fList> found;
    if (key != 0 && _blendVectorTable[1] != nullptr && _blendVectorTable[1]->lookup(key, found) && found.get() != nullptr) {
      previous = found.get();
    }
    int n = previous->getCount();
    // The earlier list may have another length than the current one, so its own count is used, cut
    // to the size of the bound storage.
    if (n > _previousBlendVectors.getCount()) n = _previousBlendVectors.getCount();
    std::memcpy(_previousBlendVectors.getData(), previous->getData(), sizeof(Math::kwVec4f) * static_cast<size_t>(n));
  }
  // A list without a key belongs to this call alone, and it is released only here because the copy
  // above may still read from it.
  if (current != nullptr && key == 0) current->release();
}

void kwBaseVisualContext::addSwapCallback(void (*function)(void*), void* user) {
  // Nothing checks for duplicates: a pair added twice is called twice per frame.
  // removeSwapCallback takes out all entries that match both the function and the user pointer.
  if (_swapCallbacks != nullptr) _swapCallbacks->append(kwSwapBufferStruct{function, user});
}

void kwBaseVisualContext::removeSwapCallback(void (*function)(void*), void* user) {
  if (_swapCallbacks == nullptr) return;
  // Walking down from the end means that an entry which moves into a freed place has already been
  // looked at, so none is missed.
  for (int i = _swapCallbacks->getCount() - 1; i >= 0; --i) {
    const kwSwapBufferStruct& entry = (*_swapCallbacks)[i];
    if (entry.function == function && entry.user == user) _swapCallbacks->remove(i);
  }
}

kwTexture* kwBaseVisualContext::getTexture(int handle) const {
  // A negative handle means "no texture", the same -1 that setTexture takes to unbind a unit. The
  // lock covers the lookup only, and the returned pointer carries no reference taken here.
  if (_textures == nullptr || handle < 0) return nullptr;
  // The allocation words change under the pool lock on either thread.
  auto* lock = const_cast<Core::kwSpinLock*>(&_poolLock);
  Core::kwSpinLock::lock(lock, true);
  kwTexture* texture = _textures->isElementAllocated(handle) ? _textures->get(handle) : nullptr;
  Core::kwSpinLock::unlock(lock);
  return texture;
}

void kwBaseVisualContext::freeVertexArray(kwVertexArray* array) { releaseVertexArray(array); }

int kwBaseVisualContext::resetTextureSamplers() {
  const int units = getCapability(KW_GFX_CAPABILITY_TEXTURE_UNITS);
  for (int unit = 0; unit < units; ++unit) {
    setTexture(-1, unit);
    // The map goes back to the identity, so unit 3 uses sampler 3. The bounds check is needed
    // because the map has its full length only after createShaderStateConstants.
    if (unit < _textureSamplerMap.getCount()) _textureSamplerMap.getData()[unit] = static_cast<uint32_t>(unit);
  }
  _textureSamplerMapDirtyBits = 0;
  return 0;
}


// ---- Frame ----

bool kwBaseVisualContext::beginScene() {
  // The timer was restarted by the last endScene, so this is the time spent between the frames,
  // from which endScene works out the drawing time. The cached blended arrays are valid for one
  // frame and are forgotten here.
  _drawStartTicks = _timer != nullptr ? _timer->getElapsedTime() : 0.0f;
  if (_cachedBlendedVertexArrays != nullptr) _cachedBlendedVertexArrays->setCount(0);
  return true;
}

// Closes the running section and opens the next one; a null or empty name only closes. The calls
// of a section are the difference of the draw counter: one opened at 10 and closed at 25 adds 15.
// Draws made while no name is set belong to no section.
void kwBaseVisualContext::setNamedEvent(const char* name) {
  if (!_sectionName.empty()) {
    const int calls = _drawCallCount - _sectionStart;
    auto known = std::find_if(_sectionDrawCalls.begin(), _sectionDrawCalls.end(),
                              [&](const std::pair<std::string, int>& entry) { return entry.first == _sectionName; });
    // A name that returns within a frame adds to its first entry, so the list has one entry per
    // name, in the order in which they first appeared.
    if (known != _sectionDrawCalls.end()) {
      known->second += calls;
    } else {
      _sectionDrawCalls.emplace_back(_sectionName, calls);
    }
  }
  _sectionName = name != nullptr ? name : "";
  _sectionStart = _drawCallCount;
}

// Returns a copy taken under the lock, so another thread can read it while endScene swaps in new
// counts.
std::vector<std::pair<std::string, int>> kwBaseVisualContext::getLastFrameSectionDrawCalls() {
  Core::kwSpinLock::lock(&_sectionLock, true);
  std::vector<std::pair<std::string, int>> copy = _lastSectionDrawCalls;
  Core::kwSpinLock::unlock(&_sectionLock);
  return copy;
}

// The last section must be closed before the draw counter goes back to 0, or its difference would
// be negative. For the same reason the statistics are shown before the counters are cleared, as
// they read the primitive count.
void kwBaseVisualContext::endScene() {
  // A frame without named sections (one drawn outside the passes) keeps
  // the last frame's counts.
  setNamedEvent(nullptr);
  if (!_sectionDrawCalls.empty()) {
    Core::kwSpinLock::lock(&_sectionLock, true);
    _lastSectionDrawCalls.swap(_sectionDrawCalls);
    Core::kwSpinLock::unlock(&_sectionLock);
    // After the swap this list holds the older counts. They can be cleared outside the lock
    // because only `_lastSectionDrawCalls` is read by other threads, and a short hold is enough
    // for that.
    _sectionDrawCalls.clear();
  }
  // Geometry, textures and shaders are unbound so that the context keeps nothing of the finished
  // frame bound.
  setVertexArray(nullptr);
  setIndexArray(nullptr);
  const int units = getCapability(KW_GFX_CAPABILITY_TEXTURE_UNITS);
  for (int unit = 0; unit < units; ++unit) setTexture(-1, unit);
  restoreDefaultPixelShader();
  restoreDefaultVertexShader();
  // The timer was last restarted at the end of the previous endScene, so this spans the whole
  // frame, including the time outside beginScene and endScene.
  const float frameSeconds = _timer != nullptr ? _timer->getElapsedTime() : 0.0f;
  const float drawSeconds = Core::kwTimeArithmetic::subtractSeconds(frameSeconds, _drawStartTicks, true);
  if (_showFrameRate) {
    showFrameRate(frameSeconds, drawSeconds);
    showRenderingStats(frameSeconds);
  }
  // Keeps the largest shortfall seen so far: 100 followed by 40 stays at 100.
  if (_dynamicVramShortfall > _lastDynamicVramShortfall) _lastDynamicVramShortfall = _dynamicVramShortfall;
  _dynamicVramShortfall = 0;
  _drawCallCount = _vertexCount = _textureCount = _primitiveCount = 0;
  _gpuTicks = 0;
  if (_timer != nullptr) {
    _timer->stop();
    _timer->reset();
    _timer->start();
  }
}

void kwBaseVisualContext::showFrameRate(float frameSeconds, float) {
  FrameRateAccumulator& a = sFrameRate;
  a.total += frameSeconds;
  a.count += 1.0f;
  if (frameSeconds < a.shortest) a.shortest = frameSeconds;
  if (frameSeconds > a.longest) a.longest = frameSeconds;
  if (a.total >= 1.5f) {
    std::snprintf(a.text, sizeof a.text, "[%2.0f:%2.0f] %3.0f fps", 1.0f / a.longest, 1.0f / a.shortest, a.count / a.total);
    a.total = 0.0f;
    a.count = 0.0f;
    a.longest = 0.0f;
    a.shortest = 1000000.0f;
    if (_commandLineFrameRate) Core::kwOutput("FRAME RATE:       %s\n", a.text);
  }
  // The overlay has to be drawn again in each frame, even when the text has not changed, whereas
  // the command line gets a line only when a window closes.
  if (!_commandLineFrameRate) outputText(0, 0, a.text);
}

void kwBaseVisualContext::showRenderingStats(float frameSeconds) {
  StatsAccumulator& a = sStats;
  a.total += frameSeconds;
  a.primitives += static_cast<uint32_t>(_primitiveCount);
  a.frames += 1;
  if (a.total >= 1.5f) {
    // An integer average of primitives per frame: 300000 over 90 frames gives 3333.
    std::snprintf(a.text, sizeof a.text, "%u ppf", a.frames != 0 ? a.primitives / a.frames : 0u);
    a.total = 0.0f;
    a.primitives = 0;
    a.frames = 0;
    if (_commandLineFrameRate) Core::kwOutput("RENDERING STATS: %s\n", a.text);
  }
  // Placed at 20 and not at 0 so that it does not cover the frame-rate text.
  if (!_commandLineFrameRate) outputText(0, 20, a.text);
}

// Ends one frame's use of the buffers and prepares slot 0 for the next. The dynamic geometry is
// committed first, because it belongs to the block that the lines below rotate away, and only then
// may the write offset return to 0.
void kwBaseVisualContext::advanceFrame() {
  _drawSequenceId += 1;
  if (_shaderConstantHelper != nullptr) _shaderConstantHelper->swapBuffers();
  commitDynamicGeometry();
  _dynamicVertexBufferOffset = 0;
  // Two swaps rotate three blocks: A B C becomes B A C and then B C A, so the block just written
  // returns after two more frames. With two blocks A B becomes B A. The array lists make the same
  // moves as the blocks, so that each list stays with the memory its arrays use.
  if (_tripleBuffer) {
    swapMemory(_dynamicVertexBuffer[0], _dynamicVertexBuffer[1]);
    swapMemory(_dynamicVertexBuffer[1], _dynamicVertexBuffer[2]);
    swapPointers(_dynamicVertexArrays[0], _dynamicVertexArrays[1]);
    swapPointers(_dynamicVertexArrays[1], _dynamicVertexArrays[2]);
  } else {
    swapMemory(_dynamicVertexBuffer[0], _dynamicVertexBuffer[1]);
    swapPointers(_dynamicVertexArrays[0], _dynamicVertexArrays[1]);
  }
  // Slot 0 now has the block that was written longest ago. The arrays that were made in it are
  // freed before new data overwrites it.
  if (Core::kwNonRefCountedObjectList* released = _dynamicVertexArrays[0]) {
    // Each slot is emptied before its array goes, so that the release does
    // not look for it in this list.
    for (int i = 0; i < released->getCount(); ++i) {
      auto* array = static_cast<kwVertexArray*>(released->getAt(i));
      released->setAt(i, nullptr);
      freeVertexArray(array);
    }
    released->removeAll();
  }
  _dynamicVertexCount = 0;
  _outOfDynamicVertsLastFrame = _outOfDynamicVerts;
  _outOfDynamicVerts = false;
  // The flag is read and cleared within one hold of the lock, so a refusal noted by another thread
  // is either seen now or kept for the next frame. The report is made after the unlock.
  Core::kwSpinLock::lock(&_poolLock, true);
  const bool refused = _dynamicBufferRefused;
  _dynamicBufferRefused = false;
  // The pool grows while geometry loads (under the lock).
  const int arrays = _vertexArrays != nullptr ? static_cast<int>(_vertexArrays->_capacity) : 0;
  Core::kwSpinLock::unlock(&_poolLock);
  // Reported once per context, since a scene that is too large would otherwise repeat the message
  // in each frame.
  if (refused && !_reportedDynamicBuffers) {
    _reportedDynamicBuffers = true;
    Core::kwReportError("Gfx: a frame's dynamic geometry (sprites, effects, texts) did not fit its %u bytes and %d "
                        "vertex arrays, so some was not drawn: raise the setting \"Gfx/@dynamicVertexBufferSize\" "
                        "in the project settings",
                        static_cast<unsigned>(_dynamicVertexBuffer[0].getSize()), arrays);
  }
  if (_swapCallbacks != nullptr) {
    for (int i = 0; i < _swapCallbacks->getCount(); ++i) {
      // The entry is copied before the call, so a callback that changes the list does not alter
      // the function and user pointer in use.
      const kwSwapBufferStruct entry = (*_swapCallbacks)[i];
      if (entry.function != nullptr) entry.function(entry.user);
    }
  }
  if (_blendVectorTable[0] != nullptr) {
    // The tables change places together with the pools that their lists were allocated from, so a
    // list is always freed to its own pool. Last frame's data moves to slot 1, and the older set,
    // now in slot 0, is emptied for the new frame.
    swapPointers(_blendVectorTable[0], _blendVectorTable[1]);
    swapPointers(_blendVectorsPool[0], _blendVectorsPool[1]);
    if (_blendVectorTable[0] != nullptr) _blendVectorTable[0]->clear();
    swapPointers(_previousMVMTable[0], _previousMVMTable[1]);
    if (_previousMVMTable[0] != nullptr) _previousMVMTable[0]->clear();
    swapPointers(_previousMorphWeightsTable[0], _previousMorphWeightsTable[1]);
    if (_previousMorphWeightsTable[0] != nullptr) _previousMorphWeightsTable[0]->clear();
  }
}

// ---- Default state ----

void kwBaseVisualContext::setDefaultState() {
  const Math::kwVec4f zero(0.0f, 0.0f, 0.0f, 0.0f);
  const Math::kwVec4f black(0.0f, 0.0f, 0.0f, 1.0f);
  const Math::kwVec4f white(1.0f, 1.0f, 1.0f, 1.0f);
  setLightingState(false);
  setNormalizeNormalsState(false);
  setSceneAmbient(zero);
  setGlobalColorState(false);
  setColor(white);
  setMaterial(black, white, black, black, 0.0f);
  setMaterialSpecularState(true);
  setMaterialMode(KW_GFX_MATERIAL_COMPONENT_NONE);
  const int units = getCapability(KW_GFX_CAPABILITY_TEXTURE_UNITS);
  for (int unit = 0; unit < units; ++unit) {
    setTextureStageFunction(unit, KW_GFX_TEXTURE_FUNCTION_MODULATE);
    setTextureStageCoordSource(unit, KW_GFX_TEXTURE_COORD_SOURCE_VERTEX, 0);
    setTextureMatrixState(unit, false);
    setTextureWrap(KW_GFX_TEXTURE_WRAP_REPEAT, KW_GFX_TEXTURE_WRAP_REPEAT, unit);
    setTextureFilter(KW_GFX_TEXTURE_FILTER_NEAREST, KW_GFX_TEXTURE_FILTER_NEAREST, unit);
    setTextureBorderColor(zero, unit);
    setTextureLodBias(0.0f, unit);
    setTextureAniso(1, unit);
    setTexture(-1, unit);
  }
  setBlendingState(false);
  setBlendingMode(KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA, KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
  setBlendingEquation(KW_GFX_BLENDING_EQUATION_ADD);
  setAlphaBlendingState(false);
  setAlphaToCoverageState(false);
  setStencilState(false);
  setStencilRefVal(0);
  setStencilFunc(KW_GFX_STENCIL_FUNCTION_ALWAYS);
  setStencilReadMask(0xFFFFFFFFu);
  setStencilWriteMask(0xFFFFFFFFu);
  setStencilOps(KW_GFX_STENCIL_OPERATION_KEEP, KW_GFX_STENCIL_OPERATION_KEEP, KW_GFX_STENCIL_OPERATION_KEEP);
  setFogState(false);
  kwFogSettings fog;
  fog.color = black;
  fog.mode = 2;
  fog.start = 1.0f;
  fog.end = 1000.0f;
  fog.density = 0.0f;
  setFog(fog);
  setClearColor(black);
  setClearDepth(1.0f);
  setClearStencil(0);
  storeScalar(_clearHiStencilConstant, static_cast<uint32_t>(KW_GFX_HISTENCIL_CLEAR_PASS));
  setAlphaTestState(false);
  setAlphaFunc(KW_GFX_ALPHA_FUNCTION_GEQUAL);
  setAlphaRefValue(0.5f);
  setDepthTestState(true);
  // "Less or equal" lets geometry drawn again at the same depth pass the test, as when a surface
  // is drawn in several passes.
  setDepthTestFunction(KW_GFX_DEPTH_TEST_FUNCTION_LEQUAL);
  setDepthWriteState(true);
  setCullFaceState(true);
  setCullFaceMode(KW_GFX_CULL_FACE_MODE_BACK);
  restoreDefaultVertexShader();
  restoreDefaultPixelShader();
  setVertexPipelineMode(KW_GFX_VERTEX_PIPELINE_MODE_DEFAULT);
  setPixelPipelineMode(KW_GFX_PIXEL_PIPELINE_MODE_DEFAULT);
  setViewportClippingState(true);
  setScissorType(KW_GFX_SCISSOR_TYPE_EQUALS_VIEWPORT);
  setVertexBlendingState(false);
  const int targets = getCapability(KW_GFX_CAPABILITY_COLOR_MASK_TARGETS);
  for (int target = 0; target < targets; ++target) {
    setColorMask(true, true, true, true, static_cast<KW_GFX_RENDER_TARGET_INDEX>(target));
  }
  setShadingMode(KW_GFX_SHADING_MODE_SMOOTH);
  setDepthOffset(0.0f, 0.0f);
  setRenderMode(KW_GFX_RENDER_MODE_DEFAULT);
  setMultisampleState(true);
  setDitherState(false);
  const Math::kwMatrix44f identity = kwIdentityMatrix();
  for (int kind = 0; kind < kwMatrixKindCount; ++kind) setMatrix(kind, identity);
  _stereoDrawLeftEye = true;
  _stereoDrawRightEye = true;
  _stereoPatchMatrixLeft = identity;
  _stereoPatchMatrixRight = identity;
  setVertexArray(nullptr);
  setIndexArray(nullptr);
  const int frames = _tripleBuffer ? 3 : 2;
  // One step for each buffered frame brings each of the two or three blocks to slot 0 once, so
  // that none starts with leftovers. The steps are complete ones: the swap callbacks run and the
  // draw sequence number rises each time.
  for (int i = 0; i < frames; ++i) advanceFrame();
}

// ---- The state constants ----

void kwBaseVisualContext::createShaderStateConstants() {
  // Constants come about in two ways: registerConstant makes one with a start value, while `bind`
  // ties a record to memory of this context. Without a helper nothing is made and the record
  // pointers are left alone, which is why code such as updateBlendVectorConstants tests its record
  // for null.
  kwShaderConstantHelper* h = _shaderConstantHelper;
  if (h == nullptr) return;
  h->reserve();
  const Math::kwVec4i zeroInts{0, 0, 0, 0};
  const Math::kwVec4f zero(0.0f, 0.0f, 0.0f, 0.0f);
  const Math::kwMatrix44f identity = kwIdentityMatrix();
  const Math::kwVec4i blendPair{KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA, KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA, 0, 0};
  auto name = [](const Core::kwStringRef& n) -> const Core::kwStringRef& { return n; };
  // The record refers to the context's own storage, so later writes to the array need no copy into
  // the record. For that reason an array must have its final size before it is bound, as resizing
  // could move it away from the address given here.
  auto bind = [&](kwVCConstant*& field, const Core::kwStringRef& text, void* storage, uint32_t type, uint32_t count) {
    field = h->getConstant(h->getConstantIndex(text));
    h->bindStorage(field, storage, type, count);
  };
  const int targets = getCapability(KW_GFX_CAPABILITY_COLOR_MASK_TARGETS);
  const int units = getCapability(KW_GFX_CAPABILITY_TEXTURE_UNITS);

  _alphaBlendingEnableConstant = h->registerConstant(name(_alphaBlendingEnableName), false);
  _alphaBlendingModeConstant = h->registerConstant(name(_alphaBlendingModeName), blendPair);
  _alphaBlendingEquationConstant = h->registerConstant(name(_alphaBlendingEquationName), 0);
  _alphaTestEnableConstant = h->registerConstant(name(_alphaTestEnableName), false);
  _alphaTestFunctionConstant = h->registerConstant(name(_alphaTestFunctionName), int{KW_GFX_ALPHA_FUNCTION_GEQUAL});
  _alphaTestRefValueConstant = h->registerConstant(name(_alphaTestRefValueName), 0.0f);
  _blendingEnableConstant = h->registerConstant(name(_blendingEnableName), false);
  _blendingModeConstant = h->registerConstant(name(_blendingModeName), blendPair);
  _blendingEquationConstant = h->registerConstant(name(_blendingEquationName), 0);
  _blendingAlphaToCoverageConstant = h->registerConstant(name(_blendingAlphaToCoverageName), false);
  _blendVectors.setCount(768);
  bind(_blendVectorsConstant, _blendVectorsName, _blendVectors.getData(), kwConstantTypeVec4f, 768);
  _previousBlendVectors.setCount(768);
  bind(_previousBlendVectorsConstant, _previousBlendVectorsName, _previousBlendVectors.getData(), kwConstantTypeVec4f, 768);
  bind(_morphTargetWeightsConstant, _morphTargetWeightsName, _morphTargetWeights, kwConstantTypeVec4f, 8);
  _morphTargetWeightsPreviousConstant = h->registerConstant(name(_morphTargetWeightsPreviousName), zero);
  _hasMorphTargetsConstant = h->registerConstant(name(_hasMorphTargetsName), false);
  _clearColorConstant = h->registerConstant(name(_clearColorName), zero);
  _clearDepthConstant = h->registerConstant(name(_clearDepthName), 1.0f);
  _clearStencilConstant = h->registerConstant(name(_clearStencilName), 0u);
  _clearHiStencilConstant = h->registerConstant(name(_clearHiStencilName), int{KW_GFX_HISTENCIL_CLEAR_PASS});
  _colorConstant = h->registerConstant(name(_colorName), zero);
  _colorEnableConstant = h->registerConstant(name(_colorEnableName), false);
  const int oldTargets = _colorMask.getCount();
  _colorMask.setCount(targets);
  // Entries that were there before keep their value when this runs again; only the added ones are
  // set to 0.
  for (int i = oldTargets; i < targets; ++i) _colorMask.getData()[i] = 0;
  bind(_colorMaskConstant, _colorMaskName, _colorMask.getData(), kwConstantTypeInt, static_cast<uint32_t>(targets));
  _cullFaceEnableConstant = h->registerConstant(name(_cullFaceEnableName), false);
  _cullFaceModeConstant = h->registerConstant(name(_cullFaceModeName), int{KW_GFX_CULL_FACE_MODE_BACK});
  _depthOffsetOffsetConstant = h->registerConstant(name(_depthOffsetOffsetName), 0.0f);
  _depthOffsetSlopeConstant = h->registerConstant(name(_depthOffsetSlopeName), 0.0f);
  _depthTestEnableConstant = h->registerConstant(name(_depthTestEnableName), false);
  _depthTestFunctionConstant = h->registerConstant(name(_depthTestFunctionName), int{KW_GFX_DEPTH_TEST_FUNCTION_LEQUAL});
  _depthWriteEnableConstant = h->registerConstant(name(_depthWriteEnableName), false);
  _ditherEnableConstant = h->registerConstant(name(_ditherEnableName), false);
  _fogEnableConstant = h->registerConstant(name(_fogEnableName), false);
  _fogColorConstant = h->registerConstant(name(_fogColorName), zero);
  _fogParamsConstant = h->registerConstant(name(_fogParamsName), zero);
  _fogModeConstant = h->registerConstant(name(_fogModeName), 0);
  _lightingEnableConstant = h->registerConstant(name(_lightingEnableName), false);
  _materialModeConstant = h->registerConstant(name(_materialModeName), zeroInts);
  _materialAmbientConstant = h->registerConstant(name(_materialAmbientName), zero);
  _materialDiffuseConstant = h->registerConstant(name(_materialDiffuseName), zero);
  _materialSpecularConstant = h->registerConstant(name(_materialSpecularName), zero);
  _materialEmissionConstant = h->registerConstant(name(_materialEmissionName), zero);
  _materialShininessConstant = h->registerConstant(name(_materialShininessName), zero);
  _materialSpecularStateConstant = h->registerConstant(name(_materialSpecularStateName), true);
  // Fixes the layout of `_matrices`: element 0 is the projection, 1 the modelview, and from 2 on
  // come the 16 texture matrices bound further down. The array thus needs at least 18 elements.
  bind(_matrixModelviewConstant, _matrixModelviewName, &_matrices[1], kwConstantTypeMatrix, 1);
  bind(_matrixProjectionConstant, _matrixProjectionName, &_matrices[0], kwConstantTypeMatrix, 1);
  _matrixModelviewProjectionConstant = h->registerConstant(name(_matrixModelviewProjectionName), identity);
  _matrixModelConstant = h->registerConstant(name(_matrixModelName), identity);
  _matrixModelInverseTransposeConstant = h->registerConstant(name(_matrixModelInverseTransposeName), identity);
  _matrixModelviewInverseTransposeConstant = h->registerConstant(name(_matrixModelviewInverseTransposeName), identity);
  _matrixViewprojConstant = h->registerConstant(name(_matrixViewprojName), identity);
  _matrixModelviewPreviousConstant = h->registerConstant(name(_matrixModelviewPreviousName), identity);
  _multisampleStateConstant = h->registerConstant(name(_multisampleStateName), false);
  _normalizeNormalsEnableConstant = h->registerConstant(name(_normalizeNormalsEnableName), false);
  _renderModeConstant = h->registerConstant(name(_renderModeName), 0);
  _sceneAmbientConstant = h->registerConstant(name(_sceneAmbientName), zero);
  _shadingModeConstant = h->registerConstant(name(_shadingModeName), int{KW_GFX_SHADING_MODE_SMOOTH});
  _stencilEnableConstant = h->registerConstant(name(_stencilEnableName), false);
  _stencilFunctionConstant = h->registerConstant(name(_stencilFunctionName), int{KW_GFX_STENCIL_FUNCTION_ALWAYS});
  _stencilRefValueConstant = h->registerConstant(name(_stencilRefValueName), 0u);
  _stencilOpsConstant = h->registerConstant(name(_stencilOpsName), zeroInts);
  _stencilReadMaskConstant = h->registerConstant(name(_stencilReadMaskName), 0xFFFFFFFFu);
  _stencilWriteMaskConstant = h->registerConstant(name(_stencilWriteMaskName), 0xFFFFFFFFu);
  // The per-unit vectors, one entry per texture unit (new four-byte entries 0).
  auto size4 = [units](auto& v) {
    const int old = v.getCount();
    v.setCount(units);
    for (int i = old; i < units; ++i) std::memset(&v.getData()[i], 0, sizeof(v.getData()[i]));
  };
  size4(_textureEnable);
  _textureDimensions.setCount(units);
  _textureWrapFilter.setCount(units);
  size4(_textureFunction);
  size4(_textureFunctionAlpha);
  size4(_textureFunctionColor);
  size4(_textureMatrixEnable);
  _textureBorderColor.setCount(units);
  size4(_textureLodBias);
  size4(_textureMinLod);
  size4(_textureMaxLod);
  size4(_textureAniso);
  // The sampler map gets its size here but no constant is bound to it; resetTextureSamplers fills
  // in its values.
  size4(_textureSamplerMap);
  const uint32_t n = static_cast<uint32_t>(units);
  bind(_textureEnableConstant, _textureEnableName, _textureEnable.getData(), kwConstantTypeBool, n);
  bind(_textureDimensionsConstant, _textureDimensionsName, _textureDimensions.getData(), kwConstantTypeVec4f, n);
  bind(_textureWrapFilterConstant, _textureWrapFilterName, _textureWrapFilter.getData(), kwConstantTypeVec4i, n);
  bind(_textureFunctionConstant, _textureFunctionName, _textureFunction.getData(), kwConstantTypeInt, n);
  bind(_textureFunctionAlphaConstant, _textureFunctionAlphaName, _textureFunctionAlpha.getData(), kwConstantTypeInt, n);
  bind(_textureFunctionColorConstant, _textureFunctionColorName, _textureFunctionColor.getData(), kwConstantTypeInt, n);
  bind(_textureMatrixEnableConstant, _textureMatrixEnableName, _textureMatrixEnable.getData(), kwConstantTypeBool, n);
  bind(_textureBorderColorConstant, _textureBorderColorName, _textureBorderColor.getData(), kwConstantTypeVec4f, n);
  bind(_textureLodBiasConstant, _textureLodBiasName, _textureLodBias.getData(), kwConstantTypeFloat, n);
  bind(_textureMinLodConstant, _textureMinLodName, _textureMinLod.getData(), kwConstantTypeInt, n);
  bind(_textureMaxLodConstant, _textureMaxLodName, _textureMaxLod.getData(), kwConstantTypeInt, n);
  bind(_textureAnisoConstant, _textureAnisoName, _textureAniso.getData(), kwConstantTypeInt, n);
  bind(_textureMatrixConstant, _textureMatrixName, &_matrices[2], kwConstantTypeMatrix, 16);
  _timeConstant = h->registerConstant(name(_timeName), zero);
  _vertexBlendingEnableConstant = h->registerConstant(name(_vertexBlendingEnableName), false);
  _meshSortingModeConstant = h->registerConstant(name(_meshSortingModeName), 0);
  _viewportClippingEnableConstant = h->registerConstant(name(_viewportClippingEnableName), false);
  _viewportSizeConstant = h->registerConstant(name(_viewportSizeName), zero);
  _viewMatrixConstant = h->registerConstant(name(_viewMatrixName), identity);
  _inverseViewMatrixConstant = h->registerConstant(name(_inverseViewMatrixName), identity);
  _eyePointConstant = h->registerConstant(name(_eyePointName), zero);
  _hasBlendIndicesConstant = h->registerConstant(name(_hasBlendIndicesName), false);
  _hasVertexColorConstant = h->registerConstant(name(_hasVertexColorName), false);
  // Runs last, so that the state constants above already have their records when a setting names
  // one of them.
  loadDefaultShaderConstants();
}

// Each attribute under "Gfx/DefaultShaderConstants" names a shader constant and gives its four
// values: an attribute `tint` with the text "1 0 0 1" sets the constant `tint` to (1, 0, 0, 1).
// Without a registry or a helper nothing is loaded.
void kwBaseVisualContext::loadDefaultShaderConstants() {
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  if (registry == nullptr || _shaderConstantHelper == nullptr) return;
  auto* names = static_cast<Core::kwStringRefList*>(Core::kwStringRefList::getClassMetaSafe()->createInstance(
      Core::kwGetMemoryPool(Core::kwPoolIdTemporary)));
  if (names == nullptr) return;
  registry->getAttributeNames("Gfx/DefaultShaderConstants", names);
  for (int i = 0; i < names->getCount(); ++i) {
    const Core::kwStringRef& attribute = (*names)[i];
    Core::kwStackStringBuf<256> path("Gfx/DefaultShaderConstants/@%s", attribute.c_str());
    Core::kwStackStringBuf<256> text;
    Math::kwVec4f value(0.0f, 0.0f, 0.0f, 0.0f);
    // A value that is not four numbers is skipped.
    if (registry->getValue(path.c_str(), text, 0) != 0 || !parseFourFloats(text.c_str(), value)) continue;
    _shaderConstantHelper->setConstant(_shaderConstantHelper->getConstantIndex(attribute), value);
  }
  // The list was made for this call in the temporary pool and is released here; skipped values use
  // `continue` and not `return`, so they still reach this line.
  names->release();
}

}  // namespace Gfx
