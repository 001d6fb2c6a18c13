#pragma once

#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/registration/class_registration_macros.h"

// Info objects: objects a file carries about itself (its scene, its named
// objects ...). An info is a reference resolver for its file's namespace
// and answers objects by key for entries of other files
// (kwExternalInfoEntry). Each sits in its in-file directory's `_infoList`;
// `_directory` points back (not counted, not saved).

namespace Core {

class kwDirectory;

#define KW_FIELDS_kwInfo(F)                                                                   \
  F(_directory, kwObjectRefMetaField, kwRefersTo<kwDirectory>(), kwNotCounted(), kwNotPersistent()) \
  F(_resolveState, kwBoolMetaField, kwDefault(true))

class kwInfo : public kwReferenceResolver {
  KW_CLASS(kwInfo, kwReferenceResolver, KW_FIELDS_kwInfo)
  kwInfo() = default;

  // The operations infos add after those of reference resolvers.
  // The object the info provides under a key for another file; base: the
  // object its field of that name refers to (getReferenceByName).
  virtual kwObject* getObjectByKey(const char* key, kwDirectory* file);
  // "__this_" followed by the info's own name gives the info itself;
  // otherwise the object reference stored in the field of that name (null
  // when there is no such field, it is not an object reference, or the text
  // is null). No reference is added.
  virtual kwObject* getReferenceByName(const char* text);

  kwDirectory* _directory = nullptr;
  bool _resolveState = true;
};

KW_TYPED_OBJECT_LIST(kwInfoList, kwInfo)

#define KW_FIELDS_kwNamedObjectInfo(F) \
  F(_objects, kwObjectRefMetaField, kwRefersTo<kwNamedObjectList>(), kwConstruct(), kwReconstruct())

// An info listing named objects: answers a key with the object of that name.
class kwNamedObjectInfo : public kwInfo {
  KW_CLASS(kwNamedObjectInfo, kwInfo, KW_FIELDS_kwNamedObjectInfo)
  kwNamedObjectInfo() = default;
  kwObject* getObjectByKey(const char* key, kwDirectory* file) override;

  kwNamedObjectList* _objects = nullptr;
};

}  // namespace Core
