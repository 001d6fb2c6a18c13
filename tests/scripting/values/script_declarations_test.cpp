/*
 * Holds the C# declarations and the engine's native tables against each other, first by reading
 * and then by running. The first test reads the metadata of the pyrewell assembly, derives the
 * native name that each extern method binds to, and compares names and parameter types with the
 * tables in both directions. The second loads the game's compiled library and a small C# assembly
 * that calls it, then checks the answers for known inputs. The tests are built when
 * KW_SCRIPT_ASSEMBLY_DIR is defined.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/containers/smart_pointer.h"
#include "core/runtime/memory/core_startup.h"
#include "script/system/native_tables.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/runtime.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "script/values/color_natives.h"
#include "script/values/dotnet_pools.h"
#include "script/values/kw_math.h"
#include "script/values/matrix44_natives.h"
#include "script/values/quaternion_natives.h"
#include "script/values/register_all_types.h"
#include "script/values/script_values.h"
#include "script/values/vector2_natives.h"
#include "script/values/vector3_natives.h"
#include "script/values/vector4_natives.h"
#include "tools/cilimport/cil_import.h"
#include "tools/cilimport/cli_metadata.h"
#include "tests/support/core_environment.h"

// The game's C# declarations of the script value classes against the
// engine's native tables: every extern method the pyrewell library declares
// names a native of its class (the second and later overloads of one name
// numbered in declaration order), serves the member the native says it
// serves with the same parameter types, and compiled C# calling them gets
// the natives' answers.

namespace {

// A file that can't be opened gives an empty vector and no error, so callers have to check for it.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

#ifdef KW_SCRIPT_ASSEMBLY_DIR

// A type of a signature as the native tables write it ("float", "Vector3",
// "float&").
std::string typeText(const Cil::Metadata& md, Cil::Cursor& c) {
  // Reads one type and leaves the cursor after it, which lets the caller read a list by calling
  // again. A by-reference type is a marker byte followed by the type it refers to: 0x10 0x0C
  // becomes "float&".
  const uint8_t e = c.u8();
  switch (e) {
    case 0x01: return "void";
    case 0x02: return "bool";
    case 0x08: return "int";
    case 0x09: return "uint";
    case 0x0C: return "float";
    case 0x0E: return "string";
    case 0x1C: return "object";
    case 0x10: return typeText(md, c) + "&";
    case 0x11:
    case 0x12: {
      // The lowest two bits choose the table and the rest is the row: 9 is binary 1001, so tag 1
      // and row 2, the second TypeRef. The namespace is left out, as the native tables write bare
      // class names.
      const uint32_t coded = c.compressed();
      const uint32_t row = coded >> 2;
      if ((coded & 3) == 0) return md.string(md.cell(Cil::kTypeDef, row, Cil::Col::kTypeDefName));
      if ((coded & 3) == 1) return md.string(md.cell(Cil::kTypeRef, row, Cil::Col::kTypeRefName));
      return "?";
    }
    // An element type not listed above becomes text such as "?29", which matches no table entry
    // and shows the code in the failure message.
    default: return "?" + std::to_string(e);
  }
}

std::string parameterText(const Cil::Metadata& md, uint32_t blob) {
  Cil::Cursor c;
  if (!md.blob(blob, &c)) return "?";
  // Skips the byte with the calling convention. The count that follows leaves out an implicit
  // `this`, and the return type stands before the parameters, so it must be read to get past it.
  c.u8();
  const uint32_t count = c.compressed();
  typeText(md, c);  // the return type
  std::string text;
  // Joined with a comma and no space, exactly as the tables write it, because the test compares
  // the two as plain text.
  for (uint32_t i = 0; i < count; ++i) text += (i == 0 ? "" : ",") + typeText(md, c);
  return text;
}

// One extern method: the native name worked out from its position among its overloads, the name as
// written in C#, and its parameter types.
struct Declared {
  std::string native;  // "<name><number>_Internal"
  std::string member;
  std::string parameters;
};

// The extern methods of each class of the assembly, in declaration order.
std::map<std::string, std::vector<Declared>> externMethods(const Cil::Metadata& md) {
  std::map<std::string, std::vector<Declared>> out;
  // Metadata rows are numbered from 1, hence the <=.
  for (uint32_t t = 1; t <= md.rows(Cil::kTypeDef); ++t) {
    const std::string type = md.string(md.cell(Cil::kTypeDef, t, Cil::Col::kTypeDefName));
    uint32_t first = 0, end = 0;
    md.childRange(Cil::kTypeDef, t, Cil::Col::kTypeDefMethods, Cil::kMethodDef, &first, &end);
    // Counts the overloads by name and starts afresh for each class.
    std::map<std::string, int> seen;
    for (uint32_t m = first; m < end; ++m) {
      // An address of 0 means that the method has no IL body, which is how an extern method
      // appears. Methods written in C# are passed over and take no overload number.
      if (md.cell(Cil::kMethodDef, m, Cil::Col::kMethodRva) != 0) continue;
      const std::string name = md.string(md.cell(Cil::kMethodDef, m, Cil::Col::kMethodName));
      if (name == ".ctor") continue;
      // The first overload gets no number: the externs named setRotationWrapped become
      // setRotationWrapped_Internal, then setRotationWrapped1_Internal, then
      // setRotationWrapped2_Internal. Reordering them in C# changes which native each one binds
      // to.
      const int n = seen[name]++;
      out[type].push_back({name + (n == 0 ? "" : std::to_string(n)) + "_Internal", name,
                           parameterText(md, md.cell(Cil::kMethodDef, m, Cil::Col::kMethodSignature))});
    }
  }
  return out;
}

// Goes from declarations to natives and then back, so it finds both an extern without a native and
// a native that scripts have no way to name.
TEST(ScriptDeclarationsTest, EveryExternNamesTheNativeServingItsMember) {
  const std::vector<uint8_t> bytes = readFile(KW_SCRIPT_ASSEMBLY_DIR "/pyrewell.dll");
  ASSERT_FALSE(bytes.empty());
  Cil::Metadata md;
  ASSERT_TRUE(md.read(bytes.data(), bytes.size())) << md.error();
  const auto declared = externMethods(md);
  // The read-only classes have tables of their own and are checked as classes in their own right.
  const std::pair<const char*, const DotNet::NativeTable*> classes[] = {
      {"Vector2", &DotNet::kVector2Natives}, {"Vector2Const", &DotNet::kVector2ConstNatives},
      {"Vector3", &DotNet::kVector3Natives}, {"Vector3Const", &DotNet::kVector3ConstNatives},
      {"Vector4", &DotNet::kVector4Natives}, {"Vector4Const", &DotNet::kVector4ConstNatives},
      {"Quaternion", &DotNet::kQuaternionNatives}, {"Matrix44", &DotNet::kMatrix44Natives},
      {"Color", &DotNet::kColorNatives}, {"ColorConst", &DotNet::kColorConstNatives},
      {"kwMath", &DotNet::kKwMathNatives},
  };
  for (const auto& [name, table] : classes) {
    SCOPED_TRACE(name);
    auto found = declared.find(name);
    // Stops the test when a class has no extern method at all, since there is nothing to compare.
    ASSERT_NE(found, declared.end());
    std::set<std::string> bound;
    for (const Declared& d : found->second) {
      const DotNet::NativeEntry* entry = nullptr;
      for (int i = 0; i < table->count; ++i) {
        if (d.native == table->entries[i].name) entry = &table->entries[i];
      }
      if (entry == nullptr) {
        ADD_FAILURE() << d.member << "(" << d.parameters << ") binds to " << d.native << ", which " << name
                      << " does not have";
        // Goes on with the next declaration, so one run lists all the names that don't match.
        continue;
      }
      // Every overload writes the plain member: the number is the native's.
      EXPECT_EQ(d.member, entry->member) << d.native;
      // Two overloads declared in the wrong order would still each find a native, because their
      // names come from the order. The parameter types give the mistake away.
      EXPECT_EQ(d.parameters, entry->parameters) << d.native;
      bound.insert(d.native);
    }
    // Every native but the constructors has its declaration.
    for (int i = 0; i < table->count; ++i) {
      const std::string native = table->entries[i].name;
      // externMethods leaves constructors out, so their natives can't appear in bound.
      if (std::strcmp(table->entries[i].member, ".ctor") == 0) continue;
      EXPECT_EQ(bound.count(native), 1u) << native << " has no declaration";
    }
  }
}

TEST(ScriptDeclarationsTest, CompiledCallsGetTheNativesAnswers) {
  // Types and class metas have to be in place before the libraries are loaded, since the declared
  // classes bind to them.
  DotNet::registerAllTypes();
  Vector2::getClassMetaSafe();
  Vector3::getClassMetaSafe();
  Vector4::getClassMetaSafe();
  Quaternion::getClassMetaSafe();
  Matrix44::getClassMetaSafe();
  Color::getClassMetaSafe();
  kwMath::getClassMetaSafe();
  DotNetPools* pools = DotNetPools::getInstance();
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  {
    DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    runtime = made;
    // The smart pointer keeps its own reference; the one from creation is dropped here.
    made->release();
  }
  Core::kwSmartPointer<DotNet::DotNetLibrary> pyrewell, calls;
  const std::vector<uint8_t> hgl = readFile(KW_GAME_SCRIPTS_DIR "/pyrewell.hgl");
  ASSERT_FALSE(hgl.empty());
  // Loaded first, because the second library calls the classes declared in this one.
  DotNet::loadLibraryFromMemory(pyrewell, hgl.data(), hgl.size(), "pyrewell.hgl", runtime.get(), nullptr, nullptr);
  ASSERT_TRUE(pyrewell);
  const std::vector<uint8_t> assembly = readFile(KW_DECLARATION_CALLS);
  Hgl::Image image;
  std::string error;
  // The caller's code is an ordinary .NET assembly, converted in memory to the image the loader
  // takes; pyrewell.hgl is in that form already.
  ASSERT_TRUE(Cil::importAssembly(assembly.data(), assembly.size(), &image, &error)) << error;
  DotNet::loadLibraryFromMemory(calls, image.bytes.data(), image.bytes.size(), "DeclarationCalls.hgl", runtime.get(),
                                nullptr, nullptr);
  ASSERT_TRUE(calls);
  auto* meta = DotNet::asScriptMeta(DotNet::findScriptMetaObject("DeclarationCalls", runtime.get()));
  ASSERT_NE(meta, nullptr);

  // Runs a method of DeclarationCalls by name and answers its result. The argument slots are
  // released here, but the result belongs to the caller, who must release it when it holds an
  // object. An unknown name records a failure and gives an empty result.
  auto call = [&](const char* method, std::vector<Core::kwObject*> arguments) {
    DotNet::DotNetMethodDefinition* m = DotNet::findMethod(meta, method, nullptr);
    DotNet::DotNetData result;
    if (m == nullptr) {
      ADD_FAILURE() << "no " << method;
      return result;
    }
    // A new thread on the C++ stack for each call, so nothing is carried over from one to the
    // next. It needs its runtime, buffer and size set before the call.
    DotNet::DotNetThread thread;
    alignas(16) uint8_t buffer[DotNet::kDotNetThreadBufferSize];
    thread._runtime = runtime.get();
    thread._stackBuffer = buffer;
    thread._stackSize = sizeof(buffer);
    // Room for two arguments; a method with more needs a larger array.
    DotNet::DotNetData slots[2];
    for (size_t i = 0; i < arguments.size(); ++i) slots[i].setObject(arguments[i], true);
    // The methods called must all return a value, those that work in place included; a void one
    // would fail this check.
    EXPECT_EQ(DotNet::callMethod(&thread, m, slots, &result), DotNet::kDotNetExitReturnValue) << method;
    for (auto& s : slots) s.release();
    return result;
  };

  Vector3* a = pools->allocateVector3();
  a->_storage = Math::kwVec3f(3.0f, 0.0f, 4.0f);
  Vector3* b = pools->allocateVector3();
  b->_storage = Math::kwVec3f(1.0f, 2.0f, 3.0f);
  // The word holds the float's raw bits, so they are reinterpreted and not converted. The length
  // of (3, 0, 4) is the root of 9 + 16, which is 5.
  EXPECT_NEAR(__builtin_bit_cast(float, call("Length", {a}).getWord()), 5.0f, 1e-6f);
  // 3 * 1 + 0 * 2 + 4 * 3 = 15, exact in single precision.
  EXPECT_EQ(__builtin_bit_cast(float, call("Dot", {a, b}).getWord()), 15.0f);

  DotNet::DotNetData reversed = call("Reversed", {a});
  // The method answers the read-only class; the cast gives null for another class and the ASSERT
  // stops the test.
  auto* r = dynamic_cast<Vector3Const*>(reversed.getObject());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->_storage.x, 4.0f);
  EXPECT_EQ(r->_storage.z, 3.0f);
  // Released after the last read through r, which points to the object the result holds.
  reversed.release();

  // The overloads bind by their parameters: a read-only and a mutable
  // operand, and the in-place form taking one vector.
  auto* constant = pools->allocateVector3Const();
  ASSERT_NE(constant, nullptr);
  constant->_storage = Math::kwVec3f(10.0f, 20.0f, 30.0f);
  DotNet::DotNetData mixed = call("MixedSum", {constant, b});
  auto* m = dynamic_cast<Vector3*>(mixed.getObject());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->_storage.x, 11.0f);
  EXPECT_EQ(m->_storage.z, 33.0f);
  mixed.release();
  constant->release();
  call("AddInPlace", {a, b}).release();
  // a is now (3, 0, 4) + (1, 2, 3) = (4, 2, 7) and keeps this value for the CloseVectors calls at
  // the end.
  EXPECT_EQ(a->_storage.x, 4.0f);
  EXPECT_EQ(a->_storage.y, 2.0f);
  EXPECT_EQ(a->_storage.z, 7.0f);

  Vector2* p = pools->allocateVector2();
  p->_storage = Math::kwVec2f(1.0f, 2.0f);
  Vector2* q = pools->allocateVector2();
  q->_storage = Math::kwVec2f(3.0f, 4.0f);
  DotNet::DotNetData sum = call("Sum", {p, q});
  auto* s = dynamic_cast<Vector2*>(sum.getObject());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->_storage.x, 4.0f);
  EXPECT_EQ(s->_storage.y, 6.0f);
  sum.release();

  Vector4* w = pools->allocateVector4();
  w->_storage = Math::kwVec4f(1.0f, 2.0f, 3.0f, -7.5f);
  EXPECT_EQ(__builtin_bit_cast(float, call("W", {w}).getWord()), -7.5f);
  Quaternion* rotation = pools->allocateQuaternion();
  rotation->_storage = Math::kwQuaternionf(0.0f, 0.0f, 0.0f, 2.0f);
  // The quaternion is deliberately not of unit length, so an answer of 1 would show that it had
  // been normalized.
  EXPECT_NEAR(__builtin_bit_cast(float, call("QuaternionLength", {rotation}).getWord()), 2.0f, 1e-6f);

  // The matrix's overloads of one member: no argument, a matrix, a float
  // (the third of its name).
  Matrix44* mat = pools->allocateMatrix44();
  Matrix44* source = pools->allocateMatrix44();
  ASSERT_NE(mat, nullptr);
  ASSERT_NE(source, nullptr);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // Each cell gets a number of its own, so a value tells where it came from. After the
      // transpose m[0][1] holds 1 * 4 + 0 = 4 and m[3][2] holds 2 * 4 + 3 = 11.
      mat->_storage.m[i][j] = static_cast<float>(i * 4 + j);
      source->_storage.m[i][j] = static_cast<float>(100 + i * 4 + j);
    }
  call("Transposed", {mat}).release();
  EXPECT_EQ(mat->_storage.m[0][1], 4.0f);
  EXPECT_EQ(mat->_storage.m[1][0], 1.0f);
  EXPECT_EQ(mat->_storage.m[3][2], 11.0f);
  // Values from 100 up can only come from source. Cell [2][3] gets source's [3][2], 100 + 14 =
  // 114, and source itself must stay as it was.
  call("TransposedFrom", {mat, source}).release();
  EXPECT_EQ(mat->_storage.m[0][1], 104.0f);
  EXPECT_EQ(mat->_storage.m[2][3], 114.0f);
  EXPECT_EQ(source->_storage.m[0][1], 101.0f);
  // The call also rewrites mat: the 104 left in m[0][1] by the step before is gone, with 0 in its
  // place and 6 on the diagonal.
  EXPECT_EQ(__builtin_bit_cast(float, call("Largest", {mat}).getWord()), 6.0f);
  EXPECT_EQ(mat->_storage.m[1][1], 6.0f);
  EXPECT_EQ(mat->_storage.m[0][1], 0.0f);

  // Colours and the math library.
  Color* color = pools->allocateColor();
  color->_storage = Math::kwVec4uc(1, 2, 3, 4);
  // Red is the lowest byte and alpha the highest.
  EXPECT_EQ(call("PackedRgba", {color}).getWord(), 0x04030201u);
  w->_storage = Math::kwVec4f(0.5f, 1.5f, -0.2f, 1.0f);
  call("Scaled", {color, w}).release();
  // The colour is replaced by the vector times 255, not multiplied by it. 0.5 gives 127.5, cut to
  // 127; 1.5 is held at 255 and -0.2 at 0.
  EXPECT_EQ(color->_storage.r, 127);
  EXPECT_EQ(color->_storage.g, 255);
  EXPECT_EQ(color->_storage.b, 0);
  color->release();
  Vector4* lanes = pools->allocateVector4();
  lanes->_storage = Math::kwVec4f(2.0f, -1.0f, 0.0f, 9.0f);
  DotNet::DotNetData max = call("LaneMax", {w, lanes});
  auto* mx = dynamic_cast<Vector4Const*>(max.getObject());
  ASSERT_NE(mx, nullptr);
  // Lane by lane against w, which still holds (0.5, 1.5, -0.2, 1) from the colour step.
  EXPECT_EQ(mx->_storage, Math::kwVec4f(2.0f, 1.5f, 0.0f, 9.0f));
  max.release();
  lanes->release();
  Matrix44* shift = pools->allocateMatrix44();
  shift->_storage.makeTranslation(Math::kwVec3f(1.0f, 2.0f, 3.0f));
  DotNet::DotNetData moved = call("PointW", {shift, b});
  auto* mv = dynamic_cast<Vector4Const*>(moved.getObject());
  ASSERT_NE(mv, nullptr);
  // The point b = (1, 2, 3) moved by (1, 2, 3). The fourth component is 1 because a point is
  // transformed, so the translation counts.
  EXPECT_EQ(mv->_storage, Math::kwVec4f(2.0f, 4.0f, 6.0f, 1.0f));
  moved.release();
  shift->release();
  EXPECT_EQ(call("CloseVectors", {a, a}).getWord(), 1u);
  // a is (4, 2, 7) and b is (1, 2, 3): equal y alone is not enough.
  EXPECT_EQ(call("CloseVectors", {a, b}).getWord(), 0u);

  for (Core::kwObject* o : std::vector<Core::kwObject*>{a, b, p, q, w, rotation, mat, source}) o->release();
  // The calling library goes first, then the one it calls, and the runtime last, after the values
  // have been given back.
  calls = nullptr;
  pyrewell = nullptr;
  runtime = nullptr;
}

#endif  // KW_SCRIPT_ASSEMBLY_DIR

}  // namespace
