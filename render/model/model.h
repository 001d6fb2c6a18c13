#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "render/scene/scene_nodes.h"

// A drawable model: its root node (a model node, made with the model), a
// chain of extra nodes below it, each with exactly one child, and at the
// bottom the model's scene; the model class and flags that passes filter
// on (a scene pass takes a model whose class its `_modelClasses` lists and
// whose flags meet its `_modelFlags`), and the material techniques its
// materials provide. Extra nodes (a time transform driving animated
// materials, for one) add per-model state above the scene, and the scene
// can be exchanged without losing them.
//
// While a draw thread may still read the root node's attribute lists, a
// released model hands them to the attribute queue it was drawn through
// (`_attrQueue`), which keeps them until that frame is drawn.

namespace Attrs {
class kwAttrQueue;
}

namespace Render {

#define KW_FIELDS_kwModel(F)                                                                                      \
  F(_transform, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwModelNode>(), ::Core::kwConstruct(),     \
    ::Core::kwReconstruct())                                                                                      \
  F(_scene, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Sg::kwNode>())                                     \
  F(_class, ::Core::kwStringMetaField, ::Core::kwDefault("main"))                                                \
  F(_flags, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault(0xBu))                                              \
  F(_techniques, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwStringRefList>())                     \
  F(_hasNonMaterialGeometry, ::Core::kwBoolMetaField)                                                             \
  F(_attrQueue, ::Core::kwRawRefMetaField, ::Core::kwNotPersistent())

class kwModel : public Core::kwNamedObject {
  KW_CLASS(kwModel, Core::kwNamedObject, KW_FIELDS_kwModel)
  kwModel() = default;

  // Bits of `_flags`: a new model has 0xB (bits 0, 1 and 3).
  static constexpr uint32_t kDefaultFlags = 0xBu;
  static constexpr uint32_t kStaticFlag = 0x20u;  // a static model

  // Replaces the model's scene (null: none). The old scene is taken off the
  // bottom of the chain; the new one is appended to its deepest node.
  // False, and no scene kept, when the node cannot be added below the
  // model's transform (a full pool).
  bool setNode(Sg::kwNode* node);
  Sg::kwNode* getNode() const { return _scene; }
  // The extra node of the class in the chain, made directly below the
  // root on first request (the model keeps the reference).
  template <class T>
  T* getExtraNode() {
    return static_cast<T*>(getExtraNode(T::getClassMetaSafe()));
  }
  Sg::kwNode* getExtraNode(Core::kwMetaObject* nodeClass);
  // The root node's matrix: a copy of *matrix, identity for null.
  void setTransformMatrix(const Math::kwMatrix44f* matrix);

  void userRelease() override;

  Sg::kwModelNode* _transform = nullptr;  // made with the model
  Sg::kwNode* _scene = nullptr;           // counted
  Core::kwStringRef _class{"main"};       // the model class passes filter on
  uint32_t _flags = kDefaultFlags;        // model flags passes filter on
  Core::kwStringRefList* _techniques = nullptr;  // counted; null: none named
  bool _hasNonMaterialGeometry = false;
  Attrs::kwAttrQueue* _attrQueue = nullptr;  // the queue that drew it last (not counted)
};

class kwModelList : public Core::kwTObjectList<kwModel> {
  KW_CLASS_VIA(kwModelList, ::Core::kwObjectList, ::Core::kwTObjectList<kwModel>, KW_NO_FIELDS)
  explicit kwModelList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwModel>(pool) {}
};

}  // namespace Render
