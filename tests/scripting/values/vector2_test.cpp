/*
 * Checks the natives of Vector2 and Vector2Const, and the pools their objects come from. Most
 * tests follow one path: make2 or makeConst2 takes an element from the shared pools, a Vector2Call
 * gathers the argument slots and runs a native by its registered name, and the test reads a
 * number, a text or a new vector from the result. Elements are reference counted, with one
 * reference held by the pool, so a test releases what it took. The tests of the hand-out order
 * depend on which elements were used before and therefore start with FreshValuePools.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/core_startup.h"
#include "script/bindings/binding_support.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"
#include "script/values/dotnet_pools.h"
#include "script/values/vector2_natives.h"
#include "tests/scripting/values/fresh_value_pools.h"
#include "tests/support/core_environment.h"
#include "tests/scripting/values/float_bits.h"
#include "tests/scripting/values/native_names.h"

namespace {

using DotNet::DotNetData;

// One call of a native of a table by its registered name.
struct Vector2Call {
  // Filled in parameter order through the chaining calls below. run passes only the array's
  // address and no count, so a call must fill as many slots as the native reads.
  std::vector<DotNetData> slots;
  DotNetData result;

  Vector2Call& object(Core::kwObject* o) {
    slots.emplace_back();
    slots.back().setObject(o, true);
    return *this;
  }
  Vector2Call& real(float f) {
    slots.emplace_back();
    slots.back().setFloat(f);
    return *this;
  }
  Vector2Call& integer(int32_t i) {
    slots.emplace_back();
    slots.back().setInt(i);
    return *this;
  }
  // A name that is not in the table fails the test and gives -1, with result untouched. The table
  // is passed in, so a Vector2 can be given to a Vector2Const native and the other way round.
  int run(const DotNet::NativeTable& table, const char* name) {
    DotNet::DotNetMethodCall call{};
    call._parameters = slots.data();
    for (int i = 0; i < table.count; ++i) {
      if (std::strcmp(table.entries[i].name, name) == 0) return table.entries[i].function(&call, nullptr, &result);
    }
    ADD_FAILURE() << "no native " << name;
    return -1;
  }
  float real() const { return result.getFloat(); }
  // Null when the result holds no object or one of another class. The reference belongs to result,
  // so the pointer is only good while this call lives, unless something else holds the object.
  template <class T = Vector2>
  T* vector() const {
    return dynamic_cast<T*>(result.getObject());
  }
};

// The element may carry the components of an earlier holder, so both are written here. The caller
// owns a reference and must release it.
Vector2* make2(float x, float y) {
  Vector2* v = DotNetPools::getInstance()->allocateVector2();
  v->_storage = Math::kwVec2f(x, y);
  return v;
}
Vector2Const* makeConst2(float x, float y) {
  Vector2Const* v = DotNetPools::getInstance()->allocateVector2Const();
  v->_storage = Math::kwVec2f(x, y);
  return v;
}

// Registered names from the naming rules: the class's own natives, then
// every string of one to four of x and y, shortest first, first letter
// varying fastest.
std::vector<std::string> swizzleNamesXY() {
  std::vector<std::string> names;
  // There are 2, 4, 8 and 16 strings of length 1 to 4, 30 in all. The binary digits of k pick the
  // letters, lowest first: for length 2, k = 1 gives "yx" and k = 2 gives "xy".
  for (int length = 1, count = 2; length <= 4; ++length, count *= 2) {
    for (int k = 0; k < count; ++k) {
      std::string s;
      for (int j = 0, rest = k; j < length; ++j, rest /= 2) s += "xy"[rest % 2];
      names.push_back(s + "Wrapped_Internal");
    }
  }
  return names;
}

TEST(Vector2Registration, PoolMetaRegistersTheVectorClassFirst) {
  // Only the pool's meta is asked for here; Vector2::_classMeta is then read as it stands and must
  // already be set.
  Core::kwMetaObject* pool = Vector2Pool::getClassMetaSafe();
  ASSERT_NE(pool, nullptr);
  EXPECT_TRUE(pool->hasProperty(Core::kwMetaRegistrationFinished));
  ASSERT_NE(Vector2::_classMeta, nullptr);
  EXPECT_TRUE(Vector2::_classMeta->hasProperty(Core::kwMetaRegistrationFinished));
  EXPECT_EQ(Core::kwFindMetaObject("Vector2"), Vector2::_classMeta);
  // The pool starts its registration first; the vector class is registered
  // from the pool's hooks, before the pool finishes.
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  ASSERT_NE(registry, nullptr);
  EXPECT_LT(registry->indexOfMetaObject(pool), registry->indexOfMetaObject(Vector2::_classMeta));
}

TEST(Vector2Registration, NativeTablesFollowTheNamingRules) {
  std::vector<std::string> own2 = {
      "constructor_Internal", "copyConstructor_Internal", "set_X_Internal", "get_X_Internal", "set_Y_Internal",
      "get_Y_Internal", "op_Addition_Internal", "op_Addition1_Internal", "op_Addition2_Internal",
      "op_Subtraction_Internal", "op_Subtraction1_Internal", "op_Subtraction2_Internal", "op_Multiply_Internal",
      "op_Multiply1_Internal", "op_Multiply2_Internal", "op_Multiply3_Internal", "op_Multiply4_Internal",
      "op_Division_Internal", "op_Equality_Internal", "op_Equality1_Internal", "op_Equality2_Internal",
      "op_Inequality_Internal", "get_Item_Internal", "set_Item_Internal", "ToString_Internal", "add_Internal",
      "add1_Internal", "addScaled_Internal", "addScaled1_Internal", "combine_Internal", "distance_Internal",
      "distance2_Internal", "divide_Internal", "divide1_Internal", "dot_Internal", "length_Internal",
      "length2_Internal", "lerp_Internal", "makeMax_Internal", "makeMin_Internal", "multiply_Internal",
      "multiply1_Internal", "negate_Internal", "negate1_Internal", "normalize_Internal", "set_Internal",
      "subtract_Internal", "subtract1_Internal", "op_Implicit_Internal", "copy_Internal", "setWrapped_Internal",
      "perpendicularWrapped_Internal", "perpendicularWrapped1_Internal", "angleWrapped_Internal",
      "getQuadrantWrapped_Internal"};
  std::vector<std::string> ownConst = {
      "get_X_Internal", "get_Y_Internal", "get_Item_Internal", "ToString_Internal", "distance_Internal",
      "distance2_Internal", "dot_Internal", "length_Internal", "length2_Internal", "op_Addition_Internal",
      "op_Subtraction_Internal", "op_Multiply_Internal", "op_Multiply1_Internal", "op_Multiply2_Internal",
      "op_Division_Internal", "op_Equality_Internal", "op_Inequality_Internal", "op_Inequality1_Internal",
      "op_Inequality2_Internal", "op_Implicit_Internal", "copy_Internal", "angleWrapped_Internal",
      "getQuadrantWrapped_Internal"};
  // Both classes end with the same 30 swizzles, so the totals are 55 + 30 = 85 and 23 + 30 = 53.
  // In vc index 23 is the first swizzle, and the 2 + 4 + 8 shorter ones put the first of length
  // four at 23 + 14 = 37.
  for (const std::string& s : swizzleNamesXY()) {
    own2.push_back(s);
    ownConst.push_back(s);
  }
  const std::vector<std::string> v2 = registeredNames(Vector2::getClassMetaSafe());
  const std::vector<std::string> vc = registeredNames(Vector2Const::getClassMetaSafe());
  EXPECT_EQ(v2, own2);
  EXPECT_EQ(vc, ownConst);
  ASSERT_EQ(v2.size(), 85u);
  ASSERT_EQ(vc.size(), 53u);
  EXPECT_EQ(v2.back(), "yyyyWrapped_Internal");
  EXPECT_EQ(vc[23], "xWrapped_Internal");
  EXPECT_EQ(vc[37], "xxxxWrapped_Internal");
}

TEST(VectorPools, FourComponentVectorsAre16ByteAligned) {
  EXPECT_EQ(Vector4::getClassMetaSafe()->_requiredAlignment, 16);
  EXPECT_EQ(Vector4Const::getClassMetaSafe()->_requiredAlignment, 16);
  DotNetPools* pools = DotNetPools::getInstance();
  EXPECT_EQ(pools->_vector4Pool->_elementSize % 16, 0);
  EXPECT_EQ(pools->_vector4ConstPool->_elementSize % 16, 0);
  for (int i = 0; i < 3; ++i) {
    Vector4* v = pools->allocateVector4();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 16, 0u);
    // The object and its _storage are both aligned, so the offset of _storage within the object
    // must be a multiple of 16 too.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&v->_storage) % 16, 0u);
    v->release();
  }
}

// The first 1000 elements are new (zeros); then the scan goes on after the
// last reclaimed position and hands the element back as its holder left it.
TEST(VectorPools, FreshElementsReadZerosThenReclaimedOnesKeepTheirComponents) {
  const FreshValuePools fresh;
  Vector2Pool* pool = DotNetPools::getInstance()->_vector2Pool;
  std::vector<Vector2*> taken;
  for (int i = 0; i < DotNetPools::kValuePoolCapacity; ++i) {
    // allocate on the pool itself leaves the element with the pool's reference alone, so nothing
    // is released here and an element may be taken again once the pool is full. allocateVector2
    // adds a reference for the caller.
    Vector2* v = pool->allocate();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(bits(v->_storage.x) | bits(v->_storage.y), 0u) << i;
    v->_storage = Math::kwVec2f(static_cast<float>(i), -1.0f);
    taken.push_back(v);
  }
  Vector2* next = pool->allocate();
  // allocate has moved _lastAutoDeallocated to the position it reclaimed. Element i got x = i, so
  // x must equal that position, which shows that the element comes back unwritten.
  EXPECT_EQ(next, taken[(pool->_lastAutoDeallocated) % taken.size()]);
  EXPECT_EQ(next->_storage.x, static_cast<float>(pool->_lastAutoDeallocated));
  EXPECT_EQ(next->_storage.y, -1.0f);
  Vector2* after = pool->allocate();
  EXPECT_EQ(after, taken[(pool->_lastAutoDeallocated) % taken.size()]);
  EXPECT_NE(after, next);
  EXPECT_EQ(pool->_capacity, static_cast<unsigned>(DotNetPools::kValuePoolCapacity));
}

// The singleton hands out the element the pool's own reclaim would (the
// first one after the last reclaimed position that only the pool holds),
// near or far, and the pool's counts stay those of a full pool; with none
// left the pool grows.
TEST(VectorPools, ValuesTakenAgainFollowThePoolsReclaimOrder) {
  const FreshValuePools fresh;
  DotNetPools* pools = DotNetPools::getInstance();
  Vector2Pool* pool = pools->_vector2Pool;
  std::vector<Vector2*> taken;
  for (int i = 0; i < DotNetPools::kValuePoolCapacity; ++i) {
    Vector2* v = pools->allocateVector2();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getRefCount(), 2u);
    taken.push_back(v);
  }
  const unsigned capacity = pool->_capacity;
  ASSERT_EQ(pool->_lastAutoDeallocated, 0u);
  // Given back as 700, 5, 3 but expected as 3, 5, 700: the scan goes by position from
  // _lastAutoDeallocated, here 0, and not by the time of release.
  for (int position : {700, 5, 3}) taken[static_cast<size_t>(position)]->release();
  // 3 and 5 are a few steps on; 700 lies further than the in-line look
  // reaches; 1, let go last, comes round after the scan wraps past the end.
  for (int expected : {3, 5, 700, 1}) {
    // Position 1 is let go only for the last round; released earlier, it would be the first free
    // one after 0 and come before 3. After 700 the scan runs to the end, passes 0, which is still
    // held, and stops at 1.
    if (expected == 1) taken[1]->release();
    Vector2* v = pools->allocateVector2();
    EXPECT_EQ(v, taken[static_cast<size_t>(expected)]) << expected;
    EXPECT_EQ(pool->_lastAutoDeallocated, static_cast<unsigned>(expected));
    EXPECT_EQ(v->getRefCount(), 2u);
    // An element that was given back stays allocated in the pool's count, so reclaiming leaves the
    // count at the capacity.
    EXPECT_EQ(pool->getAllocatedCount(), capacity);
  }
  // The original elements are all held again, so there is none to reclaim and the pool must grow.
  Vector2* grown = pools->allocateVector2();
  ASSERT_NE(grown, nullptr);
  EXPECT_GT(pool->_capacity, capacity);
  EXPECT_EQ(std::find(taken.begin(), taken.end(), grown), taken.end());
  grown->release();
  for (Vector2* v : taken) v->release();
}

TEST(Vector2Operators, ResultHoldsThePoolsReferencePlusOne) {
  Vector2* a = make2(1.0f, 2.0f);
  Vector2* b = make2(3.0f, 5.0f);
  Vector2* sum = nullptr;
  {
    // The block ends the call's life: its result then drops one reference and the count goes from
    // 2 to 1. Reading sum after the block is valid because the pool still holds the element.
    Vector2Call call;
    call.object(a).object(b);
    EXPECT_EQ(call.run(DotNet::kVector2Natives, "op_Addition_Internal"), DotNet::kDotNetExitReturnValue);
    sum = call.vector();
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->_storage.x, 4.0f);
    EXPECT_EQ(sum->_storage.y, 7.0f);
    EXPECT_EQ(sum->getRefCount(), 2u);
  }
  EXPECT_EQ(sum->getRefCount(), 1u);
  a->release();
  b->release();
}

TEST(Vector3Const, InstantiateFromPoolIsNotAPoolElement) {
  // No pool is passed, and an object still comes back. Its single reference is the one release
  // drops at the end, against two for an element from allocateVector3Const.
  Vector3Const* v = Vector3Const::instantiateFromPool(nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getRefCount(), 1u);
  EXPECT_EQ(v->_storage.x, 0.0f);
  EXPECT_EQ(v->_storage.z, 0.0f);
  // Every element of the pool is held by the pool; this one is the caller's alone.
  Vector3Const* pooled = DotNetPools::getInstance()->allocateVector3Const();
  EXPECT_NE(v, pooled);
  EXPECT_EQ(pooled->getRefCount(), 2u);
  pooled->release();
  v->release();
}

// Null, another class and a number in a vector slot all read as no vector:
// a missing `this` does nothing, a missing argument reads (0, 0), a missing
// operand of an operator is the zero vector, and history never shows.
TEST(Vector2Frame, MissingVectorsByNativeKind) {
  // Released, but the pool keeps the element with its 9s and may hand it out as a result. An
  // operator that forgot to write a component could then show a 9 where 0 is expected.
  Vector2* dirty = make2(9.0f, 9.0f);  // an element holding old values
  dirty->release();
  Color* other = DotNetPools::getInstance()->allocateColor();
  // kind 0: null, 1: another class, 2: a float
  for (int kind = 0; kind < 3; ++kind) {
    auto missing = [&](Vector2Call& c) -> Vector2Call& {
      if (kind == 0) return c.object(nullptr);
      if (kind == 1) return c.object(other);
      return c.real(3.0f);
    };
    SCOPED_TRACE(kind);
    {  // a missing `this`: nothing done, 0 / null / no text
      Vector2Call c;
      missing(c).object(nullptr);
      EXPECT_EQ(c.run(DotNet::kVector2Natives, "length_Internal"), DotNet::kDotNetExitReturnValue);
      EXPECT_EQ(c.real(), 0.0f);
      Vector2Call n;
      missing(n);
      EXPECT_EQ(n.run(DotNet::kVector2Natives, "normalize_Internal"), DotNet::kDotNetExitReturnValue);
      EXPECT_EQ(n.real(), 0.0f);
      Vector2Call k;
      missing(k);
      EXPECT_EQ(k.run(DotNet::kVector2Natives, "copy_Internal"), DotNet::kDotNetExitReturnValue);
      EXPECT_EQ(k.result.getObject(), nullptr);
      Vector2Call t;
      missing(t);
      t.run(DotNet::kVector2ConstNatives, "ToString_Internal");
      EXPECT_EQ(t.result.getString(), nullptr);
      Vector2Call s;
      missing(s).integer(0).real(1.0f);
      EXPECT_EQ(s.run(DotNet::kVector2Natives, "set_Item_Internal"), DotNet::kDotNetExitReturnVoid);
      Vector2Call w;
      missing(w);
      EXPECT_EQ(w.run(DotNet::kVector2Natives, "xyWrapped_Internal"), DotNet::kDotNetExitReturnValue);
      EXPECT_EQ(w.result.getObject(), nullptr);
    }
    {  // a missing argument: the zero vector, also for "Wrapped" natives
      Vector2* self = make2(3.0f, 4.0f);
      Vector2Call add;
      missing(add.object(self));
      add.run(DotNet::kVector2Natives, "add_Internal");
      EXPECT_EQ(self->_storage.x, 3.0f);
      EXPECT_EQ(self->_storage.y, 4.0f);
      Vector2Call d;
      missing(d.object(self));
      d.run(DotNet::kVector2Natives, "distance2_Internal");
      EXPECT_EQ(d.real(), 25.0f);
      Vector2Call a;
      missing(a.object(self));
      a.run(DotNet::kVector2Natives, "angleWrapped_Internal");
      // The missing argument is a zero vector, which has no direction; the angle to it is a right
      // angle, pi / 2.
      EXPECT_NEAR(a.real(), 1.5707964f, 1e-6f);
      Vector2Call p;
      missing(p.object(self));
      p.run(DotNet::kVector2Natives, "perpendicularWrapped_Internal");
      // The native writes (-y, x) of its argument into self, so a zero argument gives (-0, 0).
      // -0.0f == 0.0f holds, so only the bits show the sign.
      EXPECT_EQ(bits(self->_storage.x), bits(-0.0f));
      EXPECT_EQ(self->_storage.y, 0.0f);
      self->release();
    }
    {  // operators and conversions: missing operands are zero vectors
      Vector2Call op;
      missing(op);
      missing(op);
      op.run(DotNet::kVector2Natives, "op_Subtraction2_Internal");
      ASSERT_NE(op.vector(), nullptr);
      EXPECT_EQ(op.vector()->_storage.x, 0.0f);
      EXPECT_EQ(op.vector()->_storage.y, 0.0f);
      Vector2Call conv;
      missing(conv);
      // The conversion in each table yields the other class: this one gives a Vector2Const, the
      // one below a Vector2.
      conv.run(DotNet::kVector2Natives, "op_Implicit_Internal");
      ASSERT_NE(conv.vector<Vector2Const>(), nullptr);
      EXPECT_EQ(conv.vector<Vector2Const>()->_storage.x, 0.0f);
      Vector2Call back;
      missing(back);
      back.run(DotNet::kVector2ConstNatives, "op_Implicit_Internal");
      ASSERT_NE(back.vector<Vector2>(), nullptr);
      EXPECT_EQ(back.vector<Vector2>()->_storage.y, 0.0f);
    }
  }
  other->release();
}

// Once the classes are known (a first call has read them), an operator
// reads its operands in line; each slot that holds anything else (null,
// another class, a number, a value behind a reference) reads as before,
// one by one.
TEST(Vector2Frame, OperandsReadInLineAndSlotBySlotAlike) {
  Vector2* a = make2(1.0f, 2.0f);
  Vector2Const* b = makeConst2(10.0f, 20.0f);
  Color* color = DotNetPools::getInstance()->allocateColor();
  Vector3* three = DotNetPools::getInstance()->allocateVector3();
  // If the operator read the first two floats of a Vector3, 100 and 200 would show up in the sums.
  // The slot must read as (0, 0) instead.
  three->_storage = Math::kwVec3f(100.0f, 200.0f, 300.0f);
  DotNetData behind;  // a local holding a, reached by reference
  behind.setObject(a, true);
  enum Kind { kVector, kConst, kNull, kColor, kVector3, kFloat, kInt, kReference };
  struct Case {
    Kind kind;
    float x, y;  // what the slot reads as
  };
  const Case cases[] = {{kVector, 1, 2}, {kConst, 10, 20}, {kNull, 0, 0},    {kColor, 0, 0},
                        {kVector3, 0, 0}, {kFloat, 0, 0},  {kInt, 0, 0},    {kReference, 1, 2}};
  auto fill = [&](Vector2Call& c, Kind kind) {
    switch (kind) {
      case kVector: c.object(a); break;
      case kConst: c.object(b); break;
      case kNull: c.object(nullptr); break;
      case kColor: c.object(color); break;
      case kVector3: c.object(three); break;
      case kFloat: c.real(1.0f); break;
      case kInt: c.integer(7); break;
      case kReference:
        c.slots.emplace_back();
        // The slot points at behind, so behind must outlive the calls; it is released after the
        // loops and before a.
        c.slots.back().setReference(&behind, behind.getType());
        break;
    }
  };
  // This call makes the classes known, so that the pairs below can take the in-line path from the
  // start. Its result is not checked.
  Vector2Call warm;
  warm.object(a).object(a).run(DotNet::kVector2Natives, "op_Addition_Internal");
  // The loops form all 64 ordered pairs, so an odd slot is met on the left, on the right and on
  // both sides. A reference to a plus b gives (1 + 10, 2 + 20) = (11, 22).
  for (const Case& left : cases) {
    for (const Case& right : cases) {
      SCOPED_TRACE(testing::Message() << left.kind << " + " << right.kind);
      Vector2Call c;
      fill(c, left.kind);
      fill(c, right.kind);
      ASSERT_EQ(c.run(DotNet::kVector2Natives, "op_Addition_Internal"), DotNet::kDotNetExitReturnValue);
      ASSERT_NE(c.vector(), nullptr);
      EXPECT_EQ(c.vector()->_storage.x, left.x + right.x);
      EXPECT_EQ(c.vector()->_storage.y, left.y + right.y);
      EXPECT_EQ(c.vector()->getRefCount(), 2u);
    }
  }
  EXPECT_EQ(three->_storage.z, 300.0f);
  behind.release();
  three->release();
  color->release();
  b->release();
  a->release();
}

// A result is typed by the script class of Vector2 as the binding table
// names it now, also after the table changes.
TEST(Vector2Operators, ResultTypeFollowsTheBindingTable) {
  Vector2* a = make2(1.0f, 2.0f);
  Vector2Call first;
  first.object(a).object(a).run(DotNet::kVector2Natives, "op_Addition_Internal");
  EXPECT_EQ(first.result.getType()._meta, DotNet::getScriptMeta(Vector2::_classMeta));
  Vector2Call again;
  again.object(a).object(a).run(DotNet::kVector2Natives, "op_Addition_Internal");
  EXPECT_EQ(again.result.getType()._meta, first.result.getType()._meta);
  // Bind the class to another meta: the next result carries that one.
  Core::kwMetaObject* other = Vector2Const::getClassMetaSafe();
  DotNet::bindNativeMeta(Vector2::_classMeta, other);
  ASSERT_EQ(DotNet::getScriptMeta(Vector2::_classMeta), other);
  Vector2Call rebound;
  rebound.object(a).object(a).run(DotNet::kVector2Natives, "op_Addition_Internal");
  EXPECT_EQ(rebound.result.getType()._meta, other);
  // Without a table the class is its own script class.
  DotNet::dropProcessTables();
  Vector2Call unbound;
  unbound.object(a).object(a).run(DotNet::kVector2Natives, "op_Addition_Internal");
  EXPECT_EQ(unbound.result.getType()._meta, Vector2::_classMeta);
  // The tables are shared by the process, so they are made anew for the tests that follow.
  DotNet::createProcessTables();
  a->release();
}

TEST(Vector2Operators, EqualityRules) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Vector2* a = make2(nan, 1.0f);
  Vector2* b = make2(nan, 1.0f);
  Vector2Const* c = makeConst2(-0.0f, 2.0f);
  Vector2* d = make2(0.0f, 2.0f);
  struct Case {
    Core::kwObject* left;
    Core::kwObject* right;
    bool equal;
  };
  // The same object is equal to itself although its x is NaN, while a and b hold the same values
  // and are unequal, because NaN differs from NaN. Two nulls are equal, one null is not equal to a
  // vector. -0.0 and 0.0 are equal, so the components are compared as numbers and not as bits.
  const Case cases[] = {
      {a, a, true}, {a, b, false}, {nullptr, nullptr, true}, {a, nullptr, false},
      {nullptr, a, false}, {c, d, true}, {d, c, true},
  };
  // Each native listed gets each pair, also those of mixed classes, so it must accept a Vector2
  // and a Vector2Const on either side.
  const char* equalities[][2] = {{"Vector2", "op_Equality_Internal"}, {"Vector2", "op_Equality1_Internal"},
                                 {"Vector2", "op_Equality2_Internal"}, {"Vector2Const", "op_Equality_Internal"}};
  const char* inequalities[][2] = {{"Vector2", "op_Inequality_Internal"},
                                   {"Vector2Const", "op_Inequality_Internal"},
                                   {"Vector2Const", "op_Inequality1_Internal"},
                                   {"Vector2Const", "op_Inequality2_Internal"}};
  auto tableOf = [](const char* cls) -> const DotNet::NativeTable& {
    return std::strcmp(cls, "Vector2") == 0 ? DotNet::kVector2Natives : DotNet::kVector2ConstNatives;
  };
  int row = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(row++);
    for (auto& e : equalities) {
      Vector2Call call;
      call.object(k.left).object(k.right);
      call.run(tableOf(e[0]), e[1]);
      EXPECT_EQ(call.result.getBool(), k.equal) << e[0] << "::" << e[1];
    }
    for (auto& e : inequalities) {
      Vector2Call call;
      call.object(k.left).object(k.right);
      call.run(tableOf(e[0]), e[1]);
      EXPECT_EQ(call.result.getBool(), !k.equal) << e[0] << "::" << e[1];
    }
  }
  a->release();
  b->release();
  c->release();
  d->release();
}

TEST(Vector2Operators, DivisionMultipliesByTheReciprocal) {
  struct Case {
    float x, y, s, rx, ry;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float third = 1.0f / 3.0f;
  // 1 / 0 is infinity, and 1 and 2 times infinity are both infinity. The row with 3 tells the two
  // ways of dividing apart, since 5 * third and 5 / 3 round to different floats; hence the
  // comparison by bits.
  const Case cases[] = {{1, 2, 0, inf, inf}, {5, 5, 3, 5 * third, 5 * third}};
  for (const Case& k : cases) {
    Vector2* v = make2(k.x, k.y);
    Vector2Call call;
    call.object(v).real(k.s);
    call.run(DotNet::kVector2Natives, "op_Division_Internal");
    ASSERT_NE(call.vector(), nullptr);
    EXPECT_EQ(bits(call.vector()->_storage.x), bits(k.rx));
    EXPECT_EQ(bits(call.vector()->_storage.y), bits(k.ry));
    v->release();
  }
  // 5 x (float nearest 1/3) is one unit above the float nearest 5/3.
  EXPECT_EQ(bits(5 * third), bits(5.0f / 3.0f) + 1);
  // The reciprocal of 0 is infinity; 0 times infinity is NaN, and 2 times infinity is infinity.
  Vector2Const* z = makeConst2(0.0f, 2.0f);
  Vector2Call call;
  call.object(z).real(0.0f);
  call.run(DotNet::kVector2ConstNatives, "op_Division_Internal");
  ASSERT_NE(call.vector<Vector2Const>(), nullptr);
  EXPECT_TRUE(std::isnan(call.vector<Vector2Const>()->_storage.x));
  EXPECT_EQ(call.vector<Vector2Const>()->_storage.y, inf);
  z->release();
}

TEST(Vector2Text, ToStringNamesVector2ForBothClasses) {
  Vector2* v = make2(1.0f, -0.5f);
  Vector2Const* c = makeConst2(1.0f, -0.5f);
  Vector2Call a, b;
  a.object(v).run(DotNet::kVector2Natives, "ToString_Internal");
  b.object(c).run(DotNet::kVector2ConstNatives, "ToString_Internal");
  ASSERT_NE(a.result.getString(), nullptr);
  ASSERT_NE(b.result.getString(), nullptr);
  EXPECT_STREQ(a.result.getString(), "Vector2(1.000000, -0.500000)");
  EXPECT_STREQ(b.result.getString(), "Vector2(1.000000, -0.500000)");
  // A huge component truncates at the buffer, never past it.
  v->_storage = Math::kwVec2f(3.0e38f, -3.0e38f);
  Vector2Call h;
  h.object(v).run(DotNet::kVector2Natives, "ToString_Internal");
  ASSERT_NE(h.result.getString(), nullptr);
  // rfind with position 0 tests whether the text starts this way. Only the start is compared, as
  // the end may be cut.
  EXPECT_EQ(std::string(h.result.getString()).rfind("Vector2(3000000", 0), 0u);
  v->release();
  c->release();
}

// The in-place operations and queries of Vector2 over a this and arguments.
TEST(Vector2Operations, EdgeCases) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 1.17549435e-38 is the smallest normal float. For a zero vector normalize returns its root and
  // not 0, and distance does the same for two equal points; distance2 gives a plain 0.
  const float tiny = std::sqrt(1.17549435e-38f);
  struct Case {
    const char* name;
    Math::kwVec2f self;
    std::vector<Math::kwVec2f> vectors;  // the vector arguments, in slot order after the floats
    std::vector<float> floats;           // float arguments first
    Math::kwVec2f expectSelf;
    float expectFloat;  // NaN: no float result checked
  };
  // makeMax and makeMin take the argument's component when either side is NaN: self (NaN, 5) and
  // argument (3, NaN) give (3, NaN) for both. perpendicularWrapped writes the turned argument into
  // self, whose (7, 7) is lost, while perpendicularWrapped1 turns self in place; (1, 2) becomes
  // (-2, 1) in both. divide gives infinities with the sign of the zero: 1 / 0 and 1 / -0.
  const Case cases[] = {
      {"length_Internal", {3, 4}, {}, {}, {3, 4}, 5.0f},
      {"length2_Internal", {3, 4}, {}, {}, {3, 4}, 25.0f},
      {"normalize_Internal", {0, 0}, {}, {}, {0, 0}, tiny},
      {"normalize_Internal", {3, 4}, {}, {}, {0.6f, 0.8f}, 5.0f},
      {"distance_Internal", {1, 2}, {{1, 2}}, {}, {1, 2}, tiny},
      {"distance2_Internal", {1, 2}, {{1, 2}}, {}, {1, 2}, 0.0f},
      {"makeMax_Internal", {1, 5}, {{3, 2}}, {}, {3, 5}, nan},
      {"makeMin_Internal", {1, 5}, {{3, 2}}, {}, {1, 2}, nan},
      {"makeMax_Internal", {nan, 5}, {{3, nan}}, {}, {3, nan}, nan},
      {"makeMin_Internal", {nan, 5}, {{3, nan}}, {}, {3, nan}, nan},
      {"divide_Internal", {1, 1}, {{0, -0.0f}}, {}, {inf, -inf}, nan},
      {"negate_Internal", {0, 1}, {}, {}, {-0.0f, -1}, nan},
      {"perpendicularWrapped1_Internal", {1, 2}, {}, {}, {-2, 1}, nan},
      {"perpendicularWrapped_Internal", {7, 7}, {{1, 2}}, {}, {-2, 1}, nan},
      {"dot_Internal", {1, 2}, {{3, 4}}, {}, {1, 2}, 11.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Vector2* self = make2(k.self.x, k.self.y);
    std::vector<Vector2*> args;
    Vector2Call call;
    call.object(self);
    for (float f : k.floats) call.real(f);
    for (const Math::kwVec2f& a : k.vectors) {
      args.push_back(make2(a.x, a.y));
      call.object(args.back());
    }
    call.run(DotNet::kVector2Natives, k.name);
    EXPECT_EQ(bits(self->_storage.x), bits(k.expectSelf.x));
    // y may be expected to be NaN and then only needs to be some NaN. Otherwise the components are
    // compared by bits, so -0.0 and 0.0 differ.
    EXPECT_EQ(std::isnan(self->_storage.y), std::isnan(k.expectSelf.y));
    if (!std::isnan(k.expectSelf.y)) {
      EXPECT_EQ(bits(self->_storage.y), bits(k.expectSelf.y));
    }
    if (!std::isnan(k.expectFloat)) {
      EXPECT_EQ(call.real(), k.expectFloat);
    }
    self->release();
    for (Vector2* a : args) a->release();
  }
}

TEST(Vector2Operations, LerpCombineIndexerQuadrantsAngles) {
  Vector2* self = make2(0, 0);
  Vector2* a = make2(0, 0);
  Vector2* b = make2(1, 1);
  Vector2Call lerp;
  // The factor comes before the two vectors and is not limited to the range 0 to 1: 2 carries the
  // result past b, 0 + 2 x (1 - 0) = 2.
  lerp.object(self).real(2.0f).object(a).object(b).run(DotNet::kVector2Natives, "lerp_Internal");
  EXPECT_EQ(self->_storage.x, 2.0f);
  EXPECT_EQ(self->_storage.y, 2.0f);
  Vector2Call combine;
  // Each weight precedes its vector: 2 x b + 10 x a = 2 x 1 + 10 x 0 = 2. Swapped weights would
  // give 10.
  combine.object(self).real(2.0f).object(b).real(10.0f).object(a).run(DotNet::kVector2Natives, "combine_Internal");
  EXPECT_EQ(self->_storage.x, 2.0f);
  // The indexer: 0 and 1 address x and y; other indices read 0 and write nothing.
  const int32_t indices[] = {0, 1, 2, -1, 1 << 30};
  self->_storage = Math::kwVec2f(5.0f, 6.0f);
  for (int32_t i : indices) {
    Vector2Call set;
    set.object(self).integer(i).real(9.0f).run(DotNet::kVector2Natives, "set_Item_Internal");
    Vector2Call get;
    get.object(self).integer(i).run(DotNet::kVector2ConstNatives, "get_Item_Internal");
    EXPECT_EQ(get.real(), (i == 0 || i == 1) ? 9.0f : 0.0f) << i;
  }
  EXPECT_EQ(self->_storage.x, 9.0f);
  EXPECT_EQ(self->_storage.y, 9.0f);
  struct Quadrant {
    float x, y;
    int32_t q;
  };
  // A negative x adds 2 and a negative y adds 1, so (-1, 1) gives 2 and (-1, -1) gives 3. -0.0f is
  // not less than 0 and counts as positive.
  const Quadrant quadrants[] = {{0, 0, 0}, {1, -1, 1}, {-1, 1, 2}, {-1, -1, 3}, {-0.0f, 5, 0}};
  for (const Quadrant& q : quadrants) {
    self->_storage = Math::kwVec2f(q.x, q.y);
    Vector2Call call;
    call.object(self).run(DotNet::kVector2Natives, "getQuadrantWrapped_Internal");
    EXPECT_EQ(call.result.getInt(), q.q) << q.x << "," << q.y;
  }
  struct Angle {
    Math::kwVec2f a, b;
    float angle;
  };
  const float pi = 3.14159265f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Only direction counts: (1, 0) and (2, 0) give 0. A zero vector gives pi / 2 and a NaN
  // component gives pi, so the answer is a number in each row.
  const Angle angles[] = {{{1, 0}, {0, 1}, pi / 2}, {{1, 0}, {-1, 0}, pi}, {{1, 0}, {2, 0}, 0.0f},
                          {{0, 0}, {3, 1}, pi / 2}, {{nan, 0}, {1, 0}, pi}};
  for (const Angle& k : angles) {
    self->_storage = k.a;
    b->_storage = k.b;
    Vector2Call call;
    call.object(self).object(b).run(DotNet::kVector2Natives, "angleWrapped_Internal");
    EXPECT_NEAR(call.real(), k.angle, 1e-6f);
  }
  self->release();
  a->release();
  b->release();
}

TEST(Vector2Operations, CopiesAndConversions) {
  // A NaN with its own payload and a -0 show whether a copy moves the bits unchanged: a value
  // comparison would reject the NaN and accept a wrong sign of zero.
  Vector2Const* c = makeConst2(fromBits(0x7FC00123u), -0.0f);
  Vector2Call copy;
  copy.object(c).run(DotNet::kVector2ConstNatives, "copy_Internal");
  // copy on a Vector2Const gives a Vector2, the class that has setters.
  ASSERT_NE(copy.vector<Vector2>(), nullptr);
  EXPECT_EQ(bits(copy.vector<Vector2>()->_storage.x), 0x7FC00123u);
  EXPECT_EQ(bits(copy.vector<Vector2>()->_storage.y), bits(-0.0f));
  Vector2Call copyNull;
  copyNull.object(nullptr).run(DotNet::kVector2Natives, "copy_Internal");
  EXPECT_EQ(copyNull.result.getObject(), nullptr);
  Vector2* self = make2(1, 1);
  Vector2Call set;
  set.object(self).object(c).run(DotNet::kVector2Natives, "set_Internal");
  EXPECT_EQ(bits(self->_storage.x), 0x7FC00123u);
  Vector2Call implicit;
  implicit.object(self).run(DotNet::kVector2Natives, "op_Implicit_Internal");
  ASSERT_NE(implicit.vector<Vector2Const>(), nullptr);
  EXPECT_EQ(bits(implicit.vector<Vector2Const>()->_storage.x), 0x7FC00123u);
  Vector2Call swizzle;
  swizzle.object(self).run(DotNet::kVector2Natives, "yxyWrapped_Internal");
  ASSERT_NE(swizzle.vector<Vector3Const>(), nullptr);
  // The letters pick components in order, so yxy of (NaN, -0) is (-0, NaN, -0). Three letters give
  // a Vector3Const, a single one a plain float.
  EXPECT_EQ(bits(swizzle.vector<Vector3Const>()->_storage.x), bits(-0.0f));
  EXPECT_EQ(bits(swizzle.vector<Vector3Const>()->_storage.y), 0x7FC00123u);
  Vector2Call one;
  one.object(self).run(DotNet::kVector2Natives, "yWrapped_Internal");
  EXPECT_EQ(bits(one.real()), bits(-0.0f));
  Vector2Call mul;
  // The number comes first in this multiply, and 2 x -0 stays -0.
  mul.real(2.0f).object(self).run(DotNet::kVector2Natives, "op_Multiply1_Internal");
  ASSERT_NE(mul.vector(), nullptr);
  EXPECT_EQ(bits(mul.vector()->_storage.y), bits(-0.0f));
  self->release();
  c->release();
}

}  // namespace
