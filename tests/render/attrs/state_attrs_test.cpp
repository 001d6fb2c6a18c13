/*
 * Applies render-state attributes to a device with a recorded GL log and checks both directions:
 * the calls an apply causes, and the fields a second attribute reads back from the device. Most
 * classes go through one table whose rows hold a factory, the expected calls and a check. The
 * device keeps a cached copy of its state and drops calls that would change nothing, so the
 * expected calls depend on the state it starts from; that state is therefore reset and the log
 * cleared before each row. Further tests cover defaults, static handle slots, surfaces and repair
 * of loaded values.
 */
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/device/surface.h"
#include "render/attrs/state_attrs.h"
#include "tests/render/attrs/attr_fixture.h"

// The fixed render-state attributes on the recording fake of OpenGL ES:
// what each apply asks of the device, what synchronizeDefault reads back,
// and the defaults of every class.

namespace Attrs {
namespace {

using Core::kwReportCapture;

class StateAttrTest : public AttrTest {
 protected:
  // The device is put into its default state first and the log cleared after it, so the calls made
  // by that reset are not counted as an attribute's.
  void SetUp() override {
    AttrTest::SetUp();
    device->setDefaultState();
    gl.clear();
  }
  void TearDown() override {
    // The references go before the base class takes the device down. Surfaces the device still
    // points to must be unbound earlier, in the test that bound them.
    for (Core::kwObject* o : owned) o->release();
    AttrTest::TearDown();
  }
  // Takes over the creating reference, and returns the pointer so that creation and use fit in one
  // expression.
  template <class T>
  T* keep(T* object) {
    owned.push_back(object);
    return object;
  }
  // The log as "name(arg,arg)" texts.
  std::vector<std::string> log() const {
    // Builds a new list from the calls at each use, in call order. Comparing whole lists checks
    // names, arguments, order and the absence of extra calls together.
    std::vector<std::string> out;
    for (const Gfx::kwGlCall& call : gl.calls) {
      std::ostringstream text;
      text << call.name << "(";
      // The comma goes before each argument except the first, so a call without arguments gives
      // "name()".
      for (size_t i = 0; i < call.args.size(); ++i) text << (i != 0 ? "," : "") << call.args[i];
      text << ")";
      out.push_back(text.str());
    }
    return out;
  }
  std::vector<Core::kwObject*> owned;
};

// A number as the log prints it.
std::string num(double v) {
  // Uses the same default stream format as the log. Six significant digits turn 0xFFFFFFFF into
  // 4.29497e+09, so writing the integer out in an expected text would not match.
  std::ostringstream text;
  text << v;
  return text.str();
}

// One class: the fields set before apply, the device calls the apply
// makes (from the device's default state), and a check of the fields that
// a fresh attribute reads back after it.
struct ApplyCase {
  // Shown when a check fails, and also searched by the loop below, which treats the row with
  // "clear mode 6" in its name differently.
  const char* name;
  // Returns a new attribute with one reference, which the loop hands to keep.
  std::function<kwAttr*()> make;
  // Compared with the complete log; an empty list demands that apply makes no GL call at all.
  std::vector<std::string> calls;
  // Gets a different attribute from the one applied, so what it sees came from the device or from
  // the class's defaults. It may cast down because both have the same class.
  std::function<bool(kwAttr*)> readBack;
};

TEST_F(StateAttrTest, ApplyAndSynchronizeEveryClass) {
  const std::vector<ApplyCase> cases = {
      {"alpha state on (no fixed-function alpha test on this device)",
       [] { auto* a = make<kwAlphaStateAttr>(); a->_enabled = true; return a; }, {},
       [](kwAttr* a) { return static_cast<kwAlphaStateAttr*>(a)->_enabled; }},
      {"alpha function LESS 0.25 (cached only)",
       [] { auto* a = make<kwAlphaFunctionAttr>(); a->_func = Gfx::KW_GFX_ALPHA_FUNCTION_LESS; a->_refValue = 0.25f; return a; },
       {},
       [](kwAttr* a) {
         // No GL call is expected in this row, so the function and the reference value can come
         // back only through the state the device caches.
         auto* f = static_cast<kwAlphaFunctionAttr*>(a);
         return f->_func == Gfx::KW_GFX_ALPHA_FUNCTION_LESS && f->_refValue == 0.25f;
       }},
      {"blend state on", [] { auto* a = make<kwBlendStateAttr>(); a->_enabled = true; return a; },
       {"glEnable(" + num(GL_BLEND) + ")"},
       [](kwAttr* a) { return static_cast<kwBlendStateAttr*>(a)->_enabled; }},
      {"alpha to coverage with blending off switches nothing on",
       [] { auto* a = make<kwBlendStateAttr>(); a->_alphaToCoverageEnabled = true; return a; }, {},
       [](kwAttr* a) { return !static_cast<kwBlendStateAttr*>(a)->_enabled; }},
      {"blend function ONE ONE SUBTRACT",
       [] {
         auto* a = make<kwBlendFunctionAttr>();
         a->_src = Gfx::KW_GFX_BLENDING_FUNCTION_ONE;
         a->_dst = Gfx::KW_GFX_BLENDING_FUNCTION_ONE;
         a->_eq = Gfx::KW_GFX_BLENDING_EQUATION_SUBTRACT;
         // The 7 stays in this attribute. The one reading back sees 0, since the value never
         // reaches the device.
         a->_blendA = 7;  // kept, not applied
         return a;
       },
       {"glBlendFunc(1,1)", "glBlendEquationOES(" + num(GL_FUNC_SUBTRACT) + ")"},
       [](kwAttr* a) {
         auto* f = static_cast<kwBlendFunctionAttr*>(a);
         // Source and destination are compared with 1, the same number that glBlendFunc receives
         // in the expected call.
         return f->_src == 1 && f->_dst == 1 && f->_eq == Gfx::KW_GFX_BLENDING_EQUATION_SUBTRACT && f->_blendA == 0;
       }},
      {"depth test off", [] { auto* a = make<kwDepthStateAttr>(); a->_enabled = false; return a; },
       {"glDisable(" + num(GL_DEPTH_TEST) + ")"},
       [](kwAttr* a) { return !static_cast<kwDepthStateAttr*>(a)->_enabled; }},
      {"depth function GREATER",
       [] { auto* a = make<kwDepthFunctionAttr>(); a->_func = Gfx::KW_GFX_DEPTH_TEST_FUNCTION_GREATER; return a; },
       {"glDepthFunc(" + num(GL_GREATER) + ")"},
       [](kwAttr* a) { return static_cast<kwDepthFunctionAttr*>(a)->_func == Gfx::KW_GFX_DEPTH_TEST_FUNCTION_GREATER; }},
      {"depth writes off", [] { auto* a = make<kwDepthWriteStateAttr>(); a->_enabled = false; return a; },
       {"glDepthMask(0)"}, [](kwAttr* a) { return !static_cast<kwDepthWriteStateAttr*>(a)->_enabled; }},
      {"stencil on", [] { auto* a = make<kwStencilStateAttr>(); a->_enabled = true; return a; },
       {"glEnable(" + num(GL_STENCIL_TEST) + ")"},
       [](kwAttr* a) { return static_cast<kwStencilStateAttr*>(a)->_enabled; }},
      {"stencil function: operations first, then reference, function, masks",
       [] {
         // The device takes reference, function and read mask one at a time and sends
         // glStencilFunc after each change. The log therefore runs through ALWAYS with 3, EQUAL
         // with 3, and EQUAL with 3 and mask 15. Setting them in another order would give the same
         // final state but a different log.
         auto* a = make<kwStencilFunctionAttr>();
         a->_refVal = 3;
         a->_func = Gfx::KW_GFX_STENCIL_FUNCTION_EQUAL;
         a->_readMask = 0x0F;
         a->_writeMask = 0xF0;
         a->_stenFailOp = Gfx::KW_GFX_STENCIL_OPERATION_ZERO;
         // The field for a full pass stands before the one for a failed depth test, while
         // glStencilOp takes them the other way round; different operations are used so that a
         // swap would show.
         a->_stenPassZPassOp = Gfx::KW_GFX_STENCIL_OPERATION_REPLACE;
         a->_stenPassZFailOp = Gfx::KW_GFX_STENCIL_OPERATION_INVERT;
         return a;
       },
       // The device takes fail, depth-fail, depth-pass.
       {"glStencilOp(0," + num(GL_INVERT) + "," + num(GL_REPLACE) + ")",
        "glStencilFunc(" + num(GL_ALWAYS) + ",3," + num(0xFFFFFFFFu) + ")",
        "glStencilFunc(" + num(GL_EQUAL) + ",3," + num(0xFFFFFFFFu) + ")", "glStencilFunc(" + num(GL_EQUAL) + ",3,15)",
        "glStencilMask(240)"},
       [](kwAttr* a) {
         auto* f = static_cast<kwStencilFunctionAttr*>(a);
         return f->_refVal == 3 && f->_func == Gfx::KW_GFX_STENCIL_FUNCTION_EQUAL && f->_readMask == 0x0F &&
                f->_writeMask == 0xF0 && f->_stenFailOp == Gfx::KW_GFX_STENCIL_OPERATION_ZERO &&
                f->_stenPassZPassOp == Gfx::KW_GFX_STENCIL_OPERATION_REPLACE &&
                f->_stenPassZFailOp == Gfx::KW_GFX_STENCIL_OPERATION_INVERT;
       }},
      {"colour mask of target 0", [] { auto* a = make<kwColorMaskAttr>(); a->setMask(true, false, true, false); return a; },
       {"glColorMask(1,0,1,0)"},
       [](kwAttr* a) {
         // setMask takes red, green, blue, alpha, so true, false, true, false becomes
         // glColorMask(1,0,1,0).
         auto* m = static_cast<kwColorMaskAttr*>(a);
         return m->_red && !m->_green && m->_blue && !m->_alpha;
       }},
      {"colour (cached for the shaders)",
       [] { auto* a = make<kwColorAttr>(); a->_color = Math::kwVec4f(0.5f, 0.25f, 1.0f, 1.0f); return a; }, {},
       [](kwAttr* a) { return static_cast<kwColorAttr*>(a)->_color == Math::kwVec4f(0.5f, 0.25f, 1.0f, 1.0f); }},
      {"decal 0 and 0 leaves polygon offset off", [] { return make<kwDecalAttr>(); }, {},
       [](kwAttr* a) { return static_cast<kwDecalAttr*>(a)->_decalOffset == 0.0f; }},
      {"decal slope 2 offset 1",
       [] { auto* a = make<kwDecalAttr>(); a->_decalSlope = 2.0f; a->_decalOffset = 1.0f; return a; },
       {"glEnable(" + num(GL_POLYGON_OFFSET_FILL) + ")", "glPolygonOffset(2,1)"},
       [](kwAttr* a) {
         // The slope is the first argument of glPolygonOffset and the offset the second; 2 and 1
         // differ so that an exchange would be noticed.
         auto* d = static_cast<kwDecalAttr*>(a);
         return d->_decalSlope == 2.0f && d->_decalOffset == 1.0f;
       }},
      {"sort depth offset sets nothing",
       [] { auto* a = make<kwSortDepthOffsetAttr>(); a->_sortDepthOffset = 5.0f; return a; }, {},
       [](kwAttr*) { return true; }},
      {"hierarchical flush sets nothing", [] { return make<kwHiZStencilFlushAttr>(); }, {},
       [](kwAttr*) { return true; }},
      {"clear mode 0 sets the values and clears nothing",
       [] { auto* a = make<kwClearAttr>(); a->_depth = 0.5f; a->_stencil = 2; a->_hiStencil = 0; return a; },
       {"glClearDepthf(0.5)", "glClearStencil(2)"},
       [](kwAttr* a) {
         auto* c = static_cast<kwClearAttr*>(a);
         // A stencil flag of 0 reads back as the cull value, although a fresh attribute starts
         // with the pass value, so this result must have come from the device.
         return c->_depth == 0.5f && c->_stencil == 2 && c->_hiStencil == Gfx::KW_GFX_HISTENCIL_CLEAR_CULL;
       }},
      {"clear mode 6 clears depth and stencil, not colour",
       [] { auto* a = make<kwClearAttr>(); a->_clearMode = 6; return a; },
       {"glDepthMask(1)", "glStencilMask(" + num(0xFFFFFFFFu) + ")",
        "glClear(" + num(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) + ")", "glDepthMask(1)",
        "glStencilMask(" + num(0xFFFFFFFFu) + ")"},
       [](kwAttr* a) { return static_cast<kwClearAttr*>(a)->_depth == 1.0f; }},
      {"cull front faces", [] { auto* a = make<kwCullFaceAttr>(); a->_mode = Gfx::KW_GFX_CULL_FACE_MODE_FRONT; return a; },
       {"glCullFace(" + num(GL_FRONT) + ")"},
       [](kwAttr* a) {
         // No glEnable is expected for this row: the attribute starts enabled, the device's
         // default state needs no change for that, and just the face is sent.
         auto* c = static_cast<kwCullFaceAttr*>(a);
         return c->_enabled && c->_mode == Gfx::KW_GFX_CULL_FACE_MODE_FRONT;
       }},
      {"viewport clipping off (cached)", [] { auto* a = make<kwClippingStateAttr>(); a->_enabled = false; return a; }, {},
       [](kwAttr* a) { return !static_cast<kwClippingStateAttr*>(a)->_enabled; }},
      {"scissor with _enb but no type: the rectangle only",
       [] { auto* a = make<kwScissorAttr>(); a->_enb = true; a->setRegion(1, 2, 30, 40); return a; },
       {"glScissor(1,2,30,40)"},
       [](kwAttr* a) {
         auto* s = static_cast<kwScissorAttr*>(a);
         // The attribute had _enb set, yet it reads back false. The scissor type still follows the
         // viewport, so storing a rectangle does not switch the test on.
         return s->_x == 1 && s->_y == 2 && s->_w == 30 && s->_h == 40 && !s->_enb;
       }},
      {"scissor type independent switches the test",
       [] { auto* a = make<kwScissorTypeAttr>(); a->_type = Gfx::KW_GFX_SCISSOR_TYPE_INDEPENDENT; return a; },
       {"glEnable(" + num(GL_SCISSOR_TEST) + ")", "glScissor(0,0,0,0)"},
       [](kwAttr* a) { return static_cast<kwScissorTypeAttr*>(a)->_type == Gfx::KW_GFX_SCISSOR_TYPE_INDEPENDENT; }},
      {"lighting (cached only on a programmable device)",
       [] { auto* a = make<kwLightingStateAttr>(); a->_enabled = true; return a; }, {},
       [](kwAttr* a) { return static_cast<kwLightingStateAttr*>(a)->_enabled; }},
      {"material colours",
       [] {
         auto* a = make<kwMaterialAttr>();
         a->_ambient = Math::kwVec4f(0.1f, 0.2f, 0.3f, 1.0f);
         a->_shininess = 8.0f;
         return a;
       },
       {},
       [](kwAttr* a) {
         // The diffuse colour was not set by the row and still has to come back as opaque black,
         // which shows that applying the material sends its defaults too.
         auto* m = static_cast<kwMaterialAttr*>(a);
         return m->_ambient == Math::kwVec4f(0.1f, 0.2f, 0.3f, 1.0f) && m->_shininess == 8.0f &&
                m->_diffuse == Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f);
       }},
      {"material mode",
       [] { auto* a = make<kwMaterialModeAttr>(); a->_mode = Gfx::KW_GFX_MATERIAL_COMPONENT_AMBIENT_AND_DIFFUSE; return a; },
       {},
       [](kwAttr* a) {
         return static_cast<kwMaterialModeAttr*>(a)->_mode == Gfx::KW_GFX_MATERIAL_COMPONENT_AMBIENT_AND_DIFFUSE;
       }},
      {"vertex blending (cached)", [] { auto* a = make<kwVertexBlendStateAttr>(); a->_enabled = true; return a; }, {},
       [](kwAttr* a) { return static_cast<kwVertexBlendStateAttr*>(a)->_enabled; }},
  };
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the same state, as a value left by the row before would be filtered and
    // go missing from the log.
    device->setDefaultState();
    // Gives the device an empty rectangle, which is where the glScissor(0,0,0,0) in the scissor
    // type row comes from.
    device->setScissor(0, 0, 0, 0);
    device->setScissorType(Gfx::KW_GFX_SCISSOR_TYPE_EQUALS_VIEWPORT);
    // This has to follow the three resets above, since they may make calls of their own.
    gl.clear();
    kwAttr* attr = keep(c.make());
    attr->apply(device);
    EXPECT_EQ(log(), c.calls);
    // A second apply finds the device holding the state.
    gl.clear();
    attr->apply(device);
    // A clear is an action and not a state, so it runs again on every apply and cannot be
    // filtered. Mode 0 just sets clear values and is held to the empty log like the others.
    if (std::string(c.name).find("clear mode 6") == std::string::npos) {
      EXPECT_EQ(log(), std::vector<std::string>{}) << "filtered by the device";
    }
    // The meta object creates a second attribute of the same class, so one loop serves all rows
    // without knowing their types.
    kwAttr* back = keep(static_cast<kwAttr*>(attr->getMeta()->createInstance(nullptr)));
    back->synchronizeDefault(device);
    EXPECT_TRUE(c.readBack(back));
  }
}

// The defaults, read back from a device in its default state: alpha test
// GEQUAL 0, source-alpha blending with ADD, stencil ALWAYS keeping the
// buffer with all-ones masks, black opaque material colours.
TEST_F(StateAttrTest, DefaultsMatchTheDefaultDeviceState) {
  // The values are read straight after creation, before any apply or synchronisation, so they are
  // what the constructors set.
  auto* alpha = keep(make<kwAlphaFunctionAttr>());
  EXPECT_EQ(alpha->_func, Gfx::KW_GFX_ALPHA_FUNCTION_GEQUAL);
  EXPECT_EQ(alpha->_refValue, 0.0f);
  auto* blend = keep(make<kwBlendFunctionAttr>());
  EXPECT_EQ(blend->_src, Gfx::KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
  EXPECT_EQ(blend->_dst, Gfx::KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
  EXPECT_EQ(blend->_eq, Gfx::KW_GFX_BLENDING_EQUATION_ADD);
  auto* stencil = keep(make<kwStencilFunctionAttr>());
  EXPECT_EQ(stencil->_func, Gfx::KW_GFX_STENCIL_FUNCTION_ALWAYS);
  EXPECT_EQ(stencil->_readMask, 0xFFFFFFFFu);
  EXPECT_EQ(stencil->_writeMask, 0xFFFFFFFFu);
  EXPECT_EQ(stencil->_stenFailOp, Gfx::KW_GFX_STENCIL_OPERATION_KEEP);
  EXPECT_EQ(stencil->_stenPassZPassOp, Gfx::KW_GFX_STENCIL_OPERATION_KEEP);
  EXPECT_EQ(stencil->_stenPassZFailOp, Gfx::KW_GFX_STENCIL_OPERATION_KEEP);
  auto* material = keep(make<kwMaterialAttr>());
  EXPECT_EQ(material->_ambient, Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(material->_specular, Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(material->_shininess, 0.0f);
  EXPECT_TRUE(keep(make<kwDepthStateAttr>())->_enabled);
  EXPECT_TRUE(keep(make<kwCullFaceAttr>())->_enabled);
  // Differs from the cull value that the clear row reads back after a 0 was applied; the two must
  // not be confused when the default changes.
  EXPECT_EQ(keep(make<kwClearAttr>())->_hiStencil, Gfx::KW_GFX_HISTENCIL_CLEAR_PASS);
  EXPECT_EQ(keep(make<kwColorAttr>())->_color, Math::kwVec4f(1.0f, 1.0f, 1.0f, 1.0f));

  // Applying the defaults to a device in its default state changes nothing.
  for (kwAttr* a : std::vector<kwAttr*>{alpha, blend, stencil, keep(make<kwBlendStateAttr>()),
                                         keep(make<kwStencilStateAttr>()), keep(make<kwDecalAttr>()),
                                         keep(make<kwColorMaskAttr>())}) {
    // Nothing has touched the log since SetUp cleared it, so the empty list below covers all seven
    // applies. A default that drifted from the device's would show up as a call, provided GL
    // carries that state; the alpha function is cached only.
    a->apply(device);
  }
  EXPECT_EQ(log(), std::vector<std::string>{});

  // Synchronised attributes take the device's values.
  device->setBlendingMode(Gfx::KW_GFX_BLENDING_FUNCTION_ZERO, Gfx::KW_GFX_BLENDING_FUNCTION_DESTINATION_COLOR);
  // Both factors were changed on the device directly, to values other than the attribute's
  // defaults, so a synchronisation that did nothing would fail here.
  blend->synchronizeDefault(device);
  EXPECT_EQ(blend->_src, Gfx::KW_GFX_BLENDING_FUNCTION_ZERO);
  EXPECT_EQ(blend->_dst, Gfx::KW_GFX_BLENDING_FUNCTION_DESTINATION_COLOR);
}

TEST_F(StateAttrTest, StaticHandlesAndUnits) {
  struct Case {
    Core::kwMetaObject* meta;
    // First slot and the one after the last: 5 and 6 stand for slot 5 alone. A pair of -1 marks a
    // class without a static slot.
    int first;
    int end;
  };
  // The slots are fixed numbers: 5 to 15 follow one another without a gap and the blend function
  // has 52. A class that moves to another number has to be changed here too.
  for (const Case& c : {Case{kwViewportAttr::getClassMetaSafe(), 5, 6}, Case{kwBlendStateAttr::getClassMetaSafe(), 6, 7},
                        Case{kwAlphaStateAttr::getClassMetaSafe(), 7, 8},
                        Case{kwAlphaFunctionAttr::getClassMetaSafe(), 8, 9},
                        Case{kwClippingStateAttr::getClassMetaSafe(), 9, 10},
                        Case{kwCullFaceAttr::getClassMetaSafe(), 10, 11},
                        Case{kwDepthFunctionAttr::getClassMetaSafe(), 11, 12},
                        Case{kwDepthStateAttr::getClassMetaSafe(), 12, 13},
                        Case{kwDepthWriteStateAttr::getClassMetaSafe(), 13, 14},
                        Case{kwSortDepthOffsetAttr::getClassMetaSafe(), 14, 15},
                        Case{kwColorAttr::getClassMetaSafe(), 15, 16},
                        Case{kwBlendFunctionAttr::getClassMetaSafe(), 52, 53}, Case{kwStencilStateAttr::getClassMetaSafe(), -1, -1},
                        Case{kwClearAttr::getClassMetaSafe(), -1, -1}}) {
    auto* attr = keep(static_cast<kwAttr*>(c.meta->createInstance(nullptr)));
    // Both start at -1, so for a class without a slot the checks below also prove that the call
    // left the outputs alone.
    int first = -1;
    int end = -1;
    // The return value says whether there is a slot, which the row expresses as a first slot of 0
    // or more.
    EXPECT_EQ(attr->getStaticHandleParameters(&first, &end), c.first >= 0) << c.meta->getName().c_str();
    EXPECT_EQ(first, c.first) << c.meta->getName().c_str();
    EXPECT_EQ(end, c.end) << c.meta->getName().c_str();
  }
  // One colour target has a mask of its own on this device.
  auto* mask = keep(make<kwColorMaskAttr>());
  EXPECT_EQ(mask->getUnitCount(device->_capabilityManager), 1);
}

// The cached viewport gives way to the back buffer's size.
TEST_F(StateAttrTest, ViewportSynchronisesToTheBackBuffer) {
  // The arguments are x, y, width, height, near and far; all of them differ from one another so
  // that a mix-up of fields would show.
  device->setViewport(4, 8, 100, 50, 0.25f, 0.75f);
  auto* viewport = keep(make<kwViewportAttr>());
  viewport->synchronizeDefault(device);
  EXPECT_EQ(viewport->_x, 4);
  EXPECT_EQ(viewport->_y, 8);
  EXPECT_EQ(viewport->_w, 100) << "no back buffer";
  EXPECT_EQ(viewport->_nearZ, 0.25f);
  EXPECT_EQ(viewport->_farZ, 0.75f);

  auto* back = keep(make<Gfx::kwSurface>());
  // Only the size matters to this test, so the surface gets a width and height and nothing else.
  back->_width = 1024;
  back->_height = 768;
  // The device's field is a plain pointer that counts nothing by itself. The added reference is
  // the device's, the creating one belongs to the fixture.
  Core::kwObjectAddRef(back);
  device->_backBufferColorSurface = back;
  viewport->synchronizeDefault(device);
  // Size and origin come from different places: 1024 by 768 from the surface, x still 4 from the
  // viewport set on the device.
  EXPECT_EQ(viewport->_w, 1024);
  EXPECT_EQ(viewport->_h, 768);
  EXPECT_EQ(viewport->_x, 4);
}

// Colour surfaces in entries 0 and 2 bind only entry 0; synchronising takes
// the device's surfaces (counted).
TEST_F(StateAttrTest, SurfaceBindStopsAtTheFirstEmptyEntry) {
  auto* a = keep(make<Gfx::kwSurface>());
  auto* b = keep(make<Gfx::kwSurface>());
  auto* depth = keep(make<Gfx::kwSurface>());
  auto* bind = keep(make<kwSurfaceBindAttr>());
  // Each surface is stored in a plain field of the bind attribute, which therefore needs a
  // reference beside the one held by the fixture.
  Core::kwObjectAddRef(a);
  Core::kwObjectAddRef(b);
  Core::kwObjectAddRef(depth);
  bind->_colorSurfaces[0] = a;
  // Entry 1 stays null between two filled entries; the bind stops there, so this surface is never
  // handed to the device.
  bind->_colorSurfaces[2] = b;
  bind->_depthSurface = depth;
  bind->apply(device);
  EXPECT_EQ(device->getCurrentColorSurface(Gfx::KW_GFX_RENDER_TARGET_0), a);
  EXPECT_EQ(device->getCurrentDepthSurface(), depth);

  auto* read = keep(make<kwSurfaceBindAttr>());
  read->synchronizeDefault(device);
  EXPECT_EQ(read->_colorSurfaces[0], a);
  // Read from the device and not from the first attribute, so the null shows what was really
  // bound.
  EXPECT_EQ(read->_colorSurfaces[1], nullptr);
  EXPECT_EQ(read->_depthSurface, depth);
  // Restore the device's surfaces before the surfaces go.
  device->setSurfaces(nullptr, nullptr);
}

// Enumerated fields from files outside their enumerations are reported and
// set back to their defaults; the attribute then applies sound state.
TEST_F(StateAttrTest, LoadedEnumOutsideItsRangeIsReported) {
  // Lives to the end of the test, so its count adds up the errors of all three attributes.
  kwReportCapture capture;
  auto* blend = keep(make<kwBlendFunctionAttr>());
  blend->_src = 99;
  blend->_eq = -3;
  // Not an error but a valid value: loading copies it into the cached unit, which is checked
  // below.
  blend->_blendStage = 2;
  blend->onFileLoaded();
  EXPECT_EQ(blend->_src, Gfx::KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
  EXPECT_EQ(blend->_eq, Gfx::KW_GFX_BLENDING_EQUATION_ADD);
  // The stage keeps its value through the repair of the other two fields.
  EXPECT_EQ(blend->_cachedUnitID, 2) << "the blend stage is the unit";
  auto* stencil = keep(make<kwStencilFunctionAttr>());
  stencil->_stenPassZFailOp = 8;
  stencil->onFileLoaded();
  EXPECT_EQ(stencil->_stenPassZFailOp, Gfx::KW_GFX_STENCIL_OPERATION_KEEP);
  auto* clear = keep(make<kwClearAttr>());
  clear->_clearMode = 0xFF;
  clear->_hiStencil = 5;
  clear->onFileLoaded();
  // The mode is cut down to its three low bits, 0xFF to 7, and not set back to the 0 of a new
  // attribute.
  EXPECT_EQ(clear->_clearMode, 7u);
  EXPECT_EQ(clear->_hiStencil, Gfx::KW_GFX_HISTENCIL_CLEAR_PASS);
  // Five fields were given bad values: source factor, equation, depth-fail operation, clear mode
  // and stencil flag. At least one report for each is expected.
  EXPECT_GE(capture.count(Core::kError), 5);
  gl.clear();
  blend->apply(device);
  stencil->apply(device);
  clear->apply(device);
  // Mode 7 asks for all three buffers, yet they are cleared together in a single glClear call.
  EXPECT_EQ(gl.count("glClear"), 1);
}

}  // namespace
}  // namespace Attrs
