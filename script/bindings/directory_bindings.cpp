/*
 * Lets scripts count, fetch, add, remove and name the objects of a Core::kwObjectDirectory through
 * native functions. Each native takes the directory from slot 0 and its index, object or text from
 * the slots after it, then either writes one result or returns the void exit code. Null
 * directories are tested here, before any member is called. kDirectoryEntries ties the functions
 * to their script names, and the registration at the end binds that table to the engine's
 * directory class.
 */
#include "script/bindings/directory_bindings.h"

#include "core/object/handles/name.h"
#include "script/bindings/binding_support.h"

namespace DotNet {

namespace {

// The directory's names are kwNames: a name without text reads as "".
int returnName(DotNetData* result, const Core::kwName& name) {
  return returnString(result, name.getText() != nullptr ? name.getString() : Core::kwStringRef(""));
}

// Valid positions run from 0 to count - 1: with three objects, 2 passes while 3 and -1 do not. The
// null test must stay first, since the count is read through the pointer.
bool inside(const Core::kwObjectDirectory* directory, int index) {
  return directory != nullptr && index >= 0 && index < directory->getObjectCount();
}

int getCount(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const auto* directory = objectArgument<Core::kwObjectDirectory>(call, 0);
  return returnInt(result, directory != nullptr ? directory->getObjectCount() : 0);
}

int getItem(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const auto* directory = objectArgument<Core::kwObjectDirectory>(call, 0);
  const int index = intArgument(call, 1);
  return returnObject(result, inside(directory, index) ? directory->getObject(index) : nullptr);
}

// An object of the directory by its name; a qualified text that names none
// of them is resolved as a reference.
int getItemByName(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const auto* directory = objectArgument<Core::kwObjectDirectory>(call, 0);
  const char* name = stringArgument(call, 1);
  if (directory == nullptr || name == nullptr) return returnObject(result, nullptr);
  // The plain name lookup wins. The reference lookup runs only when that found nothing and the
  // text is qualified, so an unqualified name without a match reads null.
  Core::kwObject* found = directory->getObjectByName(name);
  if (found == nullptr && Core::kwHandleName::isQualified(name)) found = directory->findObjectByReference(name, false, nullptr);
  return returnObject(result, found);
}

// A null directory skips the work but returns the same void exit code, so the script gets no sign
// that nothing was added.
int add(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* directory = objectArgument<Core::kwObjectDirectory>(call, 0);
  if (directory != nullptr) kwObjectDirectoryBindings::Add(directory, objectArgument(call, 1), stringArgument(call, 2));
  return kDotNetExitReturnVoid;
}

int remove(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* directory = objectArgument<Core::kwObjectDirectory>(call, 0);
  if (directory != nullptr) directory->removeObject(objectArgument(call, 1));
  return kDotNetExitReturnVoid;
}

int getName(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const auto* directory = objectArgument<Core::kwObjectDirectory>(call, 0);
  const int index = intArgument(call, 1);
  return returnName(result, directory != nullptr ? directory->getObjectName(index) : Core::kwName::empty());
}

int getNameOfObject(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const auto* directory = objectArgument<Core::kwObjectDirectory>(call, 0);
  const Core::kwObject* object = objectArgument(call, 1);
  // -1 covers a null directory and one without an object list. The test on the index below
  // therefore also keeps a null directory from being dereferenced.
  const int index =
      directory != nullptr && directory->_objectList != nullptr ? directory->_objectList->find(object) : -1;
  return returnName(result, index >= 0 ? directory->getObjectName(index) : Core::kwName::empty());
}

// get_Item and GetName are overloaded for scripts, so each has two entries: the internal names
// differ by a 1, and the parameter text tells the overloads apart.
constexpr NativeEntry kDirectoryEntries[] = {
    {"get_Count_Internal", &getCount, "get_Count", ""},
    {"get_Item_Internal", &getItem, "get_Item", "int"},
    {"get_Item1_Internal", &getItemByName, "get_Item", "string"},
    {"Add_Internal", &add, "Add", "object,string"},
    {"Remove_Internal", &remove, "Remove", "object"},
    {"GetName_Internal", &getName, "GetName", "int"},
    {"GetName1_Internal", &getNameOfObject, "GetName", "object"},
};

}  // namespace

KW_BINDING_NATIVE_TABLE(kkwObjectDirectoryBindingsNatives, "kwObjectDirectoryBindings", kDirectoryEntries);

// Tests the directory again because this is a public static, which can be called without passing
// through the native above.
void kwObjectDirectoryBindings::Add(Core::kwObjectDirectory* directory, Core::kwObject* object, const char* name) {
  if (directory == nullptr) return;
  // The namespace comes before the name in this call; both are kwNames, so the compiler would not
  // notice them swapped.
  directory->addObject(object, Core::kwName(), Core::kwName(name));
}

KW_REGISTER_CLASS(kwObjectDirectoryBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kkwObjectDirectoryBindingsNatives),
                  KW_BINDING_BINDS(::Core::kwObjectDirectory, kwObjectDirectoryBindings))

}  // namespace DotNet
