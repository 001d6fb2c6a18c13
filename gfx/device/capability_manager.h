#pragma once

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "gfx/device/gfx_enums.h"

// Capability managers: how many of something the device has, by capability
// number (texture units 24, sampler units 23, colour-mask targets 20, ...).
// The base answers 1 for everything; the platform manager answers from the
// device's fixed table; the visual-context manager asks a visual context.

namespace Gfx {

class kwVisualContext;

class kwCapabilityManager : public Core::kwObject {
  KW_CLASS(kwCapabilityManager, Core::kwObject, KW_NO_FIELDS)
  kwCapabilityManager() = default;
  virtual int getCapability(KW_GFX_CAPABILITY capability);
};

#define KW_FIELDS_kwVisualContextCapabilityManager(F) \
  F(_visualContext, kwObjectRefMetaField, kwRefersTo<kwVisualContext>(), kwNotPersistent())

class kwVisualContextCapabilityManager : public kwCapabilityManager {
  KW_CLASS(kwVisualContextCapabilityManager, kwCapabilityManager, KW_FIELDS_kwVisualContextCapabilityManager)
  kwVisualContextCapabilityManager() = default;
  // The visual context's answer; 0 without a visual context.
  int getCapability(KW_GFX_CAPABILITY capability) override;

  kwVisualContext* _visualContext = nullptr;  // counted; not saved
};

class kwQuernCapabilityManager : public kwCapabilityManager {
  KW_CLASS(kwQuernCapabilityManager, kwCapabilityManager, KW_NO_FIELDS)
  kwQuernCapabilityManager() = default;
  // The device's table; 9 and 10 ask the current visual context whether it
  // has programmable shading; 0 for numbers outside the table.
  int getCapability(KW_GFX_CAPABILITY capability) override;
};

}  // namespace Gfx
