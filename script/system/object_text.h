#pragma once

#include "core/runtime/text/string_ref.h"

namespace Core {
class kwObject;
}  // namespace Core

// Names and texts of script values, shared by the System natives (string
// concatenation, composite formatting, Object.ToString) and the debugger.

namespace DotNet {

class DotNetData;
struct DotNetThread;

// "namespace.name" of the object's handle (at most 255 characters);
// "(null)" for no object. An object without a handle name is bound to the
// next generated one, "temp.object<n>", which it keeps from then on.
Core::kwStringRef objectName(Core::kwObject* object);

// The text of any script value, by its element type: booleans "true" or
// "false", unsigned kinds and characters "%u" (a character prints as its
// code), signed kinds "%d", floats "%f", strings their text, objects the
// result of their class's script ToString when it has one (run at once on
// a temporary thread of the calling thread's runtime), else their name;
// "(unknown)" for any other value. A script ToString that does not finish
// (it suspends or breaks) is ended with its frames, reported, and the text
// is the object's name.
Core::kwStringRef valueToText(DotNetThread* thread, const DotNetData& value);

// The name of a member-info value: a Type's class or enum name
// ("System.Object" for a null Type), the name in an object's first field
// (a meta object's `_name`), else "Unknown".
Core::kwStringRef memberName(const DotNetData& value);

// How many names objectName has generated (the next one's number).
unsigned getGeneratedNameCount();

}  // namespace DotNet
