#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The classes that carry the script methods of native UI objects: a
// script reference to an action, a visual (or any visual class without a
// binding of its own), a 2D text or a scene finds its methods here. They
// hold no data. Scripts are outside input: every native checks its object
// (null or another class: no effect, a getter answers 0, false or null)
// and ignores numbers that are not finite.

class TrellisActionBinding : public DotNet::Object {
  KW_CLASS_MEMBERS(TrellisActionBinding, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class TrellisVisualBinding : public DotNet::Object {
  KW_CLASS_MEMBERS(TrellisVisualBinding, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class Trellis2DTextBinding : public DotNet::Object {
  KW_CLASS_MEMBERS(Trellis2DTextBinding, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class TrellisSceneBinding : public DotNet::Object {
  KW_CLASS_MEMBERS(TrellisSceneBinding, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

namespace TrellisBindings {
// One colour component as a byte: (int)(v x 255 + 0.5), clamped to 0..255.
uint8_t colorByte(float v);
}  // namespace TrellisBindings
