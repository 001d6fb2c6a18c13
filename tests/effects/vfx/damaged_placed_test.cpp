#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "core/io/objects/object_stream_manager.h"
#include "tests/effects/vfx/vfx_placed_fixture.h"
#include "tests/support/report_capture.h"

// Damaged placed-family files, as the effect fuzz target plays them (its
// seeds): a model whose file is missing, a motion path that is not found,
// a sprite of not-a-number sizes and outline, a trail of no length, and a
// sub-effect that spawns its own effect. They load, play and end without a
// vertex, with the trail reported once, and leave nothing in the pools.

namespace {

using namespace Vfx;
using VfxTest::seed;

class DamagedPlaced : public VfxTest::PlacedFixture {
 protected:
  void TearDown() override {
    if (directory != nullptr) {
      Core::kwObjectStreamManager::getInstance()->unload(directory);
      Core::kwObjectReleaseAndClear(directory);
    }
    VfxTest::PlacedFixture::TearDown();
  }
  // The seed's effect, loaded from the memory device as the game loads
  // files (its objects' handles bound under the file's name).
  kwVfxEffect* effectOfSeed(const char* name) {
    const std::string text = seed(name);
    EXPECT_FALSE(text.empty()) << name;
    writeFile("ram:/damaged_placed.kwx", text);
    directory = Core::kwObjectStreamManager::getInstance()->load("ram:/damaged_placed.kwx", Core::kBlocking, nullptr);
    EXPECT_NE(directory, nullptr) << name;
    if (directory == nullptr) return nullptr;
    return static_cast<kwVfxEffect*>(directory->getObjectByType(kwVfxEffect::getClassMetaSafe(), 0));
  }
  static int cannotPlay(const Core::kwReportCapture& reports, const char* kind) {
    int n = 0;
    for (const Core::kwReportCapture::Report& r : reports.reports()) {
      n += r.text.find("cannot play") != std::string::npos && r.text.find(kind) != std::string::npos;
    }
    return n;
  }
  Core::kwObjectDirectory* directory = nullptr;
};

TEST_F(DamagedPlaced, MissingFilesNaNSizesAndATrailOfNoLengthMoveButDrawNothing) {
  kwVfxEffect* effect = effectOfSeed("text_placed_damaged");
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->getCount(), 4);
  EXPECT_TRUE(effect->getAt(0)->isOfType(kwVfxModelData::getClassMetaSafe()));
  EXPECT_TRUE(effect->getAt(3)->isOfType(kwVfxTrailData::getClassMetaSafe()));
  auto* pathData = static_cast<kwVfxPlacedPrimitiveData*>(effect->getAt(1));
  EXPECT_TRUE(pathData->_motionPath.isNull()) << "the path left empty";
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    start(keep(VfxTest::smallBudget()), fixed);
    camera(Math::kwVec3f(0.0f, -10.0f, 2.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f), /*perspective=*/true);
    Core::kwReportCapture reports;
    Core::kwHandle handle = spawnOn(effect, boltAt(Math::kwVec3f(0.0f, 0.0f, 0.0f)));
    int written = 0;
    for (int f = 0; f < 30; ++f) {
      builder()->clear();
      frame(1.0f / 30.0f);
      written += writtenVertices();
    }
    EXPECT_EQ(written, 0) << "no vertex from a sprite of no size or a trail of no length";
    ASSERT_NE(spawned(handle), nullptr);
    ASSERT_EQ(spawned(handle)->getCount(), 4) << "every primitive started";
    // The model without its file and the placed data without its path
    // still move their instances (by their velocities, along z and x).
    kwVfxPrimitive* model = primitiveOf(handle, 0);
    kwVfxPrimitive* lost = primitiveOf(handle, 1);
    ASSERT_GT(model->_instances->getCount(), 0);
    ASSERT_GT(lost->_instances->getCount(), 0);
    EXPECT_EQ(static_cast<kwVfxModel*>(model)->_modelRoot, nullptr);
    EXPECT_GT(instanceOf(model, 0)->_position.z, 0.0f);
    EXPECT_GT(instanceOf(lost, 0)->_position.x, 0.0f);
    EXPECT_GT(primitiveOf(handle, 2)->_instances->getCount(), 0) << "the sprites live without vertices";
    // The trail is reported once, however often it is spawned.
    Core::kwHandle again = spawnOn(effect, boltAt(Math::kwVec3f(1.0f, 0.0f, 0.0f)));
    frame(1.0f / 30.0f);
    EXPECT_EQ(cannotPlay(reports, "kwVfxTrailData"), 1);
    EXPECT_EQ(cannotPlay(reports, "in 'ram:/damaged_placed.kwx'"), 1) << "the report names the effect's file";
    manager->killSpawnedEffect(handle, 1);
    manager->killSpawnedEffect(again, 1);
    frame(1.0f / 30.0f);
    EXPECT_EQ(VfxTest::leftInPools(manager), nullptr);
  }
}

TEST_F(DamagedPlaced, AnEffectThatSpawnsItselfFromAFileEndsItsFrameAtThePools) {
  kwVfxEffect* effect = effectOfSeed("text_subeffect_self");
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->getCount(), 1);
  ASSERT_TRUE(effect->getAt(0)->isOfType(kwVfxSubEffectData::getClassMetaSafe()));
  ASSERT_EQ(static_cast<kwVfxSubEffectData*>(effect->getAt(0))->_effect.getObject(), effect) << "its own effect";
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    Vfx::kwVfxBudget* budget = keep(VfxTest::smallBudget());
    start(budget, fixed);
    Core::kwReportCapture reports;
    Core::kwHandle handle;
    Math::kwMatrix44f at;
    at.makeIdentity();
    manager->spawnEffectAt(handle, effect, at, 0xFFFF);
    // Children spawn children until the pool of spawned effects is taken;
    // the frame ends, and so do the next ones.
    frame(1.0f / 30.0f);
    EXPECT_TRUE(manager->_outOfMemory);
    EXPECT_EQ(manager->_effects->getCount(), static_cast<int>(budget->_spawnedEffectPoolCapacity));
    for (int f = 1; f < 30; ++f) {
      frame(1.0f / 30.0f);
      ASSERT_LE(manager->_effects->getCount(), static_cast<int>(budget->_spawnedEffectPoolCapacity));
    }
    int said = 0;
    for (const Core::kwReportCapture::Report& r : reports.reports()) {
      said += r.text.find("raise the count \"_spawnedEffectPoolCapacity\"") != std::string::npos;
    }
    EXPECT_EQ(said, 1) << "the exhausted pool said once over 30 frames";
    for (int i = 0; i < manager->_effects->getCount(); ++i) manager->_effects->getAt(i)->_flagStorage |= kVfxHardKilled;
    frame(1.0f / 30.0f);
    EXPECT_EQ(VfxTest::leftInPools(manager), nullptr);
  }
}

}  // namespace
