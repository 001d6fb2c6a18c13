// One UI update against a plain loop over arrays doing the same work, by
// turns in one process (the best of nine runs of each, in thread processor
// time), reported side by side per frame.
//
// The UI frame: input routing to an active standard menu (four objects
// polling a key event each), 500 widgets under the pointer at random
// depths (each a hit test of its visual, the depth-sorted insertion into the
// click chain and the pierce walk over it), 2,000 visuals (40 panels of 49
// items: cached visibility and opacity, auto-scale, anchors and placement)
// of which a tenth turn dirty each frame, 50 events raised and run
// through the event queue, 200 scenes each playing a looping animation of
// a linear and a Bezier field track on its one visual, and 2,000 2D sprites
// (a tenth of them dirty each frame, so refreshed into their renderer
// sprites: texture rectangle, packed tint, visibility, depth and the box's
// corners on the screen).
//
// The peer: structs in arrays with the same fields, the same placement
// maths (auto-scale factors from the screen and design settings as they
// stand, the Euler rotation scaled by rows, the pivot and anchor, the
// product with the parent's transform), the same hit test (three corners
// transformed, two projections), a sorted insertion into a std::vector and
// the same walk, 50 records queued and completed, the same keyframe
// search, linear and Bezier interpolation (four halvings) and looping wrap,
// and the same quad and colour maths into arrays of plain sprites.
//
// Goal: the UI frame at most twice the peer's ("ratio" of UIFrameByTurns).
//
// The widgets as scripted buttons: the 500 widgets made scripted buttons of
// a script class compiled from C# that derives from the button class and
// overrides nothing; a frame calls each one's update, press, release and
// click hooks (the dispatch's probe for an override, then the empty
// default). The peer: the same four calls on 500 plain objects, made
// through the virtual table (a second class that the compiler cannot rule
// out keeps them virtual). Goal: at most twice the peer ("ratio" of
// ScriptedWidgetsByTurns).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/best_of_turns.h"
#include "bench/virtual_hook_peer.h"
#ifdef KW_BENCH_UI_BUTTONS
#include "tools/cilimport/cil_import.h"
#endif
#include "core/io/core_storage_services.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/core_startup.h"
#include "math/matrix44.h"
#include "render/context/render_context.h"
#include "render/scene/material_classes.h"
#include "render/sprite/sprite_manager.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/runtime.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/values/register_all_types.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/instance/trellis_module.h"
#include "ui/scripted/trellis_scripted_button.h"
#include "ui/scripted/trellis_scripted_common.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual_system.h"

namespace {

constexpr int kPanels = 40;
constexpr int kItems = 49;  // 40 x (1 + 49) = 2,000 visuals
constexpr int kWidgets = 500;
constexpr int kEvents = 50;
constexpr int kAnimScenes = 200;
constexpr int kSprites = 2000;
constexpr float kAnimLength = 2.0f;
// The tracks' keyframes: (time, value); the Bezier pair's handles in
// frames and value units.
constexpr float kLinearKeys[3][2] = {{0.0f, 0.0f}, {1.0f, 100.0f}, {2.0f, 0.0f}};
constexpr float kBezierKeys[2][2] = {{0.0f, 0.0f}, {2.0f, 100.0f}};
constexpr float kBezierOut[2] = {10.0f, 50.0f};
constexpr float kBezierIn[2] = {-10.0f, -50.0f};
constexpr float kStep = 1.0f / 30.0f;
const Math::kwVec3f kPointer(512.0f, 384.0f, 0.0f);

// A plain visual (its build is the base one: nothing of its own).
class BenchVisual : public TrellisVisual {
  KW_CLASS(BenchVisual, TrellisVisual, KW_NO_FIELDS)
  BenchVisual() = default;
};

// A widget under the pointer when its visual's hit test says so.
class BenchWidget : public TrellisScriptedCommon {
  KW_CLASS_MEMBERS(BenchWidget, TrellisScriptedCommon, TrellisScriptedCommon, KW_NO_FIELDS)
  TrellisVisual* getVisual() const override { return visual; }
  bool isMouseInside() override { return visual != nullptr && visual->hitTest(kPointer, false, true); }
  TrellisVisual* visual = nullptr;  // not counted
};

// ---- The UI side ----

struct UISide {
  UISide() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    TrellisModule::registerClasses();
    ui = static_cast<TrellisInstance*>(TrellisInstance::getClassMetaSafe()->createInstance(nullptr));
    ui->initialize(nullptr);
    ui->_visualSystem->_screenWidthMain = 1136.0f;
    ui->_visualSystem->_screenHeightMain = 640.0f;
    ui->setExpectedResolution(1024.0f, 768.0f);
    TrellisVisual::_minAutoscaleAspectRatio = 1.333333f;
    TrellisVisual::_maxAutoscaleAspectRatio = 1.5f;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> depth(0.0f, 1.0f);
    // The menu and its four objects.
    menu = static_cast<TrellisMenu*>(TrellisMenu::getClassMetaSafe()->createInstance(nullptr));
    for (int i = 0; i < 4; ++i) {
      auto* object = static_cast<TrellisFunctional*>(TrellisFunctional::getClassMetaSafe()->createInstance(nullptr));
      auto* key = static_cast<TrellisKeyEvent*>(TrellisKeyEvent::getClassMetaSafe()->createInstance(nullptr));
      key->Key = Trellis::kKeyA;
      key->_successActions =
          static_cast<TrellisFunctionalActionList*>(TrellisFunctionalActionList::getClassMetaSafe()->createInstance(nullptr));
      object->_events->append(key);
      key->release();
      menu->_children->append(object);
      menu->_activeMenuObjectList->append(object);
      object->release();
    }
    menu->adoptChildren();
    Core::kwObjectReplaceRef(ui->_standardActiveMenu, menu);
    ui->_standardActiveMenu = menu;
    // The scene: panels of items; the first 500 items carry the widgets.
    scene = static_cast<TrellisScene*>(TrellisScene::getClassMetaSafe()->createInstance(nullptr));
    scene->_deviceAutoScaleMode = Trellis::kAutoScaleX;
    scene->_width = 1024.0f;
    scene->_height = 768.0f;
    sequence = static_cast<TrellisActionSequence*>(TrellisActionSequence::getClassMetaSafe()->createInstance(nullptr));
    for (int p = 0; p < kPanels; ++p) {
      auto* panel = static_cast<TrellisVisual*>(BenchVisual::getClassMetaSafe()->createInstance(nullptr));
      panel->_xAnchor = Trellis::kXAnchorCenter;
      panel->_yAnchor = Trellis::kYAnchorCenter;
      panel->_xPivot = 0.5f;
      panel->_yPivot = 0.5f;
      panel->_width = 600.0f;
      panel->_height = 400.0f;
      panel->_zRotation = static_cast<float>(p % 3);
      scene->_children->append(panel);
      for (int i = 0; i < kItems; ++i) {
        auto* item = static_cast<TrellisVisual*>(BenchVisual::getClassMetaSafe()->createInstance(nullptr));
        item->_x = static_cast<float>(i % 7 - 3) * 5.0f;
        item->_y = static_cast<float>(i / 7 - 3) * 5.0f;
        item->_width = 400.0f;
        item->_height = 300.0f;
        item->_xAnchor = i % 2 == 0 ? Trellis::kXAnchorCenter : Trellis::kXAnchorPosition;
        item->_yAnchor = Trellis::kYAnchorCenter;
        item->_xPivot = 0.5f;
        item->_yPivot = 0.5f;
        item->_alpha = 0.9f;
        panel->_children->append(item);
        visuals.push_back(item);
        items.push_back(item);
        item->release();
      }
      visuals.push_back(panel);
      panel->release();
    }
    scene->linkChildren();
    for (int i = 0; i < kWidgets; ++i) {
      auto* widget = static_cast<BenchWidget*>(BenchWidget::getClassMetaSafe()->createInstance(nullptr));
      widget->visual = items[static_cast<size_t>(i)];
      widget->visual->_z = depth(random);
      widget->_clicksCanPierce = i != kWidgets - 1;
      ui->addScriptedObject(widget);
      widgets.push_back(widget);
    }
    // The visuals whose authored event runs each frame (an authored, empty
    // sequence).
    for (int i = 0; i < kEvents; ++i) {
      TrellisVisual* v = items[static_cast<size_t>(kWidgets + i)];
      auto* event = static_cast<TrellisVisualEvent*>(
          TrellisVisualEventGameCommunication::getClassMetaSafe()->createInstance(nullptr));
      event->_actionSequence.assignObject(sequence);
      v->_events->append(event);
      event->release();
    }
    ui->addActiveScene(scene);
    addAnimations();
    addSprites();
  }
  // 200 scenes of one visual, each playing its looping animation from a
  // time of its own.
  void addAnimations() {
    for (int s = 0; s < kAnimScenes; ++s) {
      auto* animScene = static_cast<TrellisScene*>(TrellisScene::getClassMetaSafe()->createInstance(nullptr));
      animScene->_deviceAutoScaleMode = Trellis::kAutoScaleX;
      animScene->_width = 1024.0f;
      animScene->_height = 768.0f;
      auto* v = static_cast<TrellisVisual*>(BenchVisual::getClassMetaSafe()->createInstance(nullptr));
      v->_width = 40.0f;
      v->_height = 20.0f;
      animScene->_children->append(v);
      animScene->linkChildren();
      auto* animation = static_cast<TrellisAnimation*>(TrellisAnimation::getClassMetaSafe()->createInstance(nullptr));
      animation->_lengthFloat = kAnimLength;
      animation->_loop = true;
      auto* objectTrack = static_cast<TrellisObjectTrack*>(TrellisObjectTrack::getClassMetaSafe()->createInstance(nullptr));
      objectTrack->_object.assignObject(v);
      auto* linear = static_cast<TrellisFieldTrack*>(TrellisFieldTrack::getClassMetaSafe()->createInstance(nullptr));
      linear->_field = Core::kwStringRef("_x");
      for (const auto& key : kLinearKeys) {
        auto* k = static_cast<TrellisFloatKeyframe*>(TrellisFloatKeyframe::getClassMetaSafe()->createInstance(nullptr));
        k->_timeFloat = key[0];
        k->_value = key[1];
        linear->append(k);
        k->release();
      }
      auto* bezier = static_cast<TrellisFieldTrack*>(TrellisFieldTrack::getClassMetaSafe()->createInstance(nullptr));
      bezier->_field = Core::kwStringRef("_y");
      for (int i = 0; i < 2; ++i) {
        auto* k = static_cast<TrellisBezierKeyframe*>(TrellisBezierKeyframe::getClassMetaSafe()->createInstance(nullptr));
        k->_timeFloat = kBezierKeys[i][0];
        k->_value = kBezierKeys[i][1];
        k->_handleOut = Math::kwVec2f(kBezierOut[0], kBezierOut[1]);
        k->_handleIn = Math::kwVec2f(kBezierIn[0], kBezierIn[1]);
        bezier->append(k);
        k->release();
      }
      objectTrack->append(linear);
      objectTrack->append(bezier);
      linear->release();
      bezier->release();
      animation->append(objectTrack);
      objectTrack->release();
      animScene->_animList->append(animation);
      animScene->playAnimation(animation, static_cast<float>(s % 20) * 0.1f, -1.0f, 1.0f);
      animation->release();
      v->release();
      ui->addActiveScene(animScene);
      animScenes.push_back(animScene);
    }
  }
  // A renderer of its own (no render context) whose sprite manager hands
  // out the renderer sprites, one material, and a scene of 2,000 sprites.
  void addSprites() {
    renderer = static_cast<Render::kwRenderer*>(Render::kwRenderer::getClassMetaSafe()->createInstance(nullptr));
    renderer->_active = true;
    renderer->_spriteManager->_spritePool->setCapacity(kSprites);
    ui->_renderer.assignObject(renderer);
    material = static_cast<Sg::kwFxMaterial*>(Sg::kwFxMaterial::getClassMetaSafe()->createInstance(nullptr));
    material->setDirty(false);
    spriteScene = static_cast<TrellisScene*>(TrellisScene::getClassMetaSafe()->createInstance(nullptr));
    spriteScene->_deviceAutoScaleMode = Trellis::kAutoScaleX;
    spriteScene->_width = 1024.0f;
    spriteScene->_height = 768.0f;
    for (int i = 0; i < kSprites; ++i) {
      auto* sprite = static_cast<Trellis2DSprite*>(Trellis2DSprite::getClassMetaSafe()->createInstance(nullptr));
      sprite->_x = static_cast<float>(i % 50) * 20.0f;
      sprite->_y = static_cast<float>(i / 50) * 18.0f;
      sprite->_width = 16.0f;
      sprite->_height = 16.0f;
      sprite->_r = static_cast<float>(i % 5) * 0.25f;
      sprite->_g = 0.5f;
      sprite->_b = static_cast<float>(i % 3) * 0.5f;
      sprite->_alpha = 0.8f;
      sprite->_material.assignObject(material);
      spriteScene->_children->append(sprite);
      sprites.push_back(sprite);
      sprite->release();
    }
    spriteScene->linkChildren();
    spriteScene->open();
    ui->addActiveScene(spriteScene);
  }
  ~UISide() {
    for (BenchWidget* widget : widgets) widget->release();
    spriteScene->close();
    spriteScene->release();
    for (TrellisScene* each : animScenes) each->release();
    ui->_renderer.release();
    renderer->release();
    material->release();
    scene->release();
    menu->release();
    sequence->release();
    ui->shutdown();
    ui->release();
    Core::kwCoreShutdown();
  }
  void frame() {
    for (size_t i = next; i < visuals.size(); i += 10) visuals[i]->markDirty();
    for (size_t i = next; i < sprites.size(); i += 10) sprites[i]->markDirty();
    next = (next + 1) % 10;
    for (int i = 0; i < kEvents; ++i) {
      items[static_cast<size_t>(kWidgets + i)]->raiseEvent(TrellisVisualEventGameCommunication::getClassMetaSafe());
    }
    ui->update(kStep);
  }
  TrellisInstance* ui = nullptr;
  TrellisMenu* menu = nullptr;
  TrellisScene* scene = nullptr;
  TrellisActionSequence* sequence = nullptr;
  std::vector<TrellisVisual*> visuals;  // items of a panel, then the panel
  std::vector<TrellisVisual*> items;
  std::vector<BenchWidget*> widgets;
  std::vector<TrellisScene*> animScenes;
  TrellisScene* spriteScene = nullptr;
  std::vector<Trellis2DSprite*> sprites;
  Render::kwRenderer* renderer = nullptr;
  Sg::kwFxMaterial* material = nullptr;
  size_t next = 0;
};

// ---- The peer ----

struct PlainBox {
  Math::kwMatrix44f transform;
  float width = 0.0f;
  float height = 0.0f;
};

struct PlainVisual {
  int parent = -1;  // index, -1 for the top
  float x = 0, y = 0, z = 0.5f, xPivot = 0, yPivot = 0, xRotation = 0, yRotation = 0, zRotation = 0;
  float xScale = 1, yScale = 1, zScale = 1, width = 20, height = 20, alpha = 1, cachedAlpha = 1;
  float smallScale = 1, cachedSmallScale = 1;
  int mode = Trellis::kAutoScaleUseParentSettings, cachedMode = Trellis::kAutoScaleUseParentSettings;
  int xAnchor = 0, yAnchor = 0;
  bool hidden = false, cachedHidden = false, dirty = true;
  PlainBox box;
};

struct PlainWidget {
  int visual = 0;
  bool pierces = true;
};

struct PlainEvent {
  float time = 0.0f;
  float duration = 0.0f;
  int* completions = nullptr;
};

// One playing of the two tracks on a visual.
struct PlainAnimation {
  int visual = 0;
  float time = 0.0f;
};

// A sprite's state and what its refresh writes (the renderer sprite's
// fields).
struct PlainSprite {
  int visual = 0;
  float uMin = 0, uMax = 1, vMin = 0, vMax = 1, r = 1, g = 1, b = 1;
  Math::kwVec2f uvs[4];
  Math::kwVec2f corners[4];
  uint32_t colors[4] = {};
  float depth = 0.0f;
  bool hidden = true;
};

float plainCubic(float a, float b, float c, float start, float u) { return ((a * u + b) * u + c) * u + start; }

// The Bezier rule between two keyframes (t0, y0) and (t1, y1).
float plainBezier(float t0, float y0, float t1, float y1, float x) {
  if (x <= t0) return y0;
  if (x >= t1) return y1;
  const auto clampTime = [t0, t1](float c) { return c < t0 ? t0 : (c > t1 ? t1 : c); };
  const float c1 = clampTime(t0 + kBezierOut[0] / 30.0f);
  const float c2 = clampTime(t1 + kBezierIn[0] / 30.0f);
  const float q1 = y0 + kBezierOut[1];
  const float q2 = y1 + kBezierIn[1];
  const float tc = 3.0f * (c1 - t0);
  const float tb = 3.0f * (c2 - c1) - tc;
  const float ta = t1 - t0 - tc - tb;
  const float vc = 3.0f * (q1 - y0);
  const float vb = 3.0f * (q2 - q1) - vc;
  const float va = y1 - y0 - vc - vb;
  float uLo = 0.0f, uHi = 1.0f, tLo = t0, tHi = t1;
  for (int i = 0; i < 4; ++i) {
    const float m = uLo + (uHi - uLo) * 0.5f;
    const float tm = plainCubic(ta, tb, tc, t0, m);
    if (tm > x) {
      uHi = m;
      tHi = tm;
    } else {
      uLo = m;
      tLo = tm;
    }
  }
  const float vLo = plainCubic(va, vb, vc, y0, uLo);
  const float vHi = plainCubic(va, vb, vc, y0, uHi);
  const float span = tHi - tLo;
  if (!(span > 0.0f)) return vLo;
  return vLo + (vHi - vLo) * (x - tLo) / span;
}

// The linear track at x: the keyframes around it, the line between them.
float plainLinear(float x) {
  int next = 0;
  while (next < 3 && kLinearKeys[next][0] <= x) ++next;
  if (next == 0) return kLinearKeys[0][1];
  if (next == 3) return kLinearKeys[2][1];
  const float* a = kLinearKeys[next - 1];
  const float* b = kLinearKeys[next];
  const float span = b[0] - a[0];
  if (!(span > 0.0f)) return a[1];
  return a[1] + (b[1] - a[1]) * (x - a[0]) / span;
}

uint32_t plainByte(float c) {
  c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
  return static_cast<uint32_t>(c * 255.0f);
}

struct PlainSettings {
  float screenWidth = 1136.0f, screenHeight = 640.0f, expectedWidth = 1024.0f, expectedHeight = 768.0f;
  float minAspect = 1.333333f, maxAspect = 1.5f, smallThreshold = 1.0f;
};

struct PlainSide {
  PlainSide() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> depth(0.0f, 1.0f);
    visuals.push_back(PlainVisual{});  // the scene
    visuals[0].mode = Trellis::kAutoScaleX;
    visuals[0].width = 1024.0f;
    visuals[0].height = 768.0f;
    for (int p = 0; p < kPanels; ++p) {
      PlainVisual panel;
      panel.parent = 0;
      panel.xAnchor = Trellis::kXAnchorCenter;
      panel.yAnchor = Trellis::kYAnchorCenter;
      panel.xPivot = panel.yPivot = 0.5f;
      panel.width = 600.0f;
      panel.height = 400.0f;
      panel.zRotation = static_cast<float>(p % 3);
      const int panelIndex = static_cast<int>(visuals.size());
      visuals.push_back(panel);
      for (int i = 0; i < kItems; ++i) {
        PlainVisual item;
        item.parent = panelIndex;
        item.x = static_cast<float>(i % 7 - 3) * 5.0f;
        item.y = static_cast<float>(i / 7 - 3) * 5.0f;
        item.width = 400.0f;
        item.height = 300.0f;
        item.xAnchor = i % 2 == 0 ? Trellis::kXAnchorCenter : Trellis::kXAnchorPosition;
        item.yAnchor = Trellis::kYAnchorCenter;
        item.xPivot = item.yPivot = 0.5f;
        item.alpha = 0.9f;
        items.push_back(static_cast<int>(visuals.size()));
        visuals.push_back(item);
      }
    }
    for (int i = 0; i < kWidgets; ++i) {
      PlainWidget widget;
      widget.visual = items[static_cast<size_t>(i)];
      visuals[static_cast<size_t>(widget.visual)].z = depth(random);
      widget.pierces = i != kWidgets - 1;
      widgets.push_back(widget);
    }
    events.resize(kEvents);
    chain.reserve(kWidgets);
    panelVisuals = visuals.size();
    for (int s = 0; s < kAnimScenes; ++s) {
      PlainVisual animScene;
      animScene.mode = Trellis::kAutoScaleX;
      animScene.width = 1024.0f;
      animScene.height = 768.0f;
      const int sceneIndex = static_cast<int>(visuals.size());
      visuals.push_back(animScene);
      PlainVisual v;
      v.parent = sceneIndex;
      v.width = 40.0f;
      v.height = 20.0f;
      animations.push_back(PlainAnimation{static_cast<int>(visuals.size()), static_cast<float>(s % 20) * 0.1f});
      visuals.push_back(v);
    }
    PlainVisual spriteScene;
    spriteScene.mode = Trellis::kAutoScaleX;
    spriteScene.width = 1024.0f;
    spriteScene.height = 768.0f;
    const int spriteSceneIndex = static_cast<int>(visuals.size());
    visuals.push_back(spriteScene);
    for (int i = 0; i < kSprites; ++i) {
      PlainVisual v;
      v.parent = spriteSceneIndex;
      v.x = static_cast<float>(i % 50) * 20.0f;
      v.y = static_cast<float>(i / 50) * 18.0f;
      v.width = v.height = 16.0f;
      v.alpha = 0.8f;
      PlainSprite sprite;
      sprite.visual = static_cast<int>(visuals.size());
      sprite.r = static_cast<float>(i % 5) * 0.25f;
      sprite.g = 0.5f;
      sprite.b = static_cast<float>(i % 3) * 0.5f;
      visuals.push_back(v);
      sprites.push_back(sprite);
    }
  }
  // The tracks written at the instance's time, then the time advanced and
  // wrapped by the length.
  void animate() {
    for (PlainAnimation& a : animations) {
      PlainVisual& v = visuals[static_cast<size_t>(a.visual)];
      v.x = plainLinear(a.time);
      v.y = plainBezier(kBezierKeys[0][0], kBezierKeys[0][1], kBezierKeys[1][0], kBezierKeys[1][1], a.time);
      v.dirty = true;
      a.time += kStep;
      if (a.time > kAnimLength) a.time -= std::floor(a.time / kAnimLength) * kAnimLength;
    }
  }
  // The dirty sprites' quads: texture rectangle, tint, visibility, depth
  // and the box's corners.
  void refreshSprites() {
    for (PlainSprite& sprite : sprites) {
      const PlainVisual& v = visuals[static_cast<size_t>(sprite.visual)];
      if (!v.dirty) continue;
      sprite.uvs[0] = Math::kwVec2f(sprite.uMin, sprite.vMax);
      sprite.uvs[1] = Math::kwVec2f(sprite.uMax, sprite.vMax);
      sprite.uvs[2] = Math::kwVec2f(sprite.uMin, sprite.vMin);
      sprite.uvs[3] = Math::kwVec2f(sprite.uMax, sprite.vMin);
      const uint32_t color = plainByte(sprite.r) | plainByte(sprite.g) << 8 | plainByte(sprite.b) << 16 |
                             plainByte(v.cachedAlpha) << 24;
      for (uint32_t& c : sprite.colors) c = color;
      sprite.hidden = v.cachedAlpha >= Trellis::kVisibleAlpha ? v.cachedHidden : true;
      sprite.depth = v.z;
      const Math::kwVec3f corners[4] = {Math::kwVec3f(0.0f, 0.0f, 0.0f), Math::kwVec3f(v.box.width, 0.0f, 0.0f),
                                        Math::kwVec3f(0.0f, v.box.height, 0.0f),
                                        Math::kwVec3f(v.box.width, v.box.height, 0.0f)};
      Math::kwVec3f placed[4];
      v.box.transform.transformPoints(corners, placed, 4);
      for (int i = 0; i < 4; ++i) sprite.corners[i] = Math::kwVec2f(placed[i].x, placed[i].y);
    }
  }
  // The factors from the settings as they stand (read each time, as the
  // UI reads its instance's).
  void scaleOf(const PlainVisual& v, float& sx, float& sy) const {
    sx = sy = 1.0f;
    if (v.cachedMode == Trellis::kAutoScaleUseParentSettings || v.cachedMode == Trellis::kAutoScaleNone) return;
    const float rx = settings.screenWidth / settings.expectedWidth;
    const float ry = settings.screenHeight / settings.expectedHeight;
    const float aspect = settings.expectedWidth / settings.expectedHeight;
    if (v.cachedMode == Trellis::kAutoScaleX) {
      sx = sy = rx;
      const float lower = ry * settings.minAspect / aspect;
      const float upper = ry * settings.maxAspect / aspect;
      if (sy < lower) {
        sy = lower;
      } else if (sy > upper) {
        sy = upper;
      }
    } else {
      sx = rx;
      sy = ry;
    }
    if (rx + ry < 2.0f * settings.smallThreshold) {
      sx *= v.cachedSmallScale;
      sy *= v.cachedSmallScale;
    }
  }
  void place(PlainVisual& v, const PlainBox* parent) {
    float sx = 1.0f;
    float sy = 1.0f;
    scaleOf(v, sx, sy);
    float ax = 0.0f;
    float ay = 0.0f;
    const float pw = parent != nullptr ? parent->width : settings.screenWidth;
    const float ph = parent != nullptr ? parent->height : settings.screenHeight;
    if (v.xAnchor == Trellis::kXAnchorRight) ax = pw;
    if (v.xAnchor == Trellis::kXAnchorCenter) ax = 0.5f * pw;
    if (v.yAnchor == Trellis::kYAnchorTop) ay = ph;
    if (v.yAnchor == Trellis::kYAnchorCenter) ay = 0.5f * ph;
    v.box.width = sx * v.width;
    v.box.height = sy * v.height;
    Math::kwMatrix44f m;
    m.makeRotation(v.xRotation * 0.017453292f, v.yRotation * 0.017453292f, v.zRotation * 0.017453292f);
    const float scale[3] = {v.xScale, v.yScale, v.zScale};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) m.m[r][c] *= scale[r];
    const float px = -v.xPivot * v.box.width;
    const float py = -v.yPivot * v.box.height;
    for (int c = 0; c < 3; ++c) m.m[3][c] = px * m.m[0][c] + py * m.m[1][c];
    m.m[3][0] += sx * v.x + ax;
    m.m[3][1] += sy * v.y + ay;
    m.m[3][2] += v.z;
    m.m[3][3] = 1.0f;
    if (parent != nullptr) {
      v.box.transform.multiply(m, parent->transform);
    } else {
      v.box.transform = m;
    }
  }
  bool hit(const PlainVisual& v) const {
    const Math::kwVec3f corners[3] = {Math::kwVec3f(0, 0, 0), Math::kwVec3f(v.box.width, 0, 0),
                                      Math::kwVec3f(0, v.box.height, 0)};
    Math::kwVec3f p[3];
    v.box.transform.transformPoints(corners, p, 3);
    const float dx = kPointer.x - p[0].x, dy = kPointer.y - p[0].y, dz = kPointer.z - p[0].z;
    const float ux = p[1].x - p[0].x, uy = p[1].y - p[0].y, uz = p[1].z - p[0].z;
    const float vx = p[2].x - p[0].x, vy = p[2].y - p[0].y, vz = p[2].z - p[0].z;
    const float du = dx * ux + dy * uy + dz * uz;
    const float dv = dx * vx + dy * vy + dz * vz;
    return du >= 0 && du <= ux * ux + uy * uy + uz * uz && dv >= 0 && dv <= vx * vx + vy * vy + vz * vz;
  }
  void frame() {
    for (size_t i = next; i < panelVisuals; i += 10) visuals[i].dirty = true;
    for (size_t i = next; i < sprites.size(); i += 10) visuals[static_cast<size_t>(sprites[i].visual)].dirty = true;
    next = (next + 1) % 10;
    // 50 events queued and run to their end.
    for (PlainEvent& event : events) {
      event.time = 0.0f;
      event.completions = &completions;
      queue.push_back(&event);
    }
    animate();
    // Placement, parents before children.
    for (PlainVisual& v : visuals) {
      const PlainVisual* parent = v.parent >= 0 ? &visuals[static_cast<size_t>(v.parent)] : nullptr;
      v.cachedAlpha = v.alpha * (parent != nullptr ? parent->cachedAlpha : 1.0f);
      v.cachedHidden = v.hidden;
      if (parent != nullptr && parent->dirty) v.dirty = true;
      const bool own = v.mode != Trellis::kAutoScaleUseParentSettings || parent == nullptr;
      v.cachedMode = own ? v.mode : parent->cachedMode;
      v.cachedSmallScale = own ? v.smallScale : parent->cachedSmallScale;
      place(v, parent != nullptr ? &parent->box : nullptr);
    }
    // The click chain: sorted by depth, a newcomer before equal depths, cut
    // after the first that stops clicks.
    chain.clear();
    for (const PlainWidget& widget : widgets) {
      const PlainVisual& v = visuals[static_cast<size_t>(widget.visual)];
      if (!hit(v)) continue;
      const float z = v.box.transform.m[3][2];
      auto at = std::lower_bound(chain.begin(), chain.end(), z, [this](const PlainWidget* w, float d) {
        return visuals[static_cast<size_t>(w->visual)].box.transform.m[3][2] < d;
      });
      chain.insert(at, &widget);
    }
    for (size_t i = 0; i < chain.size(); ++i) {
      if (!chain[i]->pierces) {
        chain.resize(i + 1);
        break;
      }
    }
    for (PlainEvent* event : queue) {
      event->time = std::min(event->time + kStep, event->duration);
      ++*event->completions;
    }
    queue.clear();
    refreshSprites();
    for (PlainVisual& v : visuals) v.dirty = false;
  }
  PlainSettings settings;
  std::vector<PlainVisual> visuals;
  std::vector<int> items;
  std::vector<PlainWidget> widgets;
  std::vector<const PlainWidget*> chain;
  std::vector<PlainEvent> events;
  std::vector<PlainEvent*> queue;
  std::vector<PlainAnimation> animations;
  std::vector<PlainSprite> sprites;
  size_t panelVisuals = 0;  // the scene, its panels and their items
  int completions = 0;
  size_t next = 0;
};

UISide& uiSide() {
  static UISide side;
  return side;
}

PlainSide& plainSide() {
  static PlainSide side;
  return side;
}

constexpr int kTurnFrames = 20;

void UIFrame(benchmark::State& state) {
  state.SetLabel("peer: PlainFrame");
  UISide& side = uiSide();
  for (auto _ : state) side.frame();
  state.counters["clickable"] = static_cast<double>(side.ui->_clickableObjects->getCount());
}
BENCHMARK(UIFrame)->Unit(benchmark::kMicrosecond);

void PlainFrame(benchmark::State& state) {
  PlainSide& side = plainSide();
  for (auto _ : state) side.frame();
  state.counters["clickable"] = static_cast<double>(side.chain.size());
}
BENCHMARK(PlainFrame)->Unit(benchmark::kMicrosecond);

// Both by turns: the best of nine runs of 20 frames each.
void UIFrameByTurns(benchmark::State& state) {
  UISide& ui = uiSide();
  PlainSide& plain = plainSide();
  double ours = 0.0;
  double peer = 0.0;
  for (auto _ : state) {
    KwBench::bestOfTurns(
        [&] {
          for (int i = 0; i < kTurnFrames; ++i) ui.frame();
        },
        [&] {
          for (int i = 0; i < kTurnFrames; ++i) plain.frame();
        },
        ours, peer);
  }
  state.counters["ours_us"] = ours / kTurnFrames * 1e6;
  state.counters["peer_us"] = peer / kTurnFrames * 1e6;
  state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(UIFrameByTurns)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The widgets as scripted buttons ----

// 500 buttons of the compiled script class Bench.SilentButton.
struct ScriptedWidgetSide {
  ScriptedWidgetSide() {
    uiSide();
    DotNet::registerAllTypes();
    DotNet::DotNetRuntime* fresh = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    runtime = fresh;  // the pointer takes its own reference
    fresh->release();
#ifdef KW_BENCH_UI_BUTTONS
    std::ifstream in(KW_BENCH_UI_BUTTONS, std::ios::binary);
    const std::vector<uint8_t> assembly((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Hgl::Image image;
    if (assembly.empty() || !Cil::importAssembly(assembly.data(), assembly.size(), &image, &error)) {
      if (error.empty()) error = "UiFrameButtons.dll was not built";
      return;
    }
    DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "UiFrameButtons.hgl", runtime.get(),
                                  nullptr, nullptr);
    Core::kwMetaObject* meta = library ? DotNet::findScriptMetaObject("Bench.SilentButton", runtime.get()) : nullptr;
    if (meta == nullptr) {
      error = "the script class Bench.SilentButton did not load";
      return;
    }
    for (int i = 0; i < kWidgets; ++i) {
      DotNet::DotNetData holder;
      auto* made = dynamic_cast<TrellisScriptedButton*>(holder.createInstance(meta));
      if (made == nullptr) {
        error = "Bench.SilentButton made no scripted button";
        return;
      }
      Core::kwObjectAddRef(made);
      buttons.push_back(made);
    }
#else
    error = "mcs was not found: the script class was not compiled";
#endif
  }
  ~ScriptedWidgetSide() {
    for (TrellisScriptedButton* b : buttons) b->release();
  }
  // One frame of the four hooks of every button.
  void frame() {
    for (TrellisScriptedButton* b : buttons) {
      b->onUpdate();
      b->onPress(true);
      b->onRelease(true);
      b->onClick();
    }
  }
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  std::vector<TrellisScriptedButton*> buttons;  // counted
  std::string error;
};

ScriptedWidgetSide& scriptedWidgets() {
  static ScriptedWidgetSide side;
  return side;
}

// The peer: the same hooks as plain virtual methods (bench/virtual_hook_peer.h).
struct VirtualWidgetSide {
  VirtualWidgetSide() {
    int kind = 0;
    benchmark::DoNotOptimize(kind);
    for (int i = 0; i < kWidgets; ++i) {
      widgets.push_back(KwBench::makeVirtualHooks(kind));
      widgets.back()->clicks = &clicks;
    }
  }
  ~VirtualWidgetSide() {
    for (KwBench::VirtualHooks* w : widgets) delete w;
  }
  void frame() {
    for (KwBench::VirtualHooks* w : widgets) {
      w->onUpdate();
      w->onPress(true);
      w->onRelease(true);
      w->onClick();
    }
    benchmark::DoNotOptimize(clicks);
  }
  std::vector<KwBench::VirtualHooks*> widgets;
  int clicks = 0;
};

VirtualWidgetSide& virtualWidgets() {
  static VirtualWidgetSide side;
  return side;
}

constexpr int kWidgetTurnFrames = 50;

void ScriptedWidgets(benchmark::State& state) {
  ScriptedWidgetSide& side = scriptedWidgets();
  if (!side.error.empty()) {
    state.SkipWithError(side.error.c_str());
    return;
  }
  state.SetLabel("peer: VirtualWidgets");
  for (auto _ : state) side.frame();
}
BENCHMARK(ScriptedWidgets)->Unit(benchmark::kMicrosecond);

void VirtualWidgets(benchmark::State& state) {
  VirtualWidgetSide& side = virtualWidgets();
  for (auto _ : state) side.frame();
}
BENCHMARK(VirtualWidgets)->Unit(benchmark::kMicrosecond);

// Both by turns: the best of nine runs of 50 frames each.
void ScriptedWidgetsByTurns(benchmark::State& state) {
  ScriptedWidgetSide& ours = scriptedWidgets();
  VirtualWidgetSide& peer = virtualWidgets();
  if (!ours.error.empty()) {
    state.SkipWithError(ours.error.c_str());
    return;
  }
  double oursBest = 0.0;
  double peerBest = 0.0;
  for (auto _ : state) {
    KwBench::bestOfTurns(
        [&] {
          for (int i = 0; i < kWidgetTurnFrames; ++i) ours.frame();
        },
        [&] {
          for (int i = 0; i < kWidgetTurnFrames; ++i) peer.frame();
        },
        oursBest, peerBest);
  }
  state.counters["ours_us"] = oursBest / kWidgetTurnFrames * 1e6;
  state.counters["peer_us"] = peerBest / kWidgetTurnFrames * 1e6;
  state.counters["ratio"] = peerBest > 0.0 ? oursBest / peerBest : 0.0;
}
BENCHMARK(ScriptedWidgetsByTurns)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

KW_REGISTER_CLASS(BenchVisual, KW_NO_FIELDS)
KW_REGISTER_CLASS(BenchWidget, KW_NO_FIELDS, Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{}, Core::kwOwnMetaField{})

BENCHMARK_MAIN();
