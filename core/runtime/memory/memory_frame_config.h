#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"

// A frame configuration binds one pool id in the calling thread's top frame:
// to the pool named _poolName among pools just created (or, failing that,
// the registered pool whose name is _poolAlias), or, with _sharedHandle set,
// to the pool currently bound to that other id. The binding is stored under
// _poolAlias, else the id's built-in name, else the pool's own name
// (kwMemoryContext::bindFrameConfigs).

namespace Core {

#define KW_FIELDS_kwMemoryFrameConfig(F)           \
  F(_poolHandle, kwIntMetaField, kwDefault(-1))    \
  F(_sharedHandle, kwIntMetaField, kwDefault(-1))  \
  F(_poolName, kwStringMetaField)                  \
  F(_poolAlias, kwStringMetaField)

class kwMemoryFrameConfig : public kwObject {
  KW_CLASS(kwMemoryFrameConfig, kwObject, KW_FIELDS_kwMemoryFrameConfig)
  kwMemoryFrameConfig() = default;

  // A new configuration in the pool of the Temporary id binding `id` to the
  // pool named poolName (under poolAlias); _sharedHandle -1. 1 when it
  // cannot be made.
  static int create(kwMemoryFrameConfig** out, int id, const char* poolName, const char* poolAlias);

  int _poolHandle = -1;
  int _sharedHandle = -1;
  kwStringRef _poolName;
  kwStringRef _poolAlias;
};

KW_TYPED_OBJECT_LIST(kwMemoryFrameConfigList, kwMemoryFrameConfig)

}  // namespace Core
