/*
 * Registers the scene graph's pools, lists and hash tables and gives their element storage exact
 * field kinds. The registration steps replace the inherited descriptions of the data, keys and
 * values, and a table's kinds are found by class name. The members of the node-properties kind are
 * listed separately, when an instance of it is made.
 */
#include "render/scene/scene_containers.h"

#include <cstddef>
#include <cstring>

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"

using namespace Core;

namespace Sg {

namespace {

// The generic field of a table side's kind, by the kind's class name.
kwMetaField* tableKind(const char* name) {
  struct Known {
    const char* name;
    kwMetaField* (*generic)();
  };
  // Holds getters rather than fields, so a kind is asked for only when a table being registered
  // names it.
  static const Known known[] = {
      {"kwUnsignedLongMetaField", &kwUnsignedLongMetaField::getGenericMetaFieldSafe},
      {"kwUnsignedIntMetaField", &kwUnsignedIntMetaField::getGenericMetaFieldSafe},
      {"kwRawRefMetaField", &kwRawRefMetaField::getGenericMetaFieldSafe},
      {"kwObjectRefMetaField", &kwObjectRefMetaField::getGenericMetaFieldSafe},
      {"kwStructMetaField", &kwStructMetaField::getGenericMetaFieldSafe},
  };
  for (const Known& k : known) {
    if (std::strcmp(k.name, name) == 0) return k.generic();
  }
  // An unlisted name gives null, which is passed on as the element field: a table with a new key
  // or value kind needs a row above.
  return nullptr;
}

}  // namespace

void kwReplaceScenePointerListElements(kwMetaObject* meta, kwMetaField** cell) {
  kwReplaceElementField(meta, "_data", kwRawRefMetaField::getGenericMetaFieldSafe(), false, cell);
}

void kwReplaceSceneTableElements(kwMetaObject* meta, const kwHashTableElementKinds& kinds, kwMetaField** values,
                                 kwMetaField** keys) {
  // For kwUnsignedIntGroupRefHashTable this describes the values as counted object references and
  // the keys as plain unsigned ints.
  kwReplaceElementField(meta, "_values", tableKind(kinds.valueKind), kinds.valueRefCounted, values);
  kwReplaceElementField(meta, "_keys", tableKind(kinds.keyKind), kinds.keyRefCounted, keys);
}

void kwTraversalNodePropertiesMetaField::userInstantiate(bool fromFile) {
  kwCompoundMetaField::userInstantiate(fromFile);
  // The offsets follow the struct by themselves, but each kind given here must match its member's
  // type, so a retyped member needs a change here too.
  addMember(kwIntMetaField::getClassMetaSafe(), "_nodeId", offsetof(kwTraversalNodeProperties, _nodeId));
  addMember(kwIntMetaField::getClassMetaSafe(), "_parentId", offsetof(kwTraversalNodeProperties, _parentId));
  addMember(kwShortMetaField::getClassMetaSafe(), "_traversalPriority",
            offsetof(kwTraversalNodeProperties, _traversalPriority));
  addMember(kwRawRefMetaField::getClassMetaSafe(), "_cpuFunction", offsetof(kwTraversalNodeProperties, _cpuFunction));
}

// Each list or table step is a template instance for its own class, so the replaced fields land in
// that class's static pointers and are not shared.
KW_REGISTER_CLASS(kwTraversalInstancePool, KW_NO_FIELDS, kwHolds<kwTraversalInstance>{})
KW_REGISTER_CLASS(kwGeometryPool, KW_NO_FIELDS, kwHolds<kwGeometry>{})
KW_REGISTER_CLASS(kwTraversalCmdFunctionList, KW_NO_FIELDS,
                  kwClassStep{&kwScenePointerListElements<kwTraversalCmdFunctionList>})
KW_REGISTER_CLASS(kwMemoryRefList, KW_NO_FIELDS, kwClassStep{&kwScenePointerListElements<kwMemoryRefList>})
KW_REGISTER_CLASS(kwUnsignedLongRawRefHashTable, KW_NO_FIELDS,
                  kwClassStep{&kwSceneTableElements<kwUnsignedLongRawRefHashTable>})
KW_REGISTER_CLASS(kwUnsignedIntGroupRefHashTable, KW_NO_FIELDS,
                  kwClassStep{&kwSceneTableElements<kwUnsignedIntGroupRefHashTable>})
KW_REGISTER_CLASS(kwTraversalNodePropertiesMetaField, KW_NO_FIELDS)

}  // namespace Sg
