#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/effects/vfx/vfx_line_family_fixture.h"

// Effect files of the line family and the decal with damaged values (NaN,
// infinite and huge widths, offsets, drags, handles, arcs and radii; data
// missing its spawn locations): they load, play and end with every vertex
// finite and inside its helper, the data that cannot start reported once,
// nothing left in the pools. The files are the effect fuzz target's seeds.

namespace {

using namespace Vfx;
using VfxTest::seed;

class DamagedKinds : public VfxTest::LineFamilyFixture {};

TEST_F(DamagedKinds, PlayWithFiniteVerticesInsideTheirHelpersAndLeaveNothingBehind) {
  struct File {
    const char* name;
    Core::kwMetaObject* kind;
    int started;  // primitives that start (a decal read from a file always has its spawn location)
  };
  const File files[] = {{"text_line_damaged", kwVfxLineData::getClassMetaSafe(), 1},
                        {"text_bezier_damaged", kwVfxBezierData::getClassMetaSafe(), 1},
                        {"text_cylinder_damaged", kwVfxCylinderData::getClassMetaSafe(), 1},
                        {"text_decal_damaged", kwVfxDecalData::getClassMetaSafe(), 2}};
  for (const File& file : files) {
    SCOPED_TRACE(file.name);
    const std::string text = seed(file.name);
    ASSERT_FALSE(text.empty());
    writeFile("ram:/damaged.kwx", text);
    Core::kwObjectDirectory* directory = load("ram:/damaged.kwx");
    ASSERT_NE(directory, nullptr);
    keep(directory);
    auto* effect = static_cast<kwVfxEffect*>(directory->getObjectByType(kwVfxEffect::getClassMetaSafe(), 0));
    ASSERT_NE(effect, nullptr);
    ASSERT_GT(effect->getCount(), 0);
    EXPECT_TRUE(effect->getAt(0)->isOfType(file.kind));
    startWithCamera();
    Core::kwReportCapture reports;
    Core::kwHandle h;
    manager->spawnEffect(h, effect, nullptr, nullptr, 0xFFFF);
    int written = 0;
    for (int f = 0; f < 30; ++f) {
      builder()->clear();
      frame(1.0f / 30.0f);
      if (f == 0) {
        ASSERT_NE(spawned(h), nullptr);
        EXPECT_EQ(spawned(h)->getCount(), file.started);
      }
      for (const VfxTest::RecordingBuilder::Batch& b : builder()->batches) {
        EXPECT_LE(b.written, b.vertexCount);
        written += b.written;
      }
      for (const std::vector<VfxTest::RecordedVertex>& helper : helpers()) {
        for (const VfxTest::RecordedVertex& v : helper) {
          ASSERT_TRUE(std::isfinite(v.p.x) && std::isfinite(v.p.y) && std::isfinite(v.p.z)) << "frame " << f;
        }
      }
    }
    // A data object that cannot start says so once, however often it is
    // spawned.
    Core::kwHandle again;
    manager->spawnEffect(again, effect, nullptr, nullptr, 0xFFFF);
    frame();
    int refused = 0;
    for (const Core::kwReportCapture::Report& r : reports.reports()) {
      refused += r.text.find("cannot play") != std::string::npos;
    }
    EXPECT_EQ(refused, effect->getCount() - file.started);
    manager->killSpawnedEffect(h, 1);
    manager->killSpawnedEffect(again, 1);
    frame();
    EXPECT_EQ(VfxTest::leftInPools(manager), nullptr);
    (void)written;
  }
}

}  // namespace
