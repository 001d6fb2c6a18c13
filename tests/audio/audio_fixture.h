/*
 * Lets audio tests check which kit calls the context makes, and fake some of the kit's answers.
 * RecordingKit owns the log and passes its address to each RecordingSystem it creates, so the
 * lines of both stand in one sequence. The answers set on the kit are copied into a system at its
 * creation; later changes go through last. AudioTest brings the Core up before each case, then
 * takes down context, kit and Core in that order and looks for leaks.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/context/audio_context.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "platform/audiokit/software_system.h"
#include "tests/support/report_capture.h"

// The audio tests run with the Core started (each case in a process of its
// own) and the Audio classes registered. RecordingKit stands in front of the
// software kit and writes down every call that the context makes of it, in
// order, with the values passed.

namespace Audio {

// Overrides write their line before forwarding, so a call that fails is logged too. A kit method
// without an override here runs unlogged.
class RecordingSystem : public ak::SoftwareSystem {
 public:
  explicit RecordingSystem(std::vector<std::string>* log) : _log(log) {}
  void note(const std::string& line) { _log->push_back(line); }
  // Widening to long long keeps large unsigned words positive: 0x80000000 is logged as 2147483648.
  static std::string n(long long v) { return std::to_string(v); }

  unsigned version = ak::kVersion;
  int kitRate = 44100;
  bool failSoftwareChannels = false;

  // Answered from the field alone, so a test can present a kit of another version.
  ak::Result getVersion(unsigned* v) override {
    note("getVersion");
    *v = version;
    return ak::kOk;
  }
  ak::Result setAdvancedOption(unsigned word) override {
    note("setAdvancedOption " + n(word));
    return SoftwareSystem::setAdvancedOption(word);
  }
  ak::Result setFileSystem(ak::FileOpenCallback open, ak::FileCloseCallback close, ak::FileReadCallback read,
                           ak::FileSeekCallback seek, ak::FileAsyncCallback a, ak::FileAsyncCallback c, int align) override {
    // Logs "sync" only when both async callbacks are null; the other callbacks leave no trace in
    // the line.
    note("setFileSystem " + n(align) + (a == nullptr && c == nullptr ? " sync" : " async"));
    return SoftwareSystem::setFileSystem(open, close, read, seek, a, c, align);
  }
  ak::Result setSoftwareChannels(int count) override {
    note("setSoftwareChannels " + n(count));
    // The refused count is in the log but never reaches the software kit.
    if (failSoftwareChannels) return ak::kErrInvalidParam;
    return SoftwareSystem::setSoftwareChannels(count);
  }
  ak::Result setHardwareChannels(int count) override {
    note("setHardwareChannels " + n(count));
    return SoftwareSystem::setHardwareChannels(count);
  }
  ak::Result setStreamBufferSize(unsigned size, unsigned unit) override {
    note("setStreamBufferSize " + n(size) + " " + n(unit));
    return SoftwareSystem::setStreamBufferSize(size, unit);
  }
  ak::Result getDSPBufferSize(unsigned* length, int* count) override {
    note("getDSPBufferSize");
    return SoftwareSystem::getDSPBufferSize(length, count);
  }
  ak::Result setDSPBufferSize(unsigned length, int count) override {
    note("setDSPBufferSize " + n(length) + " " + n(count));
    return SoftwareSystem::setDSPBufferSize(length, count);
  }
  ak::Result setSpeakerMode(int mode) override {
    note("setSpeakerMode " + n(mode));
    return SoftwareSystem::setSpeakerMode(mode);
  }
  ak::Result getSoftwareFormat(int* rate, int* format, int* out, int* in, int* resampler, int* bits) override {
    note("getSoftwareFormat");
    // The software kit fills in every value first, then the rate is overwritten: after
    // setSoftwareFormat with 48000 this still reports kitRate, 44100 by default.
    SoftwareSystem::getSoftwareFormat(rate, format, out, in, resampler, bits);
    *rate = kitRate;
    return ak::kOk;
  }
  ak::Result setSoftwareFormat(int rate, int format, int out, int in, int resampler) override {
    note("setSoftwareFormat " + n(rate) + " " + n(format) + " " + n(out) + " " + n(in) + " " + n(resampler));
    return SoftwareSystem::setSoftwareFormat(rate, format, out, in, resampler);
  }
  ak::Result init(int maxChannels, unsigned flags, void* driverData) override {
    // Only the presence of driver data is logged, since a pointer's value would differ between
    // runs.
    note("init " + n(maxChannels) + " " + n(flags) + (driverData != nullptr ? " data" : " none"));
    return SoftwareSystem::init(maxChannels, flags, driverData);
  }
  ak::Result createSound(const char* name, unsigned mode, ak::CreateSoundInfo* info, ak::Sound** sound) override {
    // A null name is logged as "(null)", but info must not be null. Name "a.bin", mode 2, cbsize
    // 112, offset 64, length 500 and type 7 give "createSound a.bin 2 112 64 500 7".
    note("createSound " + std::string(name != nullptr ? name : "(null)") + " " + n(mode) + " " + n(info->cbsize) + " " +
         n(info->fileoffset) + " " + n(info->length) + " " + n(info->suggestedsoundtype));
    return SoftwareSystem::createSound(name, mode, info, sound);
  }
  ak::Result createDSPByType(int type, ak::Dsp** dsp) override {
    note("createDSPByType " + n(type));
    return SoftwareSystem::createDSPByType(type, dsp);
  }
  ak::Result channelSetSpeakerLevels(ak::ChannelId ch, int speaker, const float* levels, int count) override {
    note("channelSetSpeakerLevels " + n(speaker));
    return SoftwareSystem::channelSetSpeakerLevels(ch, speaker, levels, count);
  }
  ak::Result soundGetOpenState(ak::Sound* sound, int* state, unsigned* p, bool* s) override {
    // Writes no log line. With openState 3 the caller gets state 3 and kOk; with -1 it gets state
    // -1 and kErrInvalidHandle. In both cases p and s are left untouched; -2 falls through to the
    // software kit.
    if (openState >= -1) {
      *state = openState;
      return openState == -1 ? ak::kErrInvalidHandle : ak::kOk;
    }
    return SoftwareSystem::soundGetOpenState(sound, state, p, s);
  }
  ak::Result soundGroupSetMaxAudibleBehavior(ak::SoundGroup* group, int behavior) override {
    note("soundGroupSetMaxAudibleBehavior " + n(behavior));
    return SoftwareSystem::soundGroupSetMaxAudibleBehavior(group, behavior);
  }
  int openState = -2;  // -2: the kit's own; -1: the query fails; else this state

 private:
  std::vector<std::string>* _log;
};

// Systems write into this object's log, so it must outlive their last logged call.
class RecordingKit : public ak::Kit {
 public:
  ak::Result memoryInitialize(void* memory, int length, ak::AllocCallback a, ak::ReallocCallback r, ak::FreeCallback f,
                              unsigned mask) override {
    log.push_back("memoryInitialize " + std::to_string(mask));
    return ak::Kit::memoryInitialize(memory, length, a, r, f, mask);
  }
  ak::Result systemCreate(ak::System** system) override {
    log.push_back("systemCreate");
    // last points at the newest system only, and this class never deletes it.
    last = new RecordingSystem(&log);
    // Copied once, so tests set these before the context creates its system. openState is not
    // among them and is set through last.
    last->version = version;
    last->kitRate = kitRate;
    last->failSoftwareChannels = failSoftwareChannels;
    *system = last;
    return ak::kOk;
  }
  // Logged and accepted without reaching the base kit.
  ak::Result debugSetLevel(unsigned level) override {
    log.push_back("debugSetLevel " + std::to_string(level));
    return ak::kOk;
  }
  std::vector<std::string> log;
  RecordingSystem* last = nullptr;
  unsigned version = ak::kVersion;
  int kitRate = 44100;
  bool failSoftwareChannels = false;
};

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    // Registration allocates metadata from a Core pool, so it has to follow kwCoreInit.
    kwRegisterAudioClasses();
  }
  void TearDown() override {
    // A case that made no context passes through here. Releasing comes before the kit is unset, so
    // calls made during release still find the test's kit.
    if (kwAudioContext* context = kwAudioContext::findInstance()) context->release();
    kwAudioContext::setKit(nullptr);
    // Every pool is given back whole before it goes: what the audio
    // classes' registration made in the first pool (their metadata), and
    // what the tests made and saved in the default pool.
    Core::kwReportCapture capture;
    // The capture has to exist before shutdown, which is when the pools' leak reports arrive.
    Core::kwCoreShutdown();
    for (const Core::kwReportCapture::Report& report : capture.reports()) {
      // Each report containing "still allocated" fails the case and prints its text; other reports
      // are ignored.
      EXPECT_EQ(report.text.find("still allocated"), std::string::npos) << report.text;
    }
  }
};

}  // namespace Audio
