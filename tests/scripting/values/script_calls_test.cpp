/*
 * Builds small script libraries in memory, loads them into a runtime and runs their Run method, so
 * that natives are reached through real call instructions. A test declares the native classes and
 * methods in a writer, assembles the body with an IlBuilder and hands both to loadRun, which
 * answers the loaded method. The test then creates a thread, pushes a call, fills the parameters
 * in the new frame and lets the thread run. Results are read from the pooled values that were
 * passed in or from the returned slot, and the second test also checks reference counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_function.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/debug_hooks.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/runtime.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "script/values/dotnet_pools.h"
#include "script/values/register_all_types.h"
#include "script/values/script_values.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"
#include "tests/support/core_environment.h"

// The quaternion and matrix natives called from script code: a library
// whose Quaternion and Matrix44 methods bind to the natives, and a script
// method that turns a vector through both.

namespace {

using DotNet::DotNetData;

Hgl::TypeTriple t(uint32_t elementType) { return Hgl::Writer::simple(elementType); }

// Answers the position in the class's list of native functions, the number a method bound by index
// must carry. A wrong name is recorded as a failure and gives -1; the test itself goes on.
int nativeIndex(Core::kwMetaObject* meta, const char* name) {
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    if (std::strcmp(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), name) == 0) return i;
  }
  ADD_FAILURE() << "no native " << name;
  return -1;
}

// Owns the runtime and the one library a test loads. loadRun stores the library here, so the
// method it answers stays valid until TearDown.
class ScriptCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Types are registered and the class metas fetched before a runtime exists. The calls to
    // getClassMetaSafe are made for their effect; the results are dropped.
    DotNet::registerAllTypes();
    Quaternion::getClassMetaSafe();
    Matrix44::getClassMetaSafe();
    Vector3::getClassMetaSafe();
    pools = DotNetPools::getInstance();
    DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    runtime = made;
    // The smart pointer holds a reference of its own, so the one from creation is given back;
    // otherwise the runtime would outlive TearDown.
    made->release();
  }
  void TearDown() override {
    // The library goes before the runtime it was loaded into.
    library = nullptr;
    runtime = nullptr;
  }

  // The base is given by name and turned into a type reference. The root, System.Object, is
  // declared with itself as its base.
  static void type(Hgl::Writer& w, const char* name, const char* base, bool native) {
    Hgl::Type ty;
    ty.name = name;
    ty.base = w.classType(base);
    ty.native = native;
    w.addType(ty);
  }
  // An instance method of a native class bound to its native by index.
  static Hgl::Method bound(const char* declaring, const char* name, std::vector<Hgl::TypeTriple> parameters,
                           Core::kwMetaObject* meta, const char* native) {
    // The method has no body: the flag and the index are what lead a call to the native. Void and
    // non-static are the defaults here, and a caller changes the copy it gets, as the op_Addition
    // test does.
    Hgl::Method m;
    m.declaringType = declaring;
    m.name = name;
    m.parameters = std::move(parameters);
    m.returnType = t(Hgl::kVoid);
    m.flags = static_cast<uint16_t>(Hgl::kBindByIndex);
    m.methodIndex = static_cast<int16_t>(nativeIndex(meta, native));
    return m;
  }

  // Adds the static method `type`.Run with body b, builds and loads the
  // library, and answers the loaded method (null when any step failed).
  DotNet::DotNetMethodDefinition* loadRun(Hgl::Writer& w, const char* type, std::vector<Hgl::TypeTriple> parameters,
                                          Hgl::TypeTriple result, std::vector<Hgl::TypeTriple> locals,
                                          const Hgl::IlBuilder& b) {
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    // Callers check the answer for null.
    EXPECT_TRUE(b.error().empty()) << b.error();
    Hgl::Method run;
    run.declaringType = type;
    run.name = "Run";
    run.parameters = std::move(parameters);
    run.returnType = result;
    run.locals = std::move(locals);
    run.flags = Hgl::kStatic;
    run.body = b.bytes();
    run.maxStack = static_cast<uint32_t>(b.maxStack());
    // Run has to be added before build, which turns all that the writer has gathered into the
    // image.
    w.addMethod(run);
    const Hgl::Image image = w.build();
    EXPECT_TRUE(image.error.empty()) << image.error;
    DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), (std::string(type) + ".hgl").c_str(),
                                  runtime.get(), nullptr, nullptr);
    if (!library) return nullptr;
    // The type is looked up in the runtime by name, so the type passed here must be one that was
    // added to the writer.
    auto* meta = DotNet::asScriptMeta(DotNet::findScriptMetaObject(type, runtime.get()));
    return meta != nullptr ? DotNet::findMethod(meta, "Run", nullptr) : nullptr;
  }

  DotNetPools* pools = nullptr;
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
};

// Sc.Turn(Quaternion q, Vector3 axis, Vector3 v, Matrix44 m):
//   q.setRotationWrapped(90, axis); q.transformVectorWrapped(v, v);
//   m.makeRotationWrapped(90, axis); m.transformPointWrapped(v, v);
TEST_F(ScriptCallsTest, ScriptCodeTurnsAVectorThroughQuaternionAndMatrixNatives) {
  Hgl::Writer w;
  type(w, "System.Object", "System.Object", true);
  type(w, "Quaternion", "System.Object", true);
  type(w, "Matrix44", "System.Object", true);
  type(w, "Vector3", "System.Object", true);
  type(w, "Sc.Turn", "System.Object", false);
  const Hgl::TypeTriple quaternion = w.classType("Quaternion");
  const Hgl::TypeTriple matrix = w.classType("Matrix44");
  const Hgl::TypeTriple vector = w.classType("Vector3");
  Core::kwMetaObject* qMeta = Quaternion::getClassMetaSafe();
  Core::kwMetaObject* mMeta = Matrix44::getClassMetaSafe();
  const Hgl::Method methods[] = {
      bound("Quaternion", "setRotationWrapped", {quaternion, t(Hgl::kR4), vector}, qMeta,
            "setRotationWrapped1_Internal"),
      bound("Quaternion", "transformVectorWrapped", {quaternion, vector, vector}, qMeta,
            "transformVectorWrapped_Internal"),
      bound("Matrix44", "makeRotationWrapped", {matrix, t(Hgl::kR4), vector}, mMeta, "makeRotationWrapped1_Internal"),
      bound("Matrix44", "transformPointWrapped", {matrix, vector, vector}, mMeta, "transformPointWrapped_Internal"),
  };
  int refs[4];
  for (int i = 0; i < 4; ++i) {
    w.addMethod(methods[i]);
    // Each method is added twice: as the definition that names its native, and as a reference,
    // whose index the call instructions use.
    refs[i] = w.addMethodRef(methods[i]);
  }
  auto ref = [](int index) { return Hgl::Writer::refToken(index); };
  Hgl::IlBuilder b;
  // Operands are pushed in slot order: the object, the angle, the axis. The 3 is the number of
  // operands the call takes, and false says that it leaves no result.
  b.op(Hgl::Op::Ldarg0).opFloat(Hgl::Op::LdcR4, 90.0f).op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, ref(refs[0]), 3, false);
  // Argument 2 is pushed twice, as input and as output, so the vector is turned in place and the
  // matrix later starts from the quaternion's result.
  b.op(Hgl::Op::Ldarg0).op(Hgl::Op::Ldarg2).op(Hgl::Op::Ldarg2).call(Hgl::Op::Call, ref(refs[1]), 3, false);
  b.op(Hgl::Op::Ldarg3).opFloat(Hgl::Op::LdcR4, 90.0f).op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, ref(refs[2]), 3, false);
  b.op(Hgl::Op::Ldarg3).op(Hgl::Op::Ldarg2).op(Hgl::Op::Ldarg2).call(Hgl::Op::Call, ref(refs[3]), 3, false);
  b.ret();
  // The order of the parameters sets the numbers used above: q is 0, axis 1, v 2 and m 3.
  DotNet::DotNetMethodDefinition* run = loadRun(w, "Sc.Turn", {quaternion, vector, vector, matrix}, t(Hgl::kVoid), {}, b);
  ASSERT_NE(run, nullptr);

  Quaternion* q = pools->allocateQuaternion();
  q->_storage = Math::kwQuaternionf(0, 0, 0, 1);
  Vector3* axis = pools->allocateVector3();
  axis->_storage = Math::kwVec3f(0, 0, 1);
  Vector3* v = pools->allocateVector3();
  v->_storage = Math::kwVec3f(1, 0, 0);
  Matrix44* m = pools->allocateMatrix44();
  m->_storage.makeIdentity();

  DotNet::DotNetThread* thread = runtime->createThread(library.get());
  DotNet::DotNetMethodCall* frame = thread != nullptr ? thread->pushCall(run, nullptr, nullptr) : nullptr;
  ASSERT_NE(frame, nullptr);
  // The frame exists once the call is pushed, and its parameters must be filled before the thread
  // runs.
  frame->_parameters[0].setObject(q, true);
  frame->_parameters[1].setObject(axis, true);
  frame->_parameters[2].setObject(v, true);
  frame->_parameters[3].setObject(m, true);
  // One update is enough to take Run to its end; the checks below read the results at once.
  DotNet::updateThreads(runtime.get());

  // A quarter turn about z twice: +x, then +y, then -x.
  EXPECT_NEAR(q->_storage.z, -0.7071068f, 1e-6f);
  EXPECT_NEAR(q->_storage.w, 0.7071068f, 1e-6f);
  // Row 0 of the matrix is where +x goes. Quaternion and matrix turn the same way; if one went
  // backwards, the vector would end at +x and not at -x.
  EXPECT_NEAR(m->_storage.m[0][1], 1.0f, 1e-6f);
  EXPECT_NEAR(v->_storage.x, -1.0f, 1e-5f);
  EXPECT_NEAR(v->_storage.y, 0.0f, 1e-5f);
  EXPECT_NEAR(v->_storage.z, 0.0f, 1e-5f);
  for (Core::kwObject* o : std::vector<Core::kwObject*>{q, axis, v, m}) o->release();
}

// Sc.Sum.Run(Vector2 a, Vector2 b, int n): acc = a, then n times
// acc = acc + b through one call of op_Addition. The call site binds the
// native once and runs it on the caller's slots from then on: every sum is
// the components' own and holds no reference but the result's, a null first
// operand reads as the zero vector (the call path answers that call), and
// with a debugger counted as attached every call takes the call path with
// the same sums.
TEST_F(ScriptCallsTest, ScriptCodeAddsVectorsAtOneCallSite) {
  Hgl::Writer w;
  type(w, "System.Object", "System.Object", true);
  type(w, "Vector2", "System.Object", true);
  type(w, "Sc.Sum", "System.Object", false);
  const Hgl::TypeTriple vector = w.classType("Vector2");
  Hgl::Method add = bound("Vector2", "op_Addition", {vector, vector}, Vector2::getClassMetaSafe(), "op_Addition_Internal");
  // An operator has no `this`: both vectors are ordinary parameters, and the static flag says so.
  // It replaces the flags that bound() set, so the index flag must be repeated.
  add.flags = static_cast<uint16_t>(Hgl::kStatic | Hgl::kBindByIndex);
  add.returnType = vector;
  w.addMethod(add);
  const int addRef = w.addMethodRef(add);
  Hgl::IlBuilder b(true);
  const Hgl::IlBuilder::Label loop = b.newLabel(), test = b.newLabel();
  // Jumps to the test first, so a count of 0 would return a itself without an addition.
  b.op(Hgl::Op::Ldarg0).op(Hgl::Op::Stloc0).branch(Hgl::Op::Br, test);
  // Two operands and, unlike the calls in the test above, a result left on the stack for Stloc0.
  b.mark(loop).op(Hgl::Op::Ldloc0).op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, Hgl::Writer::refToken(addRef), 2, true);
  // Counts down in parameter 2 itself. With n = 2 the test sees 2, 1 and 0, which makes two
  // additions.
  b.op(Hgl::Op::Stloc0).op(Hgl::Op::Ldarg2).ldcI4(1).op(Hgl::Op::Sub).op(Hgl::Op::Starg, 2);
  b.mark(test).op(Hgl::Op::Ldarg2).ldcI4(0).branch(Hgl::Op::Bgt, loop);
  b.op(Hgl::Op::Ldloc0).ret();
  DotNet::DotNetMethodDefinition* run = loadRun(w, "Sc.Sum", {vector, vector, t(Hgl::kI4)}, vector, {vector}, b);
  ASSERT_NE(run, nullptr);

  Vector2* a = pools->allocateVector2();
  a->_storage = Math::kwVec2f(1.0f, -2.0f);
  Vector2* step = pools->allocateVector2();
  step->_storage = Math::kwVec2f(0.25f, 0.125f);
  // Pool elements some reference besides the pool's own holds.
  auto held = [this] {
    Vector2Pool* pool = pools->_vector2Pool;
    int count = 0;
    for (unsigned i = 0; i < pool->_capacity; ++i) {
      // The pool itself holds one reference to an element, so a count above 1 means somebody else
      // holds it too.
      if (pool->isElementAllocated(static_cast<int>(i)) && pool->get(static_cast<int>(i))->getRefCount() > 1) ++count;
    }
    return count;
  };
  // Taken after a and step were allocated, so both are part of the baseline.
  const int heldBefore = held();
  const unsigned aCount = a->getRefCount(), stepCount = step->getRefCount();
  // The sum as the natives form it: one single-precision addition a step.
  auto expected = [](Math::kwVec2f from, int n) {
    // The constants must match step. Both are sums of powers of two, so the results are exact:
    // from (1, -2), 300 steps give (76, 35.5). That is why the checks below can compare with ==.
    for (int i = 0; i < n; ++i) from = Math::kwVec2f(from.x + 0.25f, from.y + 0.125f);
    return from;
  };
  struct Row {
    bool fromNull;
    bool debugger;
    int n;
  };
  // One call covers the binding itself, 300 the repeated use. The last row repeats the debugger's
  // count without a debugger, to show that the call site goes back to its normal path.
  for (const Row row : {Row{false, false, 1}, Row{false, false, 300}, Row{true, false, 50}, Row{false, true, 40},
                        Row{false, false, 40}}) {
    DotNet::DotNetThread* thread = runtime->createThread(library.get());
    DotNet::DotNetMethodCall* frame = thread != nullptr ? thread->pushCall(run, nullptr, nullptr) : nullptr;
    ASSERT_NE(frame, nullptr);
    // For a null operand the parameter is left as the new frame has it.
    if (!row.fromNull) frame->_parameters[0].setObject(a, true);
    frame->_parameters[1].setObject(step, true);
    frame->_parameters[2].setInt(row.n);
    // The counter is global and has to come down again after the run. No ASSERT may stand between
    // the two changes, since leaving early would keep it raised for later tests.
    DotNet::gAttachedDebuggers += row.debugger ? 1 : 0;
    DotNetData out;
    EXPECT_EQ(DotNet::runThread(thread, &out), 0);
    DotNet::gAttachedDebuggers -= row.debugger ? 1 : 0;
    // The thread goes before the counts are taken, so its frame can't hold on to the vectors.
    runtime->destroyThread(thread);
    const Math::kwVec2f want = expected(row.fromNull ? Math::kwVec2f(0.0f, 0.0f) : a->_storage, row.n);
    auto* got = dynamic_cast<Vector2*>(out.getObject());
    ASSERT_NE(got, nullptr) << row.n;
    EXPECT_EQ(got->_storage.x, want.x) << row.n;
    EXPECT_EQ(got->_storage.y, want.y) << row.n;
    EXPECT_EQ(got->getRefCount(), 2u) << "the pool's reference and the result's, " << row.n;
    out.setVoid();
    // The element can still be read after the result lets go, since the pool's own reference keeps
    // it.
    EXPECT_EQ(got->getRefCount(), 1u) << row.n;
    EXPECT_EQ(held(), heldBefore) << "no sum on the way is still held, " << row.n;
    EXPECT_EQ(a->getRefCount(), aCount) << row.n;
    EXPECT_EQ(step->getRefCount(), stepCount) << row.n;
  }
  a->release();
  step->release();
}

}  // namespace
