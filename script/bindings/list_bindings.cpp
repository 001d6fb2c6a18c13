/*
 * Gives scripts in-place access to seven engine list classes through one set of native templates.
 * A native takes the list from slot 0, checks the list and index, and hands the element work to a
 * member struct (PlainMember, ObjectMember, HandleMember or StringMember) that knows how to store,
 * read and default an element. MemberOf picks the struct for a list class, Tables builds the
 * native tables from that choice, and the two macros repeat tables and registration for each list.
 * Enumerators share the element reading and keep their own list reference and index.
 */
#include "script/bindings/list_bindings.h"

#include <cstring>

#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_ref.h"
#include "script/bindings/binding_support.h"

namespace DotNet {

namespace {

// ---- The members: how an element is stored and read ----

// A list of plain 32-bit or one-byte values.
template <class List, class T>
struct PlainMember {
  using Element = T;
  // The argument slot holds a 32-bit word. A bool takes any non-zero word as true, so 2 becomes
  // true; the other types keep the word's bits unchanged, so 0x3F800000 arrives in a float list as
  // 1.0. A numeric conversion instead of the bit cast would turn that word into a huge float.
  static T fromArgument(DotNetMethodCall* call, int slot) {
    const uint32_t word = call->_parameters[slot].getWord();
    if constexpr (std::is_same_v<T, bool>) {
      return word != 0;
    } else {
      return __builtin_bit_cast(T, word);
    }
  }
  // The caller must have checked the index. Bools are read through unsigned char because a byte
  // other than 0 or 1 is not a valid bool to load: a stored 3 reads true and a stored 2 reads
  // false.
  static int read(List* list, int index, DotNetData* result) {
    if constexpr (std::is_same_v<T, bool>) {
      // Bit 0 of the byte, whatever else a file left in it.
      const auto* bytes = reinterpret_cast<const unsigned char*>(list->getData());
      return returnBool(result, (bytes[index] & 1u) != 0);
    } else if constexpr (std::is_same_v<T, float>) {
      return returnFloat(result, (*list)[index]);
    } else if constexpr (std::is_same_v<T, int>) {
      return returnInt(result, (*list)[index]);
    } else {
      return returnUInt(result, (*list)[index]);
    }
  }
  // The result for a null list or a bad index still has the element's own type, so a script that
  // expects a float gets a float 0.0 and not an integer.
  static int outside(DotNetData* result) {
    if constexpr (std::is_same_v<T, bool>) {
      return returnBool(result, false);
    } else if constexpr (std::is_same_v<T, float>) {
      return returnFloat(result, 0.0f);
    } else if constexpr (std::is_same_v<T, int>) {
      return returnInt(result, 0);
    } else {
      return returnUInt(result, 0);
    }
  }
  static void add(List* list, DotNetMethodCall* call, int slot) { list->append(fromArgument(call, slot)); }
  static void insert(List* list, int index, DotNetMethodCall* call, int slot) {
    list->insert(index, fromArgument(call, slot));
  }
  static void set(List* list, int index, DotNetMethodCall* call, int slot) { (*list)[index] = fromArgument(call, slot); }
  static void removeAt(List* list, int index) { list->remove(index); }
  static void clear(List* list) {
    if (list->getCount() != 0) list->setCount(0);
  }
  // New elements read as zero.
  static void setCount(List* list, int count) {
    // The old count must be taken before the resize, since it marks where the new elements start.
    // Growing a list of 4-byte elements from 2 to 5 clears 12 bytes from element 2 on. Shrinking,
    // keeping the count, or a non-zero result from the list's setCount clears nothing.
    const int old = list->getCount();
    if (list->setCount(count) != 0 || count <= old) return;
    std::memset(static_cast<void*>(list->getData() + old), 0, static_cast<size_t>(count - old) * sizeof(T));
  }
};

// Elements are object references. Append, insert and remove leave the reference handling to the
// list; only set writes a slot directly and has to deal with it here.
struct ObjectMember {
  using List = Core::kwObjectList;
  static int read(List* list, int index, DotNetData* result) { return returnObject(result, list->getAt(index)); }
  static int outside(DotNetData* result) { return returnObject(result, nullptr); }
  static void add(List* list, DotNetMethodCall* call, int slot) { list->append(objectArgument(call, slot)); }
  static void insert(List* list, int index, DotNetMethodCall* call, int slot) {
    Core::kwObject* item = objectArgument(call, slot);
    // This insert takes a count and an array of pointers, so the single item is passed as an array
    // of one.
    list->insert(index, 1, &item);
  }
  static void set(List* list, int index, DotNetMethodCall* call, int slot) {
    Core::kwObject* item = objectArgument(call, slot);
    // The element is overwritten through the raw data, which does no counting of its own, so the
    // references of the old and new object are settled first, while the old pointer is still in
    // the slot.
    Core::kwObjectReplaceRef(list->getAt(index), item);
    list->getData()[index] = item;
  }
  static void removeAt(List* list, int index) { list->remove(index); }
  static void clear(List* list) { list->removeAll(); }
  static void setCount(List* list, int count) { list->setCount(count); }
};

// Elements are handles, but scripts see only objects: reading resolves the handle, and the writers
// go through the kwHandleListBindings statics, which wrap the object in a handle.
struct HandleMember {
  using List = Core::kwHandleList;
  static int read(List* list, int index, DotNetData* result) { return returnObject(result, (*list)[index].getObject()); }
  static int outside(DotNetData* result) { return returnObject(result, nullptr); }
  static void add(List* list, DotNetMethodCall* call, int slot) {
    kwHandleListBindings::Add(list, objectArgument(call, slot));
  }
  static void insert(List* list, int index, DotNetMethodCall* call, int slot) {
    kwHandleListBindings::Insert(list, index, objectArgument(call, slot));
  }
  static void set(List* list, int index, DotNetMethodCall* call, int slot) {
    kwHandleListBindings::set_Item(list, index, objectArgument(call, slot));
  }
  static void removeAt(List* list, int index) { list->remove(index, 1); }
  // Every handle is released, first to last, before the count is 0.
  static void clear(List* list) { list->setCount(0); }
  static void setCount(List* list, int count) { list->setCount(count); }
};

// Elements are string references. Each write builds a kwStringRef from the argument's text, and an
// out-of-list read returns a default-constructed one.
struct StringMember {
  using List = Core::kwStringRefList;
  static int read(List* list, int index, DotNetData* result) { return returnString(result, (*list)[index]); }
  static int outside(DotNetData* result) { return returnString(result, Core::kwStringRef()); }
  static Core::kwStringRef fromArgument(DotNetMethodCall* call, int slot) {
    return Core::kwStringRef(stringArgument(call, slot));
  }
  static void add(List* list, DotNetMethodCall* call, int slot) { list->append(fromArgument(call, slot)); }
  static void insert(List* list, int index, DotNetMethodCall* call, int slot) {
    list->insert(index, fromArgument(call, slot));
  }
  static void set(List* list, int index, DotNetMethodCall* call, int slot) { (*list)[index] = fromArgument(call, slot); }
  static void removeAt(List* list, int index) { list->remove(index); }
  static void clear(List* list) { list->removeAll(); }
  static void setCount(List* list, int count) { list->setCount(count); }
};

// ---- The natives, the same for every member ----

template <class List>
bool inside(const List* list, int index) {
  // Used for access to an existing element, so the index must be below the count. An enumerator
  // that has not been advanced, at -1, fails here too.
  return list != nullptr && index >= 0 && index < list->getCount();
}

template <class Member, class List, class Enumerator>
int getEnumerator(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  List* list = objectArgument<List>(call, 0);
  if (list == nullptr) return returnObject(result, nullptr);
  // The enumerator is created through its class meta in the temporary pool. A missing meta and a
  // failed creation both end as a null result.
  Core::kwMetaObject* meta = Enumerator::getClassMetaSafe();
  auto* enumerator = meta != nullptr ? static_cast<Enumerator*>(meta->createInstance(
                                           Core::kwGetMemoryPool(Core::kwPoolIdTemporary)))
                                     : nullptr;
  if (enumerator == nullptr) return returnObject(result, nullptr);
  // The new enumerator's _list is counted, so the list's reference is settled before the pointer
  // is stored. This keeps the list alive for as long as the enumerator refers to it.
  Core::kwObjectReplaceRef(enumerator->_list, list);
  enumerator->_list = list;
  // Hand the enumerator to the result before giving up the creating reference. Released first, it
  // could be destroyed before the script received it.
  returnObject(result, enumerator);
  enumerator->release();
  return kDotNetExitReturnValue;
}

template <class Member, class List>
int getCount(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  List* list = objectArgument<List>(call, 0);
  return returnInt(result, list != nullptr ? list->getCount() : 0);
}

template <class Member, class List>
int setCount(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  List* list = objectArgument<List>(call, 0);
  const int count = intArgument(call, 1);
  // A negative count is ignored, not treated as zero, so the list keeps its elements.
  if (list != nullptr && count >= 0) Member::setCount(list, count);
  return kDotNetExitReturnVoid;
}

template <class Member, class List>
int add(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  List* list = objectArgument<List>(call, 0);
  // Add has no index argument, so its element is in slot 1; Insert and set_Item carry the index
  // there and the element in slot 2.
  if (list != nullptr) Member::add(list, call, 1);
  return kDotNetExitReturnVoid;
}

template <class Member, class List>
int removeAt(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  List* list = objectArgument<List>(call, 0);
  const int index = intArgument(call, 1);
  if (inside(list, index)) Member::removeAt(list, index);
  return kDotNetExitReturnVoid;
}

template <class Member, class List>
int insert(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  List* list = objectArgument<List>(call, 0);
  const int index = intArgument(call, 1);
  // Unlike the other index checks, this one accepts an index equal to the count, which inserts at
  // the end. A list of three takes 0 to 3 here but only 0 to 2 in set_Item, and an empty list
  // takes 0.
  if (list != nullptr && index >= 0 && index <= list->getCount()) Member::insert(list, index, call, 2);
  return kDotNetExitReturnVoid;
}

template <class Member, class List>
int clear(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  List* list = objectArgument<List>(call, 0);
  if (list != nullptr) Member::clear(list);
  return kDotNetExitReturnVoid;
}

template <class Member, class List>
int getItem(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  List* list = objectArgument<List>(call, 0);
  const int index = intArgument(call, 1);
  // The member's read does no checking of its own, so the test must come before it.
  return inside(list, index) ? Member::read(list, index, result) : Member::outside(result);
}

template <class Member, class List>
int setItem(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  List* list = objectArgument<List>(call, 0);
  const int index = intArgument(call, 1);
  if (inside(list, index)) Member::set(list, index, call, 2);
  return kDotNetExitReturnVoid;
}

template <class Member, class List, class Enumerator>
int getCurrent(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* enumerator = objectArgument<Enumerator>(call, 0);
  // The index is checked on each read because the enumerator shares the list and does not copy it:
  // the list may have shrunk since the last MoveNext. Before the first MoveNext the index is -1,
  // which also gives the out-of-list value.
  if (enumerator == nullptr || !inside(enumerator->_list, enumerator->_index)) return Member::outside(result);
  return Member::read(enumerator->_list, enumerator->_index, result);
}

template <class List, class Enumerator>
int moveNext(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* enumerator = objectArgument<Enumerator>(call, 0);
  if (enumerator == nullptr) return returnBool(result, false);
  // The step is undone when it would leave the list. With two elements the index goes -1, 0, 1,
  // and a third call returns false with the index back at 1, so get_Current still reads the last
  // element. An empty list stays at -1. Repeated calls at the end keep returning false, unless the
  // list has grown meanwhile.
  const int old = enumerator->_index;
  enumerator->_index = old + 1;
  if (enumerator->_list != nullptr && enumerator->_index < enumerator->_list->getCount()) return returnBool(result, true);
  enumerator->_index = old;
  return returnBool(result, false);
}

// The member of each list class.
template <class List>
struct MemberOf;
// The primary template has no definition, so a list class without a specialization fails to
// compile. Type must match how the list stores its elements, and kElement is the parameter text
// for Add.
template <>
struct MemberOf<Core::kwStringRefList> {
  using Type = StringMember;
  static constexpr const char* kElement = "string";
};
template <>
struct MemberOf<Core::kwUnsignedIntList> {
  using Type = PlainMember<Core::kwUnsignedIntList, unsigned>;
  static constexpr const char* kElement = "uint";
};
template <>
struct MemberOf<Core::kwFloatList> {
  using Type = PlainMember<Core::kwFloatList, float>;
  static constexpr const char* kElement = "float";
};
template <>
struct MemberOf<Core::kwBoolList> {
  using Type = PlainMember<Core::kwBoolList, bool>;
  static constexpr const char* kElement = "bool";
};
template <>
struct MemberOf<Core::kwIntList> {
  using Type = PlainMember<Core::kwIntList, int>;
  static constexpr const char* kElement = "int";
};
template <>
struct MemberOf<Core::kwHandleList> {
  using Type = HandleMember;
  static constexpr const char* kElement = "object";
};
template <>
struct MemberOf<Core::kwObjectList> {
  using Type = ObjectMember;
  static constexpr const char* kElement = "object";
};

// The native name tables. Each entry also names the script member it serves
// and that member's parameters.
template <class List, class Enumerator>
struct Tables {
  using M = typename MemberOf<List>::Type;
  // Insert and set_Item both take an index and an element, so they share this text. Handle and
  // object lists fall through to the last case, since scripts pass an object to both.
  static constexpr const char* kInsertParameters =
      std::is_same_v<M, StringMember>           ? "int,string"
      : std::is_same_v<M, PlainMember<Core::kwUnsignedIntList, unsigned>> ? "int,uint"
      : std::is_same_v<M, PlainMember<Core::kwFloatList, float>>          ? "int,float"
      : std::is_same_v<M, PlainMember<Core::kwBoolList, bool>>            ? "int,bool"
      : std::is_same_v<M, PlainMember<Core::kwIntList, int>>              ? "int,int"
                                                                          : "int,object";
  // The parameter texts must agree with the slots the natives read: slot 0 is the list and is not
  // named, and the listed parameters follow from slot 1.
  static constexpr NativeEntry kBindings[] = {
      {"GetEnumerator_Internal", &getEnumerator<M, List, Enumerator>, "GetEnumerator", ""},
      {"get_Count_Internal", &getCount<M, List>, "get_Count", ""},
      {"set_Count_Internal", &setCount<M, List>, "set_Count", "int"},
      {"Add_Internal", &add<M, List>, "Add", MemberOf<List>::kElement},
      {"RemoveAt_Internal", &removeAt<M, List>, "RemoveAt", "int"},
      {"Insert_Internal", &insert<M, List>, "Insert", kInsertParameters},
      {"Clear_Internal", &clear<M, List>, "Clear", ""},
      {"get_Item_Internal", &getItem<M, List>, "get_Item", "int"},
      {"set_Item_Internal", &setItem<M, List>, "set_Item", kInsertParameters},
  };
  // MoveNext takes no member type because it only moves the index and never touches an element.
  static constexpr NativeEntry kEnumerator[] = {
      {"get_Current_Internal", &getCurrent<M, List, Enumerator>, "get_Current", ""},
      {"MoveNext_Internal", &moveNext<List, Enumerator>, "MoveNext", ""},
  };
};

}  // namespace

// The extra parentheses around the Tables expressions are needed: the comma between the template
// arguments would otherwise split them into two macro arguments. The class names come from the
// prefix, so kwIntList gives "kwIntListEnumerator" and "kwIntListBindings".
#define KW_DOTNET_LIST_TABLES(Prefix, List)                                                                     \
  KW_BINDING_NATIVE_TABLE(k##Prefix##EnumeratorNatives, #Prefix "Enumerator",                                   \
                          (Tables<List, Prefix##Enumerator>::kEnumerator));                                     \
  KW_BINDING_NATIVE_TABLE(k##Prefix##BindingsNatives, #Prefix "Bindings", (Tables<List, Prefix##Enumerator>::kBindings));
KW_DOTNET_LIST_BINDINGS(KW_DOTNET_LIST_TABLES)
#undef KW_DOTNET_LIST_TABLES

// ---- Handle elements ----

void kwHandleListBindings::Add(Core::kwHandleList* list, Core::kwObject* object) {
  // The handle is built in a local first, so the list receives one that already refers to the
  // object. The index-taking writers below do the same and leave the index check to the natives
  // that call them.
  Core::kwHandle handle;
  handle.assignObject(object);
  list->append(handle);
}

void kwHandleListBindings::Insert(Core::kwHandleList* list, int index, Core::kwObject* object) {
  Core::kwHandle handle;
  handle.assignObject(object);
  list->insert(index, handle);
}

// Overwrites an existing element, so the index must already be inside the list; unlike Insert, the
// count is not a valid index here.
void kwHandleListBindings::set_Item(Core::kwHandleList* list, int index, Core::kwObject* object) {
  Core::kwHandle handle;
  handle.assignObject(object);
  (*list)[index] = handle;
}

// Registers two classes for each list. Only the bindings class is bound to the engine list class;
// the enumerator reaches scripts as the result of GetEnumerator and has its own fields and
// natives.
#define KW_DOTNET_REGISTER_LIST(Prefix, List)                                                                     \
  KW_REGISTER_CLASS(Prefix##Enumerator, KW_FIELDS_##Prefix##Enumerator, KW_BINDING_META,                          \
                    KW_BINDING_NATIVES(k##Prefix##EnumeratorNatives), KW_BINDING_INTERFACE)                       \
  KW_REGISTER_CLASS(Prefix##Bindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(k##Prefix##BindingsNatives), \
                    KW_BINDING_BINDS(List, Prefix##Bindings))
// Expands over the same list of prefixes as the tables above, so a list added there gets both its
// tables and its registrations. It also needs a MemberOf specialization.
KW_DOTNET_LIST_BINDINGS(KW_DOTNET_REGISTER_LIST)
#undef KW_DOTNET_REGISTER_LIST

}  // namespace DotNet
