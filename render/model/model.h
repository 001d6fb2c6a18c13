#pragma once

#include <cstdint>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "framework/registration/later_class_ref.h"
#include "render/scene/scene_nodes.h"

// A drawable model: its transform node, its scene node, the model class and
// flags that passes filter on, and its techniques.
//
// First form: the transform node has no per-frame attribute lists yet, so
// releasing a model defers nothing to the attribute queue; the transform
// nodes complete it (their lists handed to deferRelease while drawing is
// threaded).

namespace Render {

#define KW_FIELDS_kwModel(F)                                                          \
  F(_transform, ::Core::kwObjectRefMetaField, RefersToLater<::Sg::kwNode>())         \
  F(_scene, ::Core::kwObjectRefMetaField, RefersToLater<::Sg::kwNode>())             \
  F(_class, ::Core::kwStringMetaField)                                                \
  F(_flags, ::Core::kwUnsignedIntMetaField)                                           \
  F(_techniques, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObject>()) \
  F(_hasNonMaterialGeometry, ::Core::kwBoolMetaField)

class kwModel : public Core::kwNamedObject {
  KW_CLASS(kwModel, Core::kwNamedObject, KW_FIELDS_kwModel)
  kwModel() = default;

  // The model's scene node (the model holds a reference; null clears it).
  void setNode(Sg::kwNode* node);
  Sg::kwNode* getNode() const { return _scene; }

  Sg::kwNode* _transform = nullptr;   // counted
  Sg::kwNode* _scene = nullptr;       // counted
  Core::kwStringRef _class;           // the model class passes filter on
  uint32_t _flags = 0;                // model flags passes filter on
  Core::kwObject* _techniques = nullptr;  // counted
  bool _hasNonMaterialGeometry = false;
};

}  // namespace Render
