/*
 * Checks how reflected objects are created, counted and destroyed, by letting hooks and fields
 * append to a shared log whose order the tests compare. The classes are declared in an anonymous
 * namespace, registered at file scope after it, and then created through their metas from the
 * environment's tracking pool, whose counters show what was taken and given back. The log and the
 * handle release function are global, so a test clears the log before the step it measures and
 * sets the function back to null when done. The last part releases an object whose class has no
 * meta of its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"

KW_OBJECT_SYSTEM_ENVIRONMENT();

using namespace Core;

namespace {

// Entries stand in call order, so one comparison shows both what ran and when. Tests leave entries
// behind when they release their last object, which is why a test that reads the log clears it
// first.
std::vector<std::string> gLog;

// An int kind that records the storage passes of destruction.
class RecordingField : public kwIntMetaField {
  KW_FIELD_KIND(RecordingField, kwIntMetaField, KW_NO_FIELDS)
  RecordingField() = default;
  // The field name in the entry tells _a from _b, so the log can show that both destruct calls
  // come before the first clear.
  void destructField(kwObject*) override { gLog.push_back("destruct " + std::string(_fieldName.c_str())); }
  void clearStorage(kwObject*) override { gLog.push_back("clear " + std::string(_fieldName.c_str())); }
};

// _a carries a default and _b none, so one new object shows both cases: _a starts as -1 and _b as
// 0.
#define KW_FIELDS_Hooked(F)                 \
  F(_a, RecordingField, kwDefault(-1))      \
  F(_b, RecordingField)

// Records every hook of construction, loading and destruction.
class Hooked : public kwObject {
  KW_CLASS(Hooked, kwObject, KW_FIELDS_Hooked)
  Hooked() = default;
  // The flag goes into the entry because normal creation and loading call the same three hooks and
  // differ only in the values they pass.
  void userAllocateFields(bool constructing) override { gLog.push_back(constructing ? "allocate true" : "allocate false"); }
  void onConstructed(bool constructing) override { gLog.push_back(constructing ? "constructed true" : "constructed false"); }
  void userInstantiate(bool fromFile) override { gLog.push_back(fromFile ? "instantiate true" : "instantiate false"); }
  void userRelease() override { gLog.push_back("userRelease"); }
  void userDeallocateFields() override { gLog.push_back("userDeallocateFields"); }

  // Neither member has an initialiser, so the -1 that the first test reads is written by the
  // field's default and not by the constructor.
  int32_t _a;
  int32_t _b;
};

// Abstract (no construct function) and a portable class standing for a
// platform class.
class Abstract : public kwObject {
  KW_CLASS(Abstract, kwObject, KW_NO_FIELDS)
};
class PlatformThing;
class PortableThing : public kwObject {
  KW_CLASS(PortableThing, kwObject, KW_NO_FIELDS)
};
class PlatformThing : public PortableThing {
  KW_CLASS(PlatformThing, PortableThing, KW_NO_FIELDS)
};

// The macro may name Wide16 before the struct exists, because it is expanded only inside Wide and
// at the registration, both further down.
#define KW_FIELDS_Wide(F) F(_value, kwStructMetaField, kwStructOf<Wide16>())
// Four floats fill the 16 bytes exactly. Wide asks for no alignment itself; its requirement of 16
// comes from this member.
struct alignas(16) Wide16 {
  float v[4];
};
class Wide : public kwObject {
  KW_CLASS(Wide, kwObject, KW_FIELDS_Wide)
  Wide16 _value;
};

}  // namespace

KW_REGISTER_CLASS(RecordingField, KW_NO_FIELDS)
KW_REGISTER_CLASS(Hooked, KW_FIELDS_Hooked)
KW_REGISTER_CLASS(Abstract, KW_NO_FIELDS, kwAbstract{})
KW_REGISTER_CLASS(PortableThing, KW_NO_FIELDS, kwInstantiateAs<PlatformThing>{})
KW_REGISTER_CLASS(PlatformThing, KW_NO_FIELDS)
KW_REGISTER_CLASS(Wide, KW_FIELDS_Wide)

namespace {

// Dereferences the environment's pointer without a check, so call it only from a running test,
// once the pool exists.
TrackingTestPool& trackingPool() { return *ObjectSystemEnvironment::pool; }

TEST(ObjectLifecycle, ConstructionAppliesDefaultsAndRunsHooksInOrder) {
  gLog.clear();
  Hooked* object = Hooked::instantiateFromPool(&trackingPool());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->_a, -1);
  EXPECT_EQ(object->_b, 0);
  EXPECT_EQ(object->getRefCount(), 1u);
  EXPECT_EQ(object->getMemoryPool(), &trackingPool());
  EXPECT_EQ(object->getMeta(), Hooked::_classMeta);
  EXPECT_STREQ(object->getTypeName(), "Hooked");
  EXPECT_EQ(gLog, (std::vector<std::string>{"allocate true", "constructed true", "instantiate false"}));
  // An exact 1 needs every earlier Hooked to be gone, so a test that leaked one would make this
  // fail as well.
  EXPECT_EQ(Hooked::_classMeta->getInstanceCount(), 1);
  object->release();
  EXPECT_EQ(Hooked::_classMeta->getInstanceCount(), 0);
}

TEST(ObjectLifecycle, DestructionRunsHooksThenEveryDestructThenEveryClear) {
  Hooked* object = Hooked::instantiateFromPool(&trackingPool());
  ASSERT_NE(object, nullptr);
  // Taken while the object is alive, so its own block is included and live - 1 below means that
  // exactly this block went back.
  const size_t live = trackingPool().liveBlocks();
  // The count is now 2: the first release leaves 1 and must log nothing, the second destroys.
  kwObjectAddRef(object);
  gLog.clear();
  object->release();
  EXPECT_TRUE(gLog.empty());
  object->release();
  EXPECT_EQ(gLog, (std::vector<std::string>{"userRelease", "userDeallocateFields", "destruct _a", "destruct _b",
                                            "clear _a", "clear _b"}));
  EXPECT_EQ(trackingPool().liveBlocks(), live - 1);
}

// Loading creates in two steps. createInstanceForLoad returns an object whose hooks have not run
// and which its meta does not count yet; finishLoad then runs the hooks with the opposite flags
// and counts it.
TEST(ObjectLifecycle, LoadModeCountsTheInstanceOnlyAfterFinishLoad) {
  gLog.clear();
  kwObject* object = Hooked::getClassMetaSafe()->createInstanceForLoad(&trackingPool());
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(Hooked::_classMeta->getInstanceCount(), 0);
  object->finishLoad();
  EXPECT_EQ(gLog, (std::vector<std::string>{"allocate false", "constructed false", "instantiate true"}));
  EXPECT_EQ(Hooked::_classMeta->getInstanceCount(), 1);
  object->release();
}

TEST(ObjectLifecycle, ConstructInPlaceIsNeverFreedToAPool) {
  // The buffer has to outlive the object, since release ends the object here but leaves its memory
  // alone.
  alignas(16) unsigned char memory[sizeof(Hooked)];
  kwObject* object = Hooked::getClassMetaSafe()->constructInPlace(memory, &trackingPool());
  ASSERT_EQ(static_cast<void*>(object), static_cast<void*>(memory));
  // A pool is passed in although the object does not live in it. The object is marked as not
  // pooled, and its release leaves the pool's free counter where it was.
  EXPECT_TRUE(object->isNotPooled());
  const int frees = trackingPool().frees;
  object->release();
  EXPECT_EQ(trackingPool().frees, frees);
  EXPECT_EQ(trackingPool().faults, 0);
}

TEST(ObjectLifecycle, AbstractClassGivesNullAndAllocatesNothing) {
  Abstract::getClassMetaSafe();  // registration allocates the meta
  const int allocations = trackingPool().allocations;
  // The unchanged allocation count below shows that the refusal comes before any memory is taken,
  // not after a block was taken and returned.
  EXPECT_EQ(Abstract::instantiateFromPool(&trackingPool()), nullptr);
  EXPECT_TRUE(Abstract::_classMeta->isAbstract());
  EXPECT_FALSE(Abstract::_classMeta->isInstantiable());
  EXPECT_EQ(trackingPool().allocations, allocations);
}

TEST(ObjectLifecycle, TypeOverrideCreatesThePlatformClassUntilCleared) {
  kwObject* object = PortableThing::getClassMetaSafe()->createInstance(&trackingPool());
  ASSERT_NE(object, nullptr);
  // The request went to the portable class, but the object carries the meta of the derived class
  // and still passes as a PortableThing.
  EXPECT_EQ(object->getMeta(), PlatformThing::_classMeta);
  EXPECT_TRUE(object->isOfType(PortableThing::_classMeta));
  object->release();

  // A null function keeps the pair but clears the flag: no override.
  PortableThing::_classMeta->setInstantiateFunction(nullptr);
  EXPECT_FALSE(PortableThing::_classMeta->hasProperty(kwMetaHasInstantiateFunction));
  object = PortableThing::_classMeta->createInstance(&trackingPool());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->getMeta(), PortableThing::_classMeta);
  object->release();
  // The meta is shared by the whole program, so the registered override is put back for whatever
  // uses the class next.
  PortableThing::_classMeta->setInstantiateFunction(&PlatformThing::getClassMetaSafe);
}

TEST(ObjectLifecycle, RequiredAlignmentIsHonoured) {
  kwMetaObject* meta = Wide::getClassMetaSafe();
  EXPECT_EQ(meta->_requiredAlignment, 16);
  // With a pool alignment of 16 or more the blocks would be aligned anyway, and the loop would
  // prove nothing about the class's own requirement.
  ASSERT_LT(trackingPool()._alignment, 16u);
  for (int i = 0; i < 4; ++i) {
    kwObject* object = meta->createInstance(&trackingPool());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 16, 0u);
    object->release();
  }
}

// The handle manager's unbind, reduced to what release relies on: it drops
// the handle's reference.
void fakeUnbind(kwObject* object) {
  // The bit goes first so that the nested release is an ordinary last one and does not lead back
  // into the unbind function.
  object->clearCountBits(kwObjectHasHandleBit);
  object->release();
}

TEST(ObjectLifecycle, HandleBoundObjectGoesWhenItsLastOutsideReferenceDrops) {
  kwSetObjectHandleReleaseFunction(&fakeUnbind);
  struct Case {
    int references;  // including the handle's
    bool destroyed;
  };
  // With 2 references the release leaves just the handle's, fakeUnbind drops that one and the
  // object goes. With 3 it leaves 2, one of them still outside, so the object and its handle bit
  // stay.
  for (const Case c : {Case{2, true}, Case{3, false}}) {
    Hooked* object = Hooked::instantiateFromPool(&trackingPool());
    ASSERT_NE(object, nullptr);
    // Starts at 1 because creation already gave the first reference.
    for (int i = 1; i < c.references; ++i) kwObjectAddRef(object);
    object->setCountBits(kwObjectHasHandleBit);
    gLog.clear();
    object->release();
    EXPECT_EQ(!gLog.empty(), c.destroyed) << c.references;
    if (!c.destroyed) {
      EXPECT_TRUE(object->hasHandle());
      EXPECT_EQ(object->getRefCount(), 2u);
      // Without this the next release, from 2 with the bit set, would destroy the object through
      // fakeUnbind and the one after it would touch freed memory.
      object->clearCountBits(kwObjectHasHandleBit);
      object->release();
      object->release();
    }
  }
  kwSetObjectHandleReleaseFunction(nullptr);
}

int gUnbinds = 0;
void countingUnbind(kwObject*) { ++gUnbinds; }

// A release that is not the last one (old count above 2, or 2 without a
// handle) only counts down: no hook, no unbind, the other bits of the word
// unchanged. The last one still destroys.
TEST(ObjectLifecycle, ReleaseOfAnOuterReferenceOnlyCountsDown) {
  kwSetObjectHandleReleaseFunction(&countingUnbind);
  gUnbinds = 0;
  Hooked* object = Hooked::instantiateFromPool(&trackingPool());
  ASSERT_NE(object, nullptr);
  kwObjectAddRef(object);
  kwObjectAddRefNonNull(object);
  // The count shares its word with flags such as the handle bit, so a count-down that borrowed
  // from them would show here.
  const uint32_t otherBits = object->getCountWord() & ~kwObjectCountMask;
  gLog.clear();
  // Creation and the two added references make 3, so the two rounds leave 2 and then 1.
  for (const uint32_t left : {2u, 1u}) {
    kwObjectRelease(object);
    EXPECT_EQ(object->getRefCount(), left);
    EXPECT_EQ(object->getCountWord() & ~kwObjectCountMask, otherBits);
  }
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(gUnbinds, 0);
  kwObjectReleaseNonNull(object);
  ASSERT_FALSE(gLog.empty());
  EXPECT_EQ(gLog.front(), "userRelease");
  EXPECT_EQ(gUnbinds, 0);
  kwSetObjectHandleReleaseFunction(nullptr);
}

TEST(ObjectLifecycle, ReplacingAReferenceWithItselfKeepsTheObject) {
  Hooked* object = Hooked::instantiateFromPool(&trackingPool());
  gLog.clear();
  // The count is 1, so dropping the old reference before taking the new one would destroy the
  // object that is being stored.
  kwObjectReplaceRef(object, object);
  EXPECT_TRUE(gLog.empty());
  EXPECT_EQ(object->getRefCount(), 1u);
  kwObjectRelease(object);
  // Null must be accepted by both helpers; nothing is compared, getting through the calls is the
  // check.
  kwObjectRelease(nullptr);
  kwObjectAddRef(nullptr);
}

}  // namespace

namespace {

// A class that is not reflected answers the root's meta; releasing it while
// the object system runs must neither count it out of the root's meta nor
// free it with the root's size.
struct UnreflectedObject : Core::kwObject {
  explicit UnreflectedObject(int* released) : released(released) {}
  // Counts through a pointer to the test's local variable, which can still be read once the
  // object's memory is gone.
  ~UnreflectedObject() override { ++*released; }
  // Makes the object clearly larger than the root class, so a free that used the root's size would
  // not match the block.
  char payload[100] = {};
  int* released;
};

TEST(UnreflectedObjectRelease, FreesIntoItsPoolWithoutTouchingTheRootMeta) {
  TrackingTestPool* pool = ObjectSystemEnvironment::pool;
  ASSERT_TRUE(Core::kwIsObjectSystemActive());
  Core::kwMetaObject* root = Core::kwObject::getClassMetaSafe();
  const auto rootCount = root->_instanceCount.load();
  const size_t liveBefore = pool->liveBlocks();
  int released = 0;
  void* memory = pool->allocateSized(sizeof(UnreflectedObject), alignof(UnreflectedObject));
  ASSERT_NE(memory, nullptr);
  auto* object = new (memory) UnreflectedObject(&released);
  // Placement new bypasses the class's own creation path, so the pool index is written by hand;
  // release gets no pool and has to find it through the object.
  object->setPoolIndexBits(static_cast<uint32_t>(pool->getPoolIndexValue()));
  object->release();
  EXPECT_EQ(released, 1);
  EXPECT_EQ(pool->liveBlocks(), liveBefore);
  EXPECT_EQ(pool->faults, 0);
  EXPECT_EQ(root->_instanceCount.load(), rootCount);
}

}  // namespace
