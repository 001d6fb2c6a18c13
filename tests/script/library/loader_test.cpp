/*
 * Loads libraries built with Hgl::Writer, from memory or from "ram:/" files, and checks what the
 * loader leaves in the library's tables and in the global meta registry. Each test writes its
 * records, loads them into a runtime, and compares metas, static values, references or decoded
 * tokens with what was written. Ownership is the second theme: dropping the last smart pointer to
 * a library releases it, and tests then look up names and scan virtual tables to see what was
 * withdrawn and what stayed. The registry and the System and engine classes are shared by the
 * whole process, so tests use type names of their own and release order matters.
 */
#include "core/io/file.h"
#include <cstring>
#include <string>
#include <vector>

#include "core/object/meta/meta_registry.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library_loader.h"
#include "script/vm/method_tables.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_kinds.h"
#include "tests/script/library/library_support.h"
#include "tests/support/report_capture.h"

namespace kwtest {
namespace {

using DotNet::DotNetFieldDefinition;
using DotNet::DotNetType;

// Builds a four-byte integer field with the record's default flags and value, for tests where the
// field's place or presence matters and its contents do not.
Hgl::Field intField(const char* name) {
  Hgl::Field f;
  f.name = name;
  f.type = Hgl::Writer::simple(Hgl::kI4);
  return f;
}

// A class whose base comes later in the type records is laid out after
// its base, whatever the order.
TEST(LibraryLoader, ABaseDeclaredAfterItsClassIsLaidOutFirst) {
  Hgl::Writer w;
  // The base is named through a type reference, so it need not have been added yet. The records
  // are then added leaf, middle, root, the reverse of the order in which layouts can be computed.
  Hgl::Type leaf = classType(w, "Ld.Leaf", "Ld.Middle");
  leaf.fields = {intField("_c")};
  Hgl::Type middle = classType(w, "Ld.Middle", "Ld.Root");
  middle.fields = {intField("_b")};
  Hgl::Type root = classType(w, "Ld.Root");
  root.fields = {intField("_a")};
  w.addType(leaf);
  w.addType(middle);
  w.addType(root);
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  // Asserted here and in the tests below, because the checks that follow dereference the library
  // or metas it made.
  ASSERT_TRUE(library);
  Core::kwMetaObject* leafMeta = Core::kwFindMetaObject("Ld.Leaf");
  Core::kwMetaObject* middleMeta = Core::kwFindMetaObject("Ld.Middle");
  Core::kwMetaObject* rootMeta = Core::kwFindMetaObject("Ld.Root");
  ASSERT_NE(leafMeta, nullptr);
  EXPECT_EQ(leafMeta->getParent(), middleMeta);
  EXPECT_EQ(middleMeta->getParent(), rootMeta);
  EXPECT_EQ(rootMeta->getParent(), DotNet::Object::getClassMetaSafe());
  // Counts what System.Object contributes, so the test does not depend on that number. The fields
  // of the three classes then follow from the root down: _a at inherited, _b at inherited + 1, _c
  // at inherited + 2.
  const int inherited = rootMeta->getParent()->getMetaFieldCount();
  ASSERT_EQ(leafMeta->getMetaFieldCount(), inherited + 3);
  EXPECT_STREQ(leafMeta->getMetaField(inherited)->_fieldName.c_str(), "_a");
  EXPECT_STREQ(leafMeta->getMetaField(inherited + 2)->_fieldName.c_str(), "_c");
  // The offsets have to follow the same order. A leaf laid out before its base was complete would
  // not know where its own storage may start.
  EXPECT_LT(leafMeta->getMetaField(inherited)->_offset, leafMeta->getMetaField(inherited + 2)->_offset);
  EXPECT_GT(leafMeta->getInstanceSize(), rootMeta->getInstanceSize());
  Core::kwObject* object = leafMeta->createInstance(DotNet::getScriptPool());
  ASSERT_NE(object, nullptr);
  // The type test walks from the leaf through the middle class, so it shows that the parent links
  // also work for a live instance.
  EXPECT_TRUE(object->isOfType(rootMeta));
  object->release();
}

// Static fields: strings point into the library's string area (offset + 1,
// 0 for null) without owning it; numbers keep their payload; flag bit 1
// gives a fresh instance of the field's class, typed with its script meta.
TEST(LibraryLoader, StaticFieldsHoldStringsNumbersAndFreshInstances) {
  Hgl::Writer w;
  w.addType(classType(w, "Ld.Thing"));
  w.addStaticString("nothing", nullptr);
  w.addStaticString("greeting", "hello");
  Hgl::StaticField number;
  number.name = "seven";
  number.type = Hgl::Writer::simple(Hgl::kI4);
  number.payload[0] = 7;
  w.addStatic(number);
  Hgl::StaticField widget;
  widget.name = "widget";
  widget.flags = 2;
  widget.type = w.classType("kwtestWidget");
  w.addStatic(widget);
  // A copy of widget keeps flag value 2, so thing and lost also ask for a fresh instance and
  // differ in name and type alone.
  Hgl::StaticField thing = widget;
  thing.name = "thing";
  thing.type = w.classType("Ld.Thing");
  w.addStatic(thing);
  Hgl::StaticField lost = widget;
  lost.name = "lost";
  lost.type = w.classType("Ld.Nowhere");
  w.addStatic(lost);
  // The same class as widget but with the flag cleared, to show that the flag and not the type
  // causes an instance to be made.
  Hgl::StaticField plain = widget;
  plain.name = "plain";
  plain.flags = 0;
  w.addStatic(plain);
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  ASSERT_TRUE(library);
  ASSERT_EQ(library->_staticFields->getCount(), 7);
  // The definitions keep the order in which they were added: 0 nothing, 1 greeting, 2 seven, 3
  // widget, 4 thing, 5 lost, 6 plain.
  const DotNetFieldDefinition* statics = library->_staticFields->getData();
  // The string area is the half-open range from area to end. Pointers into it are valid while the
  // library lives, which is why the values below need not own their text.
  const char* area = reinterpret_cast<const char*>(library->_stringTable.getData());
  const char* end = area + library->_stringTable.getCount();

  EXPECT_STREQ(statics[0].Name, "nothing");
  EXPECT_TRUE(statics[0].Name >= area && statics[0].Name < end) << "names point into the string area";
  // A null string has payload 0 but still carries the string type, so it can be told from a null
  // object.
  EXPECT_EQ(statics[0].Data.getPayload(), 0u);
  EXPECT_EQ(statics[0].Data.getType(), DotNetType(nullptr, DotNet::kStringTypeWord));
  EXPECT_STREQ(statics[1].Data.getString(), "hello");
  EXPECT_TRUE(statics[1].Data.getString() >= area && statics[1].Data.getString() < end);
  EXPECT_EQ(statics[1].Data.getRepresentation(), DotNet::Normal) << "the library owns the text";
  EXPECT_EQ(statics[2].Data.getInt(), 7);
  EXPECT_EQ(statics[2].Data.getType(), DotNetType(nullptr, 0x40000008u));

  Core::kwObject* made = statics[3].Data.getObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(statics[3].Flags, 2);
  EXPECT_EQ(made->getMeta(), kwtestWidget::getClassMetaSafe());
  EXPECT_EQ(made->getRefCount(), 1u) << "held by the value alone";
  EXPECT_EQ(statics[3].Data.getRepresentation(), DotNet::kCountedObject);
  // The two metas differ on purpose: the object is an engine kwtestWidget, while the value's type
  // names the binding class that scripts see.
  EXPECT_EQ(statics[3].Data.getType(), DotNetType(kwtestWidgetBindings::getClassMetaSafe(), DotNet::kElementTypeObject));
  Core::kwObject* scripted = statics[4].Data.getObject();
  ASSERT_NE(scripted, nullptr);
  EXPECT_EQ(scripted->getMeta(), Core::kwFindMetaObject("Ld.Thing"));
  EXPECT_EQ(statics[5].Data.getObject(), nullptr) << "no class: a null object";
  // An unresolved class falls back to System.Object as the value's type, and the load still
  // succeeds.
  EXPECT_EQ(statics[5].Data.getType(), DotNetType(DotNet::Object::getClassMetaSafe(), DotNet::kElementTypeObject));
  EXPECT_EQ(statics[5].Data.getRepresentation(), DotNet::kCountedObject);
  EXPECT_EQ(statics[6].Data.getObject(), nullptr) << "without flag bit 1 the null value stays";
}

// A type spec made by one library is reused by the next: not owned, no new
// meta, both libraries its owners; it stays while either is loaded.
TEST(LibraryLoader, ATypeSpecIsSharedAndLeavesWithItsLastOwner) {
  Hgl::Writer first;
  first.addType(classType(first, "Ld.Box`1"));
  Hgl::Method get = method(first, "Ld.Box`1", "Get");
  get.body = {0x2A};
  first.addMethod(get);
  first.addTypeSpec({"Ld.Box`1[System.Int32]", first.classType("Ld.Box`1"), {Hgl::Writer::simple(Hgl::kI4)}});
  Hgl::Writer second;
  // The leading dot differs from the first library's spelling, yet the name must lead to the same
  // spec. This library does not define the generic class or its method; it refers to both.
  second.addTypeSpec({".Ld.Box`1[System.Int32]", second.classType("Ld.Box`1"), {Hgl::Writer::simple(Hgl::kI4)}});
  second.addMethodRef(method(second, "Ld.Box`1[System.Int32]", "Get"));
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> a = loadWriter(first, runtime.get(), "first.hgl");
  ASSERT_TRUE(a);
  auto* spec = dynamic_cast<DotNet::kwDotNetTypeSpecMetaObject*>(Core::kwFindMetaObject("Ld.Box`1[System.Int32]"));
  ASSERT_NE(spec, nullptr);
  // Counted after the first load, so that any meta added by the second shows up as a difference.
  const int metas = Core::kwGetMetaObjectCount();
  Core::kwSmartPointer<DotNet::DotNetLibrary> b = loadWriter(second, runtime.get(), "second.hgl");
  ASSERT_TRUE(b);
  EXPECT_EQ(Core::kwGetMetaObjectCount(), metas) << "no second meta";
  EXPECT_EQ(Core::kwFindMetaObject("Ld.Box`1[System.Int32]"), spec);
  // Owners are kept in load order: a at index 0, b at index 1.
  ASSERT_EQ(spec->getOwnerCount(), 2);
  EXPECT_EQ(spec->_owners->getAt(1), b.get());
  ASSERT_EQ(b->_ownedTypes->getCount(), 1);
  EXPECT_EQ(b->_ownedTypes->getAt(0), spec);
  DotNet::DotNetMethodDefinition* specGet = DotNet::findMethod(spec, "Get", nullptr);
  ASSERT_NE(specGet, nullptr);
  EXPECT_EQ(b->_methodRefs->getAt(0), specGet) << "the instantiation's method, a script method";

  // The library that did not create the spec goes first. The spec must survive with a as its one
  // owner, and its method must still be the same definition as before.
  b = nullptr;
  EXPECT_EQ(Core::kwFindMetaObject("Ld.Box`1[System.Int32]"), spec);
  ASSERT_EQ(spec->getOwnerCount(), 1);
  EXPECT_EQ(spec->_owners->getAt(0), a.get());
  EXPECT_EQ(DotNet::findMethod(spec, "Get", nullptr), specGet) << "a shared spec keeps its tables";
  // With the last owner gone the spec is withdrawn, together with the generic class it was made
  // from.
  a = nullptr;
  EXPECT_EQ(Core::kwFindMetaObject("Ld.Box`1[System.Int32]"), nullptr);
  EXPECT_EQ(Core::kwFindMetaObject("Ld.Box`1"), nullptr);
}

// Field references name the engine's own field for a bound class, the
// field Name for <Name>suffix, and null for what does not resolve.
TEST(LibraryLoader, FieldReferencesFindEngineFieldsThroughTheBoundClass) {
  Hgl::Writer w;
  Hgl::Type player = classType(w, "Ld.Player");
  Hgl::Field speed;
  speed.name = "<Speed>k__BackingField";
  speed.type = Hgl::Writer::simple(Hgl::kR4);
  player.fields = {speed};
  w.addType(player);
  // In order: an engine field, a property's backing name, the property's plain name, a missing
  // field, a name with no dot to split type from field, an unknown type, and a type under a prefix
  // it was not registered with.
  for (const char* name : {"kwtestWidget._speed", "Ld.Player.<Speed>k__BackingField", "Ld.Player.Speed", "Ld.Player.nothing",
                           "NoDot", "Ld.Nowhere.x", "Game.Ld.Player.Speed"}) {
    w.addFieldRef(name);
  }
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  ASSERT_TRUE(library);
  Core::kwMetaFieldList* fields = library->_fields;
  // Names that do not resolve still take a place, so seven references give seven entries and a
  // reference's index stays equal to its position.
  ASSERT_EQ(fields->getCount(), 7);
  EXPECT_EQ(fields->getAt(0), kwtestWidget::_speedMetaField) << "the engine's field, not a copy";
  Core::kwMetaField* playerSpeed = Core::kwFindMetaObject("Ld.Player")->getMetaFieldByName("Speed");
  // Without this check a missing field would make the next two comparisons hold as null against
  // null.
  ASSERT_NE(playerSpeed, nullptr);
  EXPECT_EQ(fields->getAt(1), playerSpeed);
  EXPECT_EQ(fields->getAt(2), playerSpeed);
  EXPECT_EQ(fields->getAt(3), nullptr);
  EXPECT_EQ(fields->getAt(4), nullptr);
  EXPECT_EQ(fields->getAt(5), nullptr);
  EXPECT_EQ(fields->getAt(6), nullptr);
}

// With a runtime prefix, a field reference's type part is looked up with
// the prefix first.
TEST(LibraryLoader, PrefixedNamesResolveWithTheRuntimePrefix) {
  // The records use the plain name throughout; the prefix comes from the runtime. The class is
  // registered as Game.Ld.Prefixed, and both references, written without the prefix, must reach
  // it.
  Hgl::Writer w;
  Hgl::Type player = classType(w, "Ld.Prefixed");
  player.fields = {intField("_hp")};
  w.addType(player);
  w.addFieldRef("Ld.Prefixed._hp");
  w.addMethodRef(method(w, "Ld.Prefixed", ".ctor", {}, Hgl::kConstructor));
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime("Game.");
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  ASSERT_TRUE(library);
  Core::kwMetaObject* meta = Core::kwFindMetaObject("Game.Ld.Prefixed");
  ASSERT_NE(meta, nullptr);
  // The plain name must stay unknown, otherwise the references could have resolved without the
  // prefix.
  EXPECT_EQ(Core::kwFindMetaObject("Ld.Prefixed"), nullptr);
  EXPECT_EQ(library->_fields->getAt(0), meta->getMetaFieldByName("_hp"));
  ASSERT_NE(library->_methodRefs->getAt(0), nullptr);
  EXPECT_EQ(library->_methodRefs->getAt(0)->_declaringType._meta, meta);
}

// Tokens of method bodies: ldstr's offset into the string area; calls'
// table bit, 15-bit index and referenced-type index.
TEST(LibraryLoader, TokensDecodeToTheLibrarysTables) {
  Hgl::Writer w;
  w.addType(classType(w, "Ld.Tokens"));
  w.string("0123456789abcde");  // 16 bytes with its zero: the next text is at 0x10
  const uint32_t target = w.stringToken("target");
  // The lookups below use this token as a literal, so a different layout of the string area has to
  // stop the test here.
  ASSERT_EQ(target, 0x70000010u);
  for (int i = 0; i < 3; ++i) w.addMethod(method(w, "Ld.Tokens", "Def" + std::to_string(i)));
  for (int i = 0; i < 4; ++i) w.addMethodRef(method(w, "Ld.Tokens", "Ref" + std::to_string(i)));
  // The call returns the index of the first type it stored, so firstType is the I4 and firstType +
  // 1 the R4.
  const int firstType = w.referencedTypes({Hgl::Writer::simple(Hgl::kI4), Hgl::Writer::simple(Hgl::kR4)});
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  ASSERT_TRUE(library);
  EXPECT_STREQ(library->getString(0x70000010u), "target");
  // An offset far beyond the string area gives null instead of a pointer outside it.
  EXPECT_EQ(library->getString(0x70FFFFFFu), nullptr);
  DotNet::DotNetType* parameters = nullptr;
  // 7 is binary 111: the low bit selects the references, and the remaining 11 is index 3. The bits
  // above are zero, which is referenced-type index 0.
  EXPECT_EQ(library->resolveMethodToken(7, &parameters), library->_methodRefs->getAt(3));
  EXPECT_STREQ(library->resolveMethodToken(7, nullptr)->_name.c_str(), "Ref3");
  EXPECT_EQ(parameters, library->_referencedTypes->getData()) << "index 0";
  // Definition 2 paired with the second referenced type, so the method and the parameter types are
  // shown to be decoded independently.
  const uint32_t call = Hgl::Writer::defToken(2, firstType + 1);
  EXPECT_EQ(library->resolveMethodToken(call, &parameters), library->_methodDefs->getAt(2));
  ASSERT_NE(parameters, nullptr);
  EXPECT_EQ(*parameters, DotNetType(nullptr, 0x4000000Cu));
  // Four references occupy indices 0 to 3, so 4 is the first index past the end.
  EXPECT_EQ(library->resolveMethodToken(Hgl::Writer::refToken(4), nullptr), nullptr);
  // Both indices are out of range: there are definitions 0 to 2, and far fewer than 0x7FFF
  // referenced types. The pointer still holds the address from the earlier call, so the next check
  // shows that it is overwritten with null.
  EXPECT_EQ(library->resolveMethodToken(Hgl::Writer::defToken(3, 0x7FFF), &parameters), nullptr);
  EXPECT_EQ(parameters, nullptr);
}

// The script manager's loadScriptLibrary: a file of the scripts medium;
// later libraries see the earlier ones' types; a file that cannot be opened
// gives null, no report, and changes nothing.
TEST(LibraryLoader, LibrariesLoadFromFilesInOrder) {
  Hgl::Writer core;
  Hgl::Type base = classType(core, "LdFile.Base");
  base.fields = {intField("_a")};
  core.addType(base);
  writeFile("ram:/LdCore.hgl", core.build().bytes);
  Hgl::Writer scripts;
  // The base exists in the other file alone, so this library can load only when LdCore is already
  // loaded.
  Hgl::Type derived = classType(scripts, "LdFile.Derived", "LdFile.Base");
  derived.fields = {intField("_b")};
  scripts.addType(derived);
  writeFile("ram:/LdScripts.hgl", scripts.build().bytes);

  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  const EngineState before = EngineState::now();
  {
    // The capture lives in its own block, so it covers the failed open and not the two loads that
    // follow.
    Core::kwReportCapture capture;
    EXPECT_FALSE(loadScriptLibrary("LdMissing", runtime.get()));
    EXPECT_TRUE(capture.reports().empty());
  }
  EXPECT_TRUE(EngineState::now() == before);
  Core::kwSmartPointer<DotNet::DotNetLibrary> first = loadScriptLibrary("LdCore", runtime.get());
  Core::kwSmartPointer<DotNet::DotNetLibrary> second = loadScriptLibrary("LdScripts", runtime.get());
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->_runtime, runtime.get());
  Core::kwMetaObject* meta = Core::kwFindMetaObject("LdFile.Derived");
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta->getParent(), Core::kwFindMetaObject("LdFile.Base"));
  EXPECT_NE(meta->getMetaFieldByName("_a"), nullptr);
  // The library with the derived class is released before the one with its base, the reverse of
  // loading, so the parent meta outlives its child.
  second = nullptr;
  first = nullptr;
  EXPECT_EQ(Core::kwFindMetaObject("LdFile.Base"), nullptr);
}

// A later library that names an earlier library's class as native uses it
// as it stands: it is not laid out again, and only its maker withdraws it.
TEST(LibraryLoader, AClassIsLaidOutAndWithdrawnByTheLibraryThatMadeIt) {
  Hgl::Writer maker;
  Hgl::Type original = classType(maker, "Ld.Shared");
  original.fields = {intField("_a")};
  maker.addType(original);
  Hgl::Writer user;
  // The record contradicts the existing class on purpose, with an unknown base and a different
  // field. If the loader applied it, the parent, the field count or the size would change.
  Hgl::Type again = nativeType(user, "Ld.Shared");
  again.base = user.classType("Ld.Elsewhere");
  again.fields = {intField("_b")};
  user.addType(again);
  user.addMethod(method(user, "Ld.Shared", "Extra"));
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> first = loadWriter(maker, runtime.get());
  ASSERT_TRUE(first);
  Core::kwMetaObject* meta = Core::kwFindMetaObject("Ld.Shared");
  ASSERT_NE(meta, nullptr);
  // Taken before the second load, as the values the class must keep.
  const int fields = meta->getMetaFieldCount();
  const int size = meta->getInstanceSize();
  Core::kwSmartPointer<DotNet::DotNetLibrary> second = loadWriter(user, runtime.get());
  ASSERT_TRUE(second);
  EXPECT_EQ(meta->getMetaFieldCount(), fields);
  EXPECT_EQ(meta->getInstanceSize(), size);
  EXPECT_EQ(meta->getParent(), DotNet::Object::getClassMetaSafe());
  // The layout is left alone, but the second library may still add methods to the class.
  EXPECT_NE(chainHead("Ld.Shared", "Extra"), nullptr);
  second = nullptr;
  EXPECT_EQ(Core::kwFindMetaObject("Ld.Shared"), meta) << "still registered";
  first = nullptr;
  EXPECT_EQ(Core::kwFindMetaObject("Ld.Shared"), nullptr);
}

// The definitions of a chain, head first.
std::vector<DotNet::DotNetMethodDefinition*> chainOf(DotNet::kwDotNetMetaObject* meta, const char* name) {
  // With a null signature findMethod gives the head of the chain, and _next leads through the
  // rest. An unknown name gives an empty vector. The pointers are borrowed and last no longer than
  // the libraries that own the definitions.
  std::vector<DotNet::DotNetMethodDefinition*> out;
  for (DotNet::DotNetMethodDefinition* m = DotNet::findMethod(meta, name, nullptr); m != nullptr; m = m->_next) out.push_back(m);
  return out;
}

// Whether a virtual table holds a definition of the library, as key or value.
bool tableHolds(const DotNet::kwDotNetMetaObject* meta, const DotNet::DotNetLibrary* library) {
  // Walks the slots of the hash table by capacity and skips the unused ones; a class without a
  // table holds nothing. The library pointer is compared and not dereferenced, so the address of a
  // released library may be passed.
  for (int i = 0; meta->_vTable != nullptr && i < meta->_vTable->getCapacity(); ++i) {
    if (!meta->_vTable->isValid(i)) continue;
    const DotNet::DotNetMethodDefinition* value = meta->_vTable->getValues()[i].get();
    if (meta->_vTable->getKeys()[i]->_owner == library || (value != nullptr && value->_owner == library)) return true;
  }
  return false;
}

// A library that gives System classes definitions of its own (one class it
// names by a native type record, one it names only by its methods, whose
// parameters are of the library's own enum) takes them back when it is
// released: Object keeps its own declarations, and a later load in the
// same process meets nothing of the earlier ones. (The three rounds'
// libraries are also the loader fuzz target's withdraw_system_methods_*.)
TEST(LibraryLoader, ReleaseTakesBackWhatTheLibraryGaveSystemClasses) {
  DotNet::kwDotNetMetaObject* object = DotNet::asScriptMeta(DotNet::Object::getClassMetaSafe());
  DotNet::kwDotNetMetaObject* handle = scriptClass("RuntimeFieldHandle");
  ASSERT_NE(object, nullptr);
  ASSERT_NE(handle, nullptr);
  // Recorded before any round loads, as the state each release must return to. The size is
  // asserted because declared[0] is used as the slot to look up.
  const std::vector<DotNet::DotNetMethodDefinition*> declared = chainOf(object, "ToString");
  ASSERT_EQ(declared.size(), 1u) << "Object declares its virtual methods";
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  for (int round = 0; round < 3; ++round) {
    Hgl::Writer w;
    // A type whose base is a plain integer is an enum, with its fields as the members. Using it as
    // a parameter type ties the methods added to System classes to a type that goes away with the
    // library.
    Hgl::Type mode;
    mode.name = "Wd.Mode";
    mode.base = Hgl::Writer::simple(Hgl::kI4);
    mode.fields = {intField("A"), intField("B")};
    w.addType(mode);
    // Round 1 leaves the record out, so that System.Object is reached there through its method
    // alone, as RuntimeFieldHandle is in every round.
    if (round != 1) w.addType(nativeType(w, "System.Object"));
    Hgl::Type thing = classType(w, "Wd.Thing");
    w.addType(thing);
    w.addMethod(method(w, "System.Object", "Extra", {w.classType("Wd.Mode")}));
    w.addMethod(method(w, "RuntimeFieldHandle", "Probe", {w.classType("Wd.Mode")}));
    // A second overload under the same name, so the chain must have exactly two entries. A
    // definition left from an earlier round would make it longer.
    w.addMethod(method(w, "RuntimeFieldHandle", "Probe", {w.classType("Wd.Mode"), Hgl::Writer::simple(Hgl::kI4)}));
    Hgl::Method text = method(w, "Wd.Thing", "ToString");
    text.returnType = Hgl::Writer::simple(Hgl::kString);
    w.addMethod(text);
    // The last round overrides a second method, so its virtual table has one more library
    // definition to account for than in the earlier rounds.
    if (round == 2) {
      Hgl::Method equals = method(w, "Wd.Thing", "Equals", {w.classType("System.Object")});
      equals.returnType = Hgl::Writer::simple(Hgl::kBoolean);
      w.addMethod(equals);
    }
    Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get(), "withdraw.hgl");
    ASSERT_TRUE(library) << "round " << round;
    EXPECT_EQ(chainOf(handle, "Probe").size(), 2u) << "round " << round << ": only this library's";
    EXPECT_EQ(chainOf(object, "Extra").size(), 1u);
    DotNet::kwDotNetMetaObject* derived = scriptClass("Wd.Thing");
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->findOverride(declared[0])->_owner, library.get()) << "the override takes Object's slot";
    // Keeps the bare address for the comparisons in tableHolds; it does not hold the library
    // alive.
    const DotNet::DotNetLibrary* gone = library.get();
    // Released inside the loop, so the next round registers the same names again in the same
    // process and runtime.
    library = nullptr;
    EXPECT_TRUE(chainOf(handle, "Probe").empty()) << "round " << round;
    EXPECT_TRUE(chainOf(object, "Extra").empty());
    EXPECT_EQ(chainOf(object, "ToString"), declared) << "Object's own declarations stay";
    // An entry can outlive its chain, so the virtual tables are searched separately, for keys as
    // well as values.
    EXPECT_FALSE(tableHolds(object, gone));
    EXPECT_FALSE(tableHolds(handle, gone));
    EXPECT_EQ(Core::kwFindMetaObject("Wd.Thing"), nullptr);
  }
}

// Releasing a library withdraws its types and clears the tables of the
// script classes it made; a bound engine class loses the definitions the
// library gave it and keeps its place.
TEST(LibraryLoader, ReleaseWithdrawsTypesAndClearsTables) {
  Hgl::Writer w;
  // The record names the engine class, while its methods end up on the binding class, which is
  // what the test looks up below.
  w.addType(nativeType(w, "kwtestWidget"));
  w.addType(classType(w, "Ld.Gone"));
  w.addMethod(method(w, "kwtestWidget", "Turn", {}, Hgl::kBindByIndex, 0));
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  ASSERT_TRUE(library);
  auto* binding = DotNet::asScriptMeta(kwtestWidgetBindings::getClassMetaSafe());
  EXPECT_TRUE(binding->_baseMethodsInherited);
  EXPECT_NE(DotNet::findMethod(binding, "Turn", nullptr), nullptr);
  // Shows that the table has entries before the release, so that the later search runs over a
  // table that was in use.
  EXPECT_GT(binding->_vTable->_hashItemCount, 0);
  const DotNet::DotNetLibrary* gone = library.get();
  library = nullptr;
  EXPECT_EQ(DotNet::findMethod(binding, "Turn", nullptr), nullptr);
  EXPECT_FALSE(tableHolds(binding, gone));
  EXPECT_EQ(Core::kwFindMetaObject("Ld.Gone"), nullptr);
  // The binding was registered by the program and not made by the library, so it must still be
  // found, as the same meta.
  EXPECT_EQ(Core::kwFindMetaObject("kwtestWidgetBindings"), binding);
}

}  // namespace
}  // namespace kwtest
