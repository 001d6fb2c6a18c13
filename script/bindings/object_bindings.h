#pragma once

#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// Engine objects and handles for scripts:
// - Kilnworks finds engine objects by handle name and reports the script
//   prefix and reference counts;
// - Debug writes to the engine's plain output (its assert and break read
//   their arguments and do nothing else);
// - kwDotNetHandleHelper names an object by its handle, giving an object
//   without one a runtime handle that lasts as long as the object;
// - kwDotNetHandle holds one handle; typed handle classes elsewhere narrow
//   the class of its `_handle` field.

namespace DotNet {

class Kilnworks : public Object {
  KW_CLASS(Kilnworks, Object, KW_NO_FIELDS)
};

class Debug : public Object {
  KW_CLASS(Debug, Object, KW_NO_FIELDS)
};

class kwDotNetHandleHelper : public Object {
  KW_CLASS(kwDotNetHandleHelper, Object, KW_NO_FIELDS)
};

#define KW_FIELDS_kwDotNetHandle(F) F(_handle, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Core::kwObject>())

class kwDotNetHandle : public Core::kwObject {
  KW_CLASS(kwDotNetHandle, Core::kwObject, KW_FIELDS_kwDotNetHandle)
  explicit kwDotNetHandle(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  Core::kwHandle _handle;
};

extern const NativeTable kKilnworksNatives;
extern const NativeTable kDebugNatives;
extern const NativeTable kkwDotNetHandleHelperNatives;

}  // namespace DotNet
