#include "effects/vfx/vfx_manager.h"

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/threads/thread.h"
#include "math/aa_box_pool.h"
#include "render/scene/geometry_buffers.h"
#include "render/scene/material_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_containers.h"
#include "render/scene/scene_nodes.h"

namespace Vfx {

namespace {

// The class's own copies of the inherited `_keys` and `_values`: memory
// references whose elements are the kinds the table names.
template <class X>
void tableElements(Core::kwMetaObject* meta) {
  constexpr Core::kwHashTableElementKinds kinds = X::kElementKinds;
  if (Core::kwMetaField* value = Core::kwFindMetaFieldPrototype(kinds.valueKind)) {
    Core::kwReplaceElementField(meta, "_values", value, kinds.valueRefCounted, &X::_valuesMetaField);
  }
  if (Core::kwMetaField* key = Core::kwFindMetaFieldPrototype(kinds.keyKind)) {
    Core::kwReplaceElementField(meta, "_keys", key, kinds.keyRefCounted, &X::_keysMetaField);
  }
}

}  // namespace

KW_REGISTER_CLASS(kwVfxRuntimeObjectPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxRuntimeObjectInfo, KW_FIELDS_kwVfxRuntimeObjectInfo)
KW_REGISTER_CLASS(kwVfxPrimitiveInfo, KW_FIELDS_kwVfxPrimitiveInfo)
KW_REGISTER_CLASS(kwMetaObjectVfxRuntimeObjectInfoHashTable, KW_NO_FIELDS,
                  ::Core::kwClassStep{&tableElements<kwMetaObjectVfxRuntimeObjectInfoHashTable>})
KW_REGISTER_CLASS(kwMetaObjectPrimitiveInfoHashTable, KW_NO_FIELDS,
                  ::Core::kwClassStep{&tableElements<kwMetaObjectPrimitiveInfoHashTable>})
KW_REGISTER_CLASS(kwNonRefCountedMetaObjectGroupHashTable, KW_NO_FIELDS,
                  ::Core::kwClassStep{&tableElements<kwNonRefCountedMetaObjectGroupHashTable>})
KW_REGISTER_CLASS(kwVfxManager, KW_FIELDS_kwVfxManager)

// ---- Tables ----

kwVfxRuntimeObjectInfo* kwMetaObjectVfxRuntimeObjectInfoHashTable::find(Core::kwMetaObject* meta) const {
  Core::kwSmartPointer<kwVfxRuntimeObjectInfo> found;
  if (meta == nullptr || !lookup(Core::kwSmartPointer<Core::kwMetaObject>(meta), found)) return nullptr;
  return found.get();
}

bool kwMetaObjectVfxRuntimeObjectInfoHashTable::put(Core::kwMetaObject* meta, kwVfxRuntimeObjectInfo* info) {
  if (meta == nullptr) return false;
  const Core::kwSmartPointer<Core::kwMetaObject> key(meta);
  return insert(key, Core::kwSmartPointer<kwVfxRuntimeObjectInfo>(info), TraitsType::hash(key));
}

bool kwMetaObjectVfxRuntimeObjectInfoHashTable::erase(Core::kwMetaObject* meta) {
  if (meta == nullptr) return false;
  const Core::kwSmartPointer<Core::kwMetaObject> key(meta);
  return remove(key, TraitsType::hash(key));
}

// ---- The manager ----

kwVfxManager::kwVfxManager(Core::kwMemoryPool* pool) : Core::kwObject(pool) {}

void kwVfxManager::onFileLoaded() {
  Core::kwObject::onFileLoaded();
  kwVfxCheckLoadedFields(this);
}

}  // namespace Vfx
