/*
 * Keeps one sprite and one text alive between frames and queues a debug line each frame, all
 * through the render context found at the time of the call. The frame function creates whichever
 * of the two is still absent. The release function destroys both and forgets them, so a later
 * frame call would make them anew.
 */
#include "game/program/hud_layer.h"

#include "math/vec2.h"
#include "math/vec4.h"
#include "render/context/render_context.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/sprite/sprite_manager.h"
#include "render/text/text_manager.h"

namespace GameProgram {

namespace {

Render::kwSprite* gSprite = nullptr;
Render::kwText* gText = nullptr;

}  // namespace

void hudFrame() {
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  if (context == nullptr) return;
  // The pointer stays null when creation fails, so the next frame tries again; once set, the
  // sprite is left as it is. Its rectangle measures 10 by 10, from 2 to 12 across and from 34 to
  // 44 down.
  if (gSprite == nullptr) {
    gSprite = context->createSprite();
    if (gSprite != nullptr) {
      gSprite->_modelClass = Core::kwStringRef("hud");
      gSprite->setRect(Math::kwVec2f(2.0f, 34.0f), Math::kwVec2f(12.0f, 44.0f));
      gSprite->setColor(Math::kwVec4uc(255, 0, 0, 255));
      gSprite->_hidden = false;
    }
  }
  if (gText == nullptr) {
    gText = context->createText();
    if (gText != nullptr) {
      gText->_modelClass = Core::kwStringRef("hud");
      // Right of the debug menu bar (0, 0 to 98, 26).
      gText->_position = Math::kwVec2f(110.0f, 2.0f);
      gText->_color = Math::kwVec4uc(255, 255, 255, 255);
      gText->setString("Hi");
      gText->_hidden = false;
    }
  }
  if (Render::kwDebugGeometryManager* debug = context->getDebugGeometryManager()) {
    Render::kwDebugLine line;
    line._v0 = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    line._v1 = Math::kwVec3f(0.0f, 0.0f, 2.5f);
    line._color0 = Math::kwVec4f(0.0f, 1.0f, 0.0f, 1.0f);
    line._color1 = Math::kwVec4f(0.0f, 1.0f, 0.0f, 1.0f);
    debug->addLine(line, nullptr);
  }
}

void hudRelease() {
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  if (context != nullptr) {
    if (gSprite != nullptr) {
      gSprite->_modelClass.clear();
      context->destroySprite(gSprite);
    }
    if (gText != nullptr) {
      gText->_modelClass.clear();
      gText->setString("");
      context->destroyText(gText);
    }
  }
  // Cleared even without a context, so a second call finds nothing to destroy.
  gSprite = nullptr;
  gText = nullptr;
}

}  // namespace GameProgram
