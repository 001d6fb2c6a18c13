#pragma once

#include "core/object/registration/class_registration.h"

// The renderer's settings object of the project.
//
// First form: the class alone, without settings; the render context and
// its passes complete it with the settings they read and their files.
class RendererSettings : public Core::kwObject {
  KW_CLASS(RendererSettings, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit RendererSettings(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
};
