/*
 * Sets up what the script library tests share and checks the library format itself. A global test
 * environment starts the Core, registers the runtime's types and loads a "Runtime" library with
 * the System names, and the registrations give the two binding classes their recording natives.
 * The helpers build methods, make runtimes and load images; the natives report through calls(),
 * which the tests read. The format tests at the end encode a library with Hgl::Writer and decode
 * it with the loader's own readers.
 */
#include <cstring>

#include "core/io/core_storage_services.h"
#include "core/io/file.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/library_image.h"
#include "script/vm/library_loader.h"
#include "script/vm/method_tables.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_kinds.h"
#include "tests/script/library/library_support.h"
#include "tests/support/report_capture.h"

namespace kwtest {

namespace {

// The recording natives share this body. They ignore their arguments and report a void return, so
// a test may call them directly with null pointers.
int record(const char* name) {
  calls().push_back(name);
  return DotNet::kDotNetExitReturnVoid;
}
int nativeSpinInternal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return record("Base.Spin_Internal"); }
int nativeSpin(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return record("Base.Spin"); }
int nativeBase(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return record("Base.Base_Internal"); }
int nativeTurn(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return record("Widget.Turn_Internal"); }
int nativeStop(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return record("Widget.Stop_Internal"); }
int nativeWidgetSpin(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return record("Widget.Spin"); }

// Native records are rows of plain words, so a function's address has to be stored as an integer.
uintptr_t word(DotNet::DotNetNativeFunction f) { return reinterpret_cast<uintptr_t>(f); }

void addBaseNatives(Core::kwMetaObject* meta) {
  // A row's position is the index that a script method binds by, and names[i] names row i:
  // Spin_Internal 0, Spin 1, Base_Internal 2. Keep both arrays in step and the closing null in
  // place. The three unset words of each row are zero.
  static const uintptr_t records[][4] = {{word(&nativeSpinInternal)}, {word(&nativeSpin)}, {word(&nativeBase)}};
  static const char* const names[] = {"Spin_Internal", "Spin", "Base_Internal", nullptr};
  meta->addMetaFunctions(records, names);
}

void addWidgetNatives(Core::kwMetaObject* meta) {
  // There is deliberately no "Spin_Internal" in this table: a search for it must go on to the base
  // class. The tests also use the positions, with Turn_Internal at 0, Stop_Internal at 1 and Spin
  // at 2.
  static const uintptr_t records[][4] = {{word(&nativeTurn)}, {word(&nativeStop)}, {word(&nativeWidgetSpin)}};
  static const char* const names[] = {"Turn_Internal", "Stop_Internal", "Spin", nullptr};
  meta->addMetaFunctions(records, names);
}

// The Core started once for the program, with the runtime registered.
class ScriptLibraryEnvironment : public ::testing::Environment {
 public:
  // The steps build on each other: the Core has to run before the types register, and the types
  // and the widget's binding have to exist before a library is loaded. A failed ASSERT leaves the
  // function at once, so the later steps are then skipped.
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    ASSERT_NE(DotNet::registerRuntimeTypes(), nullptr);
    ASSERT_NE(DotNet::registerRuntimeEnums(), nullptr);
    // Pairs the widget with its binding class. Methods that a library declares on "kwtestWidget"
    // land on kwtestWidgetBindings, which is where the tests look for them.
    DotNet::bindNativeMeta(kwtestWidget::getClassMetaSafe(), kwtestWidgetBindings::getClassMetaSafe());
    // The results are not used; the calls make sure that both attribute classes have their meta
    // objects before a library names them.
    kwtestMarkedAttribute::getClassMetaSafe();
    kwtestPlainAttribute::getClassMetaSafe();
    // The System names the tests' libraries use, as the first library
    // ("Runtime") gives them.
    Hgl::Writer w;
    for (const char* name : {"System.Object", "System.Delegate", "System.MulticastDelegate"}) {
      w.addType(nativeType(w, name));
    }
    // Kept in a member, as is the library, so that the System names stay registered while the
    // tests run.
    runtime = makeRuntime();
    system = loadWriter(w, runtime.get(), "Runtime.hgl");
    ASSERT_TRUE(system);
  }
  void TearDown() override {
    // The library goes before its runtime, and both go before the Core shuts down. Left to the
    // members' destructors, they would be released after the shutdown.
    system = nullptr;
    runtime = nullptr;
    Core::kwCoreShutdown();
  }
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> system;
};

::testing::Environment* const kEnvironment [[maybe_unused]] =
    ::testing::AddGlobalTestEnvironment(new ScriptLibraryEnvironment);

}  // namespace

// The binding classes below use kwDotNetMetaObject as their meta type, which lets them hold script
// methods, and their class step adds the native tables. The widget itself is an ordinary class
// without natives.
KW_REGISTER_CLASS(kwtestWidget, KW_FIELDS_kwtestWidget)
KW_REGISTER_CLASS(kwtestBaseBindings, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addBaseNatives})
KW_REGISTER_CLASS(kwtestWidgetBindings, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addWidgetNatives})
KW_REGISTER_CLASS(kwtestMarkedAttribute, KW_FIELDS_kwtestMarkedAttribute,
                  ::Core::kwClassAttribute<::Core::kwRuntimeAttribute>{})
KW_REGISTER_CLASS(kwtestPlainAttribute, KW_FIELDS_kwtestPlainAttribute)

std::vector<std::string>& calls() {
  // Being local to the function, the list is built on first use and doesn't depend on the order in
  // which source files are initialised.
  static std::vector<std::string> list;
  return list;
}

Core::kwSmartPointer<DotNet::DotNetRuntime> makeRuntime(const char* prefix) {
  DotNet::DotNetRuntime* runtime = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
  runtime->_prefix = Core::kwStringRef(prefix);
  Core::kwSmartPointer<DotNet::DotNetRuntime> held(runtime);
  // The new runtime comes with one reference and the smart pointer adds its own. Dropping the
  // first leaves the smart pointer as the sole owner; without this the runtime would never be
  // freed.
  runtime->release();
  return held;
}

Core::kwSmartPointer<DotNet::DotNetLibrary> loadImage(const Hgl::Image& image, DotNet::DotNetRuntime* runtime,
                                                     const char* name) {
  // An EXPECT, since a fatal assertion can't be used in a function that returns a value. The load
  // goes ahead after a writer error, so callers have to check the returned library.
  EXPECT_TRUE(image.error.empty()) << image.error;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), name, runtime, nullptr, nullptr);
  return library;
}

void writeFile(const char* path, const std::vector<uint8_t>& bytes) {
  Core::kwFile file;
  // A failed assertion here ends only this helper; the calling test carries on unless it checks
  // for the failure.
  ASSERT_EQ(file.open(path, Core::kwFile::kModeWrite), 0) << path;
  ASSERT_EQ(file.write(bytes.data(), bytes.size()), bytes.size());
  file.close();
}

Core::kwSmartPointer<DotNet::DotNetLibrary> loadScriptLibrary(const char* name, DotNet::DotNetRuntime* runtime) {
  // The name comes without folder or extension: "Maths" gives "ram:/Maths.hgl".
  const std::string path = std::string("ram:/") + name + ".hgl";
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  DotNet::loadLibrary(library, path.c_str(), runtime, nullptr, nullptr);
  return library;
}

Hgl::Method method(Hgl::Writer& w, const std::string& declaringType, const std::string& name,
                   std::vector<Hgl::TypeTriple> parameters, uint16_t flags, int16_t index) {
  Hgl::Method m;
  m.declaringType = declaringType;
  m.name = name;
  // A non-static method takes its instance as the first parameter, so callers list only the
  // others. "Go" with one float ends up with two parameters, the float being the second. For a
  // static method the list is used as given.
  if ((flags & Hgl::kStatic) == 0) parameters.insert(parameters.begin(), w.classType(declaringType));
  m.parameters = std::move(parameters);
  m.flags = flags;
  m.methodIndex = index;
  return m;
}

DotNet::kwDotNetMetaObject* scriptClass(const char* name) { return DotNet::asScriptMeta(Core::kwFindMetaObject(name)); }

DotNet::DotNetMethodDefinition* chainHead(const char* className, const char* methodName) {
  // The null signature matches any overload, so this gives the first definition in the chain.
  return DotNet::findMethod(scriptClass(className), methodName, nullptr);
}

// Takes counts of registered things, so that two snapshots around a load and an unload can be
// compared.
EngineState EngineState::now() {
  EngineState s;
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  s.metaCount = registry->getMetaObjectCount();
  s.enumCount = registry->getMetaEnumCount();
  // The alias table may not exist, which counts as zero names.
  s.typeNames = DotNet::kwDotNetMetaObject::_aliases != nullptr ? DotNet::kwDotNetMetaObject::_aliases->_hashItemCount : 0;
  // Attributes are counted only when they are kept in a list; none at all, or an object of another
  // kind, gives 0. The widget's bindings must already be registered, as _classMeta is used
  // unchecked.
  auto* list = dynamic_cast<Core::kwObjectList*>(kwtestWidgetBindings::_classMeta->getAttributes());
  s.widgetAttributes = list != nullptr ? list->getCount() : 0;
  return s;
}

namespace {

// The writer's records read back through the loader's readers, field by
// field: the one encoder and the one decoder agree.
TEST(LibraryFormat, WriterRecordsReadBackThroughTheLoadersReaders) {
  // The values differ from record to record where possible, and several items come in pairs, so
  // that a reader that mixes up two fields or is off by one gets a wrong answer.
  Hgl::Writer w;
  Hgl::Type type = classType(w, "Format.Thing", "Format.Base");
  type.native = true;
  type.interfaces = {w.classType("Format.IThing"), Hgl::Writer::simple(Hgl::kI4)};
  Hgl::Field field;
  field.name = "_count";
  field.flags = 3;
  field.defaultWord = 0x1234;
  field.type = Hgl::Writer::arrayOf(Hgl::Writer::simple(Hgl::kU2));
  field.attributes = {{"kwNonPersistentAttribute", {}}, {"kwtestMarkedAttribute", {{"_label", "x"}}}};
  type.fields = {field};
  type.attributes = {{"kwtestPlainAttribute", {{"_label", "y"}}}};
  w.addType(type);
  Hgl::Method m = method(w, "Format.Thing", "Go", {Hgl::Writer::simple(Hgl::kR4)}, Hgl::kBindByIndex, 7);
  m.locals = {Hgl::Writer::simple(Hgl::kI4)};
  m.maxStack = 3;
  m.body = {0x00, 0x2A};
  m.importTag = "tag";
  m.parameterNames = {{"self", {}}, {"speed", {{"kwtestPlainAttribute", {}}}}};
  w.addMethod(m);
  w.addMethodRef(method(w, "Other", "Call", {}, Hgl::kStatic));
  w.addStaticString("greeting", "hello");
  w.addFieldRef("Format.Thing._count");
  w.addTypeSpec({"Format.Box`1[System.Int32]", w.classType("Format.Box`1"), {Hgl::Writer::simple(Hgl::kI4)}});
  const Hgl::Image image = w.build();
  ASSERT_TRUE(image.error.empty());

  DotNet::LibraryImage read;
  const uint8_t* blocks[DotNet::kLibraryBlockCount];
  uint32_t header[DotNet::kLibraryHeaderWords];
  for (int i = 0; i < DotNet::kLibraryHeaderWords; ++i) header[i] = image.header(i);
  EXPECT_EQ(header[0], Hgl::kMark);
  EXPECT_EQ(header[1], Hgl::kVersion);
  // The order in which the blocks lie in the image, which is also the order setBlocks expects them
  // in.
  const Hgl::Area order[] = {Hgl::Area::kBlob, Hgl::Area::kMethodRefs, Hgl::Area::kFields, Hgl::Area::kMethodMetas,
                             Hgl::Area::kParameterMetas, Hgl::Area::kAttributes, Hgl::Area::kArgumentWords,
                             Hgl::Area::kLayout};
  // The first block starts right after the header, and each block must start where the one before
  // it ended. As the sum also has to equal the image's size, there can be neither gaps nor
  // trailing bytes.
  uint32_t at = DotNet::kLibraryHeaderSize;
  for (int b = 0; b < DotNet::kLibraryBlockCount; ++b) {
    EXPECT_EQ(image.areaOffset(order[b]), at) << "block " << b << " follows the previous one";
    blocks[b] = image.bytes.data() + image.areaOffset(order[b]);
    at += image.areaSize(order[b]);
  }
  EXPECT_EQ(at, image.bytes.size());
  read.setBlocks(header, blocks);
  char why[256];
  // Returns 0 for a valid image and otherwise explains the problem in why. It comes before any
  // record is read, since the readers below follow offsets taken from the image.
  ASSERT_EQ(DotNet::validateLibraryImage(read, 0, why, sizeof(why)), 0) << why;

  const DotNet::LibraryTypeRecord t = read.type(0);
  EXPECT_STREQ(read.text(t.name), "Format.Thing");
  EXPECT_EQ(t.flags, 1);
  EXPECT_EQ(t.fieldCount, 1);
  EXPECT_EQ(t.interfaceCount, 2);
  // The interfaces are consecutive entries from firstInterface on: Format.IThing first, the simple
  // type second.
  EXPECT_EQ(read.referencedType(t.firstInterface + 1).elementType, static_cast<uint32_t>(Hgl::kI4));
  EXPECT_STREQ(read.text(read.referencedType(t.firstInterface).nameOffset), "Format.IThing");
  EXPECT_STREQ(read.text(t.base.nameOffset), "Format.Base");
  const DotNet::LibraryFieldRecord f = read.field(t.firstField);
  EXPECT_STREQ(read.text(f.name), "_count");
  EXPECT_EQ(f.flags, 3u);
  EXPECT_EQ(f.defaultWord, 0x1234u);
  // An array keeps the type of its elements, here 7 for kU2, and is marked as an array by a
  // separate flag.
  EXPECT_EQ(f.type.elementType, 7u);
  EXPECT_EQ(f.type.arrayFlag, 1u);
  ASSERT_EQ(f.attributeCount, 2);
  const DotNet::LibraryAttributeRecord a = read.attribute(f.firstAttribute + 1);
  EXPECT_STREQ(read.text(a.className), "kwtestMarkedAttribute");
  EXPECT_EQ(a.count, 1);
  // Argument names and values take two steps: the record gives the position of an argument word,
  // and that word gives the offset of the text.
  EXPECT_STREQ(read.text(read.argumentWord(a.firstName)), "_label");
  EXPECT_STREQ(read.text(read.argumentWord(a.firstValue)), "x");
  EXPECT_STREQ(read.text(read.attribute(t.firstAttribute).className), "kwtestPlainAttribute");

  const DotNet::LibraryMethodRecord def = read.methodDef(0);
  EXPECT_STREQ(read.text(def.declaringType), "Format.Thing");
  EXPECT_STREQ(read.text(def.name), "Go");
  EXPECT_EQ(def.parameterCount, 2);
  EXPECT_EQ(def.localCount, 1);
  EXPECT_EQ(def.maxStack, 3);
  EXPECT_EQ(def.flags, Hgl::kBindByIndex);
  EXPECT_EQ(def.methodIndex, 7);
  // Parameter 0 is the instance that method() added, so the float is at 1.
  EXPECT_EQ(read.referencedType(def.firstParameter + 1).elementType, 12u);
  ASSERT_EQ(def.bodyLength, 2u);
  EXPECT_EQ(read.body(def.bodyOffset, def.bodyLength)[1], 0x2A);
  const DotNet::LibraryMethodMetaRecord meta = read.methodMeta(0);
  EXPECT_STREQ(read.text(meta.importTag), "tag");
  EXPECT_STREQ(read.text(read.parameterMeta(meta.firstParameter + 1).name), "speed");
  EXPECT_EQ(read.parameterMeta(meta.firstParameter + 1).attributeCount, 1);
  const DotNet::LibraryMethodRecord ref = read.methodRef(0);
  EXPECT_STREQ(read.text(ref.name), "Call");
  // The reference was built without an index, which reads back as -1.
  EXPECT_EQ(ref.methodIndex, -1);
  EXPECT_EQ(ref.flags, Hgl::kStatic);

  const DotNet::LibraryStaticFieldRecord s = read.staticField(0);
  EXPECT_STREQ(read.stringAreaText(s.name), "greeting");
  // The payload holds the text's offset plus one, so an offset of 40 is stored as 41 and has to be
  // reduced again. Static strings are read from the string area, not through text().
  EXPECT_STREQ(read.stringAreaText(s.payload[0] - 1), "hello");
  EXPECT_STREQ(read.text(read.fieldRef(0)), "Format.Thing._count");
  const DotNet::LibraryTypeSpecRecord spec = read.typeSpec(0);
  EXPECT_STREQ(read.text(spec.name), "Format.Box`1[System.Int32]");
  EXPECT_EQ(spec.templateCount, 1);
}

TEST(LibraryFormat, WriterRefusesMoreMethodsThanTokensCanName) {
  Hgl::Writer w;
  // The loop includes its upper bound, so it adds kMaxMethods + 1 references, one over the limit.
  for (int i = 0; i <= Hgl::kMaxMethods; ++i) w.addMethodRef(method(w, "T", "M", {}, Hgl::kStatic));
  const Hgl::Image image = w.build();
  // A refusal gives no bytes at all together with an error text, so a partly written library can't
  // be loaded by mistake.
  EXPECT_TRUE(image.bytes.empty());
  EXPECT_FALSE(image.error.empty());
}

}  // namespace

}  // namespace kwtest
