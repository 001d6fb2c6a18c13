#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/meta/meta_object.h"
#include "script/bindings/list_bindings.h"
#include "script/bindings/object_bindings.h"
#include "script/vm/dotnet_type.h"
#include "tests/script/bindings/bindings_support.h"

namespace kwtest {
namespace {

// Native indices of the list bindings and their enumerators.
enum {
  kGetEnumerator,
  kGetCount,
  kSetCount,
  kAdd,
  kRemoveAt,
  kInsert,
  kClear,
  kGetItem,
  kSetItem,
};
enum { kGetCurrent, kMoveNext };

// The objects the object and handle lists hold (plain reflected objects).
Core::kwObject* item(int k) {
  static Core::kwObject* items[3] = {};
  if (items[k] == nullptr) {
    items[k] = DotNet::kwDotNetHandle::getClassMetaSafe()->createInstance(nullptr);
    tearDowns().push_back([k] {
      items[k]->release();
      items[k] = nullptr;
    });
  }
  return items[k];
}

// A result as text: "i4:5", "bool:1", "r4:0.5", "u4:7", "str:abc" (str:<null>
// without text), "obj:#k" for item k, "obj:null"; anything else names its
// type word.
std::string describe(const DotNet::DotNetData& value) {
  const uint32_t flags = value.getType()._flags;
  char text[64];
  switch (flags) {
    case DotNet::kElementTypeI4 | DotNet::kIsSimple:
      return "i4:" + std::to_string(value.getInt());
    case DotNet::kElementTypeU4 | DotNet::kIsSimple:
      return "u4:" + std::to_string(value.getUInt());
    case DotNet::kElementTypeBoolean | DotNet::kIsSimple:
      return "bool:" + std::to_string(value.getWord());
    case DotNet::kElementTypeR4 | DotNet::kIsSimple:
      std::snprintf(text, sizeof(text), "r4:%g", static_cast<double>(value.getFloat()));
      return text;
    case DotNet::kElementTypeString | DotNet::kIsSimple:
      return "str:" + textOf(value);
    default:
      break;
  }
  if (value.getElementType() == DotNet::kElementTypeObject) {
    Core::kwObject* object = value.getObject();
    if (object == nullptr) return "obj:null";
    for (int k = 0; k < 3; ++k) {
      if (object == item(k)) return "obj:#" + std::to_string(k);
    }
    return "obj:other";
  }
  std::snprintf(text, sizeof(text), "type:%08x", flags);
  return text;
}

// What the members differ in: the list, an argument for item k, what
// reading item k gives, and the out-of-list value.
struct Member {
  const char* bindings;
  const char* enumerator;
  std::function<Core::kwObject*()> makeList;
  std::function<DotNet::DotNetData(int)> argument;
  std::function<std::string(int)> read;
  std::string outside;
};

template <class L>
Core::kwObject* makeList() {
  return L::getClassMetaSafe()->createInstance(nullptr);
}

const std::vector<Member>& members() {
  static const char* const kTexts[] = {"zero", "one", "two"};
  static const std::vector<Member> list = {
      {"kwObjectListBindings", "kwObjectListEnumerator", &makeList<Core::kwObjectList>,
       [](int k) { return object(item(k)); }, [](int k) { return "obj:#" + std::to_string(k); }, "obj:null"},
      {"kwHandleListBindings", "kwHandleListEnumerator", &makeList<Core::kwHandleList>,
       [](int k) { return object(item(k)); }, [](int k) { return "obj:#" + std::to_string(k); }, "obj:null"},
      {"kwIntListBindings", "kwIntListEnumerator", &makeList<Core::kwIntList>, [](int k) { return i4(-5 + k); },
       [](int k) { return "i4:" + std::to_string(-5 + k); }, "i4:0"},
      {"kwBoolListBindings", "kwBoolListEnumerator", &makeList<Core::kwBoolList>,
       [](int k) { return boolean(k != 1); }, [](int k) { return std::string(k != 1 ? "bool:1" : "bool:0"); },
       "bool:0"},
      {"kwFloatListBindings", "kwFloatListEnumerator", &makeList<Core::kwFloatList>,
       [](int k) { return r4(0.5f + static_cast<float>(k)); },
       [](int k) { return "r4:" + std::string(k == 0 ? "0.5" : k == 1 ? "1.5" : "2.5"); }, "r4:0"},
      {"kwUnsignedIntListBindings", "kwUnsignedIntListEnumerator", &makeList<Core::kwUnsignedIntList>,
       [](int k) { return u4(4000000000u + static_cast<uint32_t>(k)); },
       [](int k) { return "u4:" + std::to_string(4000000000u + static_cast<uint32_t>(k)); }, "u4:0"},
      {"kwStringRefListBindings", "kwStringRefListEnumerator", &makeList<Core::kwStringRefList>,
       [](int k) { return str(kTexts[k]); }, [](int k) { return std::string("str:") + kTexts[k]; }, "str:<null>"},
  };
  return list;
}

// One member's list, called through its natives.
class ListUnderTest {
 public:
  explicit ListUnderTest(const Member& member) : m(member), list(member.makeList()) {}
  ~ListUnderTest() { list->release(); }

  DotNet::DotNetData call(int native, std::vector<DotNet::DotNetData> more = {}) {
    std::vector<DotNet::DotNetData> arguments{object(list)};
    for (auto& a : more) arguments.push_back(a);
    return callIndex(m.bindings, native, std::move(arguments));
  }
  int count() { return call(kGetCount).getInt(); }
  std::string at(int index) { return describe(call(kGetItem, {i4(index)})); }
  // Every element read through get_Item, joined by blanks.
  std::string contents() {
    std::string out;
    const int n = count();
    for (int i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      out += at(i);
    }
    return out;
  }
  std::string expected(std::initializer_list<int> items) {
    std::string out;
    for (int k : items) {
      if (!out.empty()) out += ' ';
      out += k < 0 ? m.outside : m.read(k);
    }
    return out;
  }

  const Member& m;
  Core::kwObject* list;
};

TEST(ListBindings, EveryMemberAddsInsertsRemovesAndClears) {
  for (const Member& member : members()) {
    SCOPED_TRACE(member.bindings);
    ListUnderTest l(member);
    EXPECT_EQ(l.count(), 0);
    for (int k = 0; k < 3; ++k) l.call(kAdd, {member.argument(k)});
    EXPECT_EQ(l.contents(), l.expected({0, 1, 2}));
    l.call(kInsert, {i4(0), member.argument(2)});
    EXPECT_EQ(l.contents(), l.expected({2, 0, 1, 2}));
    l.call(kInsert, {i4(4), member.argument(1)});  // at the end
    EXPECT_EQ(l.contents(), l.expected({2, 0, 1, 2, 1}));
    l.call(kRemoveAt, {i4(0)});
    l.call(kRemoveAt, {i4(3)});
    EXPECT_EQ(l.contents(), l.expected({0, 1, 2}));
    l.call(kSetItem, {i4(1), member.argument(0)});
    EXPECT_EQ(l.contents(), l.expected({0, 0, 2}));
    l.call(kSetCount, {i4(1)});
    EXPECT_EQ(l.contents(), l.expected({0}));
    l.call(kSetCount, {i4(3)});
    EXPECT_EQ(l.contents(), l.expected({0, -1, -1})) << "growing adds null, empty, zero or false elements";
    l.call(kClear);
    EXPECT_EQ(l.count(), 0);
    l.call(kClear);
    EXPECT_EQ(l.count(), 0);
  }
}

// Indices and counts from scripts are tested: outside the list a read
// answers the out-of-list value and nothing is written.
TEST(ListBindings, IndicesOutsideTheListAndANullListChangeNothing) {
  for (const Member& member : members()) {
    SCOPED_TRACE(member.bindings);
    ListUnderTest l(member);
    l.call(kAdd, {member.argument(0)});
    l.call(kAdd, {member.argument(1)});
    for (int index : {-1, 2, 1 << 30, static_cast<int>(0x80000000u)}) {
      SCOPED_TRACE(index);
      EXPECT_EQ(l.at(index), member.outside);
      l.call(kSetItem, {i4(index), member.argument(2)});
      l.call(kRemoveAt, {i4(index)});
    }
    l.call(kInsert, {i4(3), member.argument(2)});
    l.call(kInsert, {i4(-1), member.argument(2)});
    l.call(kSetCount, {i4(-1)});
    EXPECT_EQ(l.contents(), l.expected({0, 1}));

    const DotNet::DotNetData none = object(nullptr);
    EXPECT_EQ(callIndex(member.bindings, kGetCount, {none}).getInt(), 0);
    EXPECT_EQ(describe(callIndex(member.bindings, kGetItem, {none, i4(0)})), member.outside);
    EXPECT_EQ(describe(callIndex(member.bindings, kGetEnumerator, {none})), "obj:null");
    for (int native : {kAdd, kClear, kSetCount}) callIndex(member.bindings, native, {none, member.argument(0)});
    callIndex(member.bindings, kInsert, {none, i4(0), member.argument(0)});
    callIndex(member.bindings, kSetItem, {none, i4(0), member.argument(0)});
    callIndex(member.bindings, kRemoveAt, {none, i4(0)});
  }
}

// MoveNext answers true once per element and never moves past the last,
// so Current stays on it; an empty list gives the out-of-list value. The
// enumerator keeps its list alive.
TEST(ListBindings, EnumeratorsWalkBothEndsAndKeepTheirListAlive) {
  for (const Member& member : members()) {
    SCOPED_TRACE(member.bindings);
    ListUnderTest l(member);
    DotNet::DotNetData empty = l.call(kGetEnumerator);
    ASSERT_NE(empty.getObject(), nullptr);
    EXPECT_STREQ(empty.getObject()->getMeta()->getName().c_str(), member.enumerator);
    EXPECT_FALSE(callIndex(member.enumerator, kMoveNext, {empty}).getBool());
    EXPECT_EQ(describe(callIndex(member.enumerator, kGetCurrent, {empty})), member.outside);

    for (int k = 0; k < 3; ++k) l.call(kAdd, {member.argument(k)});
    DotNet::DotNetData walk = l.call(kGetEnumerator);
    EXPECT_EQ(describe(callIndex(member.enumerator, kGetCurrent, {walk})), member.outside) << "before the first MoveNext";
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(callIndex(member.enumerator, kMoveNext, {walk}).getBool()) << k;
      EXPECT_EQ(describe(callIndex(member.enumerator, kGetCurrent, {walk})), member.read(k));
    }
    for (int again = 0; again < 2; ++again) {
      EXPECT_FALSE(callIndex(member.enumerator, kMoveNext, {walk}).getBool());
      EXPECT_EQ(describe(callIndex(member.enumerator, kGetCurrent, {walk})), member.read(2));
    }
    EXPECT_FALSE(callIndex(member.enumerator, kMoveNext, {object(nullptr)}).getBool());
    EXPECT_EQ(describe(callIndex(member.enumerator, kGetCurrent, {object(nullptr)})), member.outside);

    // The list's last other reference goes; the enumerator still reads it.
    Core::kwObject* list = l.list;
    l.list = member.makeList();
    EXPECT_EQ(list->getRefCount(), 3u);  // the test, two enumerators
    empty.release();
    list->release();
    EXPECT_EQ(list->getRefCount(), 1u);
    DotNet::DotNetData fresh = callIndex(member.bindings, kGetEnumerator, {object(list)});
    EXPECT_FALSE(callIndex(member.enumerator, kMoveNext, {walk}).getBool());
    EXPECT_EQ(describe(callIndex(member.enumerator, kGetCurrent, {walk})), member.read(2));
    fresh.release();
    walk.release();  // the list goes with its enumerator
  }
}

// Member-specific storage: object and handle lists count what they hold,
// handles are made for objects without one, bools store 1 or 0 and a
// string without text is the empty string ref.
TEST(ListBindings, ElementsAreStoredTheMemberWay) {
  Core::kwObject* a = item(0);
  {
    ListUnderTest objects(members()[0]);
    const uint32_t before = a->getRefCount();
    objects.call(kAdd, {object(a)});
    objects.call(kAdd, {object(a)});
    objects.call(kAdd, {object(nullptr)});
    EXPECT_EQ(a->getRefCount(), before + 2);
    EXPECT_EQ(objects.contents(), "obj:#0 obj:#0 obj:null");
    objects.call(kSetCount, {i4(1)});
    EXPECT_EQ(a->getRefCount(), before + 1) << "dropped elements are released";
    objects.call(kSetItem, {i4(0), object(nullptr)});
    EXPECT_EQ(a->getRefCount(), before);
    objects.call(kInsert, {i4(0), object(a)});
    objects.call(kAdd, {object(a)});
    EXPECT_EQ(a->getRefCount(), before + 2);
    objects.call(kClear);
    EXPECT_EQ(a->getRefCount(), before) << "Clear releases every element";
  }
  {
    ListUnderTest handles(members()[1]);
    Core::kwObject* fresh = DotNet::kwDotNetHandle::getClassMetaSafe()->createInstance(nullptr);
    EXPECT_EQ(fresh->getCountWord() & Core::kwObjectHasHandleBit, 0u);
    handles.call(kAdd, {object(fresh)});
    handles.call(kAdd, {object(fresh)});
    handles.call(kAdd, {object(nullptr)});
    EXPECT_NE(fresh->getCountWord() & Core::kwObjectHasHandleBit, 0u) << "the object got a runtime handle";
    auto* list = static_cast<Core::kwHandleList*>(handles.list);
    ASSERT_EQ(list->getCount(), 3);
    EXPECT_EQ((*list)[0].getRawData(), (*list)[1].getRawData()) << "one record, held twice";
    EXPECT_TRUE((*list)[2].isNull());
    EXPECT_EQ(handles.at(0), "obj:other");
    EXPECT_EQ(handles.at(2), "obj:null");
    EXPECT_STREQ(callIndex("kwDotNetHandleHelper", 1, {object(fresh)}).getString(), "runtime");
    handles.call(kClear);
    EXPECT_EQ(list->getCount(), 0);
    fresh->release();
  }
  {
    ListUnderTest bools(members()[3]);
    bools.call(kAdd, {boolean(true)});
    bools.call(kAdd, {typed(DotNet::kElementTypeI4, 7)});
    bools.call(kInsert, {i4(0), typed(DotNet::kElementTypeI4, 0x100)});
    const auto* bytes = reinterpret_cast<const unsigned char*>(static_cast<Core::kwBoolList*>(bools.list)->getData());
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 1);
  }
  {
    ListUnderTest strings(members()[6]);
    strings.call(kAdd, {str(nullptr)});
    strings.call(kAdd, {str("")});
    auto* list = static_cast<Core::kwStringRefList*>(strings.list);
    EXPECT_EQ((*list)[0].get(), nullptr) << "no text is the empty string ref";
    EXPECT_STREQ((*list)[1].c_str(), "");
    EXPECT_EQ(strings.contents(), "str:<null> str:");
    // A by-reference argument is followed.
    DotNet::DotNetData text = str("deep");
    strings.call(kSetItem, {i4(0), byRef(&text)});
    EXPECT_EQ(strings.at(0), "str:deep");
  }
}

// A script walks an engine list through its binding natives: the list
// value's script meta is the bindings class.
TEST(ListBindings, ScriptsUseEngineListsInPlace) {
  Program p("ListLib");
  p.addNative("kwIntList");
  const Hgl::TypeTriple list = p.w.classType("kwIntList");
  const int add = p.addNativeMethod("kwIntList", "Add", {list, t(Hgl::kI4)}, t(Hgl::kVoid), kAdd, false);
  const int count = p.addNativeMethod("kwIntList", "get_Count", {list}, t(Hgl::kI4), kGetCount, false);
  const int getItem = p.addRef("kwIntList", "get_Item", {list, t(Hgl::kI4)}, t(Hgl::kI4), false);
  // Adds 40 and 2, answers list[0] + list[1] + Count.
  using Hgl::Op;
  Hgl::IlBuilder body(true);
  body.op(Op::Ldarg0).ldcI4(40).call(Op::Call, Hgl::Writer::defToken(add), 2, false);
  body.op(Op::Ldarg0).ldcI4(2).call(Op::Call, Hgl::Writer::defToken(add), 2, false);
  body.op(Op::Ldarg0).ldcI4(0).call(Op::Call, Hgl::Writer::refToken(getItem), 2, true);
  body.op(Op::Ldarg0).ldcI4(1).call(Op::Call, Hgl::Writer::refToken(getItem), 2, true).op(Op::Add);
  body.op(Op::Ldarg0).call(Op::Call, Hgl::Writer::defToken(count), 1, true).op(Op::Add).ret();
  const int sum = p.addStatic("Sum", {list}, t(Hgl::kI4), body);
  ASSERT_NE(p.load(), nullptr);
  Core::kwObject* engineList = makeList<Core::kwIntList>();
  const DotNet::DotNetData result = p.run(sum, {object(engineList)});
  EXPECT_EQ(describe(result), "i4:44");
  EXPECT_EQ(static_cast<Core::kwIntList*>(engineList)->getCount(), 2);
  engineList->release();
}

}  // namespace
}  // namespace kwtest
