/*
 * Drives the framework's SoundSystem, its callbacks and SoundAuditioner, then inspects the
 * CSoundSystem beneath them. The fixture installs a recording kit before sound data is loaded, so
 * a test can make the start fail and read from the kit's log which calls were made. Tests that
 * need a running layer call loadSoundData() first; the clock, camera callback and printing tests
 * do without it. Camera data reaches the layer through a static camera system pointer, which
 * placeCamera() sets and TearDown() clears.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/meta/meta_function.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "devtools/gui/gui_context.h"
#include "framework/app/framework_engine_services.h"
#include "framework/memory/memory_system.h"
#include "framework/systems_level/camera_system.h"
#include "render/camera/render_camera.h"
#include "render/text/text_manager.h"
#include "tests/audio/audio_fixture.h"
#include "tests/support/report_capture.h"

// The framework's sound system over the sound layer on the (recording)
// software kit: start-up wiring, the sound clock, the listener, the
// callbacks and the auditioner.

namespace {

class FrameworkSoundSystem : public Audio::AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    registerSoundRuntimeClasses();
    registerFrameworkSoundClasses();
    // The kit has to be in place before sound data starts the context, or its log would miss that
    // start.
    Audio::kwAudioContext::setKit(&kit);
    sound = SoundSystem::getInstance();
    ASSERT_NE(sound, nullptr);
  }
  // The static pointer is cleared before the camera system it points to is released, so it does
  // not dangle. The layer shuts down while the kit member still exists.
  void TearDown() override {
    CameraSystem::_lastRecentlyUsedCameraSystem = nullptr;
    Core::kwObjectRelease(cameras);
    Core::kwObjectRelease(camera);
    if (CSoundSystem* system = CSoundSystem::findInstance()) system->shutdown();
    AudioTest::TearDown();
  }
  // A camera system whose active camera stands at `at` looking at `lookAt`.
  void placeCamera(const Math::kwVec3f& at, const Math::kwVec3f& lookAt) {
    if (cameras == nullptr) {
      cameras = static_cast<CameraSystem*>(CameraSystem::getClassMetaSafe()->createInstance(nullptr));
      camera = static_cast<Render::kwRenderCamera*>(Render::kwRenderCamera::getClassMetaSafe()->createInstance(nullptr));
      ASSERT_NE(cameras, nullptr);
      ASSERT_NE(camera, nullptr);
      // One reference belongs to the fixture, the second goes with the camera system's
      // _activeCamera; TearDown() releases the two objects separately.
      Core::kwObjectAddRef(camera);
      cameras->_activeCamera = camera;
    }
    camera->_pos = at;
    camera->_lookAtPos = lookAt;
    // With an up vector of length 2, reading back 1 proves that the axes are normalised on their
    // way to the layer.
    camera->_up = {0.0f, 0.0f, 2.0f};
    CameraSystem::_lastRecentlyUsedCameraSystem = cameras;
  }
  Audio::RecordingKit kit;
  SoundSystem* sound = nullptr;
  CameraSystem* cameras = nullptr;
  Render::kwRenderCamera* camera = nullptr;
};

TEST_F(FrameworkSoundSystem, SoundDataAreLoadedEachFrameUntilTheLayerIsUp) {
  // The failure comes after the kit has created a system, so both failed tries leave a
  // systemCreate line in the log.
  kit.failSoftwareChannels = true;
  FrameworkEngineServices& services = FrameworkEngineServices::shared();
  EXPECT_FALSE(services.initializeSound());
  EXPECT_FALSE(services.initializeSound());
  kit.failSoftwareChannels = false;
  EXPECT_TRUE(services.initializeSound());
  EXPECT_TRUE(services.initializeSound());  // up: nothing is loaded again
  // Two failed starts and one good one give 3 systemCreate lines; the fourth call adds none.
  int systems = 0;
  for (const std::string& line : kit.log) systems += line == "systemCreate" ? 1 : 0;
  EXPECT_EQ(systems, 3);

  const CSoundSystem* system = CSoundSystem::findInstance();
  ASSERT_NE(system, nullptr);
  // CSoundSystem itself defaults to .kwx paths and 64 materials, so the .kwz names and the count
  // of 0 below come from the framework's wiring.
  EXPECT_STREQ(system->_soundGroupsPath.c_str(), "sounds:/SoundGroups.kwz");
  EXPECT_STREQ(system->_channelGroupsPath.c_str(), "sounds:/VolumeGroups.kwz");
  EXPECT_STREQ(system->_globalSoundDataPath.c_str(), "sounds:/GlobalSoundData.kwz");
  EXPECT_STREQ(system->_collisionDataPath.c_str(), "sounds:/CollisionTables.kwz");
  EXPECT_STREQ(system->_mirabelBankPath.c_str(), "sounds:/banks/%s.kwz");
  EXPECT_EQ(system->_cameraParametersCallback, reinterpret_cast<void*>(&SoundSystemCallbacks::cameraParameters));
  EXPECT_EQ(system->_entityPositionCallback, reinterpret_cast<void*>(&SoundSystemCallbacks::entityPosition));
  EXPECT_EQ(system->_entitySoundBankListCallback, reinterpret_cast<void*>(&SoundSystemCallbacks::entitySoundBankList));
  EXPECT_EQ(system->_printWorldSpaceCallback, reinterpret_cast<void*>(&SoundSystemCallbacks::printWorldSpace));
  EXPECT_EQ(system->_materialCount, 0);
  EXPECT_TRUE(system->_soundEnabled);
  EXPECT_TRUE(CSoundSystem::_debugPrintPlay);
  EXPECT_FALSE(CSoundSystem::_debugPrintRange);
  EXPECT_EQ(system->_soundMemoryPool, Core::kwGetMemoryPool(kPoolIdPyrewellAudio));
}

// Global sound data that no audio context can start with (a channel count
// of 0, as one damaged data section gives): one report, the layer stays off
// and post-initialisation goes on, so the frames run.
TEST_F(FrameworkSoundSystem, SoundDataThatCannotStartTheContextLeaveTheLayerOffAndTheFramesRun) {
  {
    Core::kwFile keep;
    ASSERT_EQ(keep.open("ram:/sounds/.keep", Core::kwFile::kModeWrite), 0);
    keep.close();
  }
  ASSERT_EQ(Core::kwFileContext::getInstance()->addVirtualDevice("ram:/sounds/", "sounds"), 0);
  auto* data = static_cast<CSoundSystemDataConfig*>(CSoundSystemDataConfig::getClassMetaSafe()->createInstance(nullptr));
  data->_channelCount = 0;
  auto* out = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
  out->addObject(data, nullptr, "globalSoundData");
  data->release();
  ASSERT_EQ(Core::kwObjectSaver::findSaverByExtension("kwz")->write(out, "sounds:/GlobalSoundData.kwz", nullptr), 0);
  Core::kwObjectRelease(out);
  Core::kwReportCapture capture;
  FrameworkEngineServices& services = FrameworkEngineServices::shared();
  // True although the layer is off: a refused start is final, unlike the kit failure in the test
  // above, which returns false and is tried again. The second call adds no second report.
  EXPECT_TRUE(services.initializeSound());
  EXPECT_TRUE(services.initializeSound());
  const CSoundSystem* system = CSoundSystem::findInstance();
  ASSERT_NE(system, nullptr);
  EXPECT_FALSE(system->isInitialized());
  EXPECT_TRUE(system->isStartRefused());
  ASSERT_EQ(capture.count(Core::kError), 1);
  EXPECT_NE(capture.reports()[0].text.find("_channelCount is 0"), std::string::npos) << capture.reports()[0].text;
  for (const std::string& line : kit.log) EXPECT_NE(line, "systemCreate");  // never tried
}

// 16383.5 + 1 = 16384.5 wraps to 0.5, and 0.5 - 1 = -0.5 wraps to 16384 - 0.5 = 16383.5. These
// values are exact in a float, so no tolerance is needed.
TEST_F(FrameworkSoundSystem, TheSoundClockWrapsAtTheWrapPeriod) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  ASSERT_EQ(period, 16384.0f);
  sound->update(16383.5f);
  EXPECT_EQ(sound->_time, 16383.5f);
  sound->update(1.0f);
  EXPECT_EQ(sound->_time, 0.5f);
  sound->update(-1.0f);  // below 0: the period minus the deficit
  EXPECT_EQ(sound->_time, 16383.5f);
}

// A scripted position replaces the camera as the listener for a single update; the camera position
// and axes keep coming from the camera.
TEST_F(FrameworkSoundSystem, AScriptListenerPositionAppliesToOneUpdateOnly) {
  sound->loadSoundData();
  ASSERT_TRUE(SoundSystem::isInitialized());
  const CSoundSystem* system = CSoundSystem::findInstance();
  placeCamera({10.0f, 0.0f, 0.0f}, {10.0f, 5.0f, 0.0f});
  sound->setListenerPosition({1.0f, 2.0f, 3.0f});
  EXPECT_TRUE(sound->_listenerPositionSet);
  sound->update(0.1f);
  EXPECT_FALSE(sound->_listenerPositionSet);
  EXPECT_EQ(system->_listenerFocus, (Math::kwVec3f{1.0f, 2.0f, 3.0f}));  // the listener
  EXPECT_EQ(system->_listenerPosition, (Math::kwVec3f{10.0f, 0.0f, 0.0f}));  // the camera
  // The camera looks from (10,0,0) to (10,5,0), so forward (0,5,0) becomes (0,1,0). Crossed with
  // up (0,0,1) it gives right (1,0,0); the reverse order would give -1.
  EXPECT_NEAR(system->_listenerFront.y, 1.0f, 1e-6f);
  EXPECT_NEAR(system->_listenerUp.z, 1.0f, 1e-6f);
  EXPECT_NEAR(system->_listenerRight.x, 1.0f, 1e-6f);  // forward x up
  sound->update(0.1f);
  EXPECT_EQ(system->_listenerFocus, (Math::kwVec3f{10.0f, 0.0f, 0.0f}));  // back at the camera

  // The live-edit hook of the field marks it given too.
  Core::kwMetaField* field = SoundSystem::getClassMetaSafe()->getMetaFieldByName("_listenerPosition");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->getInvFunction(), nullptr);
  field->getInvFunction()(sound);
  EXPECT_TRUE(sound->_listenerPositionSet);
}

// Without a camera system the callback leaves its five outputs alone, so the 7s act as markers.
// With eye and target at one point the forward vector has length 0 and must come out as zeros, not
// as the NaN of a division by that length; right, a cross product with it, is zero too.
TEST_F(FrameworkSoundSystem, AZeroForwardNormalisesToZeroAndNoCameraWritesNothing) {
  Math::kwVec3f at{7, 7, 7}, listener{7, 7, 7}, forward{7, 7, 7}, right{7, 7, 7}, up{7, 7, 7};
  SoundSystemCallbacks::cameraParameters(&at, &listener, &forward, &right, &up);
  EXPECT_EQ(at, (Math::kwVec3f{7, 7, 7}));
  EXPECT_EQ(forward, (Math::kwVec3f{7, 7, 7}));
  placeCamera({3.0f, 4.0f, 5.0f}, {3.0f, 4.0f, 5.0f});
  SoundSystemCallbacks::cameraParameters(&at, &listener, &forward, &right, &up);
  EXPECT_EQ(at, (Math::kwVec3f{3.0f, 4.0f, 5.0f}));
  EXPECT_EQ(listener, at);
  EXPECT_EQ(forward, (Math::kwVec3f{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(right, (Math::kwVec3f{0.0f, 0.0f, 0.0f}));
}

// A print takes the next pooled text of the GUI context, fills it in and raises _textCount, so
// that count shows whether a print got through.
TEST_F(FrameworkSoundSystem, TheWorldSpacePrintIsSilentWhileThePlayPrintIsOff) {
  placeCamera({0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
  // The GUI's text pool, filled with texts of our own (no render context).
  Gui::kwGuiContext* gui = Gui::kwGuiContext::getInstance();
  for (int i = 0; i < 4; ++i) {
    auto* pooled = static_cast<Render::kwText*>(Render::kwText::getClassMetaSafe()->createInstance(nullptr));
    gui->_textList->append(pooled);
    pooled->release();
  }
  const Math::kwVec3f at{0.0f, 10.0f, 0.0f};
  CSoundSystem::_debugPrintPlay = false;
  SoundSystemCallbacks::printWorldSpace(&at, "quiet");
  EXPECT_EQ(gui->_textCount, 0);
  CSoundSystem::_debugPrintPlay = true;
  SoundSystemCallbacks::printWorldSpace(&at, "heard");
  ASSERT_EQ(gui->_textCount, 1);
  const Render::kwText* heard = gui->_textList->getAt(0);
  EXPECT_EQ(std::string(heard->_string.c_str()), "heard");
  EXPECT_EQ(heard->_color, Math::kwVec4uc(255, 255, 255, 255));
  EXPECT_EQ(heard->_depth, 0.5f);
  EXPECT_FALSE(heard->_hidden);
  SoundSystemCallbacks::print(4, 5, "plain");
  ASSERT_EQ(gui->_textCount, 2);
  EXPECT_EQ(gui->_textList->getAt(1)->_position, Math::kwVec2f(4.0f, 5.0f));
}

// A sound asked for by name that is not there is a notice while the switch
// is on, and the switch for plays reports a play that did not start.
TEST_F(FrameworkSoundSystem, TheNotFoundAndPlaySwitchesPrintTheirNotices) {
  sound->loadSoundData();
  auto notices = [](const Core::kwReportCapture& capture) {
    std::vector<std::string> out;
    for (const auto& report : capture.reports()) {
      if (report.severity == Core::kNotice) out.push_back(report.text);
    }
    return out;
  };
  {
    Core::kwReportCapture capture;
    SoundSystem::_printSoundNotFound = false;
    EXPECT_EQ(sound->getSound("nosound", "nobank").getObject(), nullptr);
    EXPECT_TRUE(notices(capture).empty());
  }
  Core::kwReportCapture capture;
  SoundSystem::_printSoundNotFound = true;
  SoundSystem::_printSoundPlay = true;
  // One call gives two notices in a fixed order: the lookup misses, then the play fails. No sound
  // was found, so the second notice shows (null) for its name.
  EXPECT_EQ(sound->playSoundByName("nosound", "nobank", Core::kwHandle{}, {0.0f, 0.0f, 0.0f}, 1.0f).getObject(), nullptr);
  const std::vector<std::string> seen = notices(capture);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0].find("SoundSystem: no sound \"nosound\" in the bank \"nobank\"."), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("SoundSystem: \"(null)\" does not play."), std::string::npos) << seen[1];
  // The switches are static and would otherwise stay on for tests that run later.
  SoundSystem::_printSoundNotFound = SoundSystem::_printSoundPlay = false;
}

// The auditioner keeps the sounds it started in _soundList; a play that finds nothing must leave
// no empty entry there.
TEST_F(FrameworkSoundSystem, TheAuditionerRecordsNothingForAMissingSoundAndStopsAnEmptyList) {
  sound->loadSoundData();
  auto* auditioner = static_cast<SoundAuditioner*>(SoundAuditioner::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(auditioner, nullptr);
  ASSERT_NE(auditioner->_soundList, nullptr);
  EXPECT_NE(SoundAuditioner::getClassMetaSafe()->getMetaFunction("playCSound"), nullptr);
  EXPECT_NE(SoundAuditioner::getClassMetaSafe()->getMetaFunction("stopCSound"), nullptr);
  auditioner->stopCSound();
  EXPECT_EQ(auditioner->_soundList->getCount(), 0);
  // The bank comes first here, the other way round from getSound() and playSoundByName().
  auditioner->playCSound("nobank", "nosound");
  EXPECT_EQ(auditioner->_soundList->getCount(), 0);
  auditioner->playCSound(nullptr, nullptr);
  EXPECT_EQ(auditioner->_soundList->getCount(), 0);
  auditioner->release();
}

}  // namespace
