#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"

// Picking objects under the pointer: the picker keeps the pointer's place,
// the ray cast through it and its helpers (one per kind of object picked),
// and names what it picked with its prefix.

namespace Math {
class kwRay;
}

namespace Render {

class kwRenderPickerHelperList;

// One kind of object to pick; the kinds derive from it.
#define KW_FIELDS_kwRenderPickerHelper(F) F(_prefix, kwStringMetaField)

class kwRenderPickerHelper : public Core::kwObject {
  KW_CLASS(kwRenderPickerHelper, Core::kwObject, KW_FIELDS_kwRenderPickerHelper)
  kwRenderPickerHelper() = default;

  Core::kwStringRef _prefix;
};

class kwRenderPickerHelperList : public Core::kwTObjectList<kwRenderPickerHelper> {
  KW_CLASS_VIA(kwRenderPickerHelperList, ::Core::kwObjectList, ::Core::kwTObjectList<kwRenderPickerHelper>,
               KW_NO_FIELDS)
  explicit kwRenderPickerHelperList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwRenderPickerHelper>(pool) {}
};

#define KW_FIELDS_kwRenderPicker(F)                                                                             \
  F(_prefix, kwStringMetaField, kwDefault("Picked"))                                                            \
  F(_mousePos, ::Math::kwVec2fMetaField)                                                                        \
  F(_helpers, kwObjectRefMetaField, kwRefersTo<::Render::kwRenderPickerHelperList>(), kwConstruct(),            \
    kwReconstruct())                                                                                            \
  F(_ray, kwObjectRefMetaField, kwRefersTo<::Math::kwRay>())

class kwRenderPicker : public Core::kwObject {
  KW_CLASS(kwRenderPicker, Core::kwObject, KW_FIELDS_kwRenderPicker)
  kwRenderPicker() = default;

  Core::kwStringRef _prefix;  // "Picked"
  Math::kwVec2f _mousePos{0.0f, 0.0f};  // pointer, pixels
  kwRenderPickerHelperList* _helpers = nullptr;  // made with the picker
  Math::kwRay* _ray = nullptr;  // counted; null until a ray is cast
};

}  // namespace Render
