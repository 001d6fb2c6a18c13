/*
 * Checks the effect data classes through their meta objects, by writing a field by name and then
 * reading the C++ member it should change, or the other way round. The file tests push the same
 * objects through the text (kwx) and binary (kwb) forms with the fixture's roundTrip, save and
 * load, then compare fields, object references and the reports captured on the way. Objects made
 * in a test are released by that test, and loaded directories go back through kwObjectRelease once
 * nothing inside them is needed. Damaged values are fed in both forms, and the expected result is
 * a default or clamped value together with reported errors.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "effects/vfx/vfx_animated_frame.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "tests/effects/vfx/vfx_fixture.h"

// The effect data classes: their registered defaults, bit layouts and
// properties, the enums, and every class through text and binary files.

namespace {

using namespace Vfx;

// The helpers reach fields by their registered names, so a test can set a property or a bit by
// name and look at the raw member behind it. They use EXPECT rather than ASSERT: a wrong name
// marks the test as failed but lets it run on.
class EffectData : public VfxTest::VfxFixture {
 protected:
  // Gives null after recording the failure, so each caller has to test the pointer before using
  // it.
  static Core::kwMetaField* field(Core::kwObject* o, const char* name) {
    Core::kwMetaField* f = o->getMeta()->getMetaFieldByName(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  // T must be the type that the field's getValue writes, because the value is stored through a
  // plain pointer to the local. If the name is unknown the result is the value-initialised T, for
  // example 0.0f for float.
  template <class T>
  static T read(Core::kwObject* o, const char* name) {
    T value{};
    if (Core::kwMetaField* f = field(o, name)) f->getValue(o, &value);
    return value;
  }
  // Goes through setValue rather than the C++ member, so for a property field this runs its
  // setter. T has to match the field's value type, as in read.
  template <class T>
  static void write(Core::kwObject* o, const char* name, const T& value) {
    if (Core::kwMetaField* f = field(o, name)) f->setValue(o, &value);
  }
  // A bit field's value (as its assignment kind gives it).
  static int bits(Core::kwObject* o, const char* name) {
    // A name that is missing or belongs to another kind of field ends as null here, since
    // dynamic_cast of null is null. The -1 that follows cannot be mistaken for a real value,
    // because the tests expect zero or more from every bit field.
    auto* f = dynamic_cast<Core::kwBitFieldMetaField*>(field(o, name));
    return f != nullptr ? f->getValue(o) : -1;
  }
  // Parses text into the field, so enumerators can be given by name and flags as "true" or
  // "false". The outcome of the parse is not returned, so callers check the member afterwards.
  static void setText(Core::kwObject* o, const char* name, const char* text) {
    if (Core::kwMetaField* f = field(o, name)) f->setFieldFromString(o, text, nullptr);
  }
};

TEST_F(EffectData, TheEnumsLookUpTheirOwnEnumerators) {
  // Starts at -1, which none of the expected values equals, so a lookup that leaves the output
  // alone is noticed.
  int32_t value = -1;
  ASSERT_NE(getSubEffectChildKillMetaEnum(), nullptr);
  // The call returns 0 on success and puts the enumerator's value in the output. Both enums have a
  // kSoftKill, worth 1 in the child kill enum and 0 in the invalid bolt enum, so the lookup has to
  // stay within its own enum.
  EXPECT_EQ(getSubEffectChildKillMetaEnum()->getValueForName("kSoftKill", &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(getInvalidBoltBehaviorMetaEnum()->getValueForName("kSoftKill", &value), 0);
  EXPECT_EQ(value, 0);
  // Enum names as registered, with the number of enumerators each one holds. Adding an enumerator
  // means changing its count here, and perturb further down uses the count to pick the last one.
  struct Count {
    const char* name;
    int count;
  } counts[] = {{"SortMode", 3}, {"MotionPathBehavior", 8}, {"TransformSpace", 3}, {"AnimatedFrameLoopMode", 4},
                {"AnimatedFrameRotation", 5}, {"AnimatedFrameMirror", 3}, {"DebugVisualizationLevel", 4},
                {"SubEffectChainOrientationMode", 4}, {"SubEffectChainMode", 3}, {"SubEffectChildKill", 3},
                {"SubEffectSecondBolt", 6}, {"InvalidBoltBehavior", 3}};
  for (const Count& c : counts) {
    Core::kwMetaEnum* e = Core::kwFindMetaEnum(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->getCount(), c.count) << c.name;
  }
  // Eight enumerators numbered from 0 end at 7, which needs all three bits of a three-bit field.
  // The damaged-file tests rely on this: a field full of ones is still a valid motion path
  // behaviour.
  EXPECT_EQ(getMotionPathBehaviorMetaEnum()->getValueForName("kMotionPathDisabled", &value), 0);
  EXPECT_EQ(value, 7);
}

TEST_F(EffectData, TheEffectAndItsProperties) {
  kwVfxEffect* effect = make<kwVfxEffect>();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(read<float>(effect, "_loopSpan"), 1.0f);
  // _loopSpan is a property over the loop fields: writing 2.5 moves _loopEnd to 2.5 and leaves
  // _loopStart at 0.
  write(effect, "_loopSpan", 2.5f);
  EXPECT_EQ(effect->_loopEnd, 2.5f);
  EXPECT_EQ(effect->_loopStart, 0.0f);
  // Moved off zero so that the _lifeSpan write below would be seen if it touched the loop start.
  // _lifeSpan reads as 0 before and after being given 9.0, and both loop fields keep their values.
  effect->_loopStart = 0.5f;
  EXPECT_EQ(read<float>(effect, "_lifeSpan"), 0.0f);
  write(effect, "_lifeSpan", 9.0f);
  EXPECT_EQ(read<float>(effect, "_lifeSpan"), 0.0f);
  EXPECT_EQ(effect->_loopStart, 0.5f);
  EXPECT_EQ(effect->_loopEnd, 2.5f);
  EXPECT_EQ(effect->_invalidBoltBehavior, InvalidBoltBehavior::kSoftKill);
  EXPECT_TRUE(effect->_keepBoltScale);
  EXPECT_TRUE(effect->_keepBoltVisibility);
  EXPECT_EQ(effect->getElementType(), kwVfxPrimitiveData::getClassMetaSafe());
  // The effect's own fields in registration order. The order is part of the check, since they are
  // compared by index and not looked up by name.
  const char* names[] = {"_lifeSpan", "_loopSpan", "_loopStart", "_loopEnd", "_invalidBoltBehavior", "_keepBoltScale",
                         "_keepBoltVisibility"};
  Core::kwMetaObject* meta = kwVfxEffect::getClassMetaSafe();
  // Inherited fields come first in the table, so the last seven belong to the effect. With 10
  // inherited fields the count would be 17 and first would be 10. A field added to kwVfxEffect
  // needs both the 7s here and the names list changed.
  const int first = meta->getMetaFieldCount() - 7;
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(meta->getMetaField(first + i)->_fieldName.c_str(), names[i]);
  effect->release();
}

TEST_F(EffectData, EveryPrimitiveDataStartsWithTheBaseDefaults) {
  for (Core::kwMetaObject* meta :
       {kwVfxLineData::getClassMetaSafe(), kwVfxBezierData::getClassMetaSafe(), kwVfxCylinderData::getClassMetaSafe(),
        kwVfxDecalData::getClassMetaSafe(), kwVfxPlacedPrimitiveData::getClassMetaSafe(),
        kwVfxModelData::getClassMetaSafe(), kwVfxSpriteData::getClassMetaSafe(), kwVfxSubEffectData::getClassMetaSafe(),
        kwVfxTrailData::getClassMetaSafe()}) {
    // Created through the meta object rather than make, because the class is only known at run
    // time. The static_cast holds as every class in the list derives from kwVfxPrimitiveData.
    auto* data = static_cast<kwVfxPrimitiveData*>(meta->createInstance(nullptr));
    ASSERT_NE(data, nullptr) << meta->getName().c_str();
    EXPECT_EQ(data->_spawnLayers, 0xFFFF);
    // Only bit 0 is set, which is _isVisible; _infiniteInstanceLifeSpan starts clear.
    EXPECT_EQ(data->_primitiveFlags, 1);
    EXPECT_EQ(bits(data, "_isVisible"), 1);
    EXPECT_EQ(bits(data, "_infiniteInstanceLifeSpan"), 0);
    EXPECT_EQ(data->_lifeSpan, 1.0f);
    EXPECT_EQ(data->_instanceLifeSpan._low, 1.0f);
    EXPECT_EQ(data->_instanceLifeSpan._range, 0.0f);
    // Layers are numbered from 1, so layer 9 is bit 8: 0xFFFF without 0x0100 is 0xFEFF. Reading
    // layer 10 afterwards shows that the neighbouring bit was left alone.
    setText(data, "_spawnLayer9", "false");
    EXPECT_EQ(data->_spawnLayers, 0xFEFF);
    EXPECT_EQ(bits(data, "_spawnLayer9"), 0);
    EXPECT_EQ(bits(data, "_spawnLayer10"), 1);
    data->release();
  }
  EXPECT_EQ(kwVfxPrimitiveData::getClassMetaSafe()->createInstance(nullptr), nullptr);  // abstract
}

TEST_F(EffectData, AnimatedFramesBudgetsAndSpawnRates) {
  kwVfxAnimatedFrame* frame = make<kwVfxAnimatedFrame>();
  // The whole default is the value 1, which is loop mode kLoopLoop in the lowest bits, with
  // rotation, mirrors and the enabled flag all zero.
  EXPECT_EQ(frame->_flags, 1);
  EXPECT_EQ(frame->_rows, 1);
  EXPECT_EQ(frame->_columns, 1);
  EXPECT_TRUE(frame->_framesPerSecond.sameAs(kwVfxRangedCurve::constant(0.0f)));
  // The rotation takes three bits from bit 2, and kRotationRandom is 4, so the flags gain 4 << 2 =
  // 16. The loop mode below is read again to show that the write kept the bits beneath it.
  setText(frame, "_uvRotation", "kRotationRandom");
  EXPECT_EQ((frame->_flags >> 2) & 7, 4);
  EXPECT_EQ(frame->loopMode(), kLoopLoop);
  setText(frame, "_enabled", "true");
  setText(frame, "_vMirror", "kMirrorRandom");
  // The packed word after three writes by name: loop mode 1, rotation 4 at bit 2, v mirror 2 at
  // bit 7 and enabled at bit 9, so 1 + 16 + 256 + 512 = 785. Moving any of these fields changes
  // the stored form as well.
  EXPECT_EQ(frame->_flags, 1 | 4 << 2 | 2 << 7 | 1 << 9);
  frame->release();

  kwVfxBudget* budget = make<kwVfxBudget>();
  Core::kwMetaObject* meta = kwVfxBudget::getClassMetaSafe();
  // Each field of the budget is an instance count, so the loop below can read them all as
  // uint32_t. A new primitive class with its own budget entry changes this number.
  EXPECT_EQ(meta->getMetaFieldCount(), 31);
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    const char* name = meta->getMetaField(i)->_fieldName.c_str();
    // The default depends on the name alone: the placed primitive counts start at 0 and the others
    // at 32.
    const bool placed = std::strstr(name, "PlacedPrimitive") != nullptr;
    EXPECT_EQ(read<uint32_t>(budget, name), placed ? 0u : 32u) << name;
  }
  // countFor maps a class name to its budget field. The sprite check below shows that it reads the
  // current member, giving 500 once the field holds 500, and not a stored default.
  EXPECT_EQ(budget->countFor("kwVfxPlacedPrimitive", true), 0u);
  EXPECT_EQ(budget->countFor("kwVfxLine", false), 32u);
  EXPECT_EQ(budget->countFor("VfxWindSpeedSpawnRate", false), 32u);  // a class the budget does not know
  budget->_kwVfxSpriteInstanceCount = 500;
  EXPECT_EQ(budget->countFor("kwVfxSprite", true), 500u);
  budget->release();

  for (Core::kwMetaObject* m : {kwVfxRangedCurveSpawnCountData::getClassMetaSafe(),
                                kwVfxRangedCurveSpawnRateData::getClassMetaSafe()}) {
    // Both classes derive from kwVfxSpawnRateData, so the base pointer is enough to see that the
    // count and the rate variants start with the same base values.
    auto* rate = static_cast<kwVfxSpawnRateData*>(m->createInstance(nullptr));
    EXPECT_EQ(rate->_minCount, 1);
    EXPECT_EQ(rate->_maxCount, 0);
    EXPECT_FALSE(rate->_sputter);
    rate->release();
  }
  auto* count = make<kwVfxRangedCurveSpawnCountData>();
  EXPECT_TRUE(count->_countCurve.sameAs(kwVfxRangedCurve::constant(1.0f)));
  count->release();
}

TEST_F(EffectData, SpawnLocationsShowTheirAnglesInDegrees) {
  auto* box = make<kwVfxBoxSpawnLocationData>();
  EXPECT_EQ(box->_dimensions.y, 50.0f);
  EXPECT_EQ(box->_volumeScalar._low, 1.0f);
  EXPECT_EQ(bits(box, "_applyNormal"), 0);
  box->release();

  auto* cylinder = make<kwVfxCylindricalSpawnLocationData>();
  EXPECT_EQ(cylinder->_height, 50.0f);
  EXPECT_EQ(cylinder->_bottomRadius, 25.0f);
  EXPECT_EQ(cylinder->_topRadius, 25.0f);
  // The property speaks degrees while the _theta member holds radians. The default full turn
  // therefore reads as 360.
  auto sweep = read<kwRangedFloat>(cylinder, "_sweepAngle");
  EXPECT_EQ(sweep._low, 0.0f);
  EXPECT_EQ(sweep._range, 360.0f);
  // The range is converted like the low end: 90 degrees is stored as pi / 2, about 1.5708.
  write(cylinder, "_sweepAngle", kwRangedFloat{0.0f, 90.0f});
  EXPECT_EQ(cylinder->_theta._low, 0.0f);
  EXPECT_EQ(cylinder->_theta._range, 1.57079637f);
  cylinder->release();

  auto* sphere = make<kwVfxSphericalSpawnLocationData>();
  EXPECT_EQ(sphere->_radius, 50.0f);
  const auto azimuth = read<kwRangedFloat>(sphere, "_azimuthAngle");
  EXPECT_EQ(azimuth._low, 0.0f);
  // The stored azimuth range stops just short of a full turn, so it reads as 359.99973 and not
  // 360.
  EXPECT_FLOAT_EQ(azimuth._range, 359.99973f);
  // Elevation is kept in _cosPhi as a value from -1 to 1 and shown through asin, so the default
  // full range reads as -90 degrees with a range of 180.
  const auto elevation = read<kwRangedFloat>(sphere, "_elevationAngle");
  EXPECT_FLOAT_EQ(elevation._low, -90.0f);
  EXPECT_FLOAT_EQ(elevation._range, 180.0f);
  // The ends are converted separately and the range is their difference: 0 degrees gives 0 and 90
  // degrees gives 1, so _cosPhi becomes low 0, range 1. Converting the range by itself would give
  // wrong results when the low end is not 0.
  write(sphere, "_elevationAngle", kwRangedFloat{0.0f, 90.0f});
  EXPECT_EQ(sphere->_cosPhi._low, 0.0f);
  EXPECT_FLOAT_EQ(sphere->_cosPhi._range, 1.0f);
  sphere->_cosPhi = kwRangedFloat{0.5f, 1.0f};  // reaches 1.5: clamped to 1 before asin
  const auto clamped = read<kwRangedFloat>(sphere, "_elevationAngle");
  EXPECT_FLOAT_EQ(clamped._low + clamped._range, 90.0f);
  // A NaN must not come out as an angle. It reads as the lowest elevation, -90, the same as a
  // stored -1.
  sphere->_cosPhi = kwRangedFloat{std::nanf(""), 0.0f};
  EXPECT_FLOAT_EQ(read<kwRangedFloat>(sphere, "_elevationAngle")._low, -90.0f);
  sphere->release();

  auto* composite = make<kwVfxCompositeSpawnLocationData>();
  // The composite creates its own child list, so children can be appended without making one
  // first. The list starts empty.
  ASSERT_NE(composite->_children, nullptr);
  EXPECT_EQ(composite->_children->getCount(), 0);
  composite->release();
}

TEST_F(EffectData, LineFamilyDefaultsAndOwnFields) {
  auto* line = make<kwVfxLineData>();
  // Bit 5 is _isBillboard, the only line flag set by default. Clearing it on the Bezier below
  // brings the whole word to 0.
  EXPECT_EQ(line->_lineFlags, 0x20u);
  EXPECT_EQ(bits(line, "_isBillboard"), 1);
  EXPECT_TRUE(line->_endOffset.sameAs(kwVfxRangedCurve::constant(1.0f)));
  EXPECT_TRUE(line->_startWidth.sameAs(kwVfxRangedCurve::constant(1.0f)));
  EXPECT_TRUE(line->_alpha.sameAs(kwVfxRangedCurve::constant(1.0f)));
  line->release();

  auto* bezier = make<kwVfxBezierData>();
  // The Bezier starts with the same line flags as a plain line, and has a separate _bezierFlags
  // word for its own bits such as _scaleHandles.
  EXPECT_EQ(bezier->_lineFlags, 0x20u);
  EXPECT_EQ(bezier->_startHandle._low.z, 1.0f);
  EXPECT_EQ(bezier->_endHandle._range.z, 0.0f);
  EXPECT_EQ(bezier->_bezierFlags, 1);
  EXPECT_EQ(bits(bezier, "_scaleHandles"), 1);
  EXPECT_TRUE(bezier->_endOffset.sameAs(kwVfxRangedCurve::constant(1.0f)));
  setText(bezier, "_isBillboard", "false");
  EXPECT_EQ(bezier->_lineFlags, 0u);
  // The Bezier's own copies stand where the line's fields stand.
  Core::kwMetaObject* lineMeta = kwVfxLineData::getClassMetaSafe();
  // A derived class may register a field under a name its base already uses. The new meta field
  // takes over the base field's slot, so the lookup by name finds the derived one while the index
  // stays the same.
  Core::kwMetaObject* bezierMeta = kwVfxBezierData::getClassMetaSafe();
  for (const char* name : {"_startOffset", "_endOffset", "_isBillboard"}) {
    Core::kwMetaField* own = bezierMeta->getMetaFieldByName(name);
    Core::kwMetaField* inherited = lineMeta->getMetaFieldByName(name);
    EXPECT_NE(own, inherited) << name;
    EXPECT_EQ(bezierMeta->getFieldIndex(own), lineMeta->getFieldIndex(inherited)) << name;
  }
  // The same meta field pointer from both classes: a name the Bezier does not register again is
  // simply inherited.
  EXPECT_EQ(bezierMeta->getMetaFieldByName("_startWidth"), lineMeta->getMetaFieldByName("_startWidth"));
  // This storage field is left out of files, so a file that gives it a value gets a report
  // instead. AFileFieldThatIsNotReadIsReported depends on that.
  EXPECT_FALSE(bezierMeta->getMetaFieldByName("_bfStorage__0")->isPersistent());
  bezier->release();

  auto* cylinder = make<kwVfxCylinderData>();
  EXPECT_EQ(cylinder->_startArcAngle._c, 0.0f);
  EXPECT_EQ(cylinder->_startArcAngle._max, 360.0f);
  EXPECT_EQ(cylinder->_endArcAngle._c, 360.0f);
  EXPECT_EQ(cylinder->_endArcAngle._min, 0.0f);
  EXPECT_EQ(bits(cylinder, "_isBillboard"), 1);
  EXPECT_NE(kwVfxCylinderData::getClassMetaSafe()->getMetaFieldByName("_isBillboard"),
            lineMeta->getMetaFieldByName("_isBillboard"));
  cylinder->release();

  auto* decal = make<kwVfxDecalData>();
  EXPECT_EQ(decal->_radius._low, 25.0f);
  EXPECT_EQ(decal->_aspectRatio._low, 1.0f);
  ASSERT_NE(decal->_spawnLocation, nullptr);  // made with the decal
  setText(decal, "_isLockedToBolt", "true");
  // _isLockedToBolt is bit 1. The whole word is compared, so the test also shows that no other
  // decal flag is set by default.
  EXPECT_EQ(decal->_decalFlags, 2);
  decal->release();
}

TEST_F(EffectData, PlacedFamilyDefaultsAndAliases) {
  auto* placed = make<kwVfxPlacedPrimitiveData>();
  // Seven bits set by default, together 0x1014C60. Several bit fields share this word, so the
  // three values read below are parts of the same number.
  EXPECT_EQ(placed->_placedPrimitiveFlags, (1u << 5) | (1u << 6) | (1u << 10) | (1u << 11) | (1u << 14) | (1u << 16) |
                                               (1u << 24));
  EXPECT_EQ(bits(placed, "_orientationSpace"), kLocalSpace);
  EXPECT_EQ(bits(placed, "_rotationSpace"), kWorldSpace);
  EXPECT_EQ(bits(placed, "_motionPathBehavior"), kInstanceAlignRotated);
  EXPECT_STREQ(placed->_motionPathName.c_str(), "MotionPath");
  // The setter stores a unit vector and turns _isRotated on. The length of (0, 3, 4) is 5, giving
  // (0, 0.6, 0.8).
  write(placed, "_rotationAxis", Math::kwVec3f(0.0f, 3.0f, 4.0f));
  EXPECT_FLOAT_EQ(placed->_rotationAxisInternal.y, 0.6f);
  EXPECT_FLOAT_EQ(placed->_rotationAxisInternal.z, 0.8f);
  EXPECT_EQ(bits(placed, "_isRotated"), 1);
  setText(placed, "_isRotated", "false");
  // A zero axis has no direction to normalise. It must be stored as zero and not as NaN from a
  // division by zero length, and it still turns _isRotated back on, which is why the flag was
  // cleared just before.
  write(placed, "_rotationAxis", Math::kwVec3f(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(placed->_rotationAxisInternal.x, 0.0f);
  EXPECT_EQ(placed->_rotationAxisInternal.z, 0.0f);
  EXPECT_EQ(bits(placed, "_isRotated"), 1);
  // _eulerAngles and _billboardAxis are two views of one stored vector, so a write to either
  // replaces the other. Euler angles are kept as given, and the 30 comes back unchanged. A
  // billboard axis is normalised on writing, so (2, 0, 0) reads back as an x angle of 1.
  write(placed, "_eulerAngles", Math::kwVec3f(10.0f, 20.0f, 30.0f));
  EXPECT_EQ(read<Math::kwVec3f>(placed, "_billboardAxis").z, 30.0f);
  write(placed, "_billboardAxis", Math::kwVec3f(2.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(read<Math::kwVec3f>(placed, "_eulerAngles").x, 1.0f);
  placed->release();

  auto* model = make<kwVfxModelData>();
  EXPECT_EQ(model->_modelFlags, 1);
  kwVfxRangedCurve doubled = kwVfxRangedCurve::constant(2.0f);
  // _scaleX and _uniformScale both show _scale, so one write is visible through both. The curves
  // for y and z are members of their own and stay at 1.
  write(model, "_scaleX", doubled);
  EXPECT_TRUE(model->_scale.sameAs(doubled));
  EXPECT_TRUE(read<kwVfxRangedCurve>(model, "_uniformScale").sameAs(doubled));
  EXPECT_TRUE(model->_scaleY.sameAs(kwVfxRangedCurve::constant(1.0f)));
  EXPECT_TRUE(model->_scaleZ.sameAs(kwVfxRangedCurve::constant(1.0f)));
  // Writing the name does two things: it keeps the text in _modelNameInternal and derives the
  // scene handle. The handle's namespace is the file name without folder or extension, here
  // "barrel", and its name is "kwSceneInfo0".
  write(model, "_modelName", Core::kwStringRef("models:/props/barrel.kwz"));
  EXPECT_STREQ(model->_modelNameInternal.c_str(), "models:/props/barrel.kwz");
  EXPECT_STREQ(read<Core::kwStringRef>(model, "_modelName").c_str(), "models:/props/barrel.kwz");
  EXPECT_STREQ(model->_sceneHandle.getNamespace().getText(), "barrel");
  EXPECT_STREQ(model->_sceneHandle.getName().getText(), "kwSceneInfo0");
  model->release();

  auto* sprite = make<kwVfxSpriteData>();
  EXPECT_EQ(sprite->_spriteFlags, 2);
  EXPECT_EQ(sprite->_primitiveHeight, 100.0f);
  EXPECT_TRUE(sprite->_width.sameAs(kwVfxRangedCurve::constant(50.0f)));
  // Pins the size in bytes of the field's type, so a change in that type's layout shows up here.
  EXPECT_EQ(sprite->getMeta()->getMetaFieldByName("_convexHull")->getTypeSize(), 64);
  // _height and _aspectRatio are both views of _size2, so the last one written wins.
  write(sprite, "_height", kwVfxRangedCurve::constant(3.0f));
  EXPECT_TRUE(read<kwVfxRangedCurve>(sprite, "_aspectRatio").sameAs(kwVfxRangedCurve::constant(3.0f)));
  EXPECT_TRUE(sprite->_size2.sameAs(kwVfxRangedCurve::constant(3.0f)));
  sprite->release();

  auto* sub = make<kwVfxSubEffectData>();
  EXPECT_EQ(sub->_secondBolt, kBolt2Follow);
  EXPECT_EQ(static_cast<int>(sub->_childKill), 1);
  EXPECT_EQ(sub->_chain, kChainNone);
  EXPECT_TRUE(sub->_floatingChain);
  sub->release();

  auto* trail = make<kwVfxTrailData>();
  EXPECT_EQ(trail->_trailLength._low, 0.333f);
  EXPECT_EQ(trail->_trailLength._range, 0.0f);
  EXPECT_EQ(trail->_trailFlags, 2);
  EXPECT_EQ(trail->_tension, 1.0f);
  EXPECT_TRUE(trail->_width.sameAs(kwVfxRangedCurve::constant(10.0f)));
  trail->release();
}

// ---- Files ----

// The classes an effect file or a tool may hold, every one instantiable.
std::vector<Core::kwMetaObject*> everyClass() {
  // The round-trip test asserts that every entry can be created, so the abstract
  // kwVfxPrimitiveData has no place here. The list is kept by hand: a new concrete class is not
  // covered until it is added.
  return {kwVfxEffect::getClassMetaSafe(), kwVfxPrimitiveDataList::getClassMetaSafe(),
          kwVfxAnimatedFrame::getClassMetaSafe(), kwVfxBudget::getClassMetaSafe(),
          kwVfxSpawnLocationData::getClassMetaSafe(), kwVfxBoxSpawnLocationData::getClassMetaSafe(),
          kwVfxCylindricalSpawnLocationData::getClassMetaSafe(), kwVfxSphericalSpawnLocationData::getClassMetaSafe(),
          kwVfxCompositeSpawnLocationData::getClassMetaSafe(), kwVfxSpawnLocationDataList::getClassMetaSafe(),
          kwVfxRangedCurveSpawnCountData::getClassMetaSafe(), kwVfxRangedCurveSpawnRateData::getClassMetaSafe(),
          kwVfxLineData::getClassMetaSafe(), kwVfxBezierData::getClassMetaSafe(), kwVfxCylinderData::getClassMetaSafe(),
          kwVfxDecalData::getClassMetaSafe(), kwVfxPlacedPrimitiveData::getClassMetaSafe(),
          kwVfxModelData::getClassMetaSafe(), kwVfxSpriteData::getClassMetaSafe(),
          kwVfxSubEffectData::getClassMetaSafe(), kwVfxTrailData::getClassMetaSafe(), kwVfxBolt::getClassMetaSafe(),
          kwVfxLine::getClassMetaSafe(), kwVfxBezier::getClassMetaSafe(), kwVfxCylinder::getClassMetaSafe(),
          kwVfxDecal::getClassMetaSafe(), kwVfxPlacedPrimitive::getClassMetaSafe(), kwVfxModel::getClassMetaSafe(),
          kwVfxSprite::getClassMetaSafe(), kwVfxSubEffect::getClassMetaSafe(), kwVfxTrail::getClassMetaSafe(),
          kwVfxSpawnLocation::getClassMetaSafe(), kwVfxBoxSpawnLocation::getClassMetaSafe(),
          kwVfxCylindricalSpawnLocation::getClassMetaSafe(), kwVfxSphericalSpawnLocation::getClassMetaSafe(),
          kwVfxCompositeSpawnLocation::getClassMetaSafe(), kwVfxRangedCurveSpawnRate::getClassMetaSafe(),
          kwVfxRangedCurveSpawnCount::getClassMetaSafe(), kwVfxSpawnedEffect::getClassMetaSafe(),
          kwVfxTimeInfo::getClassMetaSafe(), kwVfxPrimitiveList::getClassMetaSafe(),
          kwVfxSpawnedEffectList::getClassMetaSafe(), kwVfxSpawnLocationList::getClassMetaSafe(),
          kwVfxSpawnedEffectHandleList::getClassMetaSafe(), kwVfxPrimitiveInstanceList::getClassMetaSafe(),
          kwVfxRuntimeObjectInfo::getClassMetaSafe(), kwVfxPrimitiveInfo::getClassMetaSafe(),
          kwMetaObjectVfxRuntimeObjectInfoHashTable::getClassMetaSafe(),
          kwMetaObjectPrimitiveInfoHashTable::getClassMetaSafe(),
          kwNonRefCountedMetaObjectGroupHashTable::getClassMetaSafe(), kwVfxRuntimeObjectPool::getClassMetaSafe(),
          kwVfxPrimitiveInstancePool::getClassMetaSafe(), kwVfxLineInstancePool::getClassMetaSafe(),
          kwVfxModelInstancePool::getClassMetaSafe(), kwVfxSubEffectInstancePool::getClassMetaSafe(),
          kwVfxManager::getClassMetaSafe()};
}

// The plain persistent fields a file carries by value (not references,
// handles, properties, statics, bits or the storage fields of bits).
std::vector<Core::kwMetaField*> valueFields(Core::kwMetaObject* meta) {
  // Gathered in a pass of its own, so a storage field is recognised even if it is registered
  // before the bits that use it. Writing arbitrary numbers into such a word could give its bit
  // fields values outside their enums.
  std::vector<Core::kwMetaField*> storages;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    if (auto* b = dynamic_cast<Core::kwBitFieldMetaField*>(meta->getMetaField(i))) storages.push_back(b->_storageMetaField);
  }
  std::vector<Core::kwMetaField*> out;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* f = meta->getMetaField(i);
    // Static fields do not belong to one object, and a field of size 0 has no bytes in it.
    // Non-persistent fields are left out of files and could not compare equal after loading.
    if (!f->isPersistent() || f->getStatic() || f->_size == 0) continue;
    // The effect classes' own fields (not those of the lists, tables and
    // pools they derive from).
    Core::kwMetaObject* owner = f->getParentMetaObject();
    // The owner is the class that registered the field, not the class being listed. A sprite
    // therefore still lists what it inherits from kwVfxPrimitiveData, while fields from general
    // containers drop out.
    if (owner == nullptr || std::strncmp(owner->getName().c_str(), "kwVfx", 5) != 0) continue;
    if (std::find(storages.begin(), storages.end(), f) != storages.end()) continue;
    // A positive list of kinds. A field of a new kind is silently left out of the comparison until
    // its meta field class is named here, and perturb must then be able to write a text for it.
    const bool plain = dynamic_cast<Core::kwFloatMetaField*>(f) != nullptr ||
                       dynamic_cast<Core::kwIntMetaField*>(f) != nullptr ||
                       dynamic_cast<Core::kwUnsignedIntMetaField*>(f) != nullptr ||
                       dynamic_cast<Core::kwBoolMetaField*>(f) != nullptr ||
                       dynamic_cast<Core::kwEnumMetaField*>(f) != nullptr ||
                       dynamic_cast<Core::kwStringMetaField*>(f) != nullptr ||
                       dynamic_cast<kwRangedFloatMetaField*>(f) != nullptr ||
                       dynamic_cast<kwRangedVectorMetaField*>(f) != nullptr ||
                       dynamic_cast<kwRangedQuadraticMetaField*>(f) != nullptr ||
                       dynamic_cast<kwVfxRangedCurveMetaField*>(f) != nullptr ||
                       dynamic_cast<Math::kwVec3fMetaField*>(f) != nullptr;
    if (plain) out.push_back(f);
  }
  return out;
}

// Gives each value field a value of its own, not its default.
void perturb(Core::kwObject* o, const std::vector<Core::kwMetaField*>& fields) {
  // Counts the fields written, so that neighbouring fields get different contents and a value
  // loaded into the wrong field does not compare equal.
  int n = 1;
  for (Core::kwMetaField* f : fields) {
    std::string text;
    if (auto* e = dynamic_cast<Core::kwEnumMetaField*>(f)) {
      Core::kwMetaEnum* values = e->getMetaEnum();
      if (values == nullptr) continue;
      // Takes the value of the last enumerator and not its index, so the result is valid even when
      // an enum is not numbered from 0.
      text = std::to_string(values->getValue(values->getCount() - 1));
    } else if (dynamic_cast<Core::kwBoolMetaField*>(f) != nullptr) {
      bool v = false;
      f->getValue(o, &v);
      // Flips the current value, because a bool has only one value that is not its default.
      text = v ? "false" : "true";
    } else if (dynamic_cast<kwVfxRangedCurveMetaField*>(f) != nullptr) {
      // n % 9 keeps this place to a single digit, from 0 to 8. Since that repeats every nine
      // fields, the full n is used as well, in the number before ".5".
      text = "@2:" + std::to_string(n % 9) + ":4.0,true,0.25;1:0.5;2:0.75;t4:0.0," + std::to_string(n) +
             ".5,0.25,0.5,1.0,2.0;1:1.0,3.0,0.0,0.5,0.0,0.0;";
    } else if (dynamic_cast<Core::kwStringMetaField*>(f) != nullptr) {
      text = "text" + std::to_string(n);
    } else {
      // One text serves the remaining kinds, scalar, vector and range alike. For n = 1 it is "1 3
      // 5 7 1 2 3 4", with enough numbers for the widest of them.
      text = std::to_string(n) + " " + std::to_string(n + 2) + " " + std::to_string(n + 4) + " " +
             std::to_string(n + 6) + " 1 2 3 4";
    }
    f->setFieldFromString(o, text.c_str(), nullptr);
    ++n;
  }
}

TEST_F(EffectData, EveryClassRoundTripsThroughTextAndBinaryFiles) {
  for (const char* extension : {"kwx", "kwb"}) {
    for (Core::kwMetaObject* meta : everyClass()) {
      // Made anew for each class and form, so the error count below belongs to this one object.
      Core::kwReportCapture capture;
      Core::kwObject* o = meta->createInstance(nullptr);
      ASSERT_NE(o, nullptr) << meta->getName().c_str();
      const std::vector<Core::kwMetaField*> fields = valueFields(meta);
      perturb(o, fields);
      // roundTrip names the written objects by their place in the list: "o0" for the first, "o1"
      // for the second. The lookups by name here and in later tests depend on that order.
      Core::kwObjectDirectory* in = roundTrip(extension, {o});
      ASSERT_NE(in, nullptr) << meta->getName().c_str() << " " << extension;
      Core::kwObject* back = in->getObjectByName("o0");
      ASSERT_NE(back, nullptr) << meta->getName().c_str() << " " << extension;
      EXPECT_EQ(back->getMeta(), meta);
      for (Core::kwMetaField* f : fields) {
        // compare gives 0 for equal values. Both objects have to be alive here, so the directory
        // and the original are released only after the loop.
        EXPECT_EQ(f->compare(o, back), 0) << meta->getName().c_str() << "." << f->_fieldName.c_str() << " " << extension;
      }
      EXPECT_EQ(capture.count(Core::kError), 0) << meta->getName().c_str() << " " << extension;
      Core::kwObjectRelease(in);
      o->release();
    }
  }
}

TEST_F(EffectData, AnEffectFileWithItsPrimitivesRoundTrips) {
  for (const char* extension : {"kwx", "kwb"}) {
    kwVfxEffect* effect = make<kwVfxEffect>();
    auto* sprite = make<kwVfxSpriteData>();
    auto* rate = make<kwVfxRangedCurveSpawnRateData>();
    auto* frames = make<kwVfxAnimatedFrame>();
    auto* box = make<kwVfxBoxSpawnLocationData>();
    // These are references between objects and not plain values, so valueFields skips them. This
    // test covers them by following each pointer in the loaded effect.
    sprite->_spawnRate = rate;
    sprite->_animatedFrame = frames;
    sprite->_spawnLocation = box;
    rate->_rateCurve.setRange(2.0f, 6.0f);
    frames->_rows = 4;
    // Loop mode in the lowest bits, rotation from bit 2 and enabled at bit 9, packed as in the
    // animated frame test above.
    frames->_flags = static_cast<uint16_t>(kLoopPingPong | kRotation180 << 2 | 1u << 9);
    // Bits 0 to 3 and 8 to 11, so layers 1 to 4 and 9 to 12. A mask unlike the default 0xFFFF
    // shows that it came from the file.
    sprite->_spawnLayers = 0x0F0F;
    effect->append(sprite);
    effect->_loopEnd = 3.0f;
    // The effect holds the sprite after append, so the test gives up its own reference. From here
    // on the sprite is reached through the effect.
    sprite->release();
    // The sprite is not in the list, yet it is expected back as the effect's first element.
    Core::kwObjectDirectory* in = roundTrip(extension, {effect, rate, frames, box});
    ASSERT_NE(in, nullptr);
    auto* back = dynamic_cast<kwVfxEffect*>(in->getObjectByName("o0"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_loopEnd, 3.0f);
    ASSERT_EQ(back->getCount(), 1);
    auto* backSprite = dynamic_cast<kwVfxSpriteData*>(back->getAt(0));
    ASSERT_NE(backSprite, nullptr) << extension;
    EXPECT_EQ(backSprite->_spawnLayers, 0x0F0F);
    auto* backRate = dynamic_cast<kwVfxRangedCurveSpawnRateData*>(backSprite->_spawnRate);
    ASSERT_NE(backRate, nullptr);
    // The originals are read again for the comparison, which is why the effect is released only at
    // the end of the loop.
    EXPECT_TRUE(backRate->_rateCurve.sameAs(rate->_rateCurve));
    ASSERT_NE(backSprite->_animatedFrame, nullptr);
    EXPECT_EQ(backSprite->_animatedFrame->_rows, 4);
    EXPECT_EQ(backSprite->_animatedFrame->_flags, frames->_flags);
    EXPECT_NE(dynamic_cast<kwVfxBoxSpawnLocationData*>(backSprite->_spawnLocation), nullptr);
    Core::kwObjectRelease(in);
    effect->release();
  }
}

TEST_F(EffectData, DamagedEffectFilesLoadClampedAndReported) {
  // One file with many faults, each checked below: enum numbers outside their range, bit values
  // with no enumerator, a reference to an object of the wrong class, broken curve texts and a
  // flags word of all ones. Valid entries are mixed in, to show that a fault in one field does not
  // cost the others.
  writeFile("ram:/damaged.kwx",
            "<kwx>\n"
            "\t<object refname=\"effect\" type=\"kwVfxEffect\" root=\"true\" count=\"1\">\n"
            "\t\t<var name=\"_invalidBoltBehavior\" value=\"7\"/>\n"
            "\t\t<listitem ref=\"this.sub\"/>\n"
            "\t</object>\n"
            "\t<object refname=\"sub\" type=\"kwVfxSubEffectData\">\n"
            "\t\t<var name=\"_secondBolt\" value=\"-3\"/>\n"
            "\t\t<var name=\"_childKill\" value=\"kHardKill\"/>\n"
            "\t\t<var name=\"_sortMode\" value=\"3\"/>\n"
            "\t\t<var name=\"_orientationSpace\" value=\"3\"/>\n"
            "\t\t<var name=\"_motionPathBehavior\" value=\"kMotionPathDisabled\"/>\n"
            "\t\t<var name=\"_isDragRelativeToWind\" value=\"true\"/>\n"
            "\t\t<var name=\"_spawnRate\" ref=\"this.frames\"/>\n"
            "\t\t<var name=\"_animatedFrame\" ref=\"this.frames\"/>\n"
            "\t\t<var name=\"_alpha\" value=\"@2:4:nan,true,inf;1:nan;2:-1;t9:1,2,3,4,5,6;\"/>\n"
            "\t\t<var name=\"_velocityScale\" value=\"1:{0,0\"/>\n"
            "\t</object>\n"
            "\t<object refname=\"frames\" type=\"kwVfxAnimatedFrame\">\n"
            "\t\t<var name=\"_flags\" value=\"65535\"/>\n"
            "\t\t<var name=\"_rows\" value=\"0\"/>\n"
            "\t</object>\n"
            "</kwx>\n");
  // Has to exist before the load, since the reports of interest are made while the file is read.
  Core::kwReportCapture capture;
  Core::kwObjectDirectory* in = load("ram:/damaged.kwx");
  ASSERT_NE(in, nullptr);
  auto* effect = dynamic_cast<kwVfxEffect*>(in->getObjectByName("effect"));
  ASSERT_NE(effect, nullptr);
  // The enum has three enumerators, so 7 is not one of them and the field ends at its default. The
  // same happens to -3 in _secondBolt.
  EXPECT_EQ(effect->_invalidBoltBehavior, InvalidBoltBehavior::kSoftKill);
  ASSERT_EQ(effect->getCount(), 1);
  auto* sub = dynamic_cast<kwVfxSubEffectData*>(effect->getAt(0));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->_secondBolt, kBolt2Follow);
  EXPECT_EQ(sub->_childKill, SubEffectChildKill::kHardKill);
  // Out-of-range bit values go back to their defaults; the other bits stay.
  EXPECT_EQ(bits(sub, "_sortMode"), kSortNone);
  EXPECT_EQ(bits(sub, "_orientationSpace"), kLocalSpace);
  // Valid although all its bits are set, so it must survive the repair of the fields sharing its
  // word.
  EXPECT_EQ(bits(sub, "_motionPathBehavior"), kMotionPathDisabled);
  EXPECT_EQ(bits(sub, "_isDragRelativeToWind"), 1);
  EXPECT_EQ(sub->_spawnRate, nullptr);  // an animated frame is no spawn rate
  // The same object is referenced from both fields. It is refused where the class does not fit and
  // kept where it does.
  EXPECT_NE(sub->_animatedFrame, nullptr);
  // Only the limits are fixed: whatever is made of the broken text, the count must stay within the
  // five keys a curve can hold. The evaluations below ignore their results and only show that the
  // repaired curves can be run.
  EXPECT_GE(sub->_alpha._keyCount, 0);
  EXPECT_LE(sub->_alpha._keyCount, 5);
  Utils::kwRandomState r;
  (void)sub->_alpha.evaluate(0.5f, r, true);
  (void)sub->_velocityScale.evaluate(0.5f, r, true);
  auto* frames = sub->_animatedFrame;
  // With a flags word of 65535, each field is judged separately. Rotation reads 7 with only five
  // rotations, and the mirror reads 3 with only three, so both fall back to none. Loop mode 3 is
  // the last of four and is kept, as is the enabled bit.
  EXPECT_EQ(frames->uvRotation(), unsigned{kRotationNone});
  EXPECT_EQ(frames->uMirror(), unsigned{kMirrorNone});
  EXPECT_EQ(frames->loopMode(), kLoopReverse);
  EXPECT_TRUE(frames->enabled());
  // A lower bound, so extra reports for the same damage do not fail the test.
  EXPECT_GE(capture.count(Core::kError), 5);
  Core::kwObjectRelease(in);
}

// The property fields as an effect file gives them land in the fields they
// show (their setters run); files written back keep only those fields.
TEST_F(EffectData, PropertyFieldsReadFromAFileLandInTheirStorage) {
  // Only property names are given here, apart from _isBillboard. The first sprite sets a billboard
  // axis and the second Euler angles because both land in one member, and the same goes for
  // _height and _aspectRatio. Splitting them over two objects keeps one from overwriting the
  // other.
  writeFile("ram:/properties.kwx",
            "<kwx>\n"
            "\t<object refname=\"effect\" type=\"kwVfxEffect\" root=\"true\" count=\"4\">\n"
            "\t\t<var name=\"_loopSpan\" value=\"2.5\"/>\n"
            "\t\t<var name=\"_lifeSpan\" value=\"9.0\"/>\n"
            "\t\t<listitem ref=\"this.turned\"/>\n"
            "\t\t<listitem ref=\"this.angled\"/>\n"
            "\t\t<listitem ref=\"this.model\"/>\n"
            "\t\t<listitem ref=\"this.scaled\"/>\n"
            "\t</object>\n"
            "\t<object refname=\"turned\" type=\"kwVfxSpriteData\">\n"
            "\t\t<var name=\"_isBillboard\" value=\"true\"/>\n"
            "\t\t<var name=\"_billboardAxis\" value=\"0,3,4\"/>\n"
            "\t\t<var name=\"_rotationAxis\" value=\"0,0,2\"/>\n"
            "\t\t<var name=\"_height\" value=\"7.5\"/>\n"
            "\t</object>\n"
            "\t<object refname=\"angled\" type=\"kwVfxSpriteData\">\n"
            "\t\t<var name=\"_eulerAngles\" value=\"10,20,30\"/>\n"
            "\t\t<var name=\"_aspectRatio\" value=\"3.25\"/>\n"
            "\t</object>\n"
            "\t<object refname=\"model\" type=\"kwVfxModelData\">\n"
            "\t\t<var name=\"_modelName\" value=\"models:/props/barrel.kwz\"/>\n"
            "\t\t<var name=\"_uniformScale\" value=\"2.0\"/>\n"
            "\t</object>\n"
            "\t<object refname=\"scaled\" type=\"kwVfxModelData\">\n"
            "\t\t<var name=\"_scaleX\" value=\"3.0\"/>\n"
            "\t</object>\n"
            "</kwx>\n");
  Core::kwReportCapture capture;
  Core::kwObjectDirectory* in = load("ram:/properties.kwx");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(capture.count(Core::kWarning), 0) << "every property is read";
  auto* effect = dynamic_cast<kwVfxEffect*>(in->getObjectByName("effect"));
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->_loopEnd, 2.5f);
  EXPECT_EQ(effect->_loopStart, 0.0f) << "_lifeSpan shows no field: its setter keeps nothing";
  ASSERT_EQ(effect->getCount(), 4);
  auto* turned = dynamic_cast<kwVfxSpriteData*>(effect->getAt(0));
  auto* angled = dynamic_cast<kwVfxSpriteData*>(effect->getAt(1));
  auto* model = dynamic_cast<kwVfxModelData*>(effect->getAt(2));
  auto* scaled = dynamic_cast<kwVfxModelData*>(effect->getAt(3));
  ASSERT_TRUE(turned != nullptr && angled != nullptr && model != nullptr && scaled != nullptr);
  // One row for each stored member that a property should have changed, so a failure names the
  // property concerned.
  struct Row {
    const char* what;
    float got;
    float expected;
  };
  Utils::kwRandomState r;
  // Axes are normalised on the way in: (0, 3, 4) becomes 0.6 and 0.8, and (0, 0, 2) becomes 1
  // along z. The Euler angle stays at 30. _isRotated is 1 although the file never mentions it,
  // because the rotation axis setter turns it on.
  const Row rows[] = {
      {"billboard axis, normalised", turned->_orientationInfo.y, 0.6f},
      {"billboard axis z", turned->_orientationInfo.z, 0.8f},
      {"rotation axis, normalised", turned->_rotationAxisInternal.z, 1.0f},
      {"_isRotated", static_cast<float>(bits(turned, "_isRotated")), 1.0f},
      {"height in the second size", turned->_size2.evaluate(0.5f, r, false), 7.5f},
      {"euler angles as they are", angled->_orientationInfo.z, 30.0f},
      {"aspect ratio in the second size", angled->_size2.evaluate(0.5f, r, false), 3.25f},
      {"uniform scale", model->_scale.evaluate(0.5f, r, false), 2.0f},
      {"scale along x", scaled->_scale.evaluate(0.5f, r, false), 3.0f},
  };
  for (const Row& row : rows) EXPECT_FLOAT_EQ(row.got, row.expected) << row.what;
  EXPECT_STREQ(model->_modelNameInternal.c_str(), "models:/props/barrel.kwz");
  EXPECT_STREQ(model->_sceneHandle.getNamespace().getText(), "barrel");
  // Written back, the file holds the stored fields, not the properties.
  save("ram:/properties_out.kwx", {effect, turned, angled, model, scaled});
  const std::string text = readFile("ram:/properties_out.kwx");
  // _modelName is searched with its closing quote, since the stored _modelNameInternal begins with
  // the same letters. A name that also occurs as a stored field, such as _lifeSpan on the
  // primitives, could not be looked for this way.
  for (const char* name : {"_loopSpan", "_billboardAxis", "_height", "_aspectRatio", "_modelName\"", "_uniformScale"}) {
    EXPECT_EQ(text.find(name), std::string::npos) << name;
  }
  EXPECT_NE(text.find("_orientationInfo"), std::string::npos);
  Core::kwObjectRelease(in);
}

// A field that files do not hold is named when a file gives it.
TEST_F(EffectData, AFileFieldThatIsNotReadIsReported) {
  writeFile("ram:/unread.kwx",
            "<kwx>\n"
            "\t<object refname=\"effect\" type=\"kwVfxEffect\" root=\"true\" count=\"1\">\n"
            "\t\t<listitem ref=\"this.bezier\"/>\n"
            "\t</object>\n"
            "\t<object refname=\"bezier\" type=\"kwVfxBezierData\">\n"
            "\t\t<var name=\"_bfStorage__0\" value=\"3\"/>\n"
            "\t</object>\n"
            "</kwx>\n");
  Core::kwReportCapture capture;
  Core::kwObjectDirectory* in = load("ram:/unread.kwx");
  ASSERT_NE(in, nullptr);
  int said = 0;
  // Adds one for each report that names the field, quotes included. Exactly one is expected, so a
  // field reported twice fails as well.
  for (const Core::kwReportCapture::Report& r : capture.reports()) said += r.text.find("'_bfStorage__0'") != std::string::npos;
  EXPECT_EQ(said, 1);
  Core::kwObjectRelease(in);
}

// The same faults through the binary form: values a writer of another
// build (or a damaged file) may hold.
TEST_F(EffectData, DamagedBinaryValuesLoadClampedAndReported) {
  auto* sub = make<kwVfxSubEffectData>();
  auto* frames = make<kwVfxAnimatedFrame>();
  // These values are put straight into the members, past any setter or parser, so the writer
  // stores them as they are and the checks have to happen on loading.
  sub->_secondBolt = static_cast<SubEffectSecondBolt>(99);
  sub->_placedPrimitiveFlags = 0xFFFFFFFFu;
  sub->_alpha._keyCount = 9;
  sub->_alpha._noisePeriod = 0;
  sub->_primitiveFlags = 0xFF;
  frames->_flags = 0xFFFF;
  sub->_animatedFrame = frames;
  Core::kwReportCapture capture;
  Core::kwObjectDirectory* in = roundTrip("kwb", {sub, frames});
  ASSERT_NE(in, nullptr);
  auto* back = dynamic_cast<kwVfxSubEffectData*>(in->getObjectByName("o0"));
  ASSERT_NE(back, nullptr);
  // 99 is no enumerator of the six, so the default comes back.
  EXPECT_EQ(back->_secondBolt, kBolt2Follow);
  // Numbers are brought to the nearest limit and not reset: a key count of 9 becomes 5, and a
  // noise period of 0 becomes 1.
  EXPECT_EQ(back->_alpha._keyCount, 5);
  EXPECT_EQ(back->_alpha._noisePeriod, 1);
  EXPECT_EQ(back->_primitiveFlags, 3);                       // the two bits with fields
  // Fields cover only the lowest 26 bits of this word, so with all ones written the top six must
  // come back as zero.
  EXPECT_EQ(back->_placedPrimitiveFlags >> 26, 0u);          // stray bits cleared
  EXPECT_EQ(bits(back, "_sortMode"), kSortNone);             // 3 is no sort mode
  // All three bits set is 7, a real enumerator, so this field keeps its damaged-looking value
  // while _sortMode beside it is reset.
  EXPECT_EQ(bits(back, "_motionPathBehavior"), kMotionPathDisabled);
  auto* backFrames = dynamic_cast<kwVfxAnimatedFrame*>(in->getObjectByName("o1"));
  ASSERT_NE(backFrames, nullptr);
  // Bits 12 and up belong to no field and are cleared. The rotation reads 7 from all ones, which
  // is no rotation, and returns to none.
  EXPECT_EQ(backFrames->_flags >> 12, 0);
  EXPECT_EQ(backFrames->uvRotation(), unsigned{kRotationNone});
  EXPECT_GE(capture.count(Core::kError), 6);
  Core::kwObjectRelease(in);
  sub->release();
}

// The sample's effects (data/sample/effects): one hand-written file per
// primitive kind, each loading as an effect of that kind with its data
// objects, and through the binary form again.
TEST_F(EffectData, TheSampleEffectsLoadOnePerPrimitiveKind) {
  // The file name without extension, paired with the exact class its only primitive must have. A
  // new primitive kind needs a sample file and a row here.
  struct Sample {
    const char* file;
    Core::kwMetaObject* kind;
  } samples[] = {{"vfx_line", kwVfxLineData::getClassMetaSafe()},
                 {"vfx_bezier", kwVfxBezierData::getClassMetaSafe()},
                 {"vfx_cylinder", kwVfxCylinderData::getClassMetaSafe()},
                 {"vfx_decal", kwVfxDecalData::getClassMetaSafe()},
                 {"vfx_model", kwVfxModelData::getClassMetaSafe()},
                 {"vfx_sprite", kwVfxSpriteData::getClassMetaSafe()},
                 {"vfx_subeffect", kwVfxSubEffectData::getClassMetaSafe()},
                 {"vfx_trail", kwVfxTrailData::getClassMetaSafe()}};
  for (const Sample& sample : samples) {
    // The sample is read from the source tree and copied to the ram: file system, so that load and
    // save use the same paths as the other tests.
    std::ifstream in(std::string(KW_TEST_SOURCE_DIR) + "/../../../data/sample/effects/" + sample.file + ".kwx",
                     std::ios::binary);
    ASSERT_TRUE(in.good()) << sample.file;
    std::stringstream text;
    text << in.rdbuf();
    const std::string path = std::string("ram:/") + sample.file + ".kwx";
    writeFile(path, text.str());
    Core::kwReportCapture capture;
    Core::kwObjectDirectory* loaded = load(path);
    ASSERT_NE(loaded, nullptr) << sample.file;
    // The first pass checks the directory loaded from text, and the second one made by saving
    // those objects as binary and loading them again. Both passes get the same checks.
    for (const char* extension : {"kwx", "kwb"}) {
      Core::kwObjectDirectory* directory = loaded;
      if (std::strcmp(extension, "kwb") == 0) {
        const std::string binary = std::string("ram:/") + sample.file + ".kwb";
        std::vector<Core::kwObject*> objects;
        // Each object in the directory is listed, so the data objects an effect refers to are
        // written as well as the effect itself.
        for (int i = 0; i < loaded->getObjectCount(); ++i) objects.push_back(loaded->getObject(i));
        save(binary, objects);
        directory = load(binary);
        ASSERT_NE(directory, nullptr) << sample.file;
      }
      auto* effect = dynamic_cast<kwVfxEffect*>(directory->getObjectByType(kwVfxEffect::getClassMetaSafe(), 0));
      ASSERT_NE(effect, nullptr) << sample.file << " " << extension;
      ASSERT_EQ(effect->getCount(), 1) << sample.file;
      kwVfxPrimitiveData* primitive = effect->getAt(0);
      ASSERT_NE(primitive, nullptr) << sample.file;
      // Compares the exact class. A dynamic_cast would also accept a class derived from the
      // expected one.
      EXPECT_EQ(primitive->getMeta(), sample.kind) << sample.file << " " << extension;
      EXPECT_NE(primitive->_spawnRate, nullptr) << sample.file;
      EXPECT_EQ(primitive->_spawnLayers, 0xFFFF);
      // Every curve of the primitive evaluates.
      Core::kwMetaObject* meta = primitive->getMeta();
      for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
        auto* curve = dynamic_cast<kwVfxRangedCurveMetaField*>(meta->getMetaField(i));
        // Property curves are skipped: they show another field and have no storage of their own
        // for valueIn to point to.
        if (curve == nullptr || !curve->isPersistent()) continue;
        const auto* value = reinterpret_cast<const kwVfxRangedCurve*>(curve->valueIn(primitive));
        Utils::kwRandomState r;
        // The start, middle and end of the life. Any NaN or infinity from the file's numbers would
        // show up here.
        for (float t : {0.0f, 0.5f, 1.0f}) EXPECT_TRUE(std::isfinite(value->evaluate(t, r, true))) << sample.file;
      }
      // In the text pass directory is loaded itself, which is still needed for the binary pass and
      // for the checks after the loop. Only the second directory is released here.
      if (directory != loaded) Core::kwObjectRelease(directory);
    }
    // The capture covers the text load, the binary save and load and the evaluations, so a
    // complaint from any of these steps fails the sample.
    EXPECT_EQ(capture.count(Core::kError), 0) << sample.file;
    EXPECT_EQ(capture.count(Core::kWarning), 0) << sample.file;
    // A few values of each file.
    auto* effect = dynamic_cast<kwVfxEffect*>(loaded->getObjectByType(kwVfxEffect::getClassMetaSafe(), 0));
    kwVfxPrimitiveData* primitive = effect->getAt(0);
    // Each branch checks a few values written in that sample's file, so editing a sample may mean
    // editing its branch. A kind without a branch gets only the general checks above.
    if (auto* sprite = dynamic_cast<kwVfxSpriteData*>(primitive)) {
      EXPECT_EQ(effect->_loopStart, 0.5f);
      ASSERT_NE(sprite->_animatedFrame, nullptr);
      EXPECT_EQ(sprite->_animatedFrame->loopMode(), kLoopPingPong);
      EXPECT_EQ(Vfx::kwVfxFrameCount(*sprite->_animatedFrame), 16);
      EXPECT_EQ(bits(sprite, "_isBillboard"), 1);
      auto* place = dynamic_cast<kwVfxSphericalSpawnLocationData*>(sprite->_spawnLocation);
      ASSERT_NE(place, nullptr);
      EXPECT_FLOAT_EQ(read<kwRangedFloat>(place, "_elevationAngle")._range, 90.0f);
    } else if (auto* sub = dynamic_cast<kwVfxSubEffectData*>(primitive)) {
      EXPECT_EQ(effect->_invalidBoltBehavior, InvalidBoltBehavior::kContinue);
      EXPECT_EQ(sub->_childKill, SubEffectChildKill::kHardKill);
      auto* composite = dynamic_cast<kwVfxCompositeSpawnLocationData*>(sub->_spawnLocation);
      ASSERT_NE(composite, nullptr);
      EXPECT_EQ(composite->_children->getCount(), 2);
    } else if (auto* model = dynamic_cast<kwVfxModelData*>(primitive)) {
      EXPECT_STREQ(model->_sceneHandle.getName().getText(), "kwSceneInfo0");
      EXPECT_EQ(bits(model, "_isRotated"), 1);
      EXPECT_EQ(bits(model, "_velocitySpace"), kWorldSpace);
    } else if (auto* cylinder = dynamic_cast<kwVfxCylinderData*>(primitive)) {
      EXPECT_EQ(bits(cylinder, "_isBillboard"), 0);
      EXPECT_EQ(cylinder->_endArcAngle._b, 180.0f);
    }
    // Comes last because effect and primitive point into this directory.
    Core::kwObjectRelease(loaded);
  }
}

}  // namespace
