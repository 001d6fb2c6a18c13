/*
 * Checks that the debug records behave as reflected values. A test class holds one field of each
 * record kind; fill() gives it known values, which are printed and parsed, or saved and loaded
 * again, and then compared by sameRecords(). roundTrip() carries an object through a file in
 * either format and keeps the loaded directory in the fixture, so the object it returns lasts only
 * until the next call or the end of the test. Other tests look at the kinds' shared generic
 * instances, at the defaults of primitives and the manager, and at records made without arguments.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/debug/debug_record_kinds.h"
#include "render/scene/procedural_classes.h"
#include "tests/render/attrs/attr_fixture.h"

// The debug records as reflected values: one field of each record kind in
// an object, printed, parsed and taken through both object-file formats;
// the kinds' generic instances; the primitive's and the manager's fields.

namespace Render {
namespace {

using Core::kwMetaField;

// Pairs each record member of the class below with the meta field kind that describes it. The list
// is used twice, in the class body and in the registration, so a new record needs an entry here
// and a member of the same name.
#define KW_FIELDS_DebugRecords(F)                          \
  F(_params, ::Render::kwDebugGeometryParamsMetaField)     \
  F(_line, ::Render::kwDebugLineMetaField)                 \
  F(_circle, ::Render::kwDebugCircleMetaField)             \
  F(_sphere, ::Render::kwDebugSphereMetaField)             \
  F(_triangle, ::Render::kwDebugTriangleMetaField)         \
  F(_cylinder, ::Render::kwDebugCylinderMetaField)         \
  F(_box, ::Render::kwDebugAABoxMetaField)                 \
  F(_frustum, ::Render::kwDebugFrustumMetaField)           \
  F(_star, ::Render::kwDebugStarMetaField)                 \
  F(_orientation, ::Render::kwDebugOrientationMetaField)

// A reflected object holding one record of each kind.
class DebugRecords : public Core::kwObject {
  KW_CLASS(DebugRecords, Core::kwObject, KW_FIELDS_DebugRecords)
  DebugRecords() = default;
  int _before = 0;  // keeps the records off the object's start
  kwDebugGeometryParams _params;
  kwDebugLine _line;
  kwDebugCircle _circle;
  kwDebugSphere _sphere;
  kwDebugTriangle _triangle;
  kwDebugCylinder _cylinder;
  kwDebugAABox _box;
  kwDebugFrustum _frustum;
  kwDebugStar _star;
  kwDebugOrientation _orientation;
};
KW_REGISTER_CLASS(DebugRecords, KW_FIELDS_DebugRecords)

Math::kwMatrix44f counting(float from) {
  // Element [r][c] holds from + 4r + c, so no two elements are equal and a swapped or transposed
  // one shows: counting(20) ends with 20 + 15 = 35 at [3][3].
  Math::kwMatrix44f m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m.m[r][c] = from + static_cast<float>(r * 4 + c);
  }
  return m;
}

// The matrices start at 1, 20, 40, 60, 80 and 100, so their runs of sixteen values do not overlap
// and a matrix read into the wrong record cannot pass for the right one.
void fill(DebugRecords* d) {
  d->_params._numFrames = 7;
  d->_params._zTest = true;
  d->_line = kwDebugLine{{1, 2, 3}, {4, 5, 6}, {0.5f, 0.25f, 0.125f, 1}, {1, 0, 0, 1}};
  d->_circle = kwDebugCircle{{1, 1, 1}, 2.5f, {0, 0, 1}, {0, 1, 0, 1}};
  // make() stores the elevation range sorted, as -90 to 90, and derives the segments from the 45
  // degree step: 180 / 45 = 4 and 360 / 45 = 8.
  d->_sphere = kwDebugSphere::make({1, 2, 3}, 4.0f, {90, -90}, {0, 360}, 45.0f, counting(1.0f), {1, 1, 0, 1});
  d->_triangle = kwDebugTriangle{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  d->_cylinder = kwDebugCylinder::make({0, 0, 0}, {0, 5, 0}, 1.0f, 2.0f, counting(20.0f), {0, 180}, 30.0f,
                                       {0.5f, 0.5f, 0.5f, 1});
  d->_box = kwDebugAABox({-1, -2, -3}, {1, 2, 3}, counting(40.0f), {1, 0, 1, 1});
  d->_frustum._view = counting(60.0f);
  d->_frustum._proj = counting(80.0f);
  d->_frustum._color = Math::kwVec4f(0, 1, 1, 1);
  d->_star = kwDebugStar{{9, 8, 7}, 0.5f, {1, 1, 1, 0.5f}};
  d->_orientation._v0 = Math::kwVec3f(3, 2, 1);
  d->_orientation._transform = counting(100.0f);
  d->_orientation._length = 2.0f;
}

// Every member of every record equal, byte for byte (the records' padding
// is not compared). The object's record fields place their members at
// offsets in the object.
bool sameRecords(const DebugRecords* a, const DebugRecords* b) {
  // The class description of a also serves to read b, so both must be of the same class.
  Core::kwMetaObject* meta = a->getMeta();
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    auto* field = dynamic_cast<Core::kwCompoundMetaField*>(meta->getMetaField(i));
    // Fields that are not compound, such as those a base class may bring, are passed over and do
    // not count as a difference.
    if (field == nullptr) continue;
    for (int m = 0; m < field->getMemberCount(); ++m) {
      kwMetaField* member = field->getMember(m);
      // A byte comparison is stricter than comparing floats: 0.0 and -0.0 would differ, so
      // printing, parsing and saving must bring each value back bit for bit.
      if (std::memcmp(reinterpret_cast<const char*>(a) + member->_offset,
                      reinterpret_cast<const char*>(b) + member->_offset, member->getTypeSize()) != 0) {
        ADD_FAILURE() << field->_fieldName.c_str() << "." << member->_fieldName.c_str() << " differs";
        return false;
      }
    }
  }
  return true;
}

class DebugRecordKinds : public Attrs::AttrTest {
 protected:
  void TearDown() override {
    Core::kwObjectRelease(loaded);
    AttrTest::TearDown();
  }
  // Writes the object through a temporary directory into a file whose format the extension
  // chooses, loads that file into a new directory and returns the first object of type T. The
  // result belongs to the loaded directory, so the caller does not release it.
  template <class T>
  T* roundTrip(Core::kwObject* object, const char* extension) {
    auto* out =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    out->addObject(object, nullptr, "object");
    const std::string file = std::string("ram:/debug_records.") + extension;
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    EXPECT_NE(saver, nullptr);
    // Without a saver the failure is already recorded; the guard only avoids a call through a null
    // pointer, and the load below is still tried.
    if (saver != nullptr) {
      EXPECT_EQ(saver->write(out, file.c_str(), nullptr), 0);
    }
    Core::kwObjectRelease(out);
    // Ends the life of whatever the previous round trip returned.
    Core::kwObjectRelease(loaded);
    loaded =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    EXPECT_EQ(loaded->load(file.c_str(), Core::kBlocking, nullptr), 0);
    EXPECT_EQ(loaded->getLostObjectCount(), 0);
    return static_cast<T*>(loaded->getObjectByType(T::getClassMetaSafe(), 0));
  }
  // Compares addresses, not names, so only the very instance that was registered is found; -1
  // means it is not in the list.
  static int registeredIndex(const kwMetaField* field) {
    auto& fields = kwMetaField::getRegisteredMetaFields();
    for (int i = 0; i < fields.getCount(); ++i) {
      if (fields[i] == field) return i;
    }
    return -1;
  }
  Core::kwObjectDirectory* loaded = nullptr;
};

// Each kind: one generic instance, registered once at its type index, the
// record's members in order at their offsets, the record's size, and a
// file form of the members' own sizes (no host padding).
TEST_F(DebugRecordKinds, EachKindDescribesItsRecordMemberByMember) {
  struct Kind {
    kwMetaField* (*generic)();
    Core::kwMetaObject* (*meta)();
    int size;
    std::vector<const char*> members;
    int rawSize;
  };
  const Kind kinds[] = {
      {&kwDebugGeometryParamsMetaField::getGenericMetaFieldSafe, &kwDebugGeometryParamsMetaField::getClassMetaSafe,
       int(sizeof(kwDebugGeometryParams)), {"_numFrames", "_zTest"}, 8},
      {&kwDebugLineMetaField::getGenericMetaFieldSafe, &kwDebugLineMetaField::getClassMetaSafe,
       int(sizeof(kwDebugLine)), {"_v0", "_v1", "_color0", "_color1"}, 56},
      {&kwDebugCircleMetaField::getGenericMetaFieldSafe, &kwDebugCircleMetaField::getClassMetaSafe,
       int(sizeof(kwDebugCircle)), {"_center", "_radius", "_axis", "_color"}, 44},
      {&kwDebugSphereMetaField::getGenericMetaFieldSafe, &kwDebugSphereMetaField::getClassMetaSafe,
       int(sizeof(kwDebugSphere)),
       {"_center", "_radius", "_elevationRangeDegrees", "_elevationSegments", "_azimuthRangeDegrees",
        "_azimuthSegments", "_color", "_matrix"},
       120},
      {&kwDebugTriangleMetaField::getGenericMetaFieldSafe, &kwDebugTriangleMetaField::getClassMetaSafe,
       int(sizeof(kwDebugTriangle)), {"_v0", "_v1", "_v2", "_color0", "_color1", "_color2"}, 84},
      {&kwDebugCylinderMetaField::getGenericMetaFieldSafe, &kwDebugCylinderMetaField::getClassMetaSafe,
       int(sizeof(kwDebugCylinder)),
       {"_v0", "_v1", "_radius0", "_radius1", "_rangeDegrees", "_segments", "_color", "_matrix"}, 124},
      {&kwDebugAABoxMetaField::getGenericMetaFieldSafe, &kwDebugAABoxMetaField::getClassMetaSafe,
       int(sizeof(kwDebugAABox)), {"_min", "_max", "_transform", "_color"}, 104},
      {&kwDebugFrustumMetaField::getGenericMetaFieldSafe, &kwDebugFrustumMetaField::getClassMetaSafe,
       int(sizeof(kwDebugFrustum)), {"_view", "_proj", "_color"}, 144},
      {&kwDebugStarMetaField::getGenericMetaFieldSafe, &kwDebugStarMetaField::getClassMetaSafe,
       int(sizeof(kwDebugStar)), {"_center", "_radius", "_color"}, 32},
      {&kwDebugOrientationMetaField::getGenericMetaFieldSafe, &kwDebugOrientationMetaField::getClassMetaSafe,
       int(sizeof(kwDebugOrientation)), {"_v0", "_transform", "_length"}, 80},
  };
  for (const Kind& k : kinds) {
    kwMetaField* generic = k.generic();
    ASSERT_NE(generic, nullptr);
    SCOPED_TRACE(generic->getMeta()->getName().c_str());
    EXPECT_EQ(generic->_typeIndex, registeredIndex(generic));
    k.meta();  // registering again makes no second instance
    EXPECT_EQ(k.generic(), generic);
    auto* compound = static_cast<Core::kwCompoundMetaField*>(generic);
    EXPECT_EQ(compound->getTypeSize(), k.size);
    ASSERT_EQ(compound->getMemberCount(), static_cast<int>(k.members.size()));
    // Holds the end of the previous member. A member may start later than that, where alignment
    // leaves a gap, but not earlier, so overlap and wrong order both fail.
    int end = 0;
    for (int i = 0; i < compound->getMemberCount(); ++i) {
      kwMetaField* member = compound->getMember(i);
      EXPECT_STREQ(member->_fieldName.c_str(), k.members[i]);
      EXPECT_GE(member->_offset, end) << "members in record order";
      end = member->_offset + member->getTypeSize();
    }
    EXPECT_LE(end, k.size);
    EXPECT_EQ(compound->getRawSize(), k.rawSize) << "each member at its own size";
  }
  auto* sphere = static_cast<Core::kwCompoundMetaField*>(kwDebugSphereMetaField::getGenericMetaFieldSafe());
  // The order check above would accept a gap that is too large, so two members are also held
  // against offsetof. The matrix is the last member, after the colour.
  EXPECT_EQ(sphere->getMember(7)->_offset, offsetof(kwDebugSphere, _matrix));
  EXPECT_EQ(sphere->getMember(5)->_offset, offsetof(kwDebugSphere, _azimuthSegments));
}

TEST_F(DebugRecordKinds, ARecordFieldIsPrintedParsedAndKeptByBothFileFormats) {
  auto* records = Attrs::make<DebugRecords>();
  ASSERT_NE(records, nullptr);
  fill(records);
  Core::kwMetaObject* meta = records->getMeta();
  // The line prints its four members in order, each as its kind prints it.
  kwMetaField* lineField = meta->getMetaFieldByName("_line");
  ASSERT_NE(lineField, nullptr);
  EXPECT_EQ(lineField->getMeta(), kwDebugLineMetaField::getClassMetaSafe());
  Core::kwStringRef printed;
  lineField->valueToString(printed, &records->_line, nullptr);
  std::string text = printed.c_str();
  auto* line = static_cast<Core::kwCompoundMetaField*>(kwDebugLineMetaField::getGenericMetaFieldSafe());
  std::string expected = "{ ";
  // The expected text is built from the members' own generic fields, so the test fixes only the
  // framing, braces and single spaces, and not how a vector or colour is written.
  const void* members[] = {&records->_line._v0, &records->_line._v1, &records->_line._color0, &records->_line._color1};
  for (int i = 0; i < 4; ++i) {
    Core::kwStringRef part;
    line->getMember(i)->getGenericMetaField()->valueToString(part, members[i], nullptr);
    expected += std::string(part.c_str()) + " ";
  }
  expected += "}";
  EXPECT_EQ(text, expected);

  // Every kind's text parses back into the same record.
  auto* parsed = Attrs::make<DebugRecords>();
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (dynamic_cast<Core::kwCompoundMetaField*>(field) == nullptr) continue;
    SCOPED_TRACE(field->_fieldName.c_str());
    Core::kwStringRef value;
    // valueToString and parseValue take the address of the value and not of the object, so the
    // field's offset is added first; for the line above, &records->_line is that same kind of
    // address.
    field->valueToString(value, reinterpret_cast<char*>(records) + field->_offset, nullptr);
    EXPECT_GT(field->parseValue(reinterpret_cast<char*>(parsed) + field->_offset, value.c_str(), nullptr), 0);
  }
  EXPECT_TRUE(sameRecords(records, parsed));
  parsed->release();

  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* back = roundTrip<DebugRecords>(records, extension);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(sameRecords(records, back));
    EXPECT_EQ(back->_sphere._elevationSegments, 4);
    EXPECT_EQ(back->_cylinder._matrix.m[3][3], 35.0f);
    EXPECT_TRUE(back->_params._zTest);
  }
  records->release();
}

TEST_F(DebugRecordKinds, PrimitivesAndTheManagerCarryTheirRegisteredDefaults) {
  // This fixture does not register these classes in SetUp, so the test does it before making a
  // primitive or a manager.
  Gfx::kwRegisterStartupGraphicsClasses();
  Sg::kwVCProcGeometryBuilder::getClassMetaSafe();
  auto* primitive = Attrs::make<kwDebugPrimitive>();
  ASSERT_NE(primitive, nullptr);
  EXPECT_EQ(primitive->_primType, Gfx::KW_GFX_DRAW_TRIANGLES) << "triangles unless changed";
  EXPECT_EQ(primitive->_framesRemaining, 0);
  EXPECT_EQ(primitive->_positions.getMemory().getMemoryPool(), primitive->getMemoryPool())
      << "the vectors take storage from the primitive's own pool";
  EXPECT_EQ(primitive->_colors.getMemory().getMemoryPool(), primitive->getMemoryPool());
  primitive->_primType = Gfx::KW_GFX_DRAW_LINES;
  primitive->_framesRemaining = 4;
  // add() appends one position and one packed colour, so the two vectors stay equally long; the
  // loop below expects two of each after loading.
  primitive->add(Math::kwVec3f(1, 2, 3), 0xFF0000FFu);
  primitive->add(Math::kwVec3f(4, 5, 6), 0xFFFFFFFFu);
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* back = roundTrip<kwDebugPrimitive>(primitive, extension);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_primType, Gfx::KW_GFX_DRAW_LINES);
    EXPECT_EQ(back->_framesRemaining, 4);
    ASSERT_EQ(back->_positions.getCount(), 2);
    EXPECT_EQ(back->_positions[1].z, 6.0f);
    ASSERT_EQ(back->_colors.getCount(), 2);
    EXPECT_EQ(back->_colors[0], 0xFF0000FFu);
  }
  primitive->release();

  auto* manager = Attrs::make<kwDebugGeometryManager>();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->_maximumVertexCount, 131072);
  EXPECT_EQ(manager->_initialPrimitivePoolSize, 256u);
  EXPECT_EQ(manager->_vertexCount, 0);
  EXPECT_FALSE(manager->_active);
  EXPECT_EQ(manager->_primPool, nullptr) << "made by activate";
  // Index 0 serves primitives without the depth test and index 1 those with it. Lists, models and
  // geometries exist from creation, whereas the primitive pool waits for activate().
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(manager->_primLists[i], nullptr);
    ASSERT_NE(manager->_model[i], nullptr);
    ASSERT_NE(manager->_geometry[i], nullptr);
  }
  ASSERT_NE(manager->_pgbTris, nullptr);
  ASSERT_NE(manager->_shader, nullptr);
  kwMetaField* pool = manager->getMeta()->getMetaFieldByName("_runtimeAllocationPool");
  ASSERT_NE(pool, nullptr);
  EXPECT_FALSE(pool->isPersistent()) << "a memory pool is never read from a file";
  EXPECT_EQ(static_cast<Core::kwObjectRefMetaField*>(pool)->_metaObject, Core::kwMemoryPool::getClassMetaSafe());
  // Not counted: the manager's pointer does not keep the pool alive.
  EXPECT_FALSE(static_cast<Core::kwObjectRefMetaField*>(pool)->_refCounted);
  // Values other than the defaults of 131072 and 256, so a manager that ignored the file would be
  // noticed.
  manager->_maximumVertexCount = 1000;
  manager->_initialPrimitivePoolSize = 8;
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* back = roundTrip<kwDebugGeometryManager>(manager, extension);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_maximumVertexCount, 1000);
    EXPECT_EQ(back->_initialPrimitivePoolSize, 8u);
    EXPECT_EQ(back->_runtimeAllocationPool, nullptr);
    ASSERT_NE(back->_primLists[1], nullptr);
    ASSERT_NE(back->_model[0], nullptr);
  }
  // Activation sizes both queues for 128 primitives and the pool for the
  // initial count, in the "Geometry" pool.
  manager->activate(nullptr, nullptr);
  EXPECT_EQ(manager->_primLists[0]->getCapacity(), 128);
  EXPECT_EQ(manager->_primLists[1]->getCapacity(), 128);
  ASSERT_NE(manager->_primPool, nullptr);
  // Follows the count of 8 set above and not the default 256, whereas the queues still get room
  // for 128 with so small a count.
  EXPECT_EQ(manager->_primPool->_capacity, 8);
  EXPECT_EQ(manager->_runtimeAllocationPool, Core::kwGetMemoryPool(Core::kwPoolIdGeometry));
  manager->release();
}

// Records made without arguments: opaque white, identity matrices, unit
// circles and stars, full ranges for spheres and cylinders.
TEST(DebugRecords, RecordsMadeWithoutArgumentsAreWhiteAndWhole) {
  // The records are plain values and need no fixture or device. Exact comparison works here
  // because 0 and 1 have exact float forms.
  auto isWhite = [](const Math::kwVec4f& c) { return c.x == 1 && c.y == 1 && c.z == 1 && c.w == 1; };
  auto isIdentity = [](const Math::kwMatrix44f& m) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
      }
    }
    return true;
  };
  const kwDebugLine line;
  EXPECT_TRUE(isWhite(line._color0) && isWhite(line._color1));
  const kwDebugCircle circle;
  EXPECT_EQ(circle._radius, 1.0f);
  EXPECT_EQ(circle._axis.z, 1.0f);
  EXPECT_TRUE(isWhite(circle._color));
  const kwDebugSphere sphere;
  // Unlike the circle and the star, a sphere starts with radius 0, so it has no extent until one
  // is set.
  EXPECT_EQ(sphere._radius, 0.0f);
  EXPECT_EQ(sphere._elevationRangeDegrees.x, -90.0f);
  EXPECT_EQ(sphere._elevationRangeDegrees.y, 90.0f);
  // 12 and 24 segments match a step of 15 degrees over the default ranges: 180 / 15 and 360 / 15.
  EXPECT_EQ(sphere._elevationSegments, 12);
  EXPECT_EQ(sphere._azimuthRangeDegrees.y, 360.0f);
  EXPECT_EQ(sphere._azimuthSegments, 24);
  EXPECT_TRUE(isWhite(sphere._color) && isIdentity(sphere._matrix));
  const kwDebugCylinder cylinder;
  EXPECT_EQ(cylinder._rangeDegrees.x, 0.0f);
  EXPECT_EQ(cylinder._rangeDegrees.y, 360.0f);
  EXPECT_EQ(cylinder._segments, 24);
  EXPECT_TRUE(isWhite(cylinder._color) && isIdentity(cylinder._matrix));
  const kwDebugAABox box;
  EXPECT_TRUE(isWhite(box._color) && isIdentity(box._transform));
  const kwDebugFrustum frustum;
  EXPECT_TRUE(isWhite(frustum._color) && isIdentity(frustum._view) && isIdentity(frustum._proj));
  const kwDebugStar star;
  EXPECT_EQ(star._radius, 1.0f);
  EXPECT_TRUE(isWhite(star._color));
  const kwDebugOrientation orientation;
  EXPECT_EQ(orientation._length, 1.0f);
  EXPECT_TRUE(isIdentity(orientation._transform));
}

TEST_F(DebugRecordKinds, PrimitiveListsAndEmptyPoolsComeBackFromFiles) {
  auto* list = Attrs::make<kwDebugPrimitiveList>();
  auto* primitive = Attrs::make<kwDebugPrimitive>();
  // Differs from the default of 0, so the value read back must come from the file.
  primitive->_framesRemaining = 2;
  list->append(primitive);
  auto* pool = Attrs::make<kwDebugPrimitivePool>();
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* l = roundTrip<kwDebugPrimitiveList>(list, extension);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->getCount(), 1);
    EXPECT_EQ(l->getAt(0)->_framesRemaining, 2);
    EXPECT_EQ(l->getAt(0)->_primType, Gfx::KW_GFX_DRAW_TRIANGLES);
    // This second round trip releases the directory that l belongs to, so l must not be used after
    // this line.
    EXPECT_NE(roundTrip<kwDebugPrimitivePool>(pool, extension), nullptr);
  }
  pool->release();
  primitive->release();
  list->release();
}

}  // namespace
}  // namespace Render
