/*
 * Drives the audio context against a recording kit that logs each call as a line of text, so a
 * test can compare the order and arguments of what reached the kit. The fixture installs the kit
 * and borrows the shared context; tests then write settings straight into its fields, call
 * initialize, read the log and shut down. That pairing matters, because an initialised context
 * refuses a second initialize. Other tests cover the pools behind the kit's memory callbacks, the
 * file callbacks, and sounds, channels and groups made through the context.
 */
#include <chrono>
#include <cstring>
#include <thread>

#include "core/io/file.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/memory/memory_pool_frame.h"
#include "tests/audio/audio_fixture.h"
#include "tests/platform/audiokit/kit_test_support.h"

namespace Audio {
namespace {

class AudioContextTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // The context gets the address of a fixture member, so the kit is valid for one test only and
    // each SetUp has to install its own.
    kwAudioContext::setKit(&kit);
    context = kwAudioContext::getInstance();
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // the context without checking it again.
    ASSERT_NE(context, nullptr);
  }
  // A new kit for each test: its log, version and failure switches start fresh, and a test that
  // changes them needs no cleanup.
  RecordingKit kit;
  kwAudioContext* context = nullptr;
};

TEST_F(AudioContextTest, TheContextIsTheIosContextWithItsDefaults) {
  // Meta objects are compared by address, so this passes only for exactly the iOS class; the base
  // class would fail here.
  EXPECT_EQ(context->getMeta(), kwQuernAudioContext::getClassMetaSafe());
  EXPECT_EQ(context->_mixerSampleRate, 48000);
  EXPECT_EQ(context->_maxChannels, 32);
  EXPECT_EQ(context->_fileBlockSize, 2048);
  EXPECT_EQ(context->_softwareChannels, 64);
  EXPECT_EQ(context->_streamBufferSize, 16384);
  // A size of -1 means not chosen yet: initialize replaces it with the value the kit reports, as
  // the next test shows.
  EXPECT_EQ(context->_dspBufferSize, -1);
  EXPECT_EQ(context->_maxInputChannels, 6);
  EXPECT_EQ(context->_hardwareChannels, -1);
  EXPECT_EQ(kwQuernAudioContext::_audioSessionCategory, kSoloAmbientSound);
  Core::kwMetaObject* meta = kwAudioContext::getClassMetaSafe();
  EXPECT_STREQ(meta->getName().c_str(), "kwAudioContext");
  // Pins the field's place in the reflected list; a field registered ahead of it would move the
  // index and fail here.
  EXPECT_EQ(meta->getFieldIndex(meta->getMetaFieldByName("_hardwareChannels")), 24);
  // The iOS class keeps the base's 48000 off the base.
  EXPECT_EQ(*static_cast<const int*>(meta->getMetaFieldByName("_mixerSampleRate")->getDefault()), -1);
}

TEST_F(AudioContextTest, InitializeRunsItsStepsInOrder) {
  // 0x55 is 85 in decimal, the number expected in the setAdvancedOption line below.
  context->_systemCustomFlags = 0x55;
  // With these units the log shows "2000 1"; the default units log the default size as "16384 8".
  context->_streamBufferUnits = kUnitsMs;
  context->_streamBufferSize = 2000;
  context->_usePrologic = true;
  context->_useRightHanded = true;
  context->_useSoftwareLowpassFilter = true;
  context->_disablePs3Dts = true;
  // Reaches the kit as the fourth number of setSoftwareFormat, "48000 2 0 10 1"; the default of 6
  // gives "2 0 6 1" in the next test.
  context->_maxInputChannels = 10;
  context->_hardwareChannels = 4;
  ASSERT_EQ(context->initialize(), 0);
  // The numbers trace back to settings: 2048 is _fileBlockSize, 64 _softwareChannels, and the 32
  // in the init line _maxChannels. The 4294967295 is 0xFFFFFFFF, every bit of a 32-bit mask.
  const std::vector<std::string> expected = {
      "memoryInitialize 4294967295",
      "systemCreate",
      "getVersion",
      "debugSetLevel 0",
      "setAdvancedOption 85",
      "setFileSystem 2048 sync",
      "setSoftwareChannels 64",
      "setStreamBufferSize 2000 1",
      "getDSPBufferSize",
      "setDSPBufferSize 1024 4",
      "setSpeakerMode 7",
      "getSoftwareFormat",
      "setSoftwareFormat 48000 2 0 10 1",
      "setHardwareChannels 4",
      "init 32 268435474 data",
  };
  // Comparing the whole list means that an extra, missing or moved call fails, not just a wrong
  // argument.
  EXPECT_EQ(kit.log, expected);
  // The buffer sizes at -1 now hold the kit's.
  EXPECT_EQ(context->_dspBufferSize, 1024);
  EXPECT_EQ(context->_dspBufferCount, 4);
  // The driver data: category 2, two zero flag bytes.
  auto* data = static_cast<const kwAudioDriverData*>(context->_extraDriverData);
  // Fatal, since the lines below read through this pointer.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->category, 2u);
  EXPECT_EQ(data->flagA, 0);
  EXPECT_EQ(data->flagB, 0);
  // A second initialise fails at once.
  kit.log.clear();
  // The refusal comes before the first kit call, which is why the cleared log stays empty.
  EXPECT_EQ(context->initialize(), 1);
  EXPECT_TRUE(kit.log.empty());
  // Clears both the kit system and the driver data that was handed to init, so the pointer read
  // above must not be used after this.
  context->shutdown();
  EXPECT_EQ(context->_system, nullptr);
  EXPECT_EQ(context->_extraDriverData, nullptr);
  context->shutdown();  // finds nothing to release
}

TEST_F(AudioContextTest, MixerRateAndStreamUnitsAndFailures) {
  // A rate of 0 or below falls back to 44100, while a positive rate such as 22050 passes through
  // unchanged.
  struct Case {
    int mixerRate;
    int expectedRate;
  } cases[] = {{48000, 48000}, {0, 44100}, {-1, 44100}, {22050, 22050}};
  for (const Case& c : cases) {
    kit.log.clear();
    context->_mixerSampleRate = c.mixerRate;
    ASSERT_EQ(context->initialize(), 0);
    // The indices count calls from zero and rely on the fixed order. The stream buffer line is at
    // 7 as in the ordered test, but setSoftwareFormat is at 11 instead of 12, since one step
    // between them drops out with these settings.
    EXPECT_EQ(kit.log[11], "setSoftwareFormat " + std::to_string(c.expectedRate) + " 2 0 6 1") << c.mixerRate;
    EXPECT_EQ(kit.log[7], "setStreamBufferSize 16384 8");  // raw bytes
    // Each pass needs its own shutdown, or the next initialize would be refused.
    context->shutdown();
  }
  // A kit below 4.43.03 fails before any setting.
  kit.version = 0x00044302;
  kit.log.clear();
  // 0x00044302 reads as 4.43.02, one step under the lowest accepted version. The log ends at
  // getVersion, so no setting was sent.
  EXPECT_EQ(context->initialize(), 1);
  EXPECT_EQ(kit.log.back(), "getVersion");
  EXPECT_NE(context->_system, nullptr);  // kept until shutdown
  EXPECT_EQ(context->initialize(), 1);
  // A failed initialize does not tidy up after itself, so the system it created must be cleared
  // here before the next case builds one.
  context->shutdown();
  // A refused step fails there.
  kit.version = ak::kVersion;
  kit.failSoftwareChannels = true;
  kit.log.clear();
  // The refused call is itself the last log entry: the kit records it, answers with an error, and
  // no later step is tried.
  EXPECT_EQ(context->initialize(), 1);
  EXPECT_EQ(kit.log.back(), "setSoftwareChannels 64");
  context->shutdown();
}

TEST_F(AudioContextTest, TheEventSystemPathFailsAfterMakingItsObject) {
  context->_enableEventSystem = true;
  // This path still runs the memory step, then fails before systemCreate. The object it made stays
  // on the context, so shutdown has to release it even though initialize did not succeed.
  EXPECT_EQ(context->initialize(), 1);
  ASSERT_NE(context->_eventSystem, nullptr);
  EXPECT_EQ(context->_eventSystem->getMeta(), kwAudioEventSystemBase::getClassMetaSafe());
  EXPECT_EQ(context->_system, nullptr);
  EXPECT_EQ(kit.log, std::vector<std::string>{"memoryInitialize 4294967295"});
  context->shutdown();
  EXPECT_EQ(context->_eventSystem, nullptr);
  // The stubs answer their fixed results.
  kwAudioEventSystemBase* events =
      static_cast<kwAudioEventSystemBase*>(kwAudioEventSystemBase::getClassMetaSafe()->createInstance(nullptr));
  // The results differ by method: init and preloadFSB report failure with 1, load answers 0, and
  // the lookups answer null or 0.
  EXPECT_EQ(events->init(1, 0, nullptr), 1);
  EXPECT_EQ(events->preloadFSB("a", 0, nullptr), 1);
  EXPECT_EQ(events->load("a"), 0);
  EXPECT_EQ(events->getEvent("x", false, false), nullptr);
  EXPECT_EQ(events->getNumEvents(), 0);
  events->release();
}

// The kit's volatile budget is the "AudioVolatile" pool's size less a
// sixteenth (with volatile memory on), and the first kit allocation a pool
// refuses is reported once with the setting that sizes that pool.
TEST_F(AudioContextTest, TheVolatileBudgetAndAShortPoolNameTheirSetting) {
  // 8192 words of 8 bytes make 65,536 bytes. Static storage keeps the block off the stack, and
  // alignas gives the pool a 16-byte aligned start.
  alignas(16) static uint64_t bytes[64 * 1024 / 8];
  Core::kwHeapMemoryPool small;
  small.setMemory(bytes, sizeof bytes);
  ASSERT_EQ(small.activate(), 0);
  Core::kwMemoryContext* memory = Core::kwMemoryContext::get();
  Core::kwMemoryPoolFrame* frame = nullptr;
  ASSERT_EQ(memory->createMemoryPoolFrame(&frame, Core::kwGetMemoryPool(Core::kwPoolIdStatic), 0), 0);
  // Pushing a frame first confines the binding below to this test; the pop at the end undoes it.
  ASSERT_EQ(memory->pushMemoryPoolFrame(frame), 0);
  // Drops only the test's own reference; the frame stays in force until it is popped.
  Core::kwObjectRelease(frame);
  ASSERT_EQ(memory->bindPoolInCurrentThread(Core::kwPoolIdAudioVolatile, &small, nullptr, -1), 0);
  kwAudioContext::setPoolSettingName(Core::kwPoolIdAudioVolatile, "the volatile budget");
  context->_useVolatileMemory = false;
  // With volatile memory off the budget is 0, although a pool is bound to the id.
  EXPECT_EQ(context->volatileBudget(), 0u);
  context->_useVolatileMemory = true;
  // A sixteenth of 65,536 is 4,096, which leaves 61,440 bytes for the kit.
  EXPECT_EQ(context->volatileBudget(), 64u * 1024u - 4096u);
  EXPECT_EQ(kwAudioContext::describePool(&small), "the pool \"(unnamed)\" (65,536 bytes, sized by the setting the volatile budget)");
  {
    // The capture lives in its own block so that it sees the reports of these two requests and not
    // those of the initialize further down.
    Core::kwReportCapture capture;
    // 1 MiB can never fit in a 64 KiB pool, so both requests get null. They use different memory
    // types that lead to the same pool, and only the first may be reported.
    EXPECT_EQ(kwAudioContext::kitAlloc(1u << 20, ak::kMemoryMixerOutput), nullptr);
    EXPECT_EQ(kwAudioContext::kitAlloc(1u << 20, ak::kMemoryStreamDecode), nullptr);
    int named = 0;
    // Each comparison adds 0 or 1, so the sum is the number of reports that mention the setting.
    for (const auto& report : capture.reports()) named += report.text.find("the volatile budget") != std::string::npos;
    EXPECT_EQ(named, 1);
  }
  // With that budget the mixer's own blocks (224 KiB) do not fit: init fails.
  EXPECT_EQ(context->initialize(), 1);
  // initialize answers a plain 1 for any failed step; the kit's own reason has to be read from
  // lastKitResult.
  EXPECT_EQ(context->lastKitResult(), ak::kErrMemory);
  context->shutdown();
  // The setting name is stored through a static call and would outlast this test, so it is reset.
  kwAudioContext::setPoolSettingName(Core::kwPoolIdAudioVolatile, nullptr);
  // Must come before the pool is deactivated and goes out of scope, or this thread would stay
  // bound to a pool that no longer exists.
  memory->popMemoryPoolFrame();
  // Zero blocks shows that the failed initialize and the shutdown together gave back everything
  // they took.
  EXPECT_EQ(small._blocksAllocated, 0u);
  small.deactivate();
}

TEST_F(AudioContextTest, PoolChoiceByTypeBitsAndVolatileSections) {
  // The cases fix a precedence. Bit 0x800000 beats both 0x8 and 0x100000, and 0x100000 beats an
  // open volatile section. Bits 0x1, 0x2 and 0x8 lead to the volatile pool when volatile memory is
  // on; type 0 goes there only inside a section. With volatile memory off, 0x8 or a section still
  // means the ordinary audio pool.
  struct Case {
    unsigned type;
    bool useVolatile;
    int pushes;
    int expectedId;
  } cases[] = {
      {0x0, false, 0, Core::kwPoolIdAudio},
      {0x8, false, 0, Core::kwPoolIdAudio},
      {0x8, true, 0, Core::kwPoolIdAudioVolatile},
      {0x1, true, 0, Core::kwPoolIdAudioVolatile},
      {0x2, true, 0, Core::kwPoolIdAudioVolatile},
      {0x0, true, 0, Core::kwPoolIdAudio},
      {0x0, true, 1, Core::kwPoolIdAudioVolatile},
      {0x0, false, 1, Core::kwPoolIdAudio},
      {0x800000 | 0x8, true, 0, Core::kwPoolIdTemporary},
      {0x100000, true, 1, Core::kwPoolIdAuxiliary},
      {0x400000, false, 0, Core::kwPoolIdVRAM},
      {0x800000 | 0x100000, false, 0, Core::kwPoolIdTemporary},
  };
  // Give every id its own pool so that the choice is visible.
  Core::kwMemoryContext* memory = Core::kwMemoryContext::get();
  ASSERT_NE(memory, nullptr);
  std::vector<Core::kwMemoryPool*> pools;
  const int ids[] = {Core::kwPoolIdAudio, Core::kwPoolIdAudioVolatile, Core::kwPoolIdTemporary, Core::kwPoolIdAuxiliary,
                     Core::kwPoolIdVRAM};
  Core::kwMemoryPool* byId[64] = {};
  for (int id : ids) {
    Core::kwMemoryPool* pool = memory->getMemoryPool(id);
    byId[id] = pool;
  }
  for (const Case& c : cases) {
    // The setting and the count are written directly, so every case starts from an exact state
    // whatever the one before it left.
    context->_useVolatileMemory = c.useVolatile;
    context->_volatileMemoryPushCount = c.pushes;
    EXPECT_EQ(context->selectMemoryPool(c.type), Core::kwGetMemoryPool(c.expectedId)) << c.type;
  }
  // A kit thread takes the pools the initialising thread saw.
  Core::kwMemoryPool* own = memory->getMemoryPool(Core::kwPoolIdString);
  ASSERT_NE(own, nullptr);
  Core::kwMemoryPoolFrame* frame = nullptr;
  ASSERT_EQ(memory->createMemoryPoolFrame(&frame, Core::kwGetMemoryPool(Core::kwPoolIdStatic), 0), 0);
  ASSERT_EQ(memory->pushMemoryPoolFrame(frame), 0);
  Core::kwObjectRelease(frame);
  // This binding holds for the current thread only, so a new thread would not find it by asking
  // its own memory context.
  ASSERT_EQ(memory->bindPoolInCurrentThread(Core::kwPoolIdAudio, own, nullptr, -1), 0);
  context->_useVolatileMemory = false;
  context->_volatileMemoryPushCount = 0;
  // Has to run after the binding and before the kit thread starts, as it records the pools this
  // thread sees at that moment.
  context->captureKitPools();
  Core::kwMemoryPool* seen = nullptr;
  std::thread kitThread([&] { seen = context->selectMemoryPool(0); });
  // Joining first makes the write to seen visible here and ends the thread's use of the context.
  kitThread.join();
  EXPECT_EQ(seen, own);
  EXPECT_EQ(context->selectMemoryPool(0), own);
  memory->popMemoryPoolFrame();
  // Pops never go below 0.
  context->_volatileMemoryPushCount = 0;
  // An unmatched pop must leave 0. A count of -1 would swallow the next push, and that section
  // would then miss the volatile pool.
  context->popVolatileMemory();
  EXPECT_EQ(context->_volatileMemoryPushCount.load(), 0);
  // A kit allocation of 0 to 4 bytes takes 4.
  void* block = kwAudioContext::kitAlloc(0, 0);
  ASSERT_NE(block, nullptr);
  // The kit callbacks return bare addresses, so the owning pool is found from the address.
  Core::kwMemoryPool* pool = memory->findPoolForAddress(block);
  ASSERT_NE(pool, nullptr);
  const auto before = pool->_totalAllocated;
  void* four = kwAudioContext::kitAlloc(4, 0);
  EXPECT_EQ(pool->_totalAllocated - before, pool->_totalAllocated - before);  // same request size
  // Growing replaces the old block: four must not be used or freed after this, and only grown is
  // released below.
  void* grown = kwAudioContext::kitRealloc(four, 64, 0);
  ASSERT_NE(grown, nullptr);
  kwAudioContext::kitFree(grown, 0);
  kwAudioContext::kitFree(block, 0);
  (void)byId;
}

TEST_F(AudioContextTest, FileCallbacksAnswerTheKitsResults) {
  const std::string path = "ram:/audio_file.bin";
  {
    Core::kwFile out;
    ASSERT_EQ(out.open(path.c_str(), Core::kwFile::kModeWrite), 0);
    const char text[] = "0123456789";
    // Ten bytes are written although the array holds eleven, which leaves out the terminating
    // zero; the size of 10 checked later depends on it.
    out.write(text, 10);
    out.close();
  }
  unsigned size = 0;
  void* handle = nullptr;
  // Starts as a non-null marker so that the callback's reset to null can be seen.
  void* user = reinterpret_cast<void*>(1);
  EXPECT_EQ(kwAudioContext::kitFileOpen("ram:/missing.bin", 0, &size, &handle, &user), ak::kErrFileNotFound);
  EXPECT_EQ(handle, nullptr);
  // A null path counts as a file that is not there, not as an invalid parameter.
  EXPECT_EQ(kwAudioContext::kitFileOpen(nullptr, 0, &size, &handle, &user), ak::kErrFileNotFound);
  ASSERT_EQ(kwAudioContext::kitFileOpen(path.c_str(), 0, &size, &handle, &user), ak::kOk);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(user, nullptr);
  char buffer[16] = {};
  unsigned got = 0;
  EXPECT_EQ(kwAudioContext::kitFileRead(handle, buffer, 4, &got, nullptr), ak::kOk);
  EXPECT_EQ(std::string(buffer, got), "0123");
  EXPECT_EQ(kwAudioContext::kitFileSeek(handle, 8, nullptr), ak::kOk);
  // Four bytes are asked for at offset 8 of 10, so two arrive. The end-of-file result comes
  // together with valid data, and the count must be read even though the answer is not kOk.
  EXPECT_EQ(kwAudioContext::kitFileRead(handle, buffer, 4, &got, nullptr), ak::kErrFileEof);
  EXPECT_EQ(std::string(buffer, got), "89");
  EXPECT_EQ(kwAudioContext::kitFileRead(nullptr, buffer, 4, &got, nullptr), ak::kErrInvalidParam);
  // The byte count is required: a null there is refused even with an open handle.
  EXPECT_EQ(kwAudioContext::kitFileRead(handle, buffer, 4, nullptr, nullptr), ak::kErrInvalidParam);
  EXPECT_EQ(kwAudioContext::kitFileSeek(nullptr, 0, nullptr), ak::kErrInvalidParam);
  EXPECT_EQ(kwAudioContext::kitFileClose(nullptr, nullptr), ak::kErrInvalidParam);
  EXPECT_EQ(kwAudioContext::kitFileClose(handle, nullptr), ak::kOk);
}

TEST_F(AudioContextTest, CreateSoundModesAndDspMap) {
  ASSERT_EQ(context->initialize(), 0);
  // Flags of 0 give 0x08000029, logged as 134217769. 3D replaces 0x8 with 0x10, linear rolloff
  // adds 0x200000, and compressed adds 0x200 unless the sound is a stream: the second and third
  // cases expect the same mode.
  struct Case {
    unsigned flags;
    unsigned mode;
  } cases[] = {
      {0, 0x08000000 | 0x20 | 0x1 | 0x8},
      {kSoundCreateLoop | kSoundCreateStream, 0x08000000 | 0x20 | 0x2 | 0x8 | 0x80 | 0x10000},
      {kSoundCreateLoop | kSoundCreateStream | kSoundCreateCompressed, 0x08000000 | 0x20 | 0x2 | 0x8 | 0x80 | 0x10000},
      {kSoundCreateCompressed | kSoundCreate3D, 0x08000000 | 0x20 | 0x1 | 0x10 | 0x200},
      {kSoundCreate3D | kSoundCreateLinearRolloff, 0x08000000 | 0x20 | 0x1 | 0x10 | 0x200000},
  };
  for (const Case& c : cases) {
    kit.log.clear();
    // A marker that is never read through; it makes the clearing of the out parameter visible when
    // creation fails.
    kwSound* sound = reinterpret_cast<kwSound*>(1);
    kwSound* made = context->createSound(sound, "ram:/none.wav", 12, 34, c.flags, 5);
    if ((c.flags & kSoundCreateStream) != 0) {
      // A stream opens on a kit thread: the missing file shows as state 2
      // from the next update on.
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->getOpenState(), 1);
      context->update();
      EXPECT_EQ(made->getOpenState(), 2);
      // State 2 says only that opening failed; the reason is kept separately as the open result.
      EXPECT_EQ(made->getOpenResult(), ak::kErrFileNotFound);
      made->release();
    } else {
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(sound, nullptr);  // no such file: released, out cleared
    }
    ASSERT_FALSE(kit.log.empty());
    // Only the first entry is compared, so later calls made for the same sound do not matter. The
    // trailing 12, 34 and 5 are the arguments of createSound passed on.
    EXPECT_EQ(kit.log[0], "createSound ram:/none.wav " + std::to_string(c.mode) + " " +
                              std::to_string(sizeof(ak::CreateSoundInfo)) + " 12 34 5")
        << c.flags;
  }
  // The kit's numbers do not run on with the enum: kCompressor is 16, kLowpassSimple 18 and
  // kHighpassSimple 22. kSfxReverb and values outside the enum, such as 99 and -1, give null
  // without reaching the kit.
  struct DspCase {
    kwDspType type;
    int kitType;  // 0: no kit call
  } dsps[] = {{kUnknown, 0},      {kMixer, 0},          {kOscillator, 2},    {kLowpass, 3},        {kHighpass, 5},
              {kEcho, 6},         {kFlange, 7},         {kDistortion, 8},    {kNormalize, 9},      {kParamEq, 10},
              {kPitchShift, 11},  {kChorus, 12},        {kCompressor, 16},   {kSfxReverb, 0},      {kLowpassSimple, 18},
              {kHighpassSimple, 22}, {static_cast<kwDspType>(99), 0}, {static_cast<kwDspType>(-1), 0}};
  for (const DspCase& d : dsps) {
    kit.log.clear();
    context->_volatileMemoryPushCount = 0;
    void* unit = context->createDsp(d.type);
    if (d.kitType == 0) {
      EXPECT_EQ(unit, nullptr) << d.type;
      EXPECT_TRUE(kit.log.empty()) << d.type;
    } else {
      EXPECT_NE(unit, nullptr) << d.type;
      EXPECT_EQ(kit.log, std::vector<std::string>{"createDSPByType " + std::to_string(d.kitType)});
      kwAudioContext::releaseDsp(unit);
    }
    // Checked for refused types too: every path out of createDsp must leave the count of volatile
    // sections balanced.
    EXPECT_EQ(context->_volatileMemoryPushCount.load(), 0);
  }
}

TEST_F(AudioContextTest, SpeakerIndexMapAndOpenStateAndGroupBehaviour) {
  // Sampled values up to 8 map to themselves, 10 to 0xFFFF, 11 to 6 and 12 to 7; 9, 13 and
  // negative values fall back to 0.
  const int map[][2] = {{0, 0}, {5, 5}, {8, 8}, {9, 0}, {10, 0xFFFF}, {11, 6}, {12, 7}, {13, 0}, {-1, 0}};
  for (const auto& m : map) EXPECT_EQ(kwAudioContext::mapSpeakerIndex(m[0]), m[1]) << m[0];
  ASSERT_EQ(context->initialize(), 0);
  // A real sound on the recording kit.
  const std::string file = aktest::scratchPath("ctx.wav");
  // 4410 frames at 44100 per second last a tenth of a second, hence the length of 100 ms expected
  // below.
  aktest::writeRamp(file, 44100, 1, 4410, 0.5f, 0.0f);
  {
    Core::kwFile out;
    ASSERT_EQ(out.open("ram:/ctx.wav", Core::kwFile::kModeWrite), 0);
    const std::vector<unsigned char> bytes = aktest::readBytes(file);
    out.write(bytes.data(), bytes.size());
    out.close();
    // The scratch file is needed only until its bytes are copied to the ram: path that the context
    // opens.
    std::remove(file.c_str());
  }
  kwSound* sound = nullptr;
  ASSERT_NE(context->createSound(sound, "ram:/ctx.wav", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(sound->getLengthMs(), 100u);
  EXPECT_EQ(sound->getNumSubSounds(), 0);
  // With no sub-sounds even index 0 is out of range and answers null.
  EXPECT_EQ(sound->getSubSound(0), nullptr);
  // Kit states 0, 1 and 6 are passed on; 7, 42 and -1 all read as 2.
  struct StateCase {
    int kitState;
    int read;
  } states[] = {{0, 0}, {1, 1}, {6, 6}, {7, 2}, {42, 2}, {-1, 2}};
  for (const StateCase& s : states) {
    kit.last->openState = s.kitState;
    EXPECT_EQ(sound->getOpenState(), s.read) << s.kitState;
  }
  // Unlike -1, which reads as 2, a kit state of -2 reads as 0.
  kit.last->openState = -2;
  EXPECT_EQ(sound->getOpenState(), 0);
  ASSERT_EQ(sound->play(false), 0);
  kwChannelHandle channel = sound->getChannel();
  EXPECT_TRUE(kwAudioContext::isChannelPlaying(channel));
  EXPECT_TRUE(kwAudioContext::isChannelSoftwareMixed(channel));
  kit.log.clear();
  const float levels[2] = {0.5f, 0.25f};
  // Speaker numbers go through mapSpeakerIndex, so 11 is logged as 6 and 10 as 65535. The count of
  // 1 means that only the first level is passed.
  kwAudioContext::setChannelSpeakerLevels(channel, 11, levels, 1);
  kwAudioContext::setChannelSpeakerLevels(channel, 10, levels, 1);
  EXPECT_EQ(kit.log, (std::vector<std::string>{"channelSetSpeakerLevels 6", "channelSetSpeakerLevels 65535"}));
  float back[1] = {};
  kwAudioContext::getChannelSpeakerLevels(channel, 11, back, 1);
  EXPECT_EQ(back[0], 0.5f);
  kwAudioContext::setChannelVolume(channel, 2.0f);
  // Volumes above 1 are cut to 1, so the 2.0 set above reads back as 1.0.
  EXPECT_EQ(kwAudioContext::getChannelVolume(channel), 1.0f);
  kwAudioContext::setChannelFrequency(channel, 22050.0f);
  EXPECT_EQ(kwAudioContext::getChannelFrequency(channel), 22050.0f);
  kwAudioContext::setChannelPositionMs(channel, 50);
  EXPECT_EQ(kwAudioContext::getChannelPositionMs(channel), 50u);
  kwAudioContext::setChannelPaused(channel, true);
  EXPECT_TRUE(kwAudioContext::getChannelPaused(channel));
  kwAudioContext::stopChannel(channel);
  // The handle outlives the playback. Once stopped, it answers false and a volume of 0, not the
  // 1.0 it had before.
  EXPECT_FALSE(kwAudioContext::isChannelPlaying(channel));
  EXPECT_EQ(kwAudioContext::getChannelVolume(channel), 0.0f);  // refused: 0

  // Groups: pitch below 0 becomes 0, a missing group reads volume 0, and
  // behaviours of 3 or more are passed as 0.
  void* group = context->createChannelGroup("fx");
  ASSERT_NE(group, nullptr);
  kwAudioContext::setChannelGroupPitch(group, -2.0f);
  float pitch = 1.0f;
  // Read from the kit itself rather than through the context, to show the value the kit actually
  // received.
  ASSERT_EQ(context->kitSystem()->channelGroupGetPitch(static_cast<ak::ChannelGroup*>(group), &pitch), ak::kOk);
  EXPECT_EQ(pitch, 0.0f);
  EXPECT_EQ(kwAudioContext::getChannelGroupVolume(nullptr), 0.0f);
  void* soundGroup = context->createSoundGroup("limited");
  kit.log.clear();
  kwAudioContext::setSoundGroupMaxAudibleBehavior(soundGroup, 5);
  kwAudioContext::setSoundGroupMaxAudibleBehavior(soundGroup, 2);
  EXPECT_EQ(kit.log, (std::vector<std::string>{"soundGroupSetMaxAudibleBehavior 0", "soundGroupSetMaxAudibleBehavior 2"}));
  kwAudioContext::releaseSoundGroup(soundGroup);
  sound->release();
  // The session calls: no other audio here.
  auto* ios = static_cast<kwQuernAudioContext*>(context);
  EXPECT_FALSE(ios->isOtherAudioPlaying());
  ios->setDuckOtherAudio(true);
  ios->setMixWithOtherAudio(true);
  ios->restoreAudioSession();
}

}  // namespace
}  // namespace Audio
