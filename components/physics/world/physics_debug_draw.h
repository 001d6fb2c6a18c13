#pragma once

#include <LinearMath/btIDebugDraw.h>

#include "math/matrix44.h"
#include "math/vec3.h"
#include "math/vec4.h"

namespace Render {
struct kwDebugLine;
}

// The physics world's debug drawer: Bullet's lines (physics units) become
// debug lines of the render context (engine units) for the current frame.
//
// At most kLineBudget lines a frame are accepted; lines beyond the draw
// distance from the main camera's eye, or wholly outside its view volume,
// are dropped before they count, and the yellow of disabled objects is never
// drawn. The draw distance adapts: 2.5 % shorter per frame while the budget
// was used up, 2.5 % longer otherwise, within 1 and 1000000 engine units.
class PhysicsDebugDraw : public btIDebugDraw {
 public:
  static constexpr int kLineBudget = 4096;

  PhysicsDebugDraw();
  ~PhysicsDebugDraw() override;

  // The frame's start: adapts the distance, forgets the count, takes the
  // eye and view volume of the camera "main" (the old ones stay without it).
  void beginFrame();

  void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
  void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
  void reportErrorWarning(const char*) override {}
  void draw3dText(const btVector3&, const char*) override {}
  void setDebugMode(int mode) override { _debugMode = mode; }
  int getDebugMode() const override { return _debugMode; }

  // The camera the lines are judged against (beginFrame sets it from the
  // render context's "main").
  void setView(const Math::kwVec3f& eye, const Math::kwMatrix44f& viewProjection);

  int getLinesDrawn() const { return _linesDrawn; }
  float getDrawDistance() const { return _drawDistance; }
  void setDrawDistance(float distance) { _drawDistance = distance; }

 protected:
  // Hands an accepted line on (to the render context's debug geometry for
  // this frame; nowhere without a render context).
  virtual void queueLine(const Render::kwDebugLine& line);

 private:
  int _debugMode = DBG_DrawWireframe;
  int _linesDrawn = 0;
  float _drawDistance = 1000.0f;  // engine units
  Math::kwVec3f _eye{0.0f, 0.0f, 0.0f};
  Math::kwMatrix44f _viewProjection;
};

// Whether the box (engine units) lies at least partly in the view volume of
// the row-vector view-projection matrix.
bool isBoxInView(const Math::kwMatrix44f& viewProjection, const Math::kwVec3f& min, const Math::kwVec3f& max);
