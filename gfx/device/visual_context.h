#pragma once

#include "gfx/device/capability_manager.h"
#include "gfx/device/ogl_visual_context.h"

// The device's platform layer (the drawable layer and rendering context of
// platform/eagl), and the class that is instantiated. Creating a platform
// visual context creates a kwVisualContext; any visual context is written
// to files as a kwBaseVisualContext.

namespace Eagl {
class EAGLLayer;
class EAGLContext;
}  // namespace Eagl

namespace Gfx {

#define KW_FIELDS_kwPlatformVisualContext(F)                                                                   \
  F(_eaglLayer, kwRawRefMetaField, kwNotPersistent())                                                          \
  F(_eaglContext, kwRawRefMetaField, kwNotPersistent())                                                        \
  F(_capabilityManager, kwObjectRefMetaField, kwRefersTo<kwQuernCapabilityManager>(), kwConstruct(), kwReconstruct()) \
  F(_maxBlendMatrices, kwIntMetaField)                                                                         \
  F(_maxBlendIndices, kwIntMetaField)                                                                          \
  F(_forceSoftwareBlending, kwBoolMetaField, kwDefault(true))

class kwPlatformVisualContext : public kwOglVisualContext {
  KW_CLASS(kwPlatformVisualContext, kwOglVisualContext, KW_FIELDS_kwPlatformVisualContext)
  kwPlatformVisualContext() = default;
  void userRelease() override;

  // Opens the device on the drawable layer: context, version check, back
  // buffer, texture units, default state. kFailure when the context cannot
  // be made, the driver is older than OpenGL ES 2, or the back buffer
  // cannot be made.
  Keel::kwResult open(const kwVideoFormat* format) override;
  bool hasFixedFunctionSupport() override { return false; }
  bool hasProgrammableSupport() override { return true; }
  int getCapability(KW_GFX_CAPABILITY capability) override;
  void setNativeWindowHandle(void* layer) override { _eaglLayer = static_cast<Eagl::EAGLLayer*>(layer); }
  void* getNativeWindowHandle() override { return _eaglLayer; }
  void setNativeDeviceHandle(void* context) override { _eaglContext = static_cast<Eagl::EAGLContext*>(context); }
  void* getNativeDeviceHandle() override { return _eaglContext; }
  // Makes the rendering context current on the calling thread.
  void makeCurrent() override;
  // Releases it from the calling thread, so another thread can take it.
  void releaseCurrent() override;
  bool beginScene() override;
  void endScene() override;
  void flushDraw() override;
  Keel::kwResult resizeBackBuffer(int width, int height) override;
  Core::kwStringRef getVendorString() override { return Core::kwStringRef("Quern_OGLES_2_0"); }
  void setVertexPipelineMode(KW_GFX_VERTEX_PIPELINE_MODE mode) override;
  void setPixelPipelineMode(KW_GFX_PIXEL_PIPELINE_MODE mode) override;
  void setTextureMatrixState(int unit, bool on) override;
  void drawFixedFunction(KW_GFX_DRAW, int, int) override {}

  // Whether a GL_VERSION text names OpenGL ES of major version 2 or more
  // (any case).
  static bool isAcceptedVersion(const char* version);

  Eagl::EAGLLayer* _eaglLayer = nullptr;      // the drawable layer (native window handle)
  Eagl::EAGLContext* _eaglContext = nullptr;  // the rendering context (native device handle)
  kwQuernCapabilityManager* _capabilityManager = nullptr;  // created
  int _maxBlendMatrices = 0;
  int _maxBlendIndices = 0;
  bool _forceSoftwareBlending = true;
  bool _ownsEaglContext = false;  // open made the context (released with the device)
};

// Final: calls through it reach the OpenGL ES setters directly.
class kwVisualContext final : public kwPlatformVisualContext {
  KW_CLASS(kwVisualContext, kwPlatformVisualContext, KW_NO_FIELDS)
  kwVisualContext() = default;
};

// The graphics classes that framework start-up asks for, in its order: the
// two colour image plugins, the image tools, the PNG loader and saver, and
// the six vertex blenders (so that the blender list holds them in that
// order). Every other graphics class registers on first use.
void kwRegisterStartupGraphicsClasses();

}  // namespace Gfx
