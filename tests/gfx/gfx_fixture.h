#pragma once

#include <gtest/gtest.h>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "gfx/device/gl/gl_recording.h"
#include "gfx/device/visual_context.h"
#include "gfx/image/meta_image.h"
#include "tests/support/report_capture.h"

// The graphics tests run with the Core started (each case in a process of
// its own). DeviceTest adds a visual context on the recording fake of
// OpenGL ES, with the texture-unit count an open device would have.

namespace Gfx {

class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
  }
  void TearDown() override { Core::kwCoreShutdown(); }
};

class DeviceTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    gl.install();
    device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(device, nullptr);
    device->_maxTextureUnits = 8;
    helper = device->_shaderConstantHelper;
    ASSERT_NE(helper, nullptr);
    gl.clear();
  }
  void TearDown() override {
    Core::kwObjectRelease(device);
    GfxTest::TearDown();
  }
  // The change counter of the shader-constant helper.
  uint32_t counter() const { return helper->_dirtySequenceId; }
  // Empties the dirty list (as an upload would).
  void drain() {
    while (helper->popDirty() != nullptr) {
    }
  }
  template <class T>
  T value(const kwVCConstant* record, int index = 0) const {
    return static_cast<const T*>(record->_value)[index];
  }

  kwGlRecorder gl;
  kwVisualContext* device = nullptr;
  kwShaderConstantHelper* helper = nullptr;
};

}  // namespace Gfx
