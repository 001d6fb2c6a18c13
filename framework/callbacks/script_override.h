#pragma once

#include <cstdint>

#include "core/object/handles/name.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"

namespace Core {
class kwObject;
}  // namespace Core

// The override call of script-overridable native operations.
//
// A callback class's native operation names its script method and its own
// native default. When the script class of the object (its getMeta()) has
// a method of that name whose run function is not that native default, the
// method runs at once on a temporary script thread with the object as
// `this` (not counted) and the given arguments; otherwise nothing runs.
// Names match ignoring case, by hash and by text, so two names whose hashes
// collide never call the wrong method. The script's status and result are
// not used, except by callForAnswer, which hands the result back.
//
// Arguments are passed as value slots made with the helpers below; the
// call takes them over and releases them when it returns, so the counts of
// the objects passed are what they were before.

namespace ScriptOverride {

// An object value that holds a reference.
DotNet::DotNetData object(Core::kwObject* value);
// A string value holding a reference to the text unless it is empty.
DotNet::DotNetData string(const Core::kwStringRef& text);
// Simple values: a boolean (0x40000002), an enumeration value as a signed
// 32-bit integer (0x40000008).
DotNet::DotNetData boolean(bool value);
DotNet::DotNetData enumeration(int32_t value);

// At most this many arguments after `this`.
constexpr int kMaxArguments = 3;

// True when a script method ran. A null object, a class that is not a
// script class, no such method or only the native default: false.
bool call(Core::kwObject* self, const char* methodName, DotNet::DotNetNativeFunction nativeDefault,
          DotNet::DotNetData* arguments = nullptr, int count = 0);
// The same with the name's key made once by the caller (a hash-only
// kwName of the name: see makeKey); the text still decides the match.
bool call(Core::kwObject* self, const Core::kwName& key, const char* methodName,
          DotNet::DotNetNativeFunction nativeDefault, DotNet::DotNetData* arguments = nullptr, int count = 0);
// The same, handing the script method's result to the caller (it is void
// when nothing ran or the method returned nothing); the caller releases it.
bool callForAnswer(Core::kwObject* self, const Core::kwName& key, const char* methodName,
                   DotNet::DotNetNativeFunction nativeDefault, DotNet::DotNetData& answer,
                   DotNet::DotNetData* arguments = nullptr, int count = 0);
// True when call would run a script method taking count arguments.
bool overrides(Core::kwObject* self, const Core::kwName& key, const char* methodName,
               DotNet::DotNetNativeFunction nativeDefault, int count = 0);
// The hash-only key of a method name.
Core::kwName makeKey(const char* methodName);

}  // namespace ScriptOverride
