#pragma once

#include "core/object/registration/class_registration_macros.h"
#include "script/system/native_tables.h"
#include "script/system/system_object.h"

// The scripts' view of the engine's file path (Core::kwFilePath): setting
// and reading its four parts, the joined texts (file and extension, media
// and directory, the engine path, the native path) and the platform's
// answers for a media. The binding class of Core::kwFilePath; each native
// forwards to one operation of the path and keeps no state.
//
// A null string (or a slot that holds no text) reads as the empty text
// everywhere. A null `this`, or one that is not a file path, makes a native
// do nothing and answer a string without text, false or a null object. The
// part setters store their text unparsed; a text longer than a part's
// buffer marks the path invalid (Core::kwFilePath), it is never cut into
// another name.

class kwFilePathBindings : public DotNet::Object {
  KW_CLASS(kwFilePathBindings, DotNet::Object, KW_NO_FIELDS)
};

namespace DotNet {

extern const NativeTable kFilePathBindingsNatives;

}  // namespace DotNet
