/*
 * Makes a list of whole script values usable from three sides: object files, text edits by item
 * name, and script calls through the native functions. Text becomes an element only through
 * parseItem, which asks collectionTypeArgument for the type in the instance's class chain, so
 * `_meta` must be set before text is read. Loading has two stages: plain values are parsed while
 * the XML is read, and references are queued by index until resolveReferenceInContainer fills
 * their slots. The natives bring an integer argument to the list's element type before they store
 * it or search for it, because findInList matches exact type pairs.
 */
#include "script/system/script_list.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/io/kwx/kwx_file.h"
#include "core/io/kwx/kwx_unresolved_entry.h"
#include "core/io/xml/xml_node.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/result.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "script/system/native_tables.h"
#include "script/system/system_natives.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/type_meta_field.h"

namespace DotNet {

namespace {

// The most elements a count from outside input (a file's "count", a
// live-edit "items-count") may ask for.
constexpr long long kCountLimit = 1 << 20;

// Text after the number is not examined, so "12 items" reads as 12. A refused text leaves *out as
// it was.
bool readCount(const char* text, const char* source, int* out) {
  long long value = 0;
  // A null text has to be caught before sscanf, and the message prints "(null)" in its place
  // because %s needs a real string.
  if (text == nullptr || std::sscanf(text, " %lld ", &value) != 1) {
    Core::kwReportError("Script list: %s \"%s\" is not a number.", source, text != nullptr ? text : "(null)");
    return false;
  }
  // The range is tested on the 64-bit value, ahead of the cast: 4294967297 would otherwise narrow
  // to an acceptable 1. Both 0 and 1048576 pass.
  if (value < 0 || value > kCountLimit) {
    Core::kwReportError("Script list: %s %lld refused: it must lie between 0 and %lld.", source, value, kCountLimit);
    return false;
  }
  *out = static_cast<int>(value);
  return true;
}

void setObjectElement(DotNetData& slot, Core::kwObject* object) { slot.setObject(object, true); }

}  // namespace

// ---- The backing list ----

int resizeList(kwDotNetDataList* list, int count) {
  const int old = list->getCount();
  if (list->setCount(count) != 0) return 1;
  // Going from 2 to 5 voids slots 2, 3 and 4; going from 5 to 2 never enters the loop, so the
  // elements that stay are untouched.
  for (int i = old; i < count; ++i) list->getData()[i].setVoid();
  return 0;
}

// A linear scan in index order: with duplicates, the lowest index is the answer.
int findInList(const kwDotNetDataList* list, const DotNetData& probe) {
  const DotNetData copy = probe;
  const DotNetData* items = list->getData();
  const int count = list->getCount();
  for (int i = 0; i < count; ++i) {
    const DotNetData& item = items[i];
    // equals answers 0 for a match, in the manner of strcmp. The type pair is tested first, so
    // equals only sees values of the same type.
    if (item._type == copy._type && item.equals(copy, false) == 0) return i;
  }
  return -1;
}

// ---- Type arguments ----

DotNetType collectionTypeArgument(const Core::kwObject* instance, const Core::kwMetaObject* genericBase, int k) {
  const DotNetType none(nullptr, kElementTypeVoid);
  if (instance == nullptr || genericBase == nullptr) return none;
  // Climbs until the parent is the generic base. For a script class Scores derived from a closed
  // list of Int32, whose parent is List_1, the walk passes Scores and stops at the closed list,
  // where parameter 0 is Int32. An instance whose meta is the generic base itself runs off the top
  // and gets the void pair.
  Core::kwMetaObject* meta = instance->getMeta();
  while (meta != nullptr && meta->_parent != genericBase) meta = meta->_parent;
  kwDotNetMetaObject* script = meta != nullptr ? asScriptMeta(meta) : nullptr;
  // Only the upper end of k is tested, so callers must pass zero or more. With one parameter, k =
  // 1 is refused.
  if (script == nullptr || script->_templateParameters == nullptr || script->_templateParameters->getCount() <= k) {
    return none;
  }
  return (*script->_templateParameters)[k];
}

bool isObjectElement(const DotNetData& value) {
  // dynamic_cast of a null meta gives null, so a non-simple value without a meta does not count as
  // an object and is written as text.
  return !value.isSimple() && dynamic_cast<Core::kwMetaObject*>(value.getType()._meta) != nullptr;
}

// ---- List_1 ----

Core::kwMetaObject* List_1::getMeta() const { return _meta != nullptr ? _meta : _classMeta; }

bool List_1::parseItem(int index, const char* text) {
  DotNetData* slot = listItem(this, index);
  if (slot == nullptr) return false;
  // While `_meta` is unset, getMeta answers the class meta of List_1 itself, the walk finds no
  // closed type, and the text is parsed against the void pair.
  const DotNetType type = collectionTypeArgument(this, _classMeta, 0);
  DotNetData parsed;
  int failed = 0;
  DotNetData::fromString(parsed, text != nullptr ? text : "", type._meta, type._flags, &failed);
  *slot = parsed;
  return failed == 0;
}

// A refused count or a failed growth ends the load at once. A bad item only turns the result into
// a failure and the loop goes on, so one unreadable value does not cost the items behind it.
int List_1::readFromXml(Core::kwXmlNode* node, Core::kwKWXFile* reader) {
  if (node == nullptr) return Keel::kFailure;
  int result = Keel::kSuccess;
  // The count sizes the list up front and cuts a longer one, but does not limit the items: with
  // count 2 and three value items, the third grows the list to 3. In a list that was empty, count
  // 5 with three items leaves elements 3 and 4 void.
  if (const char* countText = Core::kwXmlGetAttribute(node, "count")) {
    int count = 0;
    if (!readCount(countText, "count", &count) || resizeList(this, count) != 0) return Keel::kFailure;
  }
  int i = 0;
  for (Core::kwXmlNode* item = Core::kwXmlGetNextElement(node, nullptr); item != nullptr;
       item = Core::kwXmlGetNextElement(node, item)) {
    if (std::strcmp(Core::kwXmlGetName(item), "listitem") != 0) continue;
    if (i >= kCountLimit) {
      Core::kwReportError("Script list: more than %lld items; the rest are left out.", kCountLimit);
      return Keel::kFailure;
    }
    // A reference is queued with its index and does not grow the list; the slot is made, if still
    // needed, when the reference is resolved.
    if (const char* ref = Core::kwXmlGetAttribute(item, "ref")) {
      if (reader == nullptr || reader->addUnresolvedReference(this, nullptr, i, nullptr, ref) != 0) {
        result = Keel::kFailure;
      }
    } else {
      if (_count < i + 1 && resizeList(this, i + 1) != 0) return Keel::kFailure;
      const char* value = Core::kwXmlGetAttribute(item, "value");
      if (!parseItem(i, value != nullptr ? value : "")) {
        Core::kwReportError("Script list: listitem %d \"%s\" does not parse as the list's element type.", i,
                            value != nullptr ? value : "");
        result = Keel::kFailure;
      }
    }
    // Counts references and failed items too, but not elements of other names, so i stays the
    // position among the listitem elements. Without this, later values would land in the wrong
    // slots.
    ++i;
  }
  return result;
}

int List_1::writeToXml(Core::kwXmlNode* node, Core::kwKWXFile* writer) {
  if (node == nullptr || writer == nullptr) return Keel::kFailure;
  if (Core::kwXmlSetAttributeInt(node, "count", _count) != 0) return Keel::kFailure;
  char reference[kElementReferenceCapacity];
  for (int i = 0; i < _count; ++i) {
    Core::kwXmlNode* item = writer->addChildElement(node, "listitem");
    if (item == nullptr) return Keel::kFailure;
    const DotNetData& value = getData()[i];
    // The attribute chosen here decides how the item loads again: readFromXml queues a "ref" and
    // parses a "value" on the spot.
    if (isObjectElement(value)) {
      Core::kwXmlSetAttribute(item, "ref", writer->getReferenceString(value.getObject(), reference, sizeof reference));
    } else {
      Core::kwStringRef text;
      int failed = 0;
      value.toString(text, &failed);
      Core::kwXmlSetAttribute(item, "value", text.c_str());
    }
  }
  return Keel::kSuccess;
}

bool List_1::resolveReferenceInContainer(Core::kwKWXFile* file, Core::kwKWXUnresolvedEntry* entry) {
  // The upper bound limits how far an index from a file can grow the list, and keeps _index + 1
  // below from overflowing.
  if (file == nullptr || entry == nullptr || entry->_index < 0 || entry->_index >= kCountLimit) return false;
  Core::kwObject* object = nullptr;
  bool unresolved = false;
  file->resolveReference(&object, entry->_reference, &unresolved);
  // The slot may not exist yet, since reading a reference did not open one. The early return still
  // has to give back the object the resolution handed over.
  if (_count < entry->_index + 1 && resizeList(this, entry->_index + 1) != 0) {
    Core::kwObjectRelease(object);
    return false;
  }
  if (object != nullptr) {
    // The slot is filled while the resolution's reference still holds the object; released first,
    // the object could be gone before the slot refers to it.
    setObjectElement(getData()[entry->_index], object);
    Core::kwObjectRelease(object);  // the resolution's own reference
    return !unresolved;
  }
  // Without an object, the reference text is tried as a plain value of the element type. The entry
  // is flagged if that fails or if the file still calls the reference unresolved.
  const bool parsed = parseItem(entry->_index, entry->_reference);
  if (!parsed || unresolved) entry->_flags |= Core::kwKWXEntryUnresolvedFlag;
  return parsed && !unresolved;
}

int List_1::setItemFromString(const char* itemName, const char* value) {
  if (itemName == nullptr) return Keel::kFailure;
  if (strcasecmp(itemName, "items-count") == 0) {
    int count = 0;
    if (!readCount(value, "items-count", &count)) return Keel::kFailure;
    const int old = _count;
    if (resizeList(this, count) != 0) return Keel::kFailure;
    // Newly opened slots go through parseItem so that they take what the element type's parser
    // gives instead of staying void. Raising 2 to 4 touches slots 2 and 3 only.
    for (int i = old; i < count; ++i) parseItem(i, "");
    return Keel::kSuccess;
  }
  // A name that starts with a digit addresses an existing element: in a list of 3, "2" is written
  // and "3" fails, because an element edit never grows the list. Any other name falls through and
  // reports success with nothing changed.
  if (itemName[0] >= '0' && itemName[0] <= '9') {
    long long index = -1;
    if (std::sscanf(itemName, " %lld ", &index) != 1 || index < 0 || index >= _count) return Keel::kFailure;
    return parseItem(static_cast<int>(index), value) ? Keel::kSuccess : Keel::kFailure;
  }
  return Keel::kSuccess;
}

void List_1::bufferContainerItems(Core::kwStringBuf* buffer, const char* prefix) const {
  if (buffer == nullptr) return;
  const char* p = prefix != nullptr ? prefix : "";
  for (int i = 0; i < _count; ++i) {
    buffer->append(p);
    buffer->appendInt(i);
    buffer->append(p);
    Core::kwStringRef text;
    int failed = 0;
    getData()[i].toString(text, &failed);
    // With prefix "|" and elements 5 and 7 the buffer gains "|0|5|1|7". An element whose text
    // fails still adds its index and both prefixes, so the pairs stay in step.
    if (failed == 0) buffer->append(text.get());
  }
}

void List_1::findAllObjects(Core::kwKWXFile* file, Core::kwObjectList* list) {
  if (file == nullptr) return;
  for (int i = 0; i < _count; ++i) {
    // This is the test writeToXml uses, so the objects collected are the ones written as
    // references.
    if (isObjectElement(getData()[i])) file->collectObjects(getData()[i].getObject(), list);
  }
}

// ---- Natives ----

namespace {

// Reads argument slot i of a list native as the list's element type.
void readItemArgument(DotNetMethodCall* call, kwDotNetDataList* list, int i) {
  DotNetData& value = argument(call, i);
  // readAsArgument would leave any other value as it is, so this only spares the walk up the class
  // chain.
  if (!isIntegerKey(value._type)) return;
  // Changes the argument slot itself: in a list of Byte, the Int32 300 becomes the Byte 44 (300 &
  // 0xFF), and the caller then stores or searches for that.
  readAsArgument(value, collectionTypeArgument(list, List_1::_classMeta, 0));
}

// An object is a list when its class derives from the value list (every
// instance of such a class is one).
kwDotNetDataList* listOf(DotNetMethodCall* call) {
  Core::kwObject* object = argument(call, 0).getObject();
  if (object == nullptr || argument(call, 0).isSimple()) return nullptr;
  Core::kwMetaObject* meta = object->getMeta();
  // The static cast is valid only after this class test. For anything else the natives get null
  // and fall back to doing nothing or to a default answer.
  return meta != nullptr && meta->isOfType(kwDotNetDataList::_classMeta) ? static_cast<kwDotNetDataList*>(object)
                                                                          : nullptr;
}

int listAdd(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (kwDotNetDataList* list = listOf(call)) {
    readItemArgument(call, list, 1);
    list->append(argument(call, 1));
  }
  return kDotNetExitReturnVoid;
}

int listClear(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (kwDotNetDataList* list = listOf(call)) list->setCount(0);
  return kDotNetExitReturnVoid;
}

int listContains(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwDotNetDataList* list = listOf(call);
  if (list != nullptr) readItemArgument(call, list, 1);
  return returnBool(result, list != nullptr && findInList(list, argument(call, 1)) >= 0);
}

int listIndexOf(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwDotNetDataList* list = listOf(call);
  if (list != nullptr) readItemArgument(call, list, 1);
  return returnInt(result, list != nullptr ? findInList(list, argument(call, 1)) : -1);
}

int listInsert(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwDotNetDataList* list = listOf(call);
  const int32_t index = argument(call, 1).getInt();
  // An index equal to the count is accepted here and adds at the end, whereas RemoveAt and the
  // item accessors treat it as outside.
  if (list == nullptr || index < 0 || index > list->getCount()) return kDotNetExitReturnVoid;
  readItemArgument(call, list, 2);
  const DotNetData empty;
  // The slot is opened with an empty value and assigned only if that worked. Writing after a
  // failed insertion would overwrite the element already at index, or lie past the end.
  if (list->insert(index, empty) == 0) list->getData()[index] = argument(call, 2);
  return kDotNetExitReturnVoid;
}

// Takes out the first match only: removing 4 from 4, 7, 4 leaves 7, 4 and answers true.
int listRemove(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwDotNetDataList* list = listOf(call);
  if (list != nullptr) readItemArgument(call, list, 1);
  const int index = list != nullptr ? findInList(list, argument(call, 1)) : -1;
  if (index >= 0) list->remove(index);
  return returnBool(result, index >= 0);
}

int listRemoveAt(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwDotNetDataList* list = listOf(call);
  // listItem serves purely as the range check; its pointer is not used.
  if (list != nullptr && listItem(list, argument(call, 1).getInt()) != nullptr) list->remove(argument(call, 1).getInt());
  return kDotNetExitReturnVoid;
}

int listGetCount(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwDotNetDataList* list = listOf(call);
  return returnInt(result, list != nullptr ? list->getCount() : 0);
}

int listIsReadOnly(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnBool(result, false); }

int listGetItem(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwDotNetDataList* list = listOf(call);
  if (list == nullptr) return returnInt(result, 0);
  if (const DotNetData* item = listItem(list, argument(call, 1).getInt())) return returnValue(result, *item);
  DotNetData empty;
  return returnValue(result, empty);
}

int listSetItem(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  kwDotNetDataList* list = listOf(call);
  if (list == nullptr) return kDotNetExitReturnVoid;
  readItemArgument(call, list, 2);
  if (DotNetData* item = listItem(list, argument(call, 1).getInt())) *item = argument(call, 2);
  return kDotNetExitReturnVoid;
}

int listGetMeta(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  kwDotNetDataList* list = listOf(call);
  DotNetData value;
  value.setObject(list != nullptr ? list->getMeta() : nullptr, true);
  return returnValue(result, value);
}

int listSetupDynamic(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  // The same flag that markListAbstract sets, so setting it again changes nothing.
  if (Core::kwMetaObject* meta = List_1::getClassMetaSafe()) meta->_properties |= Core::kwMetaAbstract;
  return kDotNetExitReturnVoid;
}

int nullObject(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  DotNetData value;
  value.setObject(nullptr, false);
  return returnValue(result, value);
}

int falseResult(DotNetMethodCall*, DotNetThread*, DotNetData* result) { return returnBool(result, false); }

// A row ties an internal name and its function to a script method name and its parameter types.
// The types leave out the list, which is argument 0: the T of Add is therefore argument 1, and the
// T of Insert, behind its int, is argument 2.
constexpr NativeEntry kListEntries[] = {
    {"Add_Internal", &listAdd, "Add", "T"},
    {"Clear_Internal", &listClear, "Clear", ""},
    {"Contains_Internal", &listContains, "Contains", "T"},
    {"IndexOf_Internal", &listIndexOf, "IndexOf", "T"},
    {"Insert_Internal", &listInsert, "Insert", "int,T"},
    {"Remove_Internal", &listRemove, "Remove", "T"},
    {"RemoveAt_Internal", &listRemoveAt, "RemoveAt", "int"},
    {"get_Count_Internal", &listGetCount, "get_Count", ""},
    {"get_IsReadOnly_Internal", &listIsReadOnly, "get_IsReadOnly", ""},
    {"get_Item_Internal", &listGetItem, "get_Item", "int"},
    {"set_Item_Internal", &listSetItem, "set_Item", "int,T"},
    {"getMeta_Internal", &listGetMeta, "getMeta", ""},
    {"setupDynamic_Internal", &listSetupDynamic, "setupDynamic", ""},
};
// The interface natives look at none of their arguments: both object getters answer null, and
// MoveNext answers false, which ends a loop before its first element.
constexpr NativeEntry kIEnumerableEntries[] = {
    {"GetEnumerator_Internal", &nullObject, "GetEnumerator", ""},
};
constexpr NativeEntry kIEnumeratorEntries[] = {
    {"MoveNext_Internal", &falseResult, "MoveNext", ""},
    {"get_Current_Internal", &nullObject, "get_Current", ""},
};

// After registration List_1 is abstract: lists are instances of the
// script classes derived from it.
void markListAbstract() {
  if (List_1::_classMeta != nullptr) List_1::_classMeta->_properties |= Core::kwMetaAbstract;
}

}  // namespace

KW_DOTNET_NATIVE_TABLE(kListNatives, "List_1", kListEntries);
KW_DOTNET_NATIVE_TABLE(kIEnumerableNatives, "IEnumerable", kIEnumerableEntries);
KW_DOTNET_NATIVE_TABLE(kIEnumeratorNatives, "IEnumerator", kIEnumeratorEntries);

// markListAbstract works on List_1::_classMeta, so it is passed as the post-registration step; the
// class step attaches the rows of kListNatives.
KW_REGISTER_CLASS(List_1, KW_FIELDS_List_1, ::Core::kwMetaMeta<kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{},
                  ::Core::kwPostRegistration{&markListAbstract}, ::Core::kwClassStep{&attachNativesStep<&kListNatives>})

}  // namespace DotNet
