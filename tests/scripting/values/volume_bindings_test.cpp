/*
 * Calls the natives through which scripts reach the engine's volumes, with the axis-aligned box as
 * the main subject. The fixture registers the script types, creates boxes, vectors and script
 * arrays, and keeps one reference to each object it holds until TearDown. A test passes these
 * objects to a native by name through ValueCall and checks the result slot or the object that was
 * changed. The box table tests pairs of shapes directly, while the volume table holds the calls
 * that dispatch on the class of their arguments, the default handlers and the registration of
 * classes in the global function lists.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "math/aa_box.h"
#include "math/box.h"
#include "math/hull.h"
#include "math/plane.h"
#include "math/ray.h"
#include "math/sphere.h"
#include "math/volume.h"
#include "math/volume_function_lists.h"
#include "math/volume_list.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/runtime_kinds.h"
#include "script/values/dotnet_pools.h"
#include "script/values/register_all_types.h"
#include "script/values/volume_bindings.h"
#include "tests/scripting/values/value_call.h"
#include "tests/support/core_environment.h"

namespace {

const DotNet::NativeTable& vt() { return DotNet::kVolumeBindingsNatives; }
const DotNet::NativeTable& bt() { return DotNet::kAABoxBindingsNatives; }
using Math::kwVec3f;

class VolumeBindings : public ::testing::Test {
 protected:
  // This runs before every test of the fixture, so registerAllTypes() has to tolerate being called
  // again in the same process. A missing meta object fails fatally here, and the test body is then
  // skipped.
  void SetUp() override {
    DotNet::registerAllTypes();
    for (Core::kwMetaObject* m : {Math::kwAABox::getClassMetaSafe(), Math::kwSphere::getClassMetaSafe(),
                                  Math::kwPlane::getClassMetaSafe(), Math::kwBox::getClassMetaSafe(),
                                  Math::kwHull::getClassMetaSafe(), Math::kwRay::getClassMetaSafe(),
                                  kwVolumeBindings::getClassMetaSafe(), kwAABoxBindings::getClassMetaSafe()}) {
      ASSERT_NE(m, nullptr);
    }
  }
  void TearDown() override {
    for (Core::kwObject* o : held_) o->release();
  }
  template <class T>
  T* hold(T* o) {
    held_.push_back(o);
    return o;
  }
  Math::kwAABox* box(kwVec3f min, kwVec3f max) {
    Math::kwAABox* b = hold(Math::kwAABox::instantiateFromPool(nullptr));
    b->_min = min;
    b->_max = max;
    return b;
  }
  // A box fresh from the pool is already empty, with its minimum at FLT_MAX, so it is returned
  // without being written.
  Math::kwAABox* emptyBox() { return hold(Math::kwAABox::instantiateFromPool(nullptr)); }
  Vector3* v(float x, float y, float z) { return hold(makeVector3(x, y, z)); }
  // A script array of count Vector3 items (each a fresh zero vector, or the
  // given vectors).
  DotNet::DotNetArray* vectors(int count, std::vector<Core::kwObject*> items = {}) {
    // The array is created into a local slot that is gone when this function returns. The extra
    // reference taken below keeps the array alive and is the one TearDown gives back.
    DotNet::DotNetData slot;
    DotNet::DotNetArray* a =
        DotNet::DotNetArray::create(slot, count, Vector3::getClassMetaSafe(), DotNet::kElementTypeObject, nullptr);
    EXPECT_NE(a, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so the null case is left by
    // hand after the non-fatal check.
    if (a == nullptr) return nullptr;
    Core::kwObjectAddRef(a);
    for (int k = 0; k < count; ++k) {
      // Items beyond the given list are filled with zero vectors: vectors(8) has eight objects
      // that a native can write into, and no empty slots.
      Core::kwObject* item = k < static_cast<int>(items.size()) ? items[k] : v(0, 0, 0);
      static_cast<DotNet::DotNetData*>(a->getItem(k))->setObject(item, true);
    }
    return hold(a);
  }
  bool test(const char* native, Core::kwObject* a, Core::kwObject* b) {
    ValueCall c;
    c.object(a).object(b).run(bt(), native);
    return c.result.getBool();
  }
  // The answer has three steps: 0 for outside, 1 for overlapping in part and 2 for fully inside.
  int contains(const char* native, Core::kwObject* a, Core::kwObject* b) {
    ValueCall c;
    c.object(a).object(b).run(bt(), native);
    return c.result.getInt();
  }

 private:
  std::vector<Core::kwObject*> held_;
};

TEST_F(VolumeBindings, BothClassesBindTheirEngineClasses) {
  // The box count is checked in the table and again in the meta object, so a native that is listed
  // but not registered shows up. Index 24 below is the last of the 25 volume natives.
  EXPECT_EQ(vt().count, 25);
  EXPECT_EQ(bt().count, 28);
  Core::kwMetaObject* meta = kwAABoxBindings::getClassMetaSafe();
  ASSERT_EQ(meta->getMetaFunctionCount(), 28);
  EXPECT_STREQ(meta->getMetaFunctionByIndex(0)->_functionName.c_str(), "getCornersWrapped_Internal");
  EXPECT_STREQ(kwVolumeBindings::getClassMetaSafe()->getMetaFunctionByIndex(24)->_functionName.c_str(),
               "kwVolumeExtendByVecWrapped_Internal");
}

TEST_F(VolumeBindings, BoxTestsTable) {
  Math::kwAABox* unit = box({0, 0, 0}, {1, 1, 1});
  // Shares the face x = 1 with the unit box. Boundaries are inclusive, so this counts as an
  // intersection, and the containment answer is 1 although the common part has no volume.
  Math::kwAABox* touching = box({1, 0, 0}, {2, 1, 1});
  Math::kwAABox* inner = box({0.5f, 0.5f, 0.5f}, {1, 1, 1});
  Math::kwAABox* apart = box({1.01f, 0, 0}, {2, 1, 1});
  EXPECT_TRUE(test("kwAABoxIntersectAABoxWrapped_Internal", unit, touching));
  EXPECT_FALSE(test("kwAABoxIntersectAABoxWrapped_Internal", unit, apart));
  EXPECT_EQ(contains("kwAABoxContainsAABoxWrapped_Internal", unit, inner), 2);  // shared max corner
  EXPECT_EQ(contains("kwAABoxContainsAABoxWrapped_Internal", unit, touching), 1);
  EXPECT_EQ(contains("kwAABoxContainsAABoxWrapped_Internal", unit, apart), 0);
  EXPECT_EQ(contains("kwAABoxContainsVecWrapped_Internal", unit, v(1, 1, 1)), 2);
  // A point is either in or out, so the answers are 2 and 0. The corner itself still belongs to
  // the box; 1.0001 on one axis does not.
  EXPECT_EQ(contains("kwAABoxContainsVecWrapped_Internal", unit, v(1, 1, 1.0001f)), 0);
  // The same through the volume dispatch.
  ValueCall dispatched;
  // The same pair as above, but here the handler is found from the classes of both arguments, so
  // the result must agree with the direct box test.
  dispatched.object(unit).object(inner).run(vt(), "containsWrapped_Internal");
  EXPECT_EQ(dispatched.result.getInt(), 2);
  ValueCall point;
  point.object(unit).object(v(0, 0, 0)).run(vt(), "containsWrapped2_Internal");
  EXPECT_EQ(point.result.getInt(), 2);

  // A flat box is not empty but has no volume; a new box is empty.
  Math::kwAABox* flat = box({0, 1, 0}, {1, 1, 1});
  ValueCall flatEmpty;
  flatEmpty.object(flat).run(bt(), "isEmptyWrapped_Internal");
  EXPECT_FALSE(flatEmpty.result.getBool());
  ValueCall flatVolume;
  flatVolume.object(flat).run(bt(), "hasNonzeroVolumeWrapped_Internal");
  EXPECT_FALSE(flatVolume.result.getBool());
  Math::kwAABox* fresh = emptyBox();
  ValueCall freshEmpty;
  freshEmpty.object(fresh).run(vt(), "isEmptyWrapped_Internal");
  EXPECT_TRUE(freshEmpty.result.getBool());
  ValueCall min;
  min.object(fresh).run(bt(), "getMinWrapped_Internal");
  ASSERT_NE(min.result.getObject(), nullptr);
  EXPECT_EQ(min.result.getObject()->getMeta(), Vector3Const::getClassMetaSafe());
  // With the minimum at FLT_MAX, the first point added to the box replaces it on each axis without
  // a special case.
  EXPECT_EQ(static_cast<Vector3Const*>(min.result.getObject())->_storage, kwVec3f(FLT_MAX, FLT_MAX, FLT_MAX));

  // Sphere, plane and ray rows.
  Math::kwSphere* sphere = hold(Math::kwSphere::instantiateFromPool(nullptr));
  EXPECT_FALSE(test("kwAABoxIntersectSphereWrapped_Internal", unit, sphere));  // empty sphere
  // The centre is exactly one radius away from the face x = 1, so the sphere only touches the box,
  // and that counts as an intersection.
  sphere->_center = kwVec3f(2, 0.5f, 0.5f);
  sphere->_radius = 1.0f;
  EXPECT_TRUE(test("kwAABoxIntersectSphereWrapped_Internal", unit, sphere));
  Math::kwPlane* plane = hold(Math::kwPlane::instantiateFromPool(nullptr));
  // The plane x = 0.5 cuts the unit box in half.
  plane->set(kwVec3f(1, 0, 0), 0.5f);
  EXPECT_TRUE(test("kwAABoxIntersectPlaneWrapped_Internal", unit, plane));
  Math::kwRay* ray = hold(Math::kwRay::instantiateFromPool(nullptr));
  ray->_pos = kwVec3f(-1, 0.5f, 0.5f);
  ray->_dir = kwVec3f(1, 0, 0);
  // The ray starts at x = -1 and ends at -0.5, short of the box. With length 3 it runs on to x =
  // 2, passing right through, so it intersects but is contained only in part.
  ray->_len = 0.5f;
  EXPECT_FALSE(test("kwAABoxIntersectRayWrapped_Internal", unit, ray));
  ray->_len = 3.0f;
  EXPECT_TRUE(test("kwAABoxIntersectRayWrapped_Internal", unit, ray));
  EXPECT_EQ(contains("kwAABoxContainsRayWrapped_Internal", unit, ray), 1);
}

TEST_F(VolumeBindings, CornersBoundsAndExtension) {
  Math::kwAABox* b = box({1, 2, 3}, {4, 5, 6});
  // The native writes into vectors that already sit in the array, so it needs eight of them. The
  // order matches getCorners(): the minimum corner first, with z changing before x and y.
  DotNet::DotNetArray* corners = vectors(8);
  ValueCall().object(b).object(corners).run(bt(), "getCornersWrapped_Internal");
  kwVec3f expected[8];
  b->getCorners(expected);
  EXPECT_EQ(expected[0], kwVec3f(1, 2, 3));
  EXPECT_EQ(expected[1], kwVec3f(1, 2, 6));
  for (int k = 0; k < 8; ++k) {
    auto* item = static_cast<Vector3*>(static_cast<DotNet::DotNetData*>(corners->getItem(k))->getObject());
    EXPECT_EQ(item->_storage, expected[k]) << k;
  }
  // Too short an array, or a lone vector, is left alone.
  DotNet::DotNetArray* seven = vectors(7);
  Vector3* lone = v(9, 9, 9);
  // An array that is too short is refused as a whole; not even its first item is written.
  ValueCall().object(b).object(seven).run(bt(), "getCornersWrapped_Internal");
  ValueCall().object(b).object(lone).run(bt(), "getCornersWrapped_Internal");
  EXPECT_EQ(static_cast<Vector3*>(static_cast<DotNet::DotNetData*>(seven->getItem(0))->getObject())->_storage,
            kwVec3f(0, 0, 0));
  EXPECT_EQ(lone->_storage, kwVec3f(9, 9, 9));

  // The numbering runs opposite to the array above: index 0 is the maximum corner and 7 the
  // minimum, and index 1 switches z to its minimum, giving (4, 5, 3). An index outside 0..7 writes
  // zeros rather than leaving the 7s in place.
  const struct {
    int index;
    kwVec3f corner;
  } single[] = {{0, {4, 5, 6}}, {7, {1, 2, 3}}, {1, {4, 5, 3}}, {8, {0, 0, 0}}, {-1, {0, 0, 0}}};
  for (const auto& s : single) {
    Vector3* out = v(7, 7, 7);
    ValueCall().object(b).integer(s.index).object(out).run(bt(), "getCornerWrapped_Internal");
    EXPECT_EQ(out->_storage, s.corner) << s.index;
  }

  // A single float sets the minimum on three axes at once. The box is used with this new minimum
  // in the extension below.
  ValueCall().object(b).real(2.5f).run(bt(), "setMinWrapped_Internal");
  EXPECT_EQ(b->_min, kwVec3f(2.5f, 2.5f, 2.5f));

  // Extending an empty box by a box copies it; by an empty box changes nothing.
  Math::kwAABox* grow = emptyBox();
  ValueCall().object(grow).object(b).run(bt(), "kwAABoxExtendByAABoxWrapped_Internal");
  EXPECT_EQ(grow->_min, b->_min);
  EXPECT_EQ(grow->_max, b->_max);
  ValueCall().object(grow).object(emptyBox()).run(vt(), "extendByWrapped_Internal");
  EXPECT_EQ(grow->_max, b->_max);

  // Points from an array: counts of 0 and below, or longer than the array,
  // change nothing.
  Math::kwAABox* points = emptyBox();
  DotNet::DotNetArray* list = vectors(2, {v(-1, 0, 0), v(0, 3, 1)});
  // The last count is one more than the two items in the array. It is rejected outright and not
  // cut down to 2, so the box stays empty.
  for (int count : {0, -5, 3}) {
    ValueCall().object(points).object(list).integer(count).run(vt(), "extendByWrapped2_Internal");
    EXPECT_EQ(points->_min, kwVec3f(FLT_MAX, FLT_MAX, FLT_MAX)) << count;
  }
  // A single vector is not accepted in place of an array, even with a count of 1.
  ValueCall().object(points).object(lone).integer(1).run(vt(), "extendByWrapped2_Internal");
  EXPECT_EQ(points->_min, kwVec3f(FLT_MAX, FLT_MAX, FLT_MAX));
  ValueCall().object(points).object(list).integer(2).run(vt(), "extendByWrapped2_Internal");
  EXPECT_EQ(points->_min, kwVec3f(-1, 0, 0));
  EXPECT_EQ(points->_max, kwVec3f(0, 3, 1));
}

TEST_F(VolumeBindings, RegisteringAClassAndTheDefaultHandlers) {
  Math::kwVolumeFunctionLists& lists = Math::gVolumeFunctionLists;
  ASSERT_NE(lists.rayIntersection, nullptr);
  // The lists are global and shared with other tests in the process, so the test compares with the
  // size found here and not with a fixed number.
  const uint32_t before = lists.rayIntersection->getEntryCount();
  // kwVolume itself, a class that is no volume, a number and null: nothing.
  for (Core::kwObject* meta : {static_cast<Core::kwObject*>(Math::kwVolume::getClassMetaSafe()),
                               static_cast<Core::kwObject*>(Vector3::getClassMetaSafe()),
                               static_cast<Core::kwObject*>(nullptr)}) {
    ValueCall().object(meta).run(vt(), "registerClassWrapped_Internal");
  }
  ValueCall().integer(5).run(vt(), "registerClassWrapped_Internal");
  EXPECT_EQ(lists.rayIntersection->getEntryCount(), before);
  // The list for pairs has an entry for each combination of two types, so it is the square of the
  // type count. Going from 5 types to 6 would take it from 25 entries to 36.
  EXPECT_EQ(lists.intersection->getEntryCount(), before * before);
  // A class already registered keeps its index.
  const uint32_t boxIndex = Math::kwVolume::getTypeIndex(Math::kwAABox::getClassMetaSafe());
  ValueCall().object(Math::kwAABox::getClassMetaSafe()).run(vt(), "registerClassWrapped_Internal");
  EXPECT_EQ(Math::kwVolume::getTypeIndex(Math::kwAABox::getClassMetaSafe()), boxIndex);
  EXPECT_EQ(lists.rayIntersection->getEntryCount(), before);

  // The defaults answer false, 0 or nothing whatever they are given.
  Math::kwAABox* b = box({0, 0, 0}, {1, 1, 1});
  // The second argument is the box itself, which surely intersects itself. The answer is still
  // false, so these handlers look at nothing.
  for (const char* native : {"kwVolumeIntersectVolumeWrapped_Internal", "kwVolumeIntersectRayWrapped_Internal"}) {
    ValueCall c;
    c.object(b).object(b).run(vt(), native);
    EXPECT_FALSE(c.result.getBool()) << native;
  }
  for (const char* native : {"kwVolumeContainsVolumeWrapped_Internal", "kwVolumeContainsRayWrapped_Internal",
                             "kwVolumeContainsVecWrapped_Internal"}) {
    ValueCall c;
    // The point lies in the middle of the box, where the box's own test would give 2. The handlers
    // for volumes and rays get the same vector, which is of the wrong class for them.
    c.object(b).object(v(0.5f, 0.5f, 0.5f)).run(vt(), native);
    EXPECT_EQ(c.result.getInt(), 0) << native;
  }
  // The second box lies outside the first, so a real extension would have moved the maximum to 6.
  ValueCall().object(b).object(box({5, 5, 5}, {6, 6, 6})).run(vt(), "kwVolumeExtendByVolumeWrapped_Internal");
  EXPECT_EQ(b->_max, kwVec3f(1, 1, 1));

  // The registered volumes: one new instance of each direct subclass.
  ValueCall copy;
  copy.run(vt(), "getRegisteredVolumesCopyWrapped_Internal");
  auto* list = dynamic_cast<Math::kwVolumeList*>(copy.result.getObject());
  ASSERT_NE(list, nullptr);
  // A lower bound rather than an exact count, so registering further volume classes does not break
  // the test.
  EXPECT_GE(list->getCount(), 5);
}

// Every native with a null or wrong-class `this` or argument: nothing
// happens to the objects it is given (the sanitizer build checks the rest).
TEST_F(VolumeBindings, NullAndWrongClassArgumentsDoNothing) {
  // This box and the point below are passed to each native as arguments, and their unchanged
  // values show that a call with a bad receiver wrote nothing.
  Math::kwAABox* b = box({0, 0, 0}, {1, 1, 1});
  Vector3* point = v(5, 5, 5);
  for (const DotNet::NativeTable* table : {&bt(), &vt()}) {
    for (int i = 0; i < table->count; ++i) {
      SCOPED_TRACE(table->entries[i].name);
      ValueCall noThis;
      noThis.object(nullptr).object(b).object(point);
      noThis.run(*table, table->entries[i].name);
      ValueCall wrongThis;
      // A Vector3 is a live object of a class that no native here accepts as a receiver, so a
      // check for null alone would not be enough.
      wrongThis.object(point).object(b).integer(3);
      wrongThis.run(*table, table->entries[i].name);
      EXPECT_EQ(b->_min, kwVec3f(0, 0, 0));
      EXPECT_EQ(b->_max, kwVec3f(1, 1, 1));
      EXPECT_EQ(point->_storage, kwVec3f(5, 5, 5));
      ValueCall noArgument;
      // With a valid receiver a native may rightly change it, so this call gets a new box and
      // leaves b intact for the next round. Its values are not checked; the call has to get past
      // the null arguments.
      noArgument.object(box({0, 0, 0}, {1, 1, 1})).object(nullptr).object(nullptr);
      noArgument.run(*table, table->entries[i].name);
    }
  }
}

}  // namespace
