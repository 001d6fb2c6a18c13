#pragma once

#include <string>
#include <thread>
#include <vector>

#include "gfx/display/window.h"
#include "render/attrs/attr_queue.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "tests/render/attrs/attr_fixture.h"

// The render context on the recording fake of OpenGL ES: a window whose
// visual context is the recording device. kwProbePass (registered by each
// test program) logs its traversals.

namespace Render {

// A pass that logs "name>" when it begins and "name<" when it ends, and
// the models and lights it is given and loses ("name+model",
// "name-light", ...) in a log of their own.
class kwProbePass : public kwRenderPass {
  KW_CLASS(kwProbePass, kwRenderPass, KW_NO_FIELDS)
  kwProbePass() = default;
  void beginTraverse(kwRenderContext*) override { log().push_back(std::string(_name.c_str()) + ">"); }
  void endTraverse(kwRenderContext*) override { log().push_back(std::string(_name.c_str()) + "<"); }
  void addModel(kwModel*) override { assets().push_back(std::string(_name.c_str()) + "+model"); }
  void removeModel(kwModel*) override { assets().push_back(std::string(_name.c_str()) + "-model"); }
  void addLight(kwRenderLight*) override { assets().push_back(std::string(_name.c_str()) + "+light"); }
  void removeLight(kwRenderLight*) override { assets().push_back(std::string(_name.c_str()) + "-light"); }
  static std::vector<std::string>& log() {
    static std::vector<std::string> entries;
    return entries;
  }
  static std::vector<std::string>& assets() {
    static std::vector<std::string> entries;
    return entries;
  }
};
// An attribute class that records each first application on a visual
// context: the context and the thread it ran on.
class kwSyncProbeAttr : public Attrs::kwVisualAttribute {
  KW_CLASS(kwSyncProbeAttr, Attrs::kwVisualAttribute, KW_NO_FIELDS)
  kwSyncProbeAttr() = default;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override {
    log().push_back({vc, std::this_thread::get_id()});
  }
  struct Call {
    Gfx::kwVisualContext* vc;
    std::thread::id thread;
  };
  static std::vector<Call>& log() {
    static std::vector<Call> calls;
    return calls;
  }
};
using Attrs::make;
using Attrs::probe;
using Attrs::probeLog;

class RenderContextTest : public Attrs::AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    kwProbePass::log().clear();
    kwProbePass::assets().clear();
    window = make<Display::kwQuernWindow>();
    window->_width = 320;
    window->_height = 240;
    Core::kwObjectReplaceRef(window->_vc, device);
    window->_vc = device;
    window->_open = true;
    device->setViewport(0, 0, 320, 240, 0.0f, 1.0f);
    context = kwRenderContext::getInstance();
    ASSERT_NE(context, nullptr);
    context->setWindow(window);
    window->release();  // the context holds it
  }
  void TearDown() override {
    context->shutdown();
    AttrTest::TearDown();
  }
  kwRenderPass* pass(const char* name, bool marker = false) {
    kwRenderPass* p = marker ? static_cast<kwRenderPass*>(make<kwFrameMarker>()) : make<kwProbePass>();
    p->setName(name);
    return p;
  }
  // Root -> a tree of the named passes ("|" a frame marker).
  void tree(std::initializer_list<const char*> names) {
    kwRenderPass* top = pass("top");
    for (const char* name : names) {
      kwRenderPass* child = std::string(name) == "|" ? pass("marker", true) : pass(name);
      top->_children->append(child);
      child->release();
    }
    context->getRenderer()->setRootPass(top);
    top->release();
  }
  std::vector<std::string> frame() {
    kwProbePass::log().clear();
    context->renderFrame();
    return kwProbePass::log();
  }

  Display::kwQuernWindow* window = nullptr;
  kwRenderContext* context = nullptr;
};

}  // namespace Render
