/*
 * Runs the audio kit for the engine: it creates and configures the kit's system, feeds it engine
 * memory, files and time, and wraps its objects in engine calls. A context's initialize installs
 * the memory callbacks, obtains a system directly or from the event system, applies the settings
 * and ends in the virtual initializeSystem. After that the kit calls back into the static kitAlloc
 * and kitFile functions, possibly from its own threads, and these find the context through
 * findInstance. The static channel, group and DSP wrappers and kwSound reach the system through
 * currentKitSystem, so before initialize and after shutdown they do nothing or return a fixed
 * fallback. The state shared across threads is the volatile push count, the captured pool pointers
 * and the disk lock.
 */
#include "audio/context/audio_context.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/file.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/text/report.h"

namespace Audio {

namespace {

// The kit mixes by the engine's tick clock (the program's virtual time);
// tests give the kit a clock of their own.
class TickClock final : public ak::Clock {
 public:
  // The shift drops the low tick bits before the division, so the rate must count shifted ticks.
  // With a shift of 4 and a rate of 1000, 48000 ticks become 3000 and read as 3.0 seconds. A rate
  // of 0 reads as time 0 instead of dividing by zero.
  double seconds() override {
    const uint64_t rate = Core::kwSystemTime::getTickRate();
    if (rate == 0) return 0.0;
    return static_cast<double>(Core::kwSystemTime::getTicks() >> Core::kwSystemTime::getShift()) /
           static_cast<double>(rate);
  }
};
// The kit's system is given this object's address, so it has static lifetime and outlives any
// system a context creates.
TickClock gTickClock;

// Null stands for the kit's default; getKit makes that choice on each call.
ak::Kit* gKit = nullptr;

// These two macros expand the same KW_ENUM list, one to strings and one to numbers, so a name and
// its value share an index in both arrays.
#define KW_AUDIO_ENUM_NAME(name, value) #name,
#define KW_AUDIO_ENUM_VALUE(name, value) value,
// The generated function looks the enum up by name before registering it, so repeated calls give
// the same meta enum. The arrays are static because the call passes them on as bare pointers.
#define KW_DEFINE_AUDIO_ENUM_GETTER(NAME)                                                                  \
  Core::kwMetaEnum* register##NAME() {                                                                     \
    if (Core::kwMetaEnum* found = Core::kwFindMetaEnum(#NAME)) return found;                               \
    static const char* const names[] = {KW_ENUM_##NAME(KW_AUDIO_ENUM_NAME)};                               \
    static const int32_t values[] = {KW_ENUM_##NAME(KW_AUDIO_ENUM_VALUE)};                                 \
    return Core::kwMetaEnum::registerEnum(#NAME, names, values, static_cast<int>(sizeof values / sizeof values[0]), \
                                          false, nullptr);                                                 \
  }

// For StreamBufferUnits the arrays come out as "kUnitsBytes", "kUnitsMs" and 0, 1, with a count of
// 2.
KW_DEFINE_AUDIO_ENUM_GETTER(AudioSessionCategory)
KW_DEFINE_AUDIO_ENUM_GETTER(kwDspType)
KW_DEFINE_AUDIO_ENUM_GETTER(StreamBufferUnits)

// The kit's DSP type of each engine DSP type; 0 where the kit has none.
constexpr int kKitDspTypes[] = {
    0,                     // kUnknown
    0,                     // kMixer
    ak::kDspOscillator,    // kOscillator
    ak::kDspLowpass,       // kLowpass
    ak::kDspHighpass,      // kHighpass
    ak::kDspEcho,          // kEcho
    ak::kDspFlange,        // kFlange
    ak::kDspDistortion,    // kDistortion
    ak::kDspNormalize,     // kNormalize
    ak::kDspParamEq,       // kParamEq
    ak::kDspPitchShift,    // kPitchShift
    ak::kDspChorus,        // kChorus
    ak::kDspCompressor,    // kCompressor
    0,                     // kSfxReverb
    ak::kDspLowpassSimple, // kLowpassSimple
    ak::kDspHighpassSimple // kHighpassSimple
};

// A section whose kit allocations count as volatile.
class VolatileSection {
 public:
  // A null context is accepted, so a static wrapper can pass findInstance() unchecked.
  explicit VolatileSection(kwAudioContext* context) : _context(context) {
    if (_context != nullptr) _context->pushVolatileMemory();
  }
  // Popping in the destructor keeps push and pop paired on every return path of the enclosing
  // function.
  ~VolatileSection() {
    if (_context != nullptr) _context->popVolatileMemory();
  }
  // A copy would pop a second time for a single push, and so end another caller's section early.
  VolatileSection(const VolatileSection&) = delete;
  VolatileSection& operator=(const VolatileSection&) = delete;

 private:
  // Not owned; the context has to outlive the section.
  kwAudioContext* _context;
};

ak::ChannelId kit(kwChannelHandle channel) { return kwChannelToKit(channel); }

}  // namespace

// The generated functions have internal linkage, so these three give the header's enum fields
// something they can take the address of.
Core::kwMetaEnum* getAudioSessionCategoryMetaEnum() { return registerAudioSessionCategory(); }
Core::kwMetaEnum* getkwDspTypeMetaEnum() { return registerkwDspType(); }
Core::kwMetaEnum* getStreamBufferUnitsMetaEnum() { return registerStreamBufferUnits(); }

// The iOS class replaces the base default of -1 for _mixerSampleRate with 48000. A positive rate
// matters in initialize, where it displaces the rate the kit reports.
KW_REGISTER_CLASS(kwAudioEventSystemBase, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSound, KW_FIELDS_kwSound)
KW_REGISTER_CLASS(kwAudioContext, KW_FIELDS_kwAudioContext, Core::kwInstantiateAs<kwQuernAudioContext>{})
KW_REGISTER_CLASS(kwQuernAudioContext, KW_FIELDS_kwQuernAudioContext,
                  Core::kwOverride<Core::kwIntMetaField>("_mixerSampleRate", Core::kwDefault(48000)))

void kwRegisterAudioClasses() {
  // The getters return an enum that is already registered, so it does no harm if a field has asked
  // for one earlier.
  getAudioSessionCategoryMetaEnum();
  getkwDspTypeMetaEnum();
  getStreamBufferUnitsMetaEnum();
  kwAudioContext::getClassMetaSafe();
  kwQuernAudioContext::getClassMetaSafe();
  kwSound::getClassMetaSafe();
  kwAudioEventSystemBase::getClassMetaSafe();
}

// ---- The kit ----

ak::Kit* kwAudioContext::getKit() { return gKit != nullptr ? gKit : ak::defaultKit(); }
// Null goes back to the default kit. initialize takes its system from whichever kit is set at that
// moment, so a later change does not touch a system that already exists. The pointer is not owned.
void kwAudioContext::setKit(ak::Kit* kit) { gKit = kit; }

// Null both when there is no context and when the context has no system yet or any more. The
// static wrappers test this one result to cover all of these cases.
ak::System* kwAudioContext::currentKitSystem() {
  kwAudioContext* context = findInstance();
  return context != nullptr ? context->kitSystem() : nullptr;
}

// Lowers the count only while it is above 0. A failed exchange reloads count, so when two threads
// pop at a count of 1, one stores 0 and the other sees 0 and stops. A plain fetch_sub would leave
// -1, and the next push would then open no section.
void kwAudioContext::popVolatileMemory() {
  int count = _volatileMemoryPushCount.load();
  while (count > 0 && !_volatileMemoryPushCount.compare_exchange_weak(count, count - 1)) {
  }
}

// ---- Memory ----

Core::kwMemoryPool* kwAudioContext::selectMemoryPool(unsigned type) const {
  // Later choices override this one. The type bits are tested in a fixed order, so a request
  // carrying both the temporary and the stream-file bit takes the temporary pool, even inside a
  // volatile section.
  int id = Core::kwPoolIdAudio;
  // An open section has no effect unless _useVolatileMemory is set as well.
  if (_volatileMemoryPushCount.load() > 0 && _useVolatileMemory) id = Core::kwPoolIdAudioVolatile;
  if ((type & ak::kMemoryTemporary) != 0) {
    id = Core::kwPoolIdTemporary;
  } else if ((type & ak::kMemorySecondary) != 0) {
    id = Core::kwPoolIdAuxiliary;
  } else if ((type & ak::kMemoryPhysical) != 0) {
    id = Core::kwPoolIdVRAM;
  } else if ((type & (ak::kMemoryStreamFile | ak::kMemoryStreamDecode | ak::kMemoryMixerOutput)) != 0 &&
             _useVolatileMemory) {
    // Stream and mixer memory goes to the volatile pool without any open section; the setting
    // alone decides.
    id = Core::kwPoolIdAudioVolatile;
  }
  // Goes through poolForId and not straight to the global lookup, because the kit may be asking
  // from a thread of its own.
  return poolForId(id);
}

namespace {

struct PoolSetting {
  int id;
  std::string setting;
};
// A local static is built on first use, so names can be set before this file's globals have been
// initialised.
std::vector<PoolSetting>& poolSettings() {
  static std::vector<PoolSetting> settings;
  return settings;
}

}  // namespace

// A pool of 1,048,576 bytes gives 1,048,576 - 65,536 = 983,040. The result is 0 when volatile
// memory is off, or when the pool is missing or has size 0.
uint64_t kwAudioContext::volatileBudget() const {
  if (!_useVolatileMemory) return 0;
  const Core::kwMemoryPool* pool = poolForId(Core::kwPoolIdAudioVolatile);
  if (pool == nullptr || pool->_size == 0) return 0;
  return pool->_size - pool->_size / 16;
}

// A second name for the same id replaces the first, so an id has at most one entry.
void kwAudioContext::setPoolSettingName(int poolId, const char* setting) {
  for (PoolSetting& entry : poolSettings()) {
    if (entry.id != poolId) continue;
    entry.setting = setting != nullptr ? setting : "";
    return;
  }
  poolSettings().push_back({poolId, setting != nullptr ? setting : ""});
}

// Size and setting are independent parts: the brackets appear when at least one is known, and the
// comma when both are. A null pool gives a fixed text, so callers need no check of their own.
std::string kwAudioContext::describePool(Core::kwMemoryPool* pool) {
  if (pool == nullptr) return "no pool";
  std::string text = "the pool \"" + std::string(pool->getName()[0] != '\0' ? pool->getName() : "(unnamed)") + "\"";
  char size[40] = "";
  if (pool->_size > 0) Core::kwMemoryPool::formatGroupedSize(pool->_size, size, sizeof size);
  std::string setting;
  for (const PoolSetting& entry : poolSettings()) {
    // Compares pools and not ids, because several ids may be bound to one pool. When more than one
    // named id matches, the last entry wins.
    if (!entry.setting.empty() && Core::kwGetMemoryPool(entry.id) == pool) setting = entry.setting;
  }
  if (size[0] != '\0' || !setting.empty()) {
    text += " (";
    if (size[0] != '\0') text += std::string(size) + " bytes";
    if (!setting.empty()) text += std::string(size[0] != '\0' ? ", " : "") + "sized by the setting " + setting;
    text += ")";
  }
  return text;
}

// On the owner thread the ordinary lookup is used. Other threads try the captured pools first and
// fall back to the lookup when the id is not among the five or its captured pointer is null.
// Before captureKitPools has run, _ownerThread equals no running thread and the captures are null,
// so every caller ends in the lookup.
Core::kwMemoryPool* kwAudioContext::poolForId(int id) const {
  if (std::this_thread::get_id() != _ownerThread) {
    // The bound must match the lengths of kKitPoolIds and _kitPools, which share their indices.
    for (int i = 0; i < 5; ++i) {
      if (kKitPoolIds[i] != id) continue;
      if (Core::kwMemoryPool* pool = _kitPools[i].load()) return pool;
    }
  }
  return Core::kwGetMemoryPool(id);
}

// Has to run on the thread whose pool bindings the kit should use, because both the thread id and
// the pools are taken from the caller.
void kwAudioContext::captureKitPools() {
  _ownerThread = std::this_thread::get_id();
  for (int i = 0; i < 5; ++i) _kitPools[i].store(Core::kwGetMemoryPool(kKitPoolIds[i]));
}

namespace {

// The first kit allocation a pool refuses is reported with the setting that
// sizes the pool (the pool reports each one itself).
std::atomic<bool> gShortageReported{false};
void reportShortage(Core::kwMemoryPool* pool, unsigned size, unsigned type) {
  // exchange returns the old value, so exactly one caller sees false even when several threads run
  // short together. Nothing here resets the flag, so there is one report per run of the program.
  if (gShortageReported.exchange(true)) return;
  Core::kwReportError("kwAudioContext: the audio kit's %u bytes (memory type 0x%X) find no room in %s; later shortages "
                      "are not reported.",
                      size, type, kwAudioContext::describePool(pool).c_str());
}

}  // namespace

// The kit can ask for memory while no context is registered; the request then takes the plain
// audio pool and the type bits are ignored.
void* kwAudioContext::kitAlloc(unsigned size, unsigned type) {
  kwAudioContext* context = findInstance();
  Core::kwMemoryPool* pool =
      context != nullptr ? context->selectMemoryPool(type) : Core::kwGetMemoryPool(Core::kwPoolIdAudio);
  // Null tells the kit that the allocation failed. Without a pool there is nothing to describe, so
  // no shortage is reported.
  if (pool == nullptr) return nullptr;
  // Requests below 4 bytes are raised to 4: sizes 0 and 3 both ask for 4, while 5 stays 5. The
  // report below still names the size the kit asked for.
  void* block = pool->allocate(size < 4 ? 4 : size);
  if (block == nullptr) reportShortage(pool, size, type);
  return block;
}

void* kwAudioContext::kitRealloc(void* block, unsigned size, unsigned type) {
  kwAudioContext* context = findInstance();
  Core::kwMemoryPool* pool =
      context != nullptr ? context->selectMemoryPool(type) : Core::kwGetMemoryPool(Core::kwPoolIdAudio);
  if (pool == nullptr) return nullptr;
  // The same minimum as in kitAlloc, so a size of 0 resizes to 4 bytes and never reaches the pool
  // as a resize to nothing.
  void* moved = pool->reallocate(block, size < 4 ? 4 : size);
  if (moved == nullptr) reportShortage(pool, size, type);
  return moved;
}

// Finds the pool from the block's address and ignores the type. The choice made at allocation
// cannot be repeated here, since the push count may have changed in between. The iOS context also
// returns its driver data this way.
void kwAudioContext::kitFree(void* block, unsigned) {
  if (block == nullptr) return;
  Core::kwMemoryContext* memory = Core::kwMemoryContext::get();
  Core::kwMemoryPool* pool = memory != nullptr ? memory->findPoolForAddress(block) : nullptr;
  // A block that belongs to no known pool is left alone.
  if (pool != nullptr) pool->free(block);
}

// ---- Files ----

ak::Result kwAudioContext::kitFileOpen(const char* name, int, unsigned* size, void** handle, void** userData) {
  // The outputs are cleared before any check, so every failure path leaves the kit with a null
  // handle. The user data stays null on success too, as the handle carries all the state.
  if (handle != nullptr) *handle = nullptr;
  if (userData != nullptr) *userData = nullptr;
  if (name == nullptr || size == nullptr || handle == nullptr) return ak::kErrFileNotFound;
  kwAudioContext* context = findInstance();
  // Without a context the file object is created with a null pool argument.
  Core::kwMemoryPool* pool = context != nullptr ? context->getMemoryPool() : nullptr;
  auto* file = static_cast<Core::kwFile*>(Core::kwFile::getClassMetaSafe()->createInstance(pool));
  if (file == nullptr) return ak::kErrFileNotFound;
  if (file->open(name, Core::kwFile::kModeRead) != 0) {
    // The object exists although the open failed, so it has to be released here; the kit gets no
    // handle it could close.
    file->release();
    return ak::kErrFileNotFound;
  }
  *size = static_cast<unsigned>(file->getSize() & 0xFFFFFFFFu);
  *handle = file;
  // From here the kit holds the file object, and kitFileClose is what ends it.
  return ak::kOk;
}

// Closes the file and drops the reference taken in kitFileOpen, so the handle must not be used
// again.
ak::Result kwAudioContext::kitFileClose(void* handle, void*) {
  if (handle == nullptr) return ak::kErrInvalidParam;
  auto* file = static_cast<Core::kwFile*>(handle);
  file->close();
  file->release();
  return ak::kOk;
}

ak::Result kwAudioContext::kitFileRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void*) {
  if (handle == nullptr || bytesRead == nullptr) return ak::kErrInvalidParam;
  uint64_t got = 0;
  {
    // The lock is static, so reads of different files also wait for one another.
    std::lock_guard<std::mutex> lock(sDiskLock);
    // Set and cleared under the lock; otherwise one reader finishing could clear the flag while
    // another was still reading.
    sDiskBusy.store(true);
    got = static_cast<Core::kwFile*>(handle)->read(buffer, size);
    sDiskBusy.store(false);
  }
  *bytesRead = static_cast<unsigned>(got);
  // A short read is reported as end of file, but the bytes that did arrive are already counted.
  // Asking for 2048 with 500 left gives 500 in bytesRead and kErrFileEof. A request for exactly
  // the remaining bytes gives kOk.
  return got < size ? ak::kErrFileEof : ak::kOk;
}

ak::Result kwAudioContext::kitFileSeek(void* handle, unsigned position, void*) {
  if (handle == nullptr) return ak::kErrInvalidParam;
  // The file layer's nonzero result is folded into the single code kErrFileBad.
  return static_cast<Core::kwFile*>(handle)->seek(position, 0) == 0 ? ak::kOk : ak::kErrFileBad;
}

ak::Result kwAudioContext::customDspCreate(ak::DspState* state) {
  if (state == nullptr) return ak::kErrInvalidParam;
  // Makes the userData given to createCustomDsp available to the read callback through the DSP's
  // state.
  state->plugindata = ak::dspStateUserData(state);
  return ak::kOk;
}

// ---- Life cycle ----

int kwAudioContext::initialize() {
  // A call on a context that already has a system returns 1 and changes nothing. The same holds
  // after an attempt that failed once _system was set: shutdown has to clear it before another
  // try.
  if (_system != nullptr) return 1;
  _lastKitResult = 0;
  // Comes before memoryInitialize, because from then on kitAlloc may be called from threads that
  // depend on the captured pools.
  captureKitPools();
  ak::Kit* kit = getKit();
  // Installed before any system is created, so that the system's own memory already comes from the
  // engine's pools.
  if (kit->memoryInitialize(nullptr, 0, &kitAlloc, &kitRealloc, &kitFree, 0xFFFFFFFFu) != ak::kOk) return 1;
  ak::System* system = nullptr;
  if (_enableEventSystem) {
    // Drops an event system left over from an earlier attempt before the field is overwritten.
    Core::kwObjectRelease(_eventSystem);
    _eventSystem = static_cast<kwAudioEventSystemBase*>(
        kwAudioEventSystemBase::getClassMetaSafe()->createInstance(getMemoryPool()));
    // The base class's open returns 1, so this path succeeds only with a class that overrides it
    // and also supplies a system object.
    if (_eventSystem == nullptr || _eventSystem->open(_eventSystemCustomFlags) != 0) return 1;
    _system = _eventSystem->getSystemObject();
    system = kitSystem();
    if (system == nullptr) return 1;
  } else {
    if (kit->systemCreate(&system) != ak::kOk || system == nullptr) return 1;
    _system = system;
  }
  // Set before initializeSystem, so the system has the engine's time from its start.
  system->setClock(&gTickClock);
  unsigned version = 0;
  if (system->getVersion(&version) != ak::kOk || version < 0x00044303u) return 1;
  kit->debugSetLevel(0);
  system->setAdvancedOption(_systemCustomFlags);
  if (system->setFileSystem(&kitFileOpen, &kitFileClose, &kitFileRead, &kitFileSeek, nullptr, nullptr, _fileBlockSize) !=
      ak::kOk) {
    return 1;
  }
  if (system->setSoftwareChannels(_softwareChannels) != ak::kOk) return 1;
  // Any value other than kUnitsMs counts as bytes. The default of 16384 is therefore 16384 bytes;
  // with kUnitsMs the same number would mean about 16.4 seconds.
  const unsigned unit = _streamBufferUnits == kUnitsMs ? ak::kTimeUnitMs : ak::kTimeUnitRawBytes;
  if (system->setStreamBufferSize(static_cast<unsigned>(_streamBufferSize), unit) != ak::kOk) return 1;
  unsigned length = 0;
  int count = 0;
  // Asks for the kit's own values to fill in whichever field is not positive. If the kit answers
  // 1024 and 4 while the fields hold 512 and -1, the call below gets 512 and 4. The filled values
  // are stored in the fields, so a later initialize keeps them.
  system->getDSPBufferSize(&length, &count);
  if (_dspBufferSize <= 0) _dspBufferSize = static_cast<int>(length);
  if (_dspBufferCount <= 0) _dspBufferCount = count;
  if (system->setDSPBufferSize(static_cast<unsigned>(_dspBufferSize), _dspBufferCount) != ak::kOk) return 1;
  if (_usePrologic && system->setSpeakerMode(7) != ak::kOk) return 1;
  int rate = 0, format = 0, outputChannels = 0, inputChannels = 0, resampler = 0, bits = 0;
  // Reads the current format first, so that format and resampler can be handed back unchanged
  // while the rate and the input channels are replaced.
  system->getSoftwareFormat(&rate, &format, &outputChannels, &inputChannels, &resampler, &bits);
  if (_mixerSampleRate > 0) rate = _mixerSampleRate;
  system->setSoftwareFormat(rate, format, 0, _maxInputChannels, resampler);
  system->setVolatileBudget(volatileBudget());
  // A virtual call, so the iOS context prepares its driver data before the kit starts. Only a
  // return of exactly 1 counts as failure; an override that returns another nonzero value is taken
  // as success.
  return initializeSystem() == 1 ? 1 : 0;
}

int kwAudioContext::initializeSystem() {
  ak::System* system = kitSystem();
  if (system == nullptr) return 1;
  // -1 leaves the kit's own channel count in place, while 0 is passed on as a real setting.
  if (_hardwareChannels != -1) system->setHardwareChannels(_hardwareChannels);
  unsigned flags = 0;
  if (_useRightHanded) flags |= ak::kInitRightHanded3D;
  if (_useSoftwareLowpassFilter) flags |= ak::kInitSoftwareLowpass;
  if (_disablePs3Dts) flags |= ak::kInitDisableDts;
  // With an event system the start goes through it, since the system came from it. A failure on
  // this path does not set _lastKitResult.
  if (_eventSystem != nullptr) return _eventSystem->init(_maxChannels, flags, _extraDriverData) != 0 ? 1 : 0;
  const ak::Result result = system->init(_maxChannels, flags, _extraDriverData);
  // Kept because the return value says no more than 1; lastKitResult gives the caller the kit's
  // reason.
  if (result != ak::kOk) _lastKitResult = result;
  return result != ak::kOk ? 1 : 0;
}

// The system belongs to whoever created it: with an event system it is closed through that,
// otherwise it is released directly. Calling this without a system is harmless, since both
// branches are skipped.
void kwAudioContext::shutdown() {
  if (_eventSystem != nullptr) {
    _eventSystem->close();
    Core::kwObjectRelease(_eventSystem);
    _eventSystem = nullptr;
  } else if (ak::System* system = kitSystem()) {
    system->release();
  }
  // From here kitSystem returns null, which turns the static wrappers into no-ops and lets
  // initialize run again.
  _system = nullptr;
}

void kwAudioContext::userRelease() {
  // Comes before the base release, so the virtual shutdown runs while the object is still whole
  // and the kit's last frees can be served.
  shutdown();
  kwTSingleton::userRelease();
}

void kwAudioContext::update() {
  // The event system's update stands in for the system's own; the two are not both called here.
  if (_eventSystem != nullptr) {
    _eventSystem->update();
  } else if (ak::System* system = kitSystem()) {
    system->update();
  }
}

void kwAudioContext::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) {
  if (ak::System* system = kitSystem()) system->set3DSettings(dopplerScale, distanceFactor, rolloffScale);
}

void kwAudioContext::set3DListenerCount(int count) {
  if (ak::System* system = kitSystem()) system->set3DNumListeners(count);
}

kwSound* kwAudioContext::createSound(kwSound*& out, const char* name, unsigned fileOffset, unsigned length,
                                     unsigned flags, int suggestedType) {
  // The wrapper is created before the kit sound, so a failure here leaves nothing in the kit to
  // undo. This failure does not change _lastKitResult.
  out = static_cast<kwSound*>(kwSound::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (out == nullptr) return nullptr;
  ak::CreateSoundInfo info;
  info.cbsize = sizeof info;
  info.length = length;
  info.fileoffset = fileOffset;
  info.suggestedsoundtype = suggestedType;
  unsigned mode = ak::kModeLowMemory | ak::kModeHardware;
  // Each pair always sets one of its two bits, so looping and 2D or 3D are explicit and never left
  // to a kit default.
  mode |= (flags & kSoundCreateLoop) != 0 ? ak::kModeLoopNormal : ak::kModeLoopOff;
  mode |= (flags & kSoundCreate3D) != 0 ? ak::kMode3D : ak::kMode2D;
  if ((flags & kSoundCreateCompressed) != 0) {
    mode &= ~static_cast<unsigned>(ak::kModeLoopBidi | ak::kModeCreateStream | ak::kModeCreateCompressedSample);
    mode |= ak::kModeCreateCompressedSample;
  }
  // Applied after the compressed sample: a stream is never one.
  if ((flags & kSoundCreateStream) != 0) {
    // With flags 0xC, stream and compressed together, the compressed bit set above is removed and
    // the mode ends as a non-blocking stream.
    mode &= ~static_cast<unsigned>(ak::kModeCreateStream | ak::kModeCreateCompressedSample | ak::kModeNonBlocking);
    mode |= ak::kModeCreateStream | ak::kModeNonBlocking;
  }
  if ((flags & kSoundCreateLinearRolloff) != 0) mode |= ak::kMode3DLinearRolloff;
  ak::System* system = kitSystem();
  ak::Sound* sound = nullptr;
  const ak::Result result = system != nullptr ? system->createSound(name, mode, &info, &sound) : ak::kErrUninitialized;
  // A kit that answers kOk but hands over no sound is recorded as kErrBadCommand, so 0 here always
  // means that a sound exists. Without a system the result is kErrUninitialized.
  _lastKitResult = result != ak::kOk || sound == nullptr ? (result != ak::kOk ? result : ak::kErrBadCommand) : 0;
  if (_lastKitResult != 0) {
    // _sound is still null at this point, so releasing the wrapper makes no call into the kit.
    out->release();
    out = nullptr;
    return nullptr;
  }
  // The wrapper now owns the kit sound and releases it in userRelease. For a stream, success here
  // does not mean it is ready, because it opens in the background; getOpenState and getOpenResult
  // tell how that went.
  out->_sound = sound;
  return out;
}

void* kwAudioContext::createDsp(kwDspType type) {
  const int index = static_cast<int>(type);
  // type may hold a number outside the enum, and the table is indexed with it directly. A new
  // enumerator needs a table entry at the same position, or this check rejects it.
  if (index < 0 || index >= static_cast<int>(sizeof kKitDspTypes / sizeof kKitDspTypes[0])) return nullptr;
  const int kitType = kKitDspTypes[index];
  ak::System* system = kitSystem();
  // kEcho, 5, finds kDspEcho and goes on; kMixer and kSfxReverb find 0 and give null without
  // asking the kit.
  if (kitType == 0 || system == nullptr) return nullptr;
  // Stays open until the return expression has been evaluated, so the memory the kit takes while
  // creating the unit is counted as volatile.
  VolatileSection section(this);
  ak::Dsp* dsp = nullptr;
  return system->createDSPByType(kitType, &dsp) == ak::kOk ? dsp : nullptr;
}

void* kwAudioContext::createCustomDsp(ak::DspReadCallback read, void* userData) {
  ak::System* system = kitSystem();
  if (system == nullptr) return nullptr;
  ak::DspDescription description;
  std::strncpy(description.name, "kwAudioContext", sizeof description.name - 1);
  description.version = 0x70700;
  description.channels = 0;
  // Runs when the kit creates the unit and moves the userdata set below into the unit's state.
  description.create = &customDspCreate;
  description.read = read;
  description.userdata = userData;
  VolatileSection section(this);
  ak::Dsp* dsp = nullptr;
  return system->createDSP(&description, &dsp) == ak::kOk ? dsp : nullptr;
}

// Returns the connection the kit made and not the unit; the caller already has the unit.
void* kwAudioContext::addSystemDsp(void* dsp) {
  ak::System* system = kitSystem();
  ak::Connection* connection = nullptr;
  if (system == nullptr || system->addDSP(static_cast<ak::Dsp*>(dsp), &connection) != ak::kOk) return nullptr;
  return connection;
}

void* kwAudioContext::createChannelGroup(const char* name) {
  ak::System* system = kitSystem();
  ak::ChannelGroup* group = nullptr;
  if (system == nullptr || system->createChannelGroup(name, &group) != ak::kOk) return nullptr;
  return group;
}

void* kwAudioContext::getMasterChannelGroup() {
  ak::System* system = kitSystem();
  ak::ChannelGroup* group = nullptr;
  if (system == nullptr || system->getMasterChannelGroup(&group) != ak::kOk) return nullptr;
  return group;
}

void* kwAudioContext::createSoundGroup(const char* name) {
  ak::System* system = kitSystem();
  ak::SoundGroup* group = nullptr;
  if (system == nullptr || system->createSoundGroup(name, &group) != ak::kOk) return nullptr;
  return group;
}

void* kwAudioContext::getMasterSoundGroup() {
  ak::System* system = kitSystem();
  ak::SoundGroup* group = nullptr;
  if (system == nullptr || system->getMasterSoundGroup(&group) != ak::kOk) return nullptr;
  return group;
}

// ---- Static operations ----

int kwAudioContext::mapSpeakerIndex(int index) {
  // Indices 0 to 8 pass through unchanged. Of the rest, 10 becomes the null speaker, 11 becomes 6
  // and 12 becomes 7, while 9 and anything out of range, such as -1 or 13, fall back to 0.
  if (index >= 0 && index <= 8) return index;
  switch (index) {
    case 9:
      return 0;
    case 10:
      return ak::kSpeakerNull;
    case 11:
      return 6;
    case 12:
      return 7;
    default:
      return 0;
  }
}

void kwAudioContext::releaseDsp(void* dsp) {
  if (ak::System* s = currentKitSystem()) s->dspRelease(static_cast<ak::Dsp*>(dsp));
}
void kwAudioContext::setDspBypass(void* dsp, bool bypass) {
  if (ak::System* s = currentKitSystem()) s->dspSetBypass(static_cast<ak::Dsp*>(dsp), bypass);
}
void kwAudioContext::setDspParameter(void* dsp, int index, float value) {
  ak::System* s = currentKitSystem();
  if (s == nullptr) return;
  // Counts what the kit allocates during the change as volatile, as creating the unit does.
  VolatileSection section(findInstance());
  s->dspSetParameter(static_cast<ak::Dsp*>(dsp), index, value);
}
// A result of 0 can be the real value or a failed query; the caller cannot tell them apart.
float kwAudioContext::getDspParameter(void* dsp, int index) {
  ak::System* s = currentKitSystem();
  float value = 0.0f;
  if (s == nullptr || s->dspGetParameter(static_cast<ak::Dsp*>(dsp), index, &value) != ak::kOk) return 0.0f;
  return value;
}
void kwAudioContext::stopChannel(kwChannelHandle channel) {
  if (ak::System* s = currentKitSystem()) s->channelStop(kit(channel));
}
void kwAudioContext::setChannelPaused(kwChannelHandle channel, bool paused) {
  if (ak::System* s = currentKitSystem()) s->channelSetPaused(kit(channel), paused);
}
// False also covers an invalid channel or a missing system, so it does not prove that the channel
// is running.
bool kwAudioContext::getChannelPaused(kwChannelHandle channel) {
  ak::System* s = currentKitSystem();
  bool paused = false;
  if (s == nullptr || s->channelGetPaused(kit(channel), &paused) != ak::kOk) return false;
  return paused;
}
void kwAudioContext::setChannelVolume(kwChannelHandle channel, float volume) {
  if (ak::System* s = currentKitSystem()) s->channelSetVolume(kit(channel), volume);
}
float kwAudioContext::getChannelVolume(kwChannelHandle channel) {
  ak::System* s = currentKitSystem();
  float volume = 0.0f;
  if (s == nullptr || s->channelGetVolume(kit(channel), &volume) != ak::kOk) return 0.0f;
  return volume;
}
void kwAudioContext::setChannelFrequency(kwChannelHandle channel, float hz) {
  if (ak::System* s = currentKitSystem()) s->channelSetFrequency(kit(channel), hz);
}
float kwAudioContext::getChannelFrequency(kwChannelHandle channel) {
  ak::System* s = currentKitSystem();
  float hz = 0.0f;
  if (s == nullptr || s->channelGetFrequency(kit(channel), &hz) != ak::kOk) return 0.0f;
  return hz;
}
void kwAudioContext::setChannelPriority(kwChannelHandle channel, int priority) {
  if (ak::System* s = currentKitSystem()) s->channelSetPriority(kit(channel), priority);
}
void kwAudioContext::setChannelPositionMs(kwChannelHandle channel, unsigned ms) {
  // The unit is fixed to milliseconds here and in getChannelPositionMs, so a value read from one
  // can be given back to the other.
  if (ak::System* s = currentKitSystem()) s->channelSetPosition(kit(channel), ms, ak::kTimeUnitMs);
}
unsigned kwAudioContext::getChannelPositionMs(kwChannelHandle channel) {
  ak::System* s = currentKitSystem();
  unsigned ms = 0;
  if (s == nullptr || s->channelGetPosition(kit(channel), &ms, ak::kTimeUnitMs) != ak::kOk) return 0;
  return ms;
}
void kwAudioContext::setChannelGroup(kwChannelHandle channel, void* group) {
  if (ak::System* s = currentKitSystem()) s->channelSetChannelGroup(kit(channel), static_cast<ak::ChannelGroup*>(group));
}
void kwAudioContext::setChannelSpeakerMix(kwChannelHandle channel, float frontLeft, float frontRight, float centre,
                                          float lowFrequency, float backLeft, float backRight, float sideLeft,
                                          float sideRight) {
  // The array's order is the kit's speaker order, so the parameters must keep these positions.
  // With a kSpeakerCount below eight this would not compile.
  const float levels[ak::kSpeakerCount] = {frontLeft, frontRight, centre, lowFrequency, backLeft, backRight, sideLeft, sideRight};
  if (ak::System* s = currentKitSystem()) s->channelSetSpeakerMix(kit(channel), levels);
}
void kwAudioContext::setChannelSpeakerLevels(kwChannelHandle channel, int speaker, const float* levels, int count) {
  // The same mapping is used when reading the levels, so index 11 sets and reads kit speaker 6.
  if (ak::System* s = currentKitSystem()) s->channelSetSpeakerLevels(kit(channel), mapSpeakerIndex(speaker), levels, count);
}
void kwAudioContext::getChannelSpeakerLevels(kwChannelHandle channel, int speaker, float* levels, int count) {
  if (ak::System* s = currentKitSystem()) s->channelGetSpeakerLevels(kit(channel), mapSpeakerIndex(speaker), levels, count);
}
void* kwAudioContext::addChannelDsp(kwChannelHandle channel, void* dsp) {
  ak::System* s = currentKitSystem();
  ak::Connection* connection = nullptr;
  if (s == nullptr || s->channelAddDSP(kit(channel), static_cast<ak::Dsp*>(dsp), &connection) != ak::kOk) return nullptr;
  return connection;
}
bool kwAudioContext::isChannelPlaying(kwChannelHandle channel) {
  ak::System* s = currentKitSystem();
  bool playing = false;
  if (s == nullptr || s->channelIsPlaying(kit(channel), &playing) != ak::kOk) return false;
  return playing;
}
bool kwAudioContext::isChannelSoftwareMixed(kwChannelHandle channel) {
  ak::System* s = currentKitSystem();
  unsigned mode = 0;
  if (s == nullptr || s->channelGetMode(kit(channel), &mode) != ak::kOk) return false;
  // Answers for the channel as it is now, from its current mode bits, and not from the flags its
  // sound was created with.
  return (mode & ak::kModeSoftware) != 0;
}
void kwAudioContext::setChannelLoopCount(kwChannelHandle channel, int count) {
  if (ak::System* s = currentKitSystem()) s->channelSetLoopCount(kit(channel), count);
}
void kwAudioContext::setChannelGroupVolume(void* group, float volume) {
  if (ak::System* s = currentKitSystem()) s->channelGroupSetVolume(static_cast<ak::ChannelGroup*>(group), volume);
}
float kwAudioContext::getChannelGroupVolume(void* group) {
  ak::System* s = currentKitSystem();
  float volume = 0.0f;
  if (s == nullptr || group == nullptr || s->channelGroupGetVolume(static_cast<ak::ChannelGroup*>(group), &volume) != ak::kOk) {
    return 0.0f;
  }
  return volume;
}
void kwAudioContext::setChannelGroupPitch(void* group, float pitch) {
  if (ak::System* s = currentKitSystem()) {
    // A negative pitch is raised to 0, so -0.5 reaches the kit as 0.
    s->channelGroupSetPitch(static_cast<ak::ChannelGroup*>(group), pitch < 0.0f ? 0.0f : pitch);
  }
}
void kwAudioContext::addChannelGroupChild(void* parent, void* child) {
  if (ak::System* s = currentKitSystem()) {
    s->channelGroupAddGroup(static_cast<ak::ChannelGroup*>(parent), static_cast<ak::ChannelGroup*>(child));
  }
}
void* kwAudioContext::addChannelGroupDsp(void* group, void* dsp) {
  ak::System* s = currentKitSystem();
  ak::Connection* connection = nullptr;
  if (s == nullptr ||
      s->channelGroupAddDSP(static_cast<ak::ChannelGroup*>(group), static_cast<ak::Dsp*>(dsp), &connection) != ak::kOk) {
    return nullptr;
  }
  return connection;
}
void kwAudioContext::releaseSoundGroup(void* group) {
  if (ak::System* s = currentKitSystem()) s->soundGroupRelease(static_cast<ak::SoundGroup*>(group));
}
void kwAudioContext::setSoundGroupMaxAudible(void* group, int count) {
  if (ak::System* s = currentKitSystem()) s->soundGroupSetMaxAudible(static_cast<ak::SoundGroup*>(group), count);
}
void kwAudioContext::setSoundGroupMaxAudibleBehavior(void* group, int behavior) {
  // 3 and above fall back to 0, while 2 stays 2; negative values are passed on unchanged.
  if (behavior >= 3) behavior = 0;
  if (ak::System* s = currentKitSystem()) s->soundGroupSetMaxAudibleBehavior(static_cast<ak::SoundGroup*>(group), behavior);
}
void kwAudioContext::setSoundGroupMuteFadeSpeed(void* group, float seconds) {
  if (ak::System* s = currentKitSystem()) s->soundGroupSetMuteFadeSpeed(static_cast<ak::SoundGroup*>(group), seconds);
}

// ---- Sounds ----

void kwSound::userRelease() {
  // When the context has already shut down there is no system to call, and the pointer is simply
  // dropped.
  if (_sound != nullptr) {
    if (ak::System* s = kwAudioContext::currentKitSystem()) s->soundRelease(static_cast<ak::Sound*>(_sound));
    _sound = nullptr;
  }
  Core::kwObject::userRelease();
}

// Starting paused lets the caller set volume or position through the channel before anything is
// heard. _channel changes on success only; after a failure it still names the channel of the
// previous play, if there was one.
int kwSound::play(bool paused) {
  ak::System* s = kwAudioContext::currentKitSystem();
  ak::ChannelId channel = 0;
  if (s == nullptr || _sound == nullptr ||
      s->playSound(ak::kChannelFree, static_cast<ak::Sound*>(_sound), paused, &channel) != ak::kOk) {
    return 1;
  }
  _channel = kwChannelFromKit(channel);
  return 0;
}

kwSound* kwSound::getSubSound(int index) {
  ak::System* s = kwAudioContext::currentKitSystem();
  ak::Sound* sub = nullptr;
  if (s == nullptr || _sound == nullptr || s->soundGetSubSound(static_cast<ak::Sound*>(_sound), index, &sub) != ak::kOk ||
      sub == nullptr) {
    return nullptr;
  }
  // Created only once the kit has delivered the sub-sound, so a failed query costs no object. Each
  // call makes a new wrapper, even for the same index, and its userRelease will pass the sub-sound
  // to the kit's release.
  auto* out = static_cast<kwSound*>(getClassMetaSafe()->createInstance(getMemoryPool()));
  if (out != nullptr) out->_sound = sub;
  return out;
}

// 0 also stands for a sound that is not set or a query the kit refuses.
unsigned kwSound::getLengthMs() {
  ak::System* s = kwAudioContext::currentKitSystem();
  unsigned ms = 0;
  if (s == nullptr || _sound == nullptr || s->soundGetLength(static_cast<ak::Sound*>(_sound), &ms, ak::kTimeUnitMs) != ak::kOk) {
    return 0;
  }
  return ms;
}

int kwSound::getNumSubSounds() {
  ak::System* s = kwAudioContext::currentKitSystem();
  int count = 0;
  if (s == nullptr || _sound == nullptr || s->soundGetNumSubSounds(static_cast<ak::Sound*>(_sound), &count) != ak::kOk) {
    return 0;
  }
  return count;
}

void kwSound::setSoundGroup(void* soundGroup) {
  ak::System* s = kwAudioContext::currentKitSystem();
  if (s != nullptr && _sound != nullptr) s->soundSetSoundGroup(static_cast<ak::Sound*>(_sound), static_cast<ak::SoundGroup*>(soundGroup));
}

// Negative states, like those of 7 or more, are turned into 2, so callers can rely on a range of 0
// to 6.
int kwSound::getOpenState() {
  ak::System* s = kwAudioContext::currentKitSystem();
  int state = 0;
  if (s == nullptr || _sound == nullptr ||
      s->soundGetOpenState(static_cast<ak::Sound*>(_sound), &state, nullptr, nullptr) != ak::kOk || state < 0 ||
      state >= 7) {
    return 2;
  }
  return state;
}

int kwSound::getOpenResult() {
  ak::System* s = kwAudioContext::currentKitSystem();
  ak::Result result = ak::kOk;
  // An error and not kOk, so a missing sound or system is not mistaken for an open that went well.
  if (s == nullptr || _sound == nullptr) return ak::kErrInvalidHandle;
  // Two results are in play: the returned one says whether the query worked, and result holds the
  // outcome of the open itself.
  if (s->soundGetOpenResult(static_cast<ak::Sound*>(_sound), &result) != ak::kOk) return ak::kErrInvalidHandle;
  return result;
}

// ---- The iOS context ----

int kwQuernAudioContext::initializeSystem() {
  Core::kwMemoryPool* pool = getMemoryPool();
  // Falls back to the audio pool when the context was created without one of its own.
  if (pool == nullptr) pool = Core::kwGetMemoryPool(Core::kwPoolIdAudio);
  // If there is no pool or no room, data stays null and the start goes on without a driver block.
  auto* data = pool != nullptr ? static_cast<kwAudioDriverData*>(pool->callocate(1, sizeof(kwAudioDriverData))) : nullptr;
  if (data != nullptr) {
    // The kit always gets solo ambient sound, whatever the class-wide
    // category says.
    data->category = kSoloAmbientSound;
  }
  _driverData = data;
  // The base initializeSystem hands this field to the kit, so it must be set before the call
  // below. It points to the same block as _driverData, which is the one that shutdown frees.
  _extraDriverData = data;
  return kwAudioContext::initializeSystem();
}

void kwQuernAudioContext::shutdown() {
  if (_driverData != nullptr) {
    kwAudioContext::kitFree(_driverData, 0);
    _driverData = nullptr;
    // Cleared together with _driverData, since both named the same block.
    _extraDriverData = nullptr;
  }
  kwAudioContext::shutdown();
}

// False also when there is no system or the kit refuses the query.
bool kwQuernAudioContext::isOtherAudioPlaying() {
  ak::System* s = kitSystem();
  bool playing = false;
  if (s == nullptr || s->isOtherAudioPlaying(&playing) != ak::kOk) return false;
  return playing;
}

void kwQuernAudioContext::setDuckOtherAudio(bool duck) {
  if (ak::System* s = kitSystem()) s->setDuckOtherAudio(duck);
}

void kwQuernAudioContext::setMixWithOtherAudio(bool mix) {
  if (ak::System* s = kitSystem()) s->setMixWithOtherAudio(mix);
}

void kwQuernAudioContext::restoreAudioSession() {
  if (ak::System* s = kitSystem()) s->restoreAudioSession();
}

}  // namespace Audio
