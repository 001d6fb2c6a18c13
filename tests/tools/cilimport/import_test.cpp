#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_tables.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/script_fields.h"
#include "tests/tools/cilimport/import_support.h"
#include "tools/cilimport/cil_import.h"
#include "tools/cilimport/cil_opcodes.h"
#include "tools/hglwriter/il_builder.h"

namespace kwtest {
namespace {

using Bytes = std::vector<uint8_t>;

Hgl::Image import(const std::string& name, std::string* error) {
  const Bytes bytes = assemblyBytes(name);
  Hgl::Image image;
  EXPECT_FALSE(bytes.empty()) << name << ".dll was not built";
  Cil::importAssembly(bytes.data(), bytes.size(), &image, error);
  return image;
}

template <typename T>
T valueOf(Core::kwMetaField* f, Core::kwObject* object) {
  T value{};
  std::memcpy(&value, f->valueIn(object), sizeof(T));
  return value;
}

DotNet::DotNetMethodDefinition* method(const char* type, const char* name) {
  auto* meta = dynamic_cast<DotNet::kwDotNetMetaObject*>(Core::kwFindMetaObject(type));
  return meta != nullptr ? DotNet::findMethod(meta, name, nullptr) : nullptr;
}

Bytes il(const DotNet::DotNetMethodDefinition* m) { return Bytes(m->_IL.getData(), m->_IL.getData() + m->_IL.getCount()); }

uint32_t wordAt(const Bytes& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes.at(at + static_cast<size_t>(i))) << (8 * i);
  return value;
}

std::string hexBytes(const Bytes& bytes) {
  std::string text;
  char part[4];
  for (uint8_t b : bytes) {
    std::snprintf(part, sizeof(part), "%02X ", b);
    text += part;
  }
  return text;
}

// The fixture library: one import and load for the program.
class LibraryFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!haveAssemblies()) return;
    std::string error;
    const Hgl::Image image = import("Library", &error);
    ASSERT_EQ(error, "");
    library = loadImported(image, "Library.hgl");
    ASSERT_TRUE(library) << "the landed loader refuses the imported library";
  }
  static void TearDownTestSuite() { library = nullptr; }
  void SetUp() override {
    KW_REQUIRE_ASSEMBLIES();
    ASSERT_TRUE(library);
  }
  static Core::kwSmartPointer<DotNet::DotNetLibrary> library;
};

Core::kwSmartPointer<DotNet::DotNetLibrary> LibraryFixture::library;

// Classes keep their bases, interfaces and fields; the constructor without
// parameters gave its initialisers as the fields' defaults (the runtime
// makes such instances without running it); the int enum keeps its members.
TEST_F(LibraryFixture, TypesFieldsAndDefaultsAreWhatTheCompilerWrote) {
  Core::kwMetaObject* shape = Core::kwFindMetaObject("Lib.Shape");
  Core::kwMetaObject* rect = Core::kwFindMetaObject("Lib.Rect");
  Core::kwMetaObject* ishape = Core::kwFindMetaObject("Lib.IShape");
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(rect, nullptr);
  ASSERT_NE(ishape, nullptr);
  EXPECT_EQ(shape->getParent(), DotNet::Object::getClassMetaSafe()) << "System.Object maps to the runtime's Object";
  EXPECT_EQ(rect->getParent(), shape);
  auto* rectScript = dynamic_cast<DotNet::kwDotNetMetaObject*>(rect);
  ASSERT_NE(rectScript, nullptr);
  ASSERT_EQ(rectScript->_interfaces->getCount(), 1);
  EXPECT_EQ(rectScript->_interfaces->getAt(0), ishape);

  Core::kwObject* object = rect->createInstance(DotNet::getScriptPool());
  ASSERT_NE(object, nullptr);
  auto at = [&](const char* name) {
    Core::kwMetaField* f = rect->getMetaFieldByName(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  };
  EXPECT_EQ(valueOf<int32_t>(at("id"), object), 9) << "the base's initialiser";
  EXPECT_EQ(valueOf<int32_t>(at("w"), object), 3);
  EXPECT_EQ(valueOf<int32_t>(at("h"), object), 0);
  EXPECT_EQ(valueOf<float>(at("scale"), object), 1.5f);
  EXPECT_STREQ(valueOf<const char*>(at("label"), object), "rect");
  EXPECT_TRUE(valueOf<bool>(at("visible"), object));
  EXPECT_EQ(valueOf<int32_t>(at("color"), object), 6) << "Color.Blue";
  Core::kwObject* next = valueOf<Core::kwObject*>(at("next"), object);
  ASSERT_NE(next, nullptr) << "new Shape() makes the field construct its object";
  EXPECT_EQ(next->getMeta(), shape);
  auto* cells = dynamic_cast<Core::kwIntArrayMetaField*>(at("cells"));
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->_num, 4) << "new int[4]: a fixed array of four";
  object->release();

  Core::kwMetaObject* inner = Core::kwFindMetaObject("Lib.Outer/Inner");
  ASSERT_NE(inner, nullptr) << "nested classes are named Outer/Inner";
  Core::kwObject* innerObject = inner->createInstance(DotNet::getScriptPool());
  EXPECT_EQ(valueOf<int32_t>(inner->getMetaFieldByName("depth"), innerObject), 2);
  innerObject->release();

  Core::kwMetaEnum* color = Core::kwFindMetaEnum("Lib.Color");
  ASSERT_NE(color, nullptr);
  ASSERT_EQ(color->getCount(), 3);
  EXPECT_STREQ(color->getName(1).c_str(), "Green");
  EXPECT_EQ(color->getValue(1), 5);
  EXPECT_EQ(color->getValue(2), 6);
}

// The static constructor never runs: the constants it stores became the
// static fields' values.
TEST_F(LibraryFixture, StaticFieldsHoldTheStaticConstructorsConstants) {
  std::map<std::string, const DotNet::DotNetFieldDefinition*> statics;
  for (int i = 0; i < library->_staticFields->getCount(); ++i) {
    const DotNet::DotNetFieldDefinition& field = (*library->_staticFields)[i];
    statics[field.Name] = &field;
  }
  ASSERT_EQ(statics.size(), 5u);
  EXPECT_EQ(statics.at("Lib.Calc.counter")->Data.getInt(), 7);
  EXPECT_EQ(statics.at("Lib.Calc.counter")->Data.getType(), DotNet::DotNetType(nullptr, 0x40000008u));
  EXPECT_STREQ(statics.at("Lib.Calc.greeting")->Data.getString(), "hi");
  EXPECT_EQ(statics.at("Lib.Calc.ratio")->Data.getFloat(), 0.25f);
  EXPECT_EQ(statics.at("Lib.Calc.enabled")->Data.getInt(), 1);
  EXPECT_EQ(statics.at("Lib.Calc.shared")->Data.getObject(), nullptr);
}

// Bodies are the compiler's bytes; only the tokens are renumbered, and each
// one names, in the library's own tables, what the assembly's token named.
TEST_F(LibraryFixture, BodiesKeepTheirBytesWithTokensRenumbered) {
  DotNet::DotNetMethodDefinition* add = method("Lib.Calc", "Add");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(il(add), (Bytes{0x02, 0x03, 0x58, 0x2A})) << "ldarg.0 ldarg.1 add ret";
  EXPECT_EQ(add->getParameterCount(), 2);
  EXPECT_TRUE(add->isStatic());

  // Fib: two calls of itself.
  DotNet::DotNetMethodDefinition* fib = method("Lib.Calc", "Fib");
  ASSERT_NE(fib, nullptr);
  const Bytes fibCode = il(fib);
  int calls = 0;
  for (size_t i = 0; i + 4 < fibCode.size(); ++i) {
    if (fibCode[i] != 0x28) continue;
    EXPECT_EQ(library->resolveMethodToken(wordAt(fibCode, i + 1), nullptr), fib) << hexBytes(fibCode);
    ++calls;
    i += 4;
  }
  EXPECT_EQ(calls, 2) << hexBytes(fibCode);

  // ldstr names the library's string area; string.Empty became ldstr "".
  const Bytes greet = il(method("Lib.Calc", "Greet"));
  ASSERT_EQ(greet.size(), 6u);
  EXPECT_EQ(greet[0], 0x72);
  EXPECT_STREQ(library->getString(wordAt(greet, 1)), "hello");
  const Bytes empty = il(method("Lib.Calc", "Empty"));
  ASSERT_EQ(empty.size(), 6u);
  EXPECT_EQ(empty[0], 0x72) << "ldsfld System.String::Empty is now ldstr";
  EXPECT_STREQ(library->getString(wordAt(empty, 1)), "");

  // ldsfld names the library's own static field.
  const Bytes count = il(method("Lib.Calc", "Count"));
  ASSERT_EQ(count.size(), 6u);
  EXPECT_EQ(count[0], 0x7E);
  EXPECT_STREQ((*library->_staticFields)[static_cast<int>(wordAt(count, 1))].Name, "Lib.Calc.counter");

  // ldfld names a field reference that found Rect's own fields.
  DotNet::DotNetMethodDefinition* area = method("Lib.Rect", "Area");
  ASSERT_NE(area, nullptr);
  const Bytes areaCode = il(area);
  ASSERT_EQ(areaCode.size(), 14u) << hexBytes(areaCode);
  EXPECT_EQ(areaCode[1], 0x7B);
  Core::kwMetaObject* rect = Core::kwFindMetaObject("Lib.Rect");
  EXPECT_EQ(library->_fields->getAt(static_cast<int>(wordAt(areaCode, 2))), rect->getMetaFieldByName("w"));
  EXPECT_EQ(library->_fields->getAt(static_cast<int>(wordAt(areaCode, 8))), rect->getMetaFieldByName("h"));
  EXPECT_EQ(area->getParameterCount(), 1) << "this";

  // newobj names the two-argument constructor, callvirt the interface
  // method; the frame has room for the new object beside the arguments.
  DotNet::DotNetMethodDefinition* make = method("Lib.Calc", "Make");
  ASSERT_NE(make, nullptr);
  const Bytes makeCode = il(make);
  bool sawNew = false, sawVirtual = false;
  for (size_t i = 0; i + 4 < makeCode.size(); ++i) {
    if (makeCode[i] == 0x73) {
      DotNet::DotNetMethodDefinition* ctor = library->resolveMethodToken(wordAt(makeCode, i + 1), nullptr);
      ASSERT_NE(ctor, nullptr);
      EXPECT_STREQ(ctor->_name.c_str(), ".ctor");
      EXPECT_EQ(ctor->getParameterCount(), 3);
      EXPECT_EQ(ctor->_declaringType._meta, rect);
      sawNew = true;
      i += 4;
    } else if (makeCode[i] == 0x6F) {
      EXPECT_EQ(library->resolveMethodToken(wordAt(makeCode, i + 1), nullptr), method("Lib.IShape", "Area"));
      sawVirtual = true;
      i += 4;
    }
  }
  EXPECT_TRUE(sawNew && sawVirtual) << hexBytes(makeCode);
  EXPECT_GE(make->_stackHeight, 3) << "two arguments and the new object below them";
  ASSERT_NE(make->_locals, nullptr);
  EXPECT_EQ((*make->_locals)[0]._meta, Core::kwFindMetaObject("Lib.IShape"));

  // newarr names a referenced type of element type I4; the locals are typed.
  DotNet::DotNetMethodDefinition* sum = method("Lib.Calc", "Sum");
  ASSERT_NE(sum, nullptr);
  const Bytes sumCode = il(sum);
  bool sawArray = false;
  for (size_t i = 0; i + 4 < sumCode.size(); ++i) {
    if (sumCode[i] != 0x8D) continue;
    const int index = static_cast<int>(wordAt(sumCode, i + 1));
    EXPECT_EQ((*library->_referencedTypes)[index], DotNet::DotNetType(nullptr, 0x40000008u));
    sawArray = true;
    break;
  }
  EXPECT_TRUE(sawArray) << hexBytes(sumCode);
  ASSERT_NE(sum->_locals, nullptr);
  EXPECT_EQ((*sum->_locals)[0], DotNet::DotNetType(nullptr, 0xC0000008u)) << "int[]";

  // The switch keeps its table.
  const Bytes pick = il(method("Lib.Calc", "Pick"));
  ASSERT_GE(pick.size(), 18u);
  EXPECT_EQ(pick[1], 0x45) << hexBytes(pick);
  EXPECT_EQ(wordAt(pick, 2), 3u);

  // The interface method is abstract: bound to no native.
  DotNet::DotNetMethodDefinition* abstractArea = method("Lib.IShape", "Area");
  ASSERT_NE(abstractArea, nullptr);
  EXPECT_EQ(abstractArea->_IL.getCount(), 0);
  EXPECT_NE(abstractArea->_flags & 0x20u, 0u);

  // The base constructor call of Shape() is a reference to the runtime's
  // Object constructor.
  DotNet::DotNetMethodDefinition* shapeCtor = method("Lib.Shape", ".ctor");
  ASSERT_NE(shapeCtor, nullptr);
  const Bytes ctorCode = il(shapeCtor);
  bool sawBase = false;
  for (size_t i = 0; i + 4 < ctorCode.size(); ++i) {
    if (ctorCode[i] != 0x28) continue;
    const uint32_t token = wordAt(ctorCode, i + 1);
    EXPECT_EQ(token & 1u, 1u) << "a method reference";
    DotNet::DotNetMethodDefinition* base = library->resolveMethodToken(token, nullptr);
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->_name.c_str(), ".ctor");
    EXPECT_EQ(base->_declaringType._meta, DotNet::Object::getClassMetaSafe());
    sawBase = true;
    break;
  }
  EXPECT_TRUE(sawBase) << hexBytes(ctorCode);
}

// An array initialiser becomes the stores of its items that are not zero
// (dup, index, item, stelem.i4), and the branch past it, now too far for
// its short form, reaches the same instruction in its long form. A params
// call without arguments passes a new array of no items.
TEST(AssemblyImport, ArrayInitialisersBecomeStoresAndBranchesFollow) {
  KW_REQUIRE_ASSEMBLIES();
  std::string error;
  const Hgl::Image image = import("initialiser", &error);
  ASSERT_EQ(error, "");
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadImported(image, "initialiser.hgl");
  ASSERT_TRUE(library);
  const Bytes f = il(method("X", "F"));
  auto holds = [&](const Bytes& code, const Bytes& run) { return std::search(code.begin(), code.end(), run.begin(), run.end()) != code.end(); };
  EXPECT_TRUE(holds(f, {0x25, 0x16, 0x17, 0x9E})) << "t[0] = 1: " << hexBytes(f);
  EXPECT_TRUE(holds(f, {0x25, 0x1F, 0x13, 0x1F, 0x14, 0x9E})) << "t[19] = 20: " << hexBytes(f);
  EXPECT_FALSE(holds(f, {0x25, 0x18, 0x16, 0x9E})) << "the zero item needs no store";
  EXPECT_FALSE(holds(f, {0xD0})) << "no ldtoken is left";
  // The only conditional branch skips the block: brfalse or ble, long form,
  // landing on the instruction after the item load.
  size_t branch = f.size();
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == 0x39 || f[i] == 0x3E) {
      branch = i;
      break;
    }
  }
  ASSERT_LT(branch + 5, f.size()) << hexBytes(f);
  const size_t target = branch + 5 + wordAt(f, branch + 1);
  ASSERT_LT(target, f.size());
  EXPECT_EQ(f[target], 0x06) << "ldloc.0 (return total) at " << target << ": " << hexBytes(f);
  const Bytes g = il(method("X", "G"));
  EXPECT_TRUE(holds(g, {0x16, 0x8D})) << "ldc.i4.0; newarr: " << hexBytes(g);
  library = nullptr;
}

// What the runtime cannot run is refused, naming the method, field or type
// and why.
TEST(AssemblyImport, RefusesWhatTheRuntimeCannotRunNamingIt) {
  KW_REQUIRE_ASSEMBLIES();
  struct Case {
    const char* assembly;
    const char* error;
  };
  const Case cases[] = {
      {"refuse_long", "X.F: uses 64-bit integers"},
      {"refuse_double", "X.F: uses double-precision numbers"},
      {"refuse_charbox", "X.F: box at IL offset 0x"},
      {"refuse_try", "X.F: has a catch, filter or fault handler (try, catch or lock), which the script runtime cannot run"},
      {"refuse_finally", "X.F: has a finally block (its handler at IL offset 0x"},
      {"refuse_throw", "X.F: uses throw at IL offset 0x000C (exceptions)"},
      {"refuse_checked", "X.F: uses add.ovf at IL offset 0x0002 (overflow-checked arithmetic)"},
      {"refuse_volatile", "X.F: uses volatile. at IL offset 0x0000 (instruction prefixes)"},
      {"refuse_console", "X.F: calls System.Console.WriteLine, but the script runtime does not provide System.Console"},
      {"refuse_trim", "X.F: calls System.String.Trim(), which the script runtime's String does not provide"},
      {"refuse_cctor", "X..cctor: a static constructor may only store constants"},
      {"refuse_ctorbody", "C..ctor: the script runtime makes instances without running a constructor that takes no arguments"},
      {"refuse_arrayfield", "C..ctor: stores into the array field C.v"},
      // The loader's limit: 65,535 floats do not fit an engine instance.
      {"refuse_bigarray", "C..ctor: stores a fixed array of 65535 items into C.data, which holds at most 16383 (4 bytes "
                          "each, within the 65535 bytes of an engine instance)"},
      {"refuse_struct", "S: is a value type"},
      {"refuse_generic", "G`1: is generic"},
      {"refuse_genericmethod", "X.Id: is generic (generic methods are not supported)"},
      {"refuse_genericother", "X.F: has a local variable that uses System.Collections.Generic.Queue`1, a generic type the script runtime does not provide"},
      {"refuse_listmember", "X.F: calls List`1[System.Int32].Sort(), which the script runtime's List_1 does not provide"},
      {"refuse_foreach", "X.F: has a local variable that uses System.Collections.Generic.List`1/Enumerator, a generic type "
                         "the script runtime does not provide (its lists have no enumerator"},
      {"refuse_keys", "X.F: has a local variable that uses System.Collections.Generic.Dictionary`2/KeyCollection/Enumerator, "
                      "a generic type the script runtime does not provide (its dictionaries enumerate their pairs only"},
      {"refuse_enumcopy", "X.F: ldloc.0 at IL offset 0x0007 copies a dictionary's enumerator"},
      {"refuse_enumfield", "X.e: holds a dictionary's enumerator in a field"},
      {"refuse_explicit", "C.I.M: implements an interface method explicitly"},
      {"refuse_extern", "X.F: is implemented by the runtime of its assembly"},
      {"refuse_externplain", "X.F: has no body and is not abstract (only abstract methods and the extern methods of a "
                             "native class may lack a body)"},
      {"refuse_nativefield", "N.x: is an instance field of a native class"},
      {"refuse_otherstatic", "X.F: uses the static field Face.Base.shared of another library"},
      {"refuse_bytenum", "E: is an enum whose underlying type is not int"},
      {"refuse_jagged", "X.F: has a local variable that uses an array of arrays"},
      {"refuse_interfacetest", "X.F: tests whether a value is of the interface I (isinst at IL offset 0x0001)"},
      {"refuse_interfacecast", "X.F: tests whether a value is of the interface I (castclass at IL offset 0x0001)"},
      {"refuse_newslot", "C.M: hides the inherited method B.M without overriding it"},
      {"refuse_hide", "C.M: hides the inherited method B.M without overriding it"},
  };
  for (const Case& c : cases) {
    std::string error;
    const Hgl::Image image = import(c.assembly, &error);
    EXPECT_TRUE(image.bytes.empty()) << c.assembly;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.assembly << " gave: " << error;
  }
}

// A fixed array the importer writes, the loader takes: one of 16,000 floats
// imports and loads with its count.
TEST(AssemblyImport, AFixedArrayWithinTheInstanceLimitImportsAndLoads) {
  KW_REQUIRE_ASSEMBLIES();
  std::string error;
  const Hgl::Image image = import("bigarray", &error);
  ASSERT_EQ(error, "");
  Core::kwSmartPointer<DotNet::DotNetLibrary> loaded = loadImported(image, "bigarray.hgl");
  ASSERT_TRUE(loaded) << "the loader refuses what the importer wrote";
  Core::kwMetaObject* big = Core::kwFindMetaObject("Big");
  ASSERT_NE(big, nullptr);
  auto* data = dynamic_cast<Core::kwFloatArrayMetaField*>(big->getMetaFieldByName("data"));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->_num, 16000);
  // The two sides count an element alike.
  EXPECT_EQ(DotNet::fixedArrayElementBytes(DotNet::kElementTypeR4, 0), data->getTypeSize() / data->_num);
  auto* names = dynamic_cast<Core::kwStringArrayMetaField*>(big->getMetaFieldByName("names"));
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(DotNet::fixedArrayElementBytes(DotNet::kElementTypeString, 0), names->getTypeSize() / names->_num);
}

// kwtool writes the library, which loads; a refusal leaves no file and says
// why on standard error with a failure status.
TEST(AssemblyImport, KwtoolWritesTheLibraryOrSaysWhyNot) {
  KW_REQUIRE_ASSEMBLIES();
  const std::string out = ::testing::TempDir() + "kw_cilimport_library_" + std::to_string(::getpid()) + ".hgl";
  std::remove(out.c_str());
  std::string output;
  const std::string tool = KW_TOOL_PATH;
  ASSERT_EQ(runCommand(tool + " script import " + KW_ASSEMBLY_DIR "/Library.dll " + out, &output), 0) << output;
  std::ifstream in(out, std::ios::binary);
  const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  EXPECT_EQ(written, import("Library", &error).bytes) << "the tool writes what the importer builds";

  const std::string refused = ::testing::TempDir() + "kw_cilimport_refused_" + std::to_string(::getpid()) + ".hgl";
  std::remove(refused.c_str());
  EXPECT_EQ(runCommand(tool + " script import " + KW_ASSEMBLY_DIR "/refuse_long.dll " + refused, &output), 1);
  EXPECT_NE(output.find("X.F: uses 64-bit integers"), std::string::npos) << output;
  EXPECT_FALSE(std::ifstream(refused).good()) << "nothing is written";

  EXPECT_EQ(runCommand(tool + " script import /nonexistent/none.dll " + refused, &output), 1);
  EXPECT_NE(output.find("cannot open it"), std::string::npos) << output;
  EXPECT_EQ(runCommand(tool + " script import " + KW_TEST_SOURCE_DIR "/cs/Library.cs " + refused, &output), 1)
      << "a text file is not an assembly";
  EXPECT_NE(output.find("not a CLI assembly"), std::string::npos) << output;
  EXPECT_EQ(runCommand(tool + " script import only-one-argument", &output), 2);
  std::remove(out.c_str());
}

// Calls of base-library members bind to the natives of the same parameter
// types (Concat(object, object) is Concat3_Internal, not Concat_Internal),
// a delegate type's methods to MulticastDelegate's natives, and the imported
// methods run on the runtime with the natives' results.
TEST(AssemblyImport, BaseLibraryCallsBindToTheNativeOfTheirOverload) {
  KW_REQUIRE_ASSEMBLIES();
  std::string error;
  const Hgl::Image image = import("bcl_calls", &error);
  ASSERT_FALSE(image.bytes.empty()) << error;
  const std::string bytes(image.bytes.begin(), image.bytes.end());
  for (const char* name : {"Concat3_Internal", "Concat1_Internal", "Format2", "ToString1_Internal", "Compare1_Internal",
                           "Substring1_Internal", "Equals_Internal", "IsNaN_Internal", "Ctor_Internal",
                           "Combine_Internal", "Remove_Internal"}) {
    EXPECT_NE(bytes.find(std::string(name) + '\0'), std::string::npos) << name << " is not referenced";
  }

  const std::string library = ::testing::TempDir() + "kw_cilimport_bcl_" + std::to_string(::getpid()) + ".hgl";
  const std::string calls = ::testing::TempDir() + "kw_cilimport_bcl_" + std::to_string(::getpid()) + ".calls";
  std::string output;
  const std::string tool = KW_TOOL_PATH;
  ASSERT_EQ(runCommand(tool + " script import " + KW_ASSEMBLY_DIR "/bcl_calls.dll " + library, &output), 0) << output;
  const char* const methods[] = {"ConcatObjects 5", "ConcatStrings", "Format 7", "IntText -42", "UIntParse",
                                 "FloatText 0x3e000000", "Length", "Substring", "Compare", "BoolText 1",
                                 "IsNaN 0x7fc00000", "Equal", "Delegates 3"};
  {
    std::ofstream out(calls);
    for (const char* m : methods) out << "B." << m << "\n";
  }
  EXPECT_EQ(runCommand(tool + " script call " + library + " < " + calls, &output), 0) << output;
  std::vector<std::string> results;  // the result lines, without the tool's notes on standard error
  for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
    if (output.compare(at, 2, "0x") == 0) results.push_back(output.substr(at, 21));
  }
  ASSERT_EQ(results.size(), sizeof(methods) / sizeof(methods[0])) << output;
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], "0x40000008 0x00000001") << methods[i];
  std::remove(library.c_str());
  std::remove(calls.c_str());
}

// Libraries built on one another: the classes marked native bind to the
// engine class of their name (the type record's native flag) and their
// extern methods to its "<name>_Internal" natives; a later library names
// the earlier one's types, fields and methods, resolved when it loads after
// it. A call of an extern the engine lacks is reported when the calling
// library loads and ends its script thread when it runs; a library whose
// base classes are missing is refused by the loader with its report.
TEST(AssemblyImport, ProjectLibrariesBindNativesAndEachOthersTypesByName) {
  KW_REQUIRE_ASSEMBLIES();
  std::string error;
  const Hgl::Image face = import("Face", &error);
  ASSERT_FALSE(face.bytes.empty()) << error;
  int natives = 0;
  for (int i = 0; i < static_cast<int>(face.areaSize(Hgl::Area::kTypes)) / Hgl::kTypeRecordSize; ++i) {
    natives += face.bytes.at(face.recordOffset(Hgl::Area::kTypes, i) + 28) & 1;
  }
  EXPECT_EQ(natives, 2) << "Kilnworks and NoSuchEngineClass are native; the attribute class itself is not imported";
  const std::string faceBytes(face.bytes.begin(), face.bytes.end());
  EXPECT_EQ(faceBytes.find(std::string("NativeAttribute") + '\0'), std::string::npos);

  const std::string dir = ::testing::TempDir() + "kw_cilimport_project_" + std::to_string(::getpid());
  const std::string tool = KW_TOOL_PATH;
  std::string output;
  ASSERT_EQ(runCommand("mkdir -p " + dir, &output), 0);
  for (const char* name : {"Face", "User"}) {
    ASSERT_EQ(runCommand(tool + " script import " KW_ASSEMBLY_DIR "/" + name + ".dll " + dir + "/" + name + ".hgl", &output),
              0)
        << output;
  }
  {
    std::ofstream calls(dir + "/calls");
    calls << "Face.Calls.Held\nUserLib.Calls.Inherited 1\nUserLib.Calls.EnumArgument\nUserLib.Calls.Native\n"
             "UserLib.Calls.Missing 9\nUserLib.Calls.MissingClass 9\n";
  }
  EXPECT_EQ(runCommand(tool + " script call " + dir + "/Face.hgl " + dir + "/User.hgl < " + dir + "/calls", &output), 1)
      << "the last call ends its thread: " << output;
  std::vector<std::string> results;
  for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
    if (output.compare(at, 2, "0x") == 0) results.push_back(output.substr(at, 21));
  }
  // (1 + 5) * 2 + 5 = 17: the derived class's override over the base's
  // method and its field, set through the field reference by name.
  const std::vector<std::string> expected = {"0x40000008 0x00000005", "0x40000008 0x00000011", "0x40000008 0x0000000e",
                                             "0x40000008 0x00000006"};
  EXPECT_EQ(results, expected) << output;
  EXPECT_NE(output.find("User.hgl calls Kilnworks.NotAnEngineNative, which no library loaded before defines and the "
                        "engine has no native for"),
            std::string::npos)
      << "reported when the library loads: " << output;
  EXPECT_NE(output.find("error: the script thread was ended: the method has neither a body nor a native"),
            std::string::npos)
      << output;
  // A native class the engine lacks: reported with its library, and so is
  // each call of it in a later library; the call ends its thread.
  EXPECT_NE(output.find("Face.hgl: the native class NoSuchEngineClass has no engine class"), std::string::npos) << output;
  EXPECT_NE(output.find("User.hgl calls NoSuchEngineClass.F of a class that no library loaded before defines"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("error: the script thread was ended: the method calls a method reference that did not resolve"),
            std::string::npos)
      << output;

  // Without Face, User's classes have no base: the loader refuses it.
  EXPECT_EQ(runCommand(tool + " script call " + dir + "/User.hgl < /dev/null", &output), 1);
  EXPECT_NE(output.find("the base class Face.Base of UserLib.Derived does not resolve to a class"), std::string::npos)
      << output;
  runCommand("rm -rf " + dir, &output);
}

}  // namespace
}  // namespace kwtest

namespace kwtest {
namespace {

// The importer's decoding table and the writer's opcode table (the
// runtime's set) agree: what the importer lets through the runtime runs,
// with the writer's stack effects; the two kinds it refuses although the
// runtime has them are the long argument and local forms (four-byte
// operands there, two in compiled code) and mul.ovf.un (it runs without its
// overflow check).
TEST(AssemblyImport, ImportedOpcodesAreTheRuntimesOwn) {
  std::set<int> importable;
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < (first == 0xFE ? 256 : 1); ++second) {
      const Cil::OpcodeInfo& info = Cil::opcodeInfo(static_cast<uint8_t>(first), static_cast<uint8_t>(second));
      if (info.name != nullptr && info.refusal == Cil::Refusal::kSupported) importable.insert(info.code);
    }
  }
  std::set<int> runtime;
  for (const Hgl::OpInfo& info : Hgl::allOps()) runtime.insert(static_cast<int>(info.op));
  std::set<int> refusedOnly;
  for (int code : runtime) {
    if (importable.count(code) == 0) refusedOnly.insert(code);
  }
  for (int code : importable) EXPECT_EQ(runtime.count(code), 1u) << "opcode " << code << " is imported but not run";
  EXPECT_EQ(refusedOnly, (std::set<int>{0xD9, 0xFE09, 0xFE0A, 0xFE0B, 0xFE0C, 0xFE0E}));
  for (const Hgl::OpInfo& info : Hgl::allOps()) {
    const uint16_t code = static_cast<uint16_t>(info.op);
    const Cil::OpcodeInfo& ours = Cil::opcodeInfo(static_cast<uint8_t>(code > 0xFF ? 0xFE : code), static_cast<uint8_t>(code & 0xFF));
    EXPECT_STREQ(ours.name, info.text) << "the same opcode under the same name";
  }
}

}  // namespace
}  // namespace kwtest
