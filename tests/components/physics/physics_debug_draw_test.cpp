/*
 * Sends lines through PhysicsDebugDraw::drawLine and checks which ones reach queueLine, overridden
 * here to store them. A line can be dropped for its colour, its distance, the view volume or a
 * full budget; beginFrame resets the count and adapts the draw distance to how the last frame
 * went.
 */
#include <gtest/gtest.h>

#include <vector>

#include "components/physics/world/physics_debug_draw.h"
#include "components/physics/world/physics_interop.h"
#include "render/debug/debug_records.h"

namespace {

// Keeps what the drawer hands on.
class RecordingDraw : public PhysicsDebugDraw {
 public:
  std::vector<Render::kwDebugLine> lines;

 protected:
  void queueLine(const Render::kwDebugLine& line) override { lines.push_back(line); }
};

const btVector3 kWhite(1, 1, 1);

// A short line at an engine position.
void lineAt(PhysicsDebugDraw& draw, float x, const btVector3& color = kWhite) {
  // drawLine takes physics units, so engine positions are scaled up front and should come back
  // unscaled in the recorded line.
  const float p = PhysicsInteropt::_scale;
  draw.drawLine(btVector3(x * p, 0, 0), btVector3((x + 1) * p, 0, 0), color);
}

TEST(PhysicsDebugDraw, TheBudgetKeepsTheFirst4096LinesAndTheDistanceAdapts) {
  RecordingDraw draw;
  EXPECT_EQ(draw.getDebugMode(), btIDebugDraw::DBG_DrawWireframe);
  // Positions stay within 100, well inside the distance of 1000, so the 904 missing lines are due
  // to the budget alone.
  for (int i = 0; i < 5000; ++i) lineAt(draw, static_cast<float>(i % 100));
  EXPECT_EQ(draw.getLinesDrawn(), PhysicsDebugDraw::kLineBudget);
  EXPECT_EQ(draw.lines.size(), 4096u);
  // The lines are in engine units, one colour at both ends.
  EXPECT_NEAR(draw.lines[3]._v0.x, 3.0f, 1e-4f);
  EXPECT_EQ(draw.lines[3]._color1.x, 1.0f);
  draw.beginFrame();
  EXPECT_FLOAT_EQ(draw.getDrawDistance(), 1000.0f * 0.975f);
  EXPECT_EQ(draw.getLinesDrawn(), 0);
  draw.beginFrame();
  EXPECT_FLOAT_EQ(draw.getDrawDistance(), 1000.0f * 0.975f * 1.025f);
  // Within 1 and 1000000.
  draw.setDrawDistance(1.0f);
  // A full budget would shrink 1 to 0.975, so the lower limit has to hold it at 1.
  for (int i = 0; i < 4096; ++i) draw.drawLine(btVector3(0, 0, 0), btVector3(0, 0, 0), kWhite);
  draw.beginFrame();
  EXPECT_EQ(draw.getDrawDistance(), 1.0f);
  draw.setDrawDistance(999999.0f);
  // No lines were drawn, so the distance grows: 999999 * 1.025 exceeds the upper limit and is cut
  // to it.
  draw.beginFrame();
  EXPECT_EQ(draw.getDrawDistance(), 1000000.0f);
}

TEST(PhysicsDebugDraw, YellowFarAndOffScreenLinesAreDropped) {
  RecordingDraw draw;
  lineAt(draw, 0, btVector3(1, 1, 0));
  EXPECT_EQ(draw.getLinesDrawn(), 0) << "the yellow of disabled objects";
  btVector3 yellowish(1, 1, 0);
  // The fourth component counts in the colour match: with w at 0.5 instead of 0, this yellow is
  // kept.
  yellowish.setW(0.5f);
  lineAt(draw, 0, yellowish);
  lineAt(draw, 0, btVector3(1, 0.9f, 0));
  EXPECT_EQ(draw.getLinesDrawn(), 2);
  lineAt(draw, 2000);
  EXPECT_EQ(draw.getLinesDrawn(), 2) << "beyond the draw distance";
  // A view volume of [-1, 1] on every axis.
  Math::kwMatrix44f identity;
  identity.makeIdentity();
  draw.setView(Math::kwVec3f(0, 0, 0), identity);
  lineAt(draw, 0);
  // Position 5 is well within the draw distance, so only the view volume can reject this line.
  lineAt(draw, 5);
  EXPECT_EQ(draw.getLinesDrawn(), 3) << "only the line inside the view";
}

}  // namespace
