#pragma once

#include "core/io/objects/object_directory.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// Scripts read and edit the objects of a loaded object file through the
// natives of kwObjectDirectoryBindings, bound to the engine's object
// directory: slot 0 is the directory. A null directory, or an index
// outside the objects (or the names), reads null, 0 or the empty name and
// changes nothing.

namespace DotNet {

class kwObjectDirectoryBindings : public Object {
  KW_CLASS(kwObjectDirectoryBindings, Object, KW_NO_FIELDS)

  // Appends object at the end of directory with name (interned, hashed over
  // its lower-cased text) and an empty namespace.
  static void Add(Core::kwObjectDirectory* directory, Core::kwObject* object, const char* name);
};

extern const NativeTable kkwObjectDirectoryBindingsNatives;

}  // namespace DotNet
