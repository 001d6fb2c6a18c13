/*
 * Exposes the engine's kwFilePath to scripts as kwFilePathBindings. Each native resolves its path
 * object with pathIn, calls the kwFilePath method of the same purpose and turns the result into a
 * script value; the path logic itself stays in kwFilePath. When the object is missing, setters do
 * nothing, text getters answer null and yes-or-no queries answer false. Most setters and getters
 * are instances of three small templates, and the table at the end binds them all to script method
 * names.
 */
#include "script/values/file_path_bindings.h"

#include <cstdint>

#include "core/io/file_path.h"
#include "core/io/storage_device.h"
#include "core/object/registration/class_registration.h"
#include "script/bindings/binding_support.h"
#include "script/values/vector_ops.h"

// Links the script class to kwFilePath and to the native table, which is defined at the end of the
// file.
KW_REGISTER_CLASS(kwFilePathBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(::DotNet::kFilePathBindingsNatives),
                  KW_BINDING_BINDS(::Core::kwFilePath, ::kwFilePathBindings))

namespace DotNet {

namespace FilePathNatives {

namespace {

using VectorOps::none;
using Core::kwFilePath;

// Accepts kwFilePath and classes derived from it. The cast relies on the type test before it, so
// an object of another class counts as missing.
kwFilePath* pathIn(DotNetMethodCall* call) {
  Core::kwObject* o = VectorOps::objectInSlot(call, 0);
  Core::kwMetaObject* meta = kwFilePath::getClassMetaSafe();
  if (o == nullptr || meta == nullptr || !o->isOfType(meta)) return nullptr;
  return static_cast<kwFilePath*>(o);
}
// The text of slot i; the empty text for null or anything that is no text.
const char* textIn(DotNetMethodCall* call, int i) {
  // The path methods therefore never receive a null pointer from here: setting a part to null acts
  // like setting it to the empty text.
  const char* text = call->_parameters[i].getString();
  return text != nullptr ? text : "";
}
// Gives every native the one signature the table needs. Bodies use the names call and result from
// here, and those that return nothing mark result as unused.
#define KW_NATIVE(name) int name(DotNetMethodCall* call, DotNetThread*, DotNetData* result)

KW_NATIVE(userInstantiate) {
  (void)result;
  kwFilePath* path = pathIn(call);
  if (path == nullptr) return none();
  path->userInstantiate(call->_parameters[1].getBool());
  // All eight text buffers are emptied after the engine's own method has run, so any text it left
  // there is gone and the path starts blank. The casts bring the buffers to one base type so that
  // a single list can hold them.
  for (Core::kwStringBuf* b : {static_cast<Core::kwStringBuf*>(&path->_media), static_cast<Core::kwStringBuf*>(&path->_directory),
                               static_cast<Core::kwStringBuf*>(&path->_file), static_cast<Core::kwStringBuf*>(&path->_extension),
                               static_cast<Core::kwStringBuf*>(&path->_mediaDirectory),
                               static_cast<Core::kwStringBuf*>(&path->_fileExtension),
                               static_cast<Core::kwStringBuf*>(&path->_path), static_cast<Core::kwStringBuf*>(&path->_nativePath)}) {
    b->clear();
  }
  return none();
}
KW_NATIVE(userRelease) {
  (void)result;
  if (kwFilePath* path = pathIn(call)) path->userRelease();
  return none();
}

using Setter = int (kwFilePath::*)(const char*);
// One instance is made for each kwFilePath method that takes a text. The int the method returns is
// dropped, so scripts get no sign of success or failure.
template <Setter S>
KW_NATIVE(setText) {
  (void)result;
  if (kwFilePath* path = pathIn(call)) (path->*S)(textIn(call, 1));
  return none();
}

using ConstGetter = const char* (kwFilePath::*)() const;
using Getter = const char* (kwFilePath::*)();
// getPart and getJoined differ only in the kind of method they accept: pointers to const and
// non-const methods are different types, and the joined texts come from non-const ones.
template <ConstGetter G>
KW_NATIVE(getPart) {
  kwFilePath* path = pathIn(call);
  return returnText(result, path != nullptr ? (path->*G)() : nullptr);
}
template <Getter G>
KW_NATIVE(getJoined) {
  kwFilePath* path = pathIn(call);
  return returnText(result, path != nullptr ? (path->*G)() : nullptr);
}

KW_NATIVE(isExtensionEqual) {
  kwFilePath* path = pathIn(call);
  return returnBool(result, path != nullptr && path->isExtensionEqual(textIn(call, 1)));
}
// Has no `this`, so its argument is in slot 0; isSeparator reads its slot the same way.
KW_NATIVE(getMediaName) { return returnText(result, kwFilePath::getMediaName(call->_parameters[0].getInt())); }
KW_NATIVE(getNativePrefix) {
  kwFilePath* path = pathIn(call);
  return returnText(result, path != nullptr ? path->getNativePrefix(intArgument(call, 1)) : nullptr);
}
// The class of the device that serves the media: the meta object of an
// (inactive) device the platform's factory makes, or null.
KW_NATIVE(getNativeStorageDeviceType) {
  kwFilePath* path = pathIn(call);
  // Each step runs only if the one before gave something, so a missing path, factory or device
  // ends as a null meta.
  Core::kwStorageDeviceFactory factory = path != nullptr ? path->getNativeStorageDeviceType(intArgument(call, 1)) : nullptr;
  Core::kwStorageDevice* device = factory != nullptr ? factory(nullptr) : nullptr;
  Core::kwMetaObject* meta = device != nullptr ? device->getMeta() : nullptr;
  // The device was made only to learn its class. It is released after its meta has been passed to
  // the result, so it still exists while that meta is in use, and the code is kept to be returned
  // afterwards.
  const int code = returnObject(result, meta);
  Core::kwObjectRelease(device);
  return code;
}
KW_NATIVE(getNativeActivePrefix) {
  kwFilePath* path = pathIn(call);
  return returnText(result, path != nullptr ? path->getNativeActivePrefix() : nullptr);
}
KW_NATIVE(getNativeCaseSensitive) {
  kwFilePath* path = pathIn(call);
  return returnBool(result, path != nullptr && path->getNativeCaseSensitive());
}
KW_NATIVE(isSeparator) {
  // Only the low byte is compared, so 303 (0x12F) counts as '/' just as 47 does. Both slash and
  // backslash are separators.
  const uint32_t c = static_cast<uint32_t>(call->_parameters[0].getInt()) & 0xFFu;
  return returnBool(result, c == '/' || c == '\\');
}
KW_NATIVE(getStandardSeparator) {
  (void)call;
  // Answers the character's code, 47, as an int and not as a text.
  return returnInt(result, '/');
}

#undef KW_NATIVE

// The parameter list in a row must agree with the slots its function reads after `this`, or from
// slot 0 for the natives that have none.
constexpr NativeEntry kEntries[] = {
    {"userInstantiateWrapped_Internal", &userInstantiate, "userInstantiateWrapped", "bool"},
    {"userReleaseWrapped_Internal", &userRelease, "userReleaseWrapped", ""},
    {"setWrapped_Internal", &setText<&kwFilePath::set>, "setWrapped", "string"},
    {"appendWrapped_Internal", &setText<&kwFilePath::append>, "appendWrapped", "string"},
    {"setMediaWrapped_Internal", &setText<&kwFilePath::setMedia>, "setMediaWrapped", "string"},
    {"setDirectoryWrapped_Internal", &setText<&kwFilePath::setDirectory>, "setDirectoryWrapped", "string"},
    {"setFileWrapped_Internal", &setText<&kwFilePath::setFile>, "setFileWrapped", "string"},
    {"setExtensionWrapped_Internal", &setText<&kwFilePath::setExtension>, "setExtensionWrapped", "string"},
    {"setFileAndExtensionWrapped_Internal", &setText<&kwFilePath::setFileAndExtension>, "setFileAndExtensionWrapped",
     "string"},
    {"getMediaWrapped_Internal", &getPart<&kwFilePath::getMedia>, "getMediaWrapped", ""},
    {"getDirectoryWrapped_Internal", &getPart<&kwFilePath::getDirectory>, "getDirectoryWrapped", ""},
    {"getMediaAndDirectoryWrapped_Internal", &getJoined<&kwFilePath::getMediaAndDirectory>,
     "getMediaAndDirectoryWrapped", ""},
    {"getFileWrapped_Internal", &getPart<&kwFilePath::getFile>, "getFileWrapped", ""},
    {"getExtensionWrapped_Internal", &getPart<&kwFilePath::getExtension>, "getExtensionWrapped", ""},
    {"getFileAndExtensionWrapped_Internal", &getJoined<&kwFilePath::getFileAndExtension>,
     "getFileAndExtensionWrapped", ""},
    {"isExtensionEqualWrapped_Internal", &isExtensionEqual, "isExtensionEqualWrapped", "string"},
    {"getPathWrapped_Internal", &getJoined<&kwFilePath::getPath>, "getPathWrapped", ""},
    {"getNativePathWrapped_Internal", &getJoined<&kwFilePath::getNativePath>, "getNativePathWrapped", ""},
    {"getNativeMediaWrapped_Internal", &getJoined<&kwFilePath::getNativeMedia>, "getNativeMediaWrapped", ""},
    {"getMediaNameWrapped_Internal", &getMediaName, "getMediaNameWrapped", "int"},
    {"getNativePrefixWrapped_Internal", &getNativePrefix, "getNativePrefixWrapped", "int"},
    {"getNativeStorageDeviceTypeWrapped_Internal", &getNativeStorageDeviceType, "getNativeStorageDeviceTypeWrapped",
     "int"},
    {"getNativeActivePrefixWrapped_Internal", &getNativeActivePrefix, "getNativeActivePrefixWrapped", ""},
    {"getNativeCaseSensitiveWrapped_Internal", &getNativeCaseSensitive, "getNativeCaseSensitiveWrapped", ""},
    {"isSeparatorWrapped_Internal", &isSeparator, "isSeparatorWrapped", "int"},
    {"getStandardSeparatorWrapped_Internal", &getStandardSeparator, "getStandardSeparatorWrapped", ""},
};
// Adding or removing a row stops the build until this count is changed too, which catches a row
// lost by accident.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == 26);

}  // namespace

}  // namespace FilePathNatives

// Carries the same name as the bound script class, and the registration at the top refers to it.
KW_BINDING_NATIVE_TABLE(kFilePathBindingsNatives, "kwFilePathBindings", FilePathNatives::kEntries);

}  // namespace DotNet
