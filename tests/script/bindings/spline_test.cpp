/*
 * Tests how scripts see the engine's splines and spline points: through binding classes whose
 * natives read and change the engine objects in place. Tests build points and splines with the
 * helpers, call natives by class and name, and compare the results with the fields and reference
 * counts of the same objects. Much of the checking is about ownership, so the smart pointers held
 * by a test are part of the expected counts. The last tests run natives from a script program and
 * fix the order of the native names.
 */
#include "core/utils/spline.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "script/bindings/binding_registration.h"
#include "script/bindings/spline_bindings.h"
#include "script/system/native_tables.h"
#include "script/vm/script_meta_object.h"
#include "script/values/vector3_const.h"
#include "tests/script/bindings/bindings_support.h"
#include "tests/script/bindings/binding_checks.h"

namespace kwtest {
namespace {

using DotNet::DotNetData;

// Builds a float value from its bit pattern, so that patterns a float comparison cannot tell apart
// can be passed on unchanged.
DotNetData r4Bits(uint32_t bits) { return typed(DotNet::kElementTypeR4, bits); }

template <class T>
Core::kwSmartPointer<T> make() {
  // The smart pointer takes its reference before the one from createInstance is given back, so the
  // caller's pointer ends up as the only holder. The reference counts below rely on starting from
  // 1.
  Core::kwObject* made = T::getClassMetaSafe()->createInstance(nullptr);
  Core::kwSmartPointer<T> object(dynamic_cast<T*>(made));
  Core::kwObjectRelease(made);
  EXPECT_TRUE(object);
  return object;
}

Core::kwSmartPointer<Utils::kwSplinePoint> point(float x, float y, float z) {
  auto p = make<Utils::kwSplinePoint>();
  p->_position = Math::kwVec3f{x, y, z};
  // The rotation is the negated position, so a getter that reads the wrong field shows up at once.
  p->_rotation = Math::kwVec3f{-x, -y, -z};
  return p;
}

// A spline of the given points.
Core::kwSmartPointer<Utils::kwSpline> spline(const std::vector<Utils::kwSplinePoint*>& points) {
  auto s = make<Utils::kwSpline>();
  // The spline takes its own reference to each point, so the caller may drop its pointers
  // afterwards. The same point may be added more than once.
  for (Utils::kwSplinePoint* p : points) s->append(p);
  return s;
}

// The x, y and z of a read-only vector value (empty for no vector).
std::vector<float> readOnlyVectorOf(const DotNetData& value) {
  auto* vector = dynamic_cast<Vector3Const*>(value.getObject());
  if (vector == nullptr) return {};
  // The type recorded in the value has to agree with the class of the object it holds, so both are
  // checked.
  EXPECT_EQ(value.getType()._meta, Vector3Const::getClassMetaSafe());
  return {vector->_storage.x, vector->_storage.y, vector->_storage.z};
}

DotNetData call(const char* className, const char* native, std::vector<DotNetData> arguments) {
  return callNative(className, native, std::move(arguments));
}


TEST(BindingsSpline, EngineClassesAreBoundToTheirBindings) {
  // The engine class and the class that scripts see are separate meta objects; getScriptMeta leads
  // from the first to the second. This is why engine objects can be passed below as self to
  // natives of the binding classes.
  EXPECT_EQ(DotNet::getScriptMeta(Utils::kwSpline::getClassMetaSafe()), DotNet::kwSplineBindings::getClassMetaSafe());
  EXPECT_EQ(DotNet::getScriptMeta(Utils::kwSplinePoint::getClassMetaSafe()),
            DotNet::kwSplinePointBindings::getClassMetaSafe());
  auto* enumerator = DotNet::asScriptMeta(DotNet::kwSplineEnumerator::getClassMetaSafe());
  ASSERT_NE(enumerator, nullptr);
  EXPECT_TRUE(enumerator->_isInterface);
  EXPECT_EQ(enumerator->_parent, DotNet::IEnumerator::getClassMetaSafe());
}

// Position and rotation come as new read-only vectors holding copies.
TEST(BindingsSpline, PositionAndRotationAreFreshCopies) {
  auto p = point(1.0f, 2.0f, 3.0f);
  const DotNetData self = object(p.get());
  DotNetData first = call("kwSplinePointBindings", "get_Position_Internal", {self});
  const DotNetData second = call("kwSplinePointBindings", "get_Position_Internal", {self});
  const DotNetData rotation = call("kwSplinePointBindings", "get_Rotation_Internal", {self});
  ASSERT_NE(first.getObject(), nullptr);
  EXPECT_NE(first.getObject(), second.getObject()) << "each call gives a new vector";
  // Changing the point after the call shows that the vector holds a copy; a view of the point
  // would now read 9.
  p->_position = Math::kwVec3f{9.0f, 9.0f, 9.0f};
  EXPECT_EQ(readOnlyVectorOf(first), (std::vector<float>{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(readOnlyVectorOf(rotation), (std::vector<float>{-1.0f, -2.0f, -3.0f}));
  // Once the result lets go, only the vector pool holds the vector (the
  // native kept no reference of its own).
  Core::kwObject* vector = first.getObject();
  first.release();
  // The raw pointer may still be used after the release because the pool keeps the vector alive. A
  // count of 2 would mean that the native had leaked a reference.
  EXPECT_EQ(vector->getRefCount(), 1u);
  // A null point gives a null object.
  EXPECT_EQ(call("kwSplinePointBindings", "get_Position_Internal", {object(nullptr)}).getObject(), nullptr);
}

// The measures keep the bits they are given and change nothing else.
TEST(BindingsSpline, MeasureSettersStoreExactBits) {
  auto p = point(0.0f, 0.0f, 0.0f);
  auto s = spline({p.get()});
  // Set by hand to a value that does not fit a spline of one point, so a setter that recomputed
  // the length would be noticed.
  s->_length = 12.5f;
  const DotNetData self = object(p.get());
  const char* const names[] = {"RatioAtPoint", "SegmentLength", "DistanceAtPoint"};
  // The second pattern is a NaN with extra payload bits and the third is negative zero. A NaN is
  // not equal to itself and negative zero equals plain zero, so comparing floats would fail on the
  // one and miss a change in the other. The checks therefore compare bits.
  const uint32_t bits[] = {bitsOf(0.25f), 0x7FC00123u, 0x80000000u};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    // The temporary string lives until the end of the full expression, so the pointer from c_str
    // stays valid for the whole call.
    call("kwSplinePointBindings", ("set_" + std::string(names[i]) + "_Internal").c_str(), {self, r4Bits(bits[i])});
    const DotNetData read =
        call("kwSplinePointBindings", ("get_" + std::string(names[i]) + "_Internal").c_str(), {self});
    EXPECT_EQ(read.getType()._flags, DotNet::kElementTypeR4 | DotNet::kIsSimple);
    EXPECT_EQ(read.getWord(), bits[i]);
    // A null point reads 0.0 and takes nothing.
    EXPECT_EQ(call("kwSplinePointBindings", ("get_" + std::string(names[i]) + "_Internal").c_str(), {object(nullptr)})
                  .getWord(),
              0u);
    call("kwSplinePointBindings", ("set_" + std::string(names[i]) + "_Internal").c_str(), {object(nullptr), r4(1.0f)});
  }
  // Read again after the loop, so a setter that wrote into one of the other two fields would be
  // found here.
  EXPECT_EQ(bitsOf(p->_ratioAtPoint), bits[0]);
  EXPECT_EQ(bitsOf(p->_segmentLength), bits[1]);
  EXPECT_EQ(bitsOf(p->_distanceAtPoint), bits[2]);
  EXPECT_EQ(s->_length, 12.5f);
}

// Enumeration gives the points in order, stops on the last, and keeps the
// spline alive.
TEST(BindingsSpline, EnumeratorWalksAndKeepsTheSplineAlive) {
  auto a = point(1.0f, 0.0f, 0.0f);
  auto b = point(2.0f, 0.0f, 0.0f);
  Core::kwSmartPointer<Utils::kwSpline> s = spline({a.get(), b.get()});
  DotNetData enumerator = call("kwSplineBindings", "GetEnumerator_Internal", {object(s.get())});
  auto* walker = dynamic_cast<DotNet::kwSplineEnumerator*>(enumerator.getObject());
  ASSERT_NE(walker, nullptr);
  // The index starts one before the first point, so MoveNext has to be called once before there is
  // a current point.
  EXPECT_EQ(walker->_index, -1);
  EXPECT_EQ(walker->getMemoryPool(), Core::kwGetMemoryPool(Core::kwPoolIdTemporary));
  // The returned value is the only holder of the enumerator, so releasing it later really destroys
  // the enumerator.
  EXPECT_EQ(walker->getRefCount(), 1u);
  EXPECT_EQ(call("kwSplineEnumerator", "get_Current_Internal", {enumerator}).getObject(), nullptr);

  Utils::kwSpline* raw = s.get();
  s = nullptr;  // the enumerator's reference is the spline's last one
  EXPECT_EQ(raw->getRefCount(), 1u);
  std::vector<Core::kwObject*> seen;
  // The list keeps plain pointers, which is fine because a and b hold the points for the whole
  // test.
  while (call("kwSplineEnumerator", "MoveNext_Internal", {enumerator}).getBool()) {
    seen.push_back(call("kwSplineEnumerator", "get_Current_Internal", {enumerator}).getObject());
  }
  EXPECT_EQ(seen, (std::vector<Core::kwObject*>{a.get(), b.get()}));
  EXPECT_FALSE(call("kwSplineEnumerator", "MoveNext_Internal", {enumerator}).getBool());
  // A failed MoveNext leaves the index on the last point, so Current still gives b and not null.
  EXPECT_EQ(call("kwSplineEnumerator", "get_Current_Internal", {enumerator}).getObject(), b.get());
  EXPECT_EQ(call("kwSplineBindings", "get_Item_Internal", {object(raw), i4(1)}).getObject(), b.get());
  // A null enumerator neither moves nor reads.
  EXPECT_FALSE(call("kwSplineEnumerator", "MoveNext_Internal", {object(nullptr)}).getBool());
  EXPECT_EQ(call("kwSplineEnumerator", "get_Current_Internal", {object(nullptr)}).getObject(), nullptr);
  // The count is taken while both a and the spline hold the point. Losing exactly one reference
  // shows that the enumerator's release reached the spline and its points. raw must not be used
  // after that.
  const uint32_t before = a->getRefCount();
  enumerator.release();  // releases the spline, which releases its points
  EXPECT_EQ(a->getRefCount(), before - 1);

  // On an empty spline the index stays before the first point.
  auto empty = spline({});
  const DotNetData onEmpty = call("kwSplineBindings", "GetEnumerator_Internal", {object(empty.get())});
  EXPECT_FALSE(call("kwSplineEnumerator", "MoveNext_Internal", {onEmpty}).getBool());
  EXPECT_EQ(dynamic_cast<DotNet::kwSplineEnumerator*>(onEmpty.getObject())->_index, -1);
  EXPECT_EQ(call("kwSplineEnumerator", "get_Current_Internal", {onEmpty}).getObject(), nullptr);
}

// The spline's list natives, with every index and count tested: what lies
// outside reads as null and writes nothing.
TEST(BindingsSpline, ListNativesChangeThePointsInPlace) {
  auto a = point(1.0f, 0.0f, 0.0f);
  auto b = point(2.0f, 0.0f, 0.0f);
  auto c = point(3.0f, 0.0f, 0.0f);
  auto s = spline({});
  const DotNetData self = object(s.get());
  // Both helpers go through the natives, so the checks see the list as a script would. The raw
  // pointers that item returns stay valid because a, b and c hold the points.
  auto count = [&] { return call("kwSplineBindings", "get_Count_Internal", {self}).getInt(); };
  auto item = [&](int i) { return call("kwSplineBindings", "get_Item_Internal", {self, i4(i)}).getObject(); };

  call("kwSplineBindings", "Add_Internal", {self, object(a.get())});
  call("kwSplineBindings", "Add_Internal", {self, object(nullptr)});
  // Inserting at 0 moves the others up: the list goes from a, null to b, a, null. A null entry
  // counts like any other.
  call("kwSplineBindings", "Insert_Internal", {self, i4(0), object(b.get())});
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(item(0), b.get());
  EXPECT_EQ(item(1), a.get());
  EXPECT_EQ(item(2), nullptr);
  // One reference belongs to the test's pointer and one to the list.
  EXPECT_EQ(a->getRefCount(), 2u);

  const uint32_t cBefore = c->getRefCount();
  call("kwSplineBindings", "set_Item_Internal", {self, i4(2), object(c.get())});
  EXPECT_EQ(item(2), c.get());
  EXPECT_EQ(c->getRefCount(), cBefore + 1);
  // Takes a out of the middle of b, a, c; its reference is given back and c moves down to index 1.
  call("kwSplineBindings", "RemoveAt_Internal", {self, i4(1)});
  EXPECT_EQ(a->getRefCount(), 1u);
  EXPECT_EQ(count(), 2);

  // Outside the list, a negative count and a null spline: nothing changes.
  call("kwSplineBindings", "RemoveAt_Internal", {self, i4(2)});
  call("kwSplineBindings", "RemoveAt_Internal", {self, i4(-1)});
  // The list holds two points, so index 3 leaves a gap and is refused. The unchanged count of a
  // further down shows that a refused call keeps no reference.
  call("kwSplineBindings", "Insert_Internal", {self, i4(3), object(a.get())});
  call("kwSplineBindings", "Insert_Internal", {self, i4(-1), object(a.get())});
  call("kwSplineBindings", "set_Item_Internal", {self, i4(2), object(a.get())});
  call("kwSplineBindings", "set_Count_Internal", {self, i4(-4)});
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(a->getRefCount(), 1u);
  EXPECT_EQ(item(2), nullptr);
  EXPECT_EQ(item(-1), nullptr);
  EXPECT_EQ(item(0x7FFFFFFF), nullptr);
  const DotNetData none = object(nullptr);
  EXPECT_EQ(call("kwSplineBindings", "get_Count_Internal", {none}).getInt(), 0);
  EXPECT_EQ(call("kwSplineBindings", "get_Item_Internal", {none, i4(0)}).getObject(), nullptr);
  EXPECT_EQ(call("kwSplineBindings", "GetEnumerator_Internal", {none}).getObject(), nullptr);
  // One argument list serves all three natives, because with a null spline none of them has
  // anything to change.
  for (const char* native : {"Add_Internal", "Clear_Internal", "set_Count_Internal"}) {
    call("kwSplineBindings", native, {none, object(a.get())});
  }
  EXPECT_EQ(a->getRefCount(), 1u);

  // set_Count grows with nulls and releases what it drops; Clear releases all.
  call("kwSplineBindings", "set_Count_Internal", {self, i4(4)});
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(item(3), nullptr);
  // The list was b, c, null, null; cutting it to one entry drops c, whose count returns to what it
  // was before set_Item.
  call("kwSplineBindings", "set_Count_Internal", {self, i4(1)});
  EXPECT_EQ(c->getRefCount(), cBefore);
  call("kwSplineBindings", "Clear_Internal", {self});
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(b->getRefCount(), 1u);
}

// From script: a body-less method bound by index on the bindings class, and
// a reference bound by name.
TEST(BindingsSpline, NativesRunFromScript) {
  Program p("kwtestSplines");
  // The binding classes are declared as native types by hand, so the methods and references added
  // below can name them.
  for (const char* name : {"kwSplineBindings", "kwSplinePointBindings"}) {
    Hgl::Type type;
    type.name = name;
    type.base = p.w.classType("System.Object");
    type.native = true;
    p.w.addType(type);
  }
  Hgl::Method countMethod;
  countMethod.declaringType = "kwSplineBindings";
  countMethod.name = "get_Count";
  countMethod.parameters = {p.w.classType("kwSplineBindings")};
  countMethod.returnType = t(Hgl::kI4);
  // The flag makes the runtime pick the native by methodIndex instead of by name. Index 1 is
  // get_Count_Internal, the second name in the list checked by NativeNamesInTheirOrder.
  countMethod.flags = Hgl::kBindByIndex;
  countMethod.methodIndex = 1;
  const int getCount = p.w.addMethod(countMethod);
  Hgl::Method ratioRef;
  ratioRef.declaringType = "kwSplinePointBindings";
  ratioRef.name = "get_RatioAtPoint";
  ratioRef.parameters = {p.w.classType("kwSplinePointBindings")};
  ratioRef.returnType = t(Hgl::kR4);
  // A reference carries no index and is resolved by class and method name.
  const int getRatio = p.w.addMethodRef(ratioRef);
  Hgl::IlBuilder counting(true);
  // The script passes on its own argument as self: one argument in, one value left on the stack
  // for the return.
  counting.op(Hgl::Op::Ldarg0).call(Hgl::Op::Callvirt, Hgl::Writer::defToken(getCount), 1, true).ret();
  const int countOf = p.addStatic("CountOf", {p.w.classType("kwSplineBindings")}, t(Hgl::kI4), counting);
  Hgl::IlBuilder ratio(true);
  ratio.op(Hgl::Op::Ldarg0).call(Hgl::Op::Callvirt, Hgl::Writer::refToken(getRatio), 1, true).ret();
  const int ratioOf = p.addStatic("RatioOf", {p.w.classType("kwSplinePointBindings")}, t(Hgl::kR4), ratio);
  ASSERT_NE(p.load(), nullptr);

  auto a = point(1.0f, 0.0f, 0.0f);
  a->_ratioAtPoint = 0.75f;
  // The same point is listed twice, so the count of 2 is the number of entries and not of distinct
  // points.
  auto s = spline({a.get(), a.get()});
  EXPECT_EQ(p.run(countOf, {object(s.get())}).getInt(), 2);
  EXPECT_EQ(p.run(ratioOf, {object(a.get())}).getFloat(), 0.75f);
}

TEST(BindingsSpline, NativeNamesInTheirOrder) {
  // As scripts may bind by place, a name moved or added in the middle would lead later indexes to
  // the wrong native.
  expectNatives("kwSplinePointBindings",
                "get_Position_Internal get_Rotation_Internal get_RatioAtPoint_Internal "
                "set_RatioAtPoint_Internal get_SegmentLength_Internal set_SegmentLength_Internal "
                "get_DistanceAtPoint_Internal set_DistanceAtPoint_Internal");
  expectNatives("kwSplineBindings",
                "GetEnumerator_Internal get_Count_Internal set_Count_Internal Add_Internal RemoveAt_Internal "
                "Insert_Internal Clear_Internal get_Item_Internal set_Item_Internal");
  expectNatives("kwSplineEnumerator", "get_Current_Internal MoveNext_Internal");
}

}  // namespace
}  // namespace kwtest
