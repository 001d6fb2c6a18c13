#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/object/containers/hash_traits.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/handles/handle.h"
#include "core/runtime/text/report.h"
#include "script/bindings/binding_support.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/runtime.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/values/register_all_types.h"
#include "tests/ui/ui_fixture.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"
#include "ui/scripted/trellis_script_dispatch.h"
#include "ui/action/trellis_animation.h"
#include "ui/functional/trellis_functional.h"
#include "ui/scripted/trellis_bindings.h"
#include "ui/scripted/trellis_scripted_button.h"
#include "ui/scripted/trellis_scripted_list.h"
#include "ui/scripted/trellis_scripted_objects.h"
#include "ui/visual/trellis_2d_visuals.h"

// The scripted button and the hook dispatch, over script classes written
// into a library by the test: their overrides note what ran through the
// natives of kwtestUiNotes.

namespace {

std::vector<std::string>& notes() {
  static std::vector<std::string> list;
  return list;
}

class kwtestUiNotes : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestUiNotes, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

int nNote(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  notes().push_back("note " + std::to_string(call->_parameters[0].getInt()));
  return DotNet::kDotNetExitReturnVoid;
}
int nNotePress(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  notes().push_back(std::string("press ") + (call->_parameters[0].getWord() != 0 ? "1" : "0"));
  return DotNet::kDotNetExitReturnVoid;
}
int nNoteRelease(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  notes().push_back(std::string("release ") + (call->_parameters[0].getWord() != 0 ? "1" : "0"));
  return DotNet::kDotNetExitReturnVoid;
}
// Suspends the calling thread.
int nWait(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return DotNet::kDotNetExitYield; }
// Drops one reference of its argument.
int nDrop(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  Core::kwObjectRelease(DotNet::objectArgument(call, 0));
  return DotNet::kDotNetExitReturnVoid;
}

constexpr DotNet::NativeEntry kNoteEntries[] = {
    {"Note_Internal", &nNote, "Note", "int"},
    {"NotePress_Internal", &nNotePress, "NotePress", "bool"},
    {"NoteRelease_Internal", &nNoteRelease, "NoteRelease", "bool"},
    {"Wait_Internal", &nWait, "Wait", ""},
    {"Drop_Internal", &nDrop, "Drop", "object"},
};
KW_BINDING_NATIVE_TABLE(kNoteNatives, "kwtestUiNotes", kNoteEntries);

// The pointer of the button tests: position, down, and pressed this frame.
class PressInput : public TrellisInput {
  KW_CLASS(PressInput, TrellisInput, KW_NO_FIELDS)
  PressInput() = default;
  bool isButtonActive(int, int, int) override { return false; }
  bool isButtonActiveWithRepeat(int, int, int, float&, TrellisKeyRepeatInfo*) override { return false; }
  int getActivator(int, int) override { return Trellis::kNone; }
  bool getPointerOnPress(Math::kwVec2f& position) override { return getPointer(position); }
  bool getPointer(Math::kwVec2f& position) override {
    position = at;
    return down;
  }
  void getPointerState(Math::kwVec2f& position, bool& isDown, bool& isPressed) override {
    position = at;
    isDown = down;
    isPressed = pressed;
  }
  Math::kwVec2f at{0.0f, 0.0f};
  bool down = false;
  bool pressed = false;
};

int gWarnings = 0;
int countWarnings(int severity, const char* text) {
  if (severity >= 0 && std::string(text).find("waited or yielded") != std::string::npos) ++gWarnings;
  return 0;
}

// A success action that counts how often its event's trigger validates it.
class CountingAction : public TrellisFunctionalAction {
  KW_CLASS(CountingAction, TrellisFunctionalAction, KW_NO_FIELDS)
  bool validate() override {
    ++validations;
    return true;
  }
  int validations = 0;
};

}  // namespace

KW_REGISTER_CLASS(CountingAction, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwtestUiNotes, KW_NO_FIELDS, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(kNoteNatives))
KW_REGISTER_CLASS(PressInput, KW_NO_FIELDS)

namespace {

using DotNet::DotNetData;

Hgl::TypeTriple t(uint32_t elementType) { return Hgl::Writer::simple(elementType); }

// Button hook natives by index in the button's table.
constexpr int kOnClick = 27, kOnInitialize = 28, kOnDeinitialize = 29, kOnUpdate = 30, kOnPress = 31,
              kOnRelease = 32;

class ScriptedButtonTest : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    DotNet::registerAllTypes();
    kwtestUiNotes::getClassMetaSafe();
    input = make<PressInput>();
    Trellis::replaceRef(ui->_input, input);
    input->release();
    ui->initialize(nullptr);
    screen(1024, 768);
    DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    runtime = made;
    made->release();
    notes().clear();
    gWarnings = 0;
    load();
  }
  void TearDown() override {
    Core::kwSetReportListener(nullptr);
    for (TrellisVisual* v : visuals) v->release();
    visuals.clear();
    library = nullptr;
    runtime = nullptr;
    UITest::TearDown();
  }

  void native(Hgl::Writer& w, const char* name, const char* base = "System.Object") {
    Hgl::Type type;
    type.name = name;
    type.base = w.classType(base);
    type.native = true;
    w.addType(type);
  }
  void script(Hgl::Writer& w, const char* name, const char* base) {
    Hgl::Type type;
    type.name = name;
    type.base = w.classType(base);
    w.addType(type);
  }
  void nativeMethod(Hgl::Writer& w, const char* name, std::vector<Hgl::TypeTriple> parameters, int index) {
    Hgl::Method m;
    m.declaringType = "TrellisScriptedButton";
    m.name = name;
    m.parameters = std::move(parameters);
    m.returnType = t(Hgl::kVoid);
    m.flags = Hgl::kBindByIndex;
    m.methodIndex = static_cast<int16_t>(index);
    w.addMethod(m);
  }
  // A method whose body is the builder's code followed by ret.
  void method(Hgl::Writer& w, const char* type, const char* name, std::vector<Hgl::TypeTriple> parameters,
              Hgl::IlBuilder& body) {
    Hgl::Method m;
    m.declaringType = type;
    m.name = name;
    m.parameters = std::move(parameters);
    m.returnType = t(Hgl::kVoid);
    body.ret();
    ASSERT_TRUE(body.error().empty()) << body.error();
    m.body = body.bytes();
    m.maxStack = static_cast<uint32_t>(body.maxStack());
    w.addMethod(m);
  }
  int staticRef(Hgl::Writer& w, const char* name, std::vector<Hgl::TypeTriple> parameters) {
    Hgl::Method m;
    m.declaringType = "kwtestUiNotes";
    m.name = name;
    m.parameters = std::move(parameters);
    m.returnType = t(Hgl::kVoid);
    m.flags = Hgl::kStatic;
    return w.addMethodRef(m);
  }

  // The library:
  //   T.Clicker : TrellisScriptedButton  "onclick" (lower case): Note(1);
  //               onPress(bool), onRelease(bool): NotePress, NoteRelease
  //   T.Silent  : overrides nothing
  //   T.Base    : onUpdate: Note(5);  T.Derived : T.Base, nothing of its own
  //   T.WrongSig: onPress(int): Note(7) (another signature)
  //   T.Waiter  : onClick: Wait(); Note(8)
  //   T.Dropper : onClick: Drop(this); Note(9)
  void load() {
    Hgl::Writer w;
    for (const char* name : {"System.Object", "System.String"}) native(w, name);
    native(w, "kwtestUiNotes");
    native(w, "TrellisScriptedCommon");
    native(w, "TrellisScriptedButton", "TrellisScriptedCommon");
    const Hgl::TypeTriple button = w.classType("TrellisScriptedButton");
    nativeMethod(w, "onClick", {button}, kOnClick);
    nativeMethod(w, "onInitialize", {button}, kOnInitialize);
    nativeMethod(w, "onDeinitialize", {button}, kOnDeinitialize);
    nativeMethod(w, "onUpdate", {button}, kOnUpdate);
    nativeMethod(w, "onPress", {button, t(Hgl::kBoolean)}, kOnPress);
    nativeMethod(w, "onRelease", {button, t(Hgl::kBoolean)}, kOnRelease);
    for (const char* name : {"T.Clicker", "T.Silent", "T.Base", "T.WrongSig", "T.Waiter", "T.Dropper"}) {
      script(w, name, "TrellisScriptedButton");
    }
    script(w, "T.Derived", "T.Base");
    native(w, "TrellisScriptedFunctionalAction");
    native(w, "TrellisScriptedFunctionalEvent");
    script(w, "T.Action", "TrellisScriptedFunctionalAction");
    script(w, "T.Event", "TrellisScriptedFunctionalEvent");
    {
      Hgl::Method m;
      m.declaringType = "TrellisScriptedFunctionalAction";
      m.name = "validate";
      m.parameters = {w.classType("TrellisScriptedFunctionalAction")};
      m.returnType = t(Hgl::kBoolean);
      m.flags = Hgl::kBindByIndex;
      m.methodIndex = 1;
      w.addMethod(m);
      m.declaringType = "TrellisScriptedFunctionalEvent";
      m.parameters = {w.classType("TrellisScriptedFunctionalEvent"), w.classType("System.Object")};
      m.methodIndex = 0;
      w.addMethod(m);
    }
    const int note = staticRef(w, "Note", {t(Hgl::kI4)});
    const int notePress = staticRef(w, "NotePress", {t(Hgl::kBoolean)});
    const int noteRelease = staticRef(w, "NoteRelease", {t(Hgl::kBoolean)});
    const int wait = staticRef(w, "Wait", {});
    const int drop = staticRef(w, "Drop", {w.classType("System.Object")});
    auto noting = [&](int value) {
      Hgl::IlBuilder body;
      body.ldcI4(value).call(Hgl::Op::Call, Hgl::Writer::refToken(note), 1, false);
      return body;
    };
    {
      Hgl::IlBuilder b = noting(1);
      method(w, "T.Clicker", "onclick", {w.classType("T.Clicker")}, b);
      Hgl::IlBuilder press;
      press.op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, Hgl::Writer::refToken(notePress), 1, false);
      method(w, "T.Clicker", "onPress", {w.classType("T.Clicker"), t(Hgl::kBoolean)}, press);
      Hgl::IlBuilder release;
      release.op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, Hgl::Writer::refToken(noteRelease), 1, false);
      method(w, "T.Clicker", "onRelease", {w.classType("T.Clicker"), t(Hgl::kBoolean)}, release);
    }
    {
      Hgl::IlBuilder b = noting(5);
      method(w, "T.Base", "onUpdate", {w.classType("T.Base")}, b);
      Hgl::IlBuilder s = noting(7);
      method(w, "T.WrongSig", "onPress", {w.classType("T.WrongSig"), t(Hgl::kI4)}, s);
    }
    {
      Hgl::IlBuilder b;
      b.call(Hgl::Op::Call, Hgl::Writer::refToken(wait), 0, false)
          .ldcI4(8)
          .call(Hgl::Op::Call, Hgl::Writer::refToken(note), 1, false);
      method(w, "T.Waiter", "onClick", {w.classType("T.Waiter")}, b);
      Hgl::IlBuilder d;
      d.op(Hgl::Op::Ldarg0)
          .call(Hgl::Op::Call, Hgl::Writer::refToken(drop), 1, false)
          .ldcI4(9)
          .call(Hgl::Op::Call, Hgl::Writer::refToken(note), 1, false);
      method(w, "T.Dropper", "onClick", {w.classType("T.Dropper")}, d);
    }
    // Scripted visuals and a validate override:
    //   T.Vis     : TrellisScriptedVisual  update: Note(20) (no base call)
    //   T.Builder : TrellisScriptedVisual  buildScene(parent): buildChildren_Internal(parent)
    //   T.PlainVis: overrides nothing
    //   T.Never   : TrellisScriptedFunctionalAction  validate: false;  T.NeverDerived : T.Never
    native(w, "TrellisScriptedVisual");
    const Hgl::TypeTriple sv = w.classType("TrellisScriptedVisual");
    const Hgl::TypeTriple obj = w.classType("System.Object");
    struct VisualNative {
      const char* name;
      std::vector<Hgl::TypeTriple> parameters;
      int index;
    } visualNatives[] = {{"update", {sv}, 0},       {"handleEvents", {sv}, 1},
                         {"clearScene", {sv}, 2},   {"buildSceneInternal", {sv, obj}, 3},
                         {"buildScene", {sv, obj}, 4}, {"buildChildren_Internal", {sv, obj}, 5},
                         {"updateBox", {sv, obj}, 6}};
    int buildChildrenRef = -1;
    for (const VisualNative& vn : visualNatives) {
      Hgl::Method m;
      m.declaringType = "TrellisScriptedVisual";
      m.name = vn.name;
      m.parameters = vn.parameters;
      m.returnType = t(Hgl::kVoid);
      m.flags = Hgl::kBindByIndex;
      m.methodIndex = static_cast<int16_t>(vn.index);
      w.addMethod(m);
      if (vn.index == 5) {
        m.flags = 0;
        buildChildrenRef = w.addMethodRef(m);
      }
    }
    for (const char* name : {"T.Vis", "T.Builder", "T.PlainVis"}) script(w, name, "TrellisScriptedVisual");
    {
      Hgl::IlBuilder b = noting(20);
      method(w, "T.Vis", "update", {w.classType("T.Vis")}, b);
      Hgl::IlBuilder build;
      build.op(Hgl::Op::Ldarg0).op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, Hgl::Writer::refToken(buildChildrenRef), 2, false);
      method(w, "T.Builder", "buildScene", {w.classType("T.Builder"), obj}, build);
    }
    script(w, "T.Never", "TrellisScriptedFunctionalAction");
    script(w, "T.NeverDerived", "T.Never");
    {
      Hgl::Method m;
      m.declaringType = "T.Never";
      m.name = "validate";
      m.parameters = {w.classType("T.Never")};
      m.returnType = t(Hgl::kBoolean);
      Hgl::IlBuilder body;
      body.ldcI4(0).ret();
      ASSERT_TRUE(body.error().empty()) << body.error();
      m.body = body.bytes();
      m.maxStack = static_cast<uint32_t>(body.maxStack());
      w.addMethod(m);
    }
    const Hgl::Image image = w.build();
    ASSERT_TRUE(image.error.empty()) << image.error;
    DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "UiHooks.hgl", runtime.get(),
                                  nullptr, nullptr);
    ASSERT_TRUE(library);
  }

  // A new object of a script class, held by the test.
  template <class T>
  Core::kwSmartPointer<T> object(const char* className) {
    Core::kwMetaObject* meta = DotNet::findScriptMetaObject(className, runtime.get());
    EXPECT_NE(meta, nullptr) << className;
    DotNetData holder;
    auto* made = meta != nullptr ? dynamic_cast<T*>(holder.createInstance(meta)) : nullptr;
    EXPECT_NE(made, nullptr) << className;
    return Core::kwSmartPointer<T>(made);
  }
  // A new button of a script class, held by the test.
  Core::kwSmartPointer<TrellisScriptedButton> button(const char* className) {
    Core::kwMetaObject* meta = DotNet::findScriptMetaObject(className, runtime.get());
    EXPECT_NE(meta, nullptr) << className;
    DotNetData holder;
    auto* made = meta != nullptr ? dynamic_cast<TrellisScriptedButton*>(holder.createInstance(meta)) : nullptr;
    EXPECT_NE(made, nullptr) << className;
    return Core::kwSmartPointer<TrellisScriptedButton>(made);
  }

  // A visual placed at (x, y) of size 50 x 20 and depth z, hanging in a
  // tree (so that it stops touches).
  TrellisVisual* placed(float x, float y, float z = 0.0f) {
    if (tree == nullptr) {
      tree = make<TrellisVisual>();
      tree->_z = 0.0f;
      visuals.push_back(tree);
    }
    TrellisVisual* v = make<TrellisVisual>();
    v->_x = x, v->_y = y, v->_z = z;
    v->_width = 50.0f, v->_height = 20.0f;
    tree->_children->append(v);
    tree->linkChildren();
    tree->update();
    visuals.push_back(v);
    return v;
  }
  void pointer(float x, float y, bool down, bool pressed) {
    input->at = Math::kwVec2f(x, y);
    input->down = down;
    input->pressed = pressed;
  }

  PressInput* input = nullptr;
  TrellisVisual* tree = nullptr;
  std::vector<TrellisVisual*> visuals;
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
};

// The pointer paths of one button, frame by frame: (x, y, down, pressed)
// and what the hooks noted, the press state and the click count after it.
TEST_F(ScriptedButtonTest, PointerPathsGiveTheHooksInOrder) {
  struct Step {
    float x, y;
    bool down, pressed;
    std::vector<std::string> noted;
    int state;
  };
  struct Path {
    const char* name;
    std::vector<Step> steps;
    int clicks;
  };
  const Path paths[] = {
      {"direct press and release over it",
       {{110, 110, true, true, {"press 1"}, Trellis::kPressDirect},
        {110, 110, true, false, {}, Trellis::kPressDirect},
        {110, 110, false, false, {"release 1", "note 1"}, Trellis::kPressNone}},
       1},
      {"indirect press (slid on) and release",
       {{10, 10, true, true, {}, Trellis::kPressNone},
        {110, 110, true, false, {"press 0"}, Trellis::kPressIndirect},
        {110, 110, false, false, {"release 1"}, Trellis::kPressNone}},
       0},
      {"slides off while down, then back on",
       {{110, 110, true, true, {"press 1"}, Trellis::kPressDirect},
        {10, 10, true, false, {"release 0"}, Trellis::kPressNone},
        {110, 110, true, false, {"press 0"}, Trellis::kPressIndirect},
        {110, 110, false, false, {"release 1"}, Trellis::kPressNone}},
       0},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    Core::kwSmartPointer<TrellisScriptedButton> b = button("T.Clicker");
    ASSERT_TRUE(b);
    b->_visual = placed(100, 100);
    Core::kwObjectAddRef(b->_visual);
    ui->addScriptedObject(b.get());
    const int before = ui->getClicksHandled();
    for (const Step& step : path.steps) {
      notes().clear();
      pointer(step.x, step.y, step.down, step.pressed);
      frame();
      EXPECT_EQ(notes(), step.noted) << step.x << "," << step.y << " down " << step.down;
      EXPECT_EQ(b->_pressState, step.state);
    }
    EXPECT_EQ(ui->getClicksHandled() - before, path.clicks);
    ui->removeScriptedObject(b.get());
  }
}

// A covering widget of lower depth stops the press unless its clicks
// pierce; of equal depth, the later registered stands first.
TEST_F(ScriptedButtonTest, CoveringWidgetsStopThePressUnlessTheyPierce) {
  struct Case {
    const char* name;
    float coverDepth;
    bool pierces;
    bool pressed;
  } cases[] = {
      {"lower depth, stops", -1.0f, false, false},
      {"lower depth, pierces", -1.0f, true, true},
      {"equal depth, registered later: stands first", 0.0f, false, false},
      {"higher depth: behind", 1.0f, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core::kwSmartPointer<TrellisScriptedButton> b = button("T.Clicker");
    Core::kwSmartPointer<TrellisScriptedButton> cover = button("T.Silent");
    b->_visual = placed(100, 100);
    Core::kwObjectAddRef(b->_visual);
    cover->_visual = placed(100, 100);
    Core::kwObjectAddRef(cover->_visual);
    cover->_visual->_box->_fullTransform.m[3][2] = c.coverDepth;
    cover->_clicksCanPierce = c.pierces;
    ui->addScriptedObject(b.get());
    ui->addScriptedObject(cover.get());
    notes().clear();
    pointer(110, 110, true, true);
    frame();
    EXPECT_EQ(b->_pressState, c.pressed ? Trellis::kPressDirect : Trellis::kPressNone);
    EXPECT_EQ(notes(), c.pressed ? std::vector<std::string>{"press 1"} : std::vector<std::string>{});
    pointer(110, 110, false, false);
    frame();
    ui->removeScriptedObject(b.get());
    ui->removeScriptedObject(cover.get());
  }
}

// A button disabled during a press keeps its state and runs no press,
// release or click hook while onUpdate still runs; the pressed visual
// shows only for a direct press of an enabled button.
TEST_F(ScriptedButtonTest, DisabledDuringAPressAndThePressedVisual) {
  Core::kwSmartPointer<TrellisScriptedButton> b = button("T.Clicker");
  b->_visual = placed(100, 100);
  Core::kwObjectAddRef(b->_visual);
  TrellisVisual* pressedVisual = make<TrellisVisual>();
  b->setPressedVisual(pressedVisual);
  pressedVisual->release();
  ui->addScriptedObject(b.get());
  pointer(110, 110, true, true);
  frame();
  EXPECT_FALSE(pressedVisual->_hidden);
  b->_enabled = false;
  notes().clear();
  pointer(110, 110, false, false);
  frame();
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(b->_pressState, Trellis::kPressDirect);
  EXPECT_TRUE(pressedVisual->_hidden);
  b->_enabled = true;
  frame();
  EXPECT_EQ(notes(), (std::vector<std::string>{"release 1", "note 1"}));
  EXPECT_EQ(b->_pressState, Trellis::kPressNone);
  EXPECT_TRUE(pressedVisual->_hidden);
  // Indirect: the pressed visual stays hidden.
  pointer(10, 10, true, true);
  frame();
  pointer(110, 110, true, false);
  frame();
  EXPECT_EQ(b->_pressState, Trellis::kPressIndirect);
  EXPECT_TRUE(pressedVisual->_hidden);
  ui->removeScriptedObject(b.get());

  // onUpdate runs every frame, disabled or not: inherited from T.Base.
  Core::kwSmartPointer<TrellisScriptedButton> derived = button("T.Derived");
  derived->_enabled = false;
  ui->addScriptedObject(derived.get());
  notes().clear();
  frame();
  frame();
  EXPECT_EQ(notes(), (std::vector<std::string>{"note 5", "note 5"}));
  ui->removeScriptedObject(derived.get());
}

// Hooks without an override run nothing: the class overriding nothing, the
// override of another signature, and a name that only shares the hash (a
// definition put into the method table by hand).
TEST_F(ScriptedButtonTest, OnlyMatchingOverridesRun) {
  for (const char* name : {"T.Silent", "T.WrongSig"}) {
    SCOPED_TRACE(name);
    Core::kwSmartPointer<TrellisScriptedButton> b = button(name);
    b->activate();
    b->onPress(true);
    b->onRelease(true);
    b->onClick();
    b->onUpdate();
    b->deactivate();
    EXPECT_TRUE(notes().empty());
  }
  // The twin: same hash as "onClick", another name; it runs a native that
  // notes.
  Core::kwSmartPointer<TrellisScriptedButton> b = button("T.Silent");
  auto* meta = DotNet::asScriptMeta(b->getMeta());
  ASSERT_NE(meta, nullptr);
  Core::kwName key;
  key.setHash(Core::kwName("onClick").getHash());
  DotNet::DotNetMethodDefinition* head = DotNet::findMethodChain(meta, key);
  ASSERT_NE(head, nullptr);
  Core::kwSmartPointer<DotNet::DotNetMethodDefinition> twin(
      DotNet::DotNetMethodDefinition::instantiateFromPool(DotNet::getScriptPool()));
  twin->release();  // the smart pointer's reference only
  twin->_name = Core::kwStringRef("clickTwin");
  twin->_parameters->append(head->_parameters->getCount(), head->_parameters->getData());
  twin->_method = +[](DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) {
    notes().push_back("twin");
    return static_cast<int>(DotNet::kDotNetExitReturnVoid);
  };
  twin->_owner = head->_owner;
  // Put at the head of the chain, as a colliding name would be.
  twin->_next = head;
  Core::kwObjectAddRef(head);
  Core::kwSmartPointer<DotNet::DotNetMethodDefinition>* slot = nullptr;
  ASSERT_TRUE(meta->_methods->lookupWithHash(key, Core::kwHashTraits<Core::kwName>::hash(key), slot));
  *slot = twin;
  DotNet::methodTablesChanged();  // as every change the runtime makes to its tables
  b->onClick();
  EXPECT_TRUE(notes().empty());
  // Spelt as the hook in another case, it is the override.
  twin->_name = Core::kwStringRef("ONCLICK");
  DotNet::methodTablesChanged();
  b->onClick();
  EXPECT_EQ(notes(), std::vector<std::string>{"twin"});
}

// Whether a class overrides a hook is kept between calls, until a library
// is loaded or unloaded: a later library's override of a class already
// called is seen at the next call, and is no longer once that library goes.
// Classes that override run at every call; the others run the defaults.
TEST_F(ScriptedButtonTest, LaterLibrariesChangeWhichOverridesRun) {
  Core::kwSmartPointer<TrellisScriptedButton> silent = button("T.Silent");
  Core::kwSmartPointer<TrellisScriptedButton> base = button("T.Base");
  Core::kwSmartPointer<TrellisScriptedButton> plain(make<TrellisScriptedButton>());
  plain->release();  // the smart pointer's reference only
  auto frame = [&] {
    for (TrellisScriptedButton* b : {silent.get(), base.get(), plain.get()}) b->onUpdate();
  };
  frame();
  frame();
  EXPECT_EQ(notes(), (std::vector<std::string>{"note 5", "note 5"}));

  // T.Silent gains an onUpdate from a library of its own.
  notes().clear();
  Core::kwSmartPointer<DotNet::DotNetLibrary> later;
  {
    Hgl::Writer w;
    native(w, "System.Object");
    native(w, "kwtestUiNotes");
    const int note = staticRef(w, "Note", {t(Hgl::kI4)});
    Hgl::IlBuilder body;
    body.ldcI4(30).call(Hgl::Op::Call, Hgl::Writer::refToken(note), 1, false);
    method(w, "T.Silent", "onUpdate", {w.classType("T.Silent")}, body);
    const Hgl::Image image = w.build();
    ASSERT_TRUE(image.error.empty()) << image.error;
    DotNet::loadLibraryFromMemory(later, image.bytes.data(), image.bytes.size(), "UiLater.hgl", runtime.get(), nullptr,
                                  nullptr);
    ASSERT_TRUE(later);
  }
  frame();
  EXPECT_EQ(notes(), (std::vector<std::string>{"note 30", "note 5"}));

  notes().clear();
  later = nullptr;
  frame();
  frame();
  EXPECT_EQ(notes(), (std::vector<std::string>{"note 5", "note 5"}));
}

// An override that waits: the rest never runs and it is reported once for
// the class and hook. An override that releases its own object: the object
// lives to the end of the call.
TEST_F(ScriptedButtonTest, WaitingAndSelfReleasingOverrides) {
  Core::kwSetReportListener(&countWarnings);
  Core::kwSmartPointer<TrellisScriptedButton> waiter = button("T.Waiter");
  waiter->onClick();
  waiter->onClick();
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(gWarnings, 1);

  Core::kwSmartPointer<TrellisScriptedButton> held = button("T.Dropper");
  TrellisScriptedButton* dropper = held.get();
  Core::kwObjectAddRef(dropper);  // the one reference the script drops
  held = nullptr;
  dropper->onClick();
  EXPECT_EQ(notes(), std::vector<std::string>{"note 9"});
}

// A scripted action and event whose classes override nothing validate
// (true), where their parents do not; the native classes are abstract.
TEST_F(ScriptedButtonTest, ScriptedActionsAndEventsWithoutOverridesValidate) {
  Core::kwSmartPointer<TrellisScriptedFunctionalAction> action = object<TrellisScriptedFunctionalAction>("T.Action");
  ASSERT_TRUE(action);
  EXPECT_TRUE(action->validate());
  action->act();
  Core::kwSmartPointer<TrellisScriptedFunctionalEvent> event = object<TrellisScriptedFunctionalEvent>("T.Event");
  ASSERT_TRUE(event);
  EXPECT_TRUE(event->validate(nullptr));
  EXPECT_TRUE(TrellisScriptedFunctionalAction::getClassMetaSafe()->isAbstract());
  EXPECT_TRUE(TrellisScriptedVisual::getClassMetaSafe()->isAbstract());
}

// A scripted event that overrides nothing, with a success action, fires at
// every poll of its owner (its validate never answers false); the owner
// becomes its sender. With an empty success list it never fires.
TEST_F(ScriptedButtonTest, ScriptedEventWithoutValidateFiresAtEveryPoll) {
  Core::kwSmartPointer<TrellisScriptedFunctionalEvent> event = object<TrellisScriptedFunctionalEvent>("T.Event");
  ASSERT_TRUE(event);
  auto* owner = make<TrellisFunctional>();
  auto* counting = make<CountingAction>();
  event->_successActions = TrellisFunctionalActionList::instantiateFromPool(nullptr);
  ASSERT_NE(event->_successActions, nullptr);
  owner->_events->append(event.get());
  for (int poll = 1; poll <= 3; ++poll) {
    EXPECT_FALSE(event->process(owner)) << "an empty success list fired at poll " << poll;
  }
  EXPECT_EQ(counting->validations, 0);
  event->_successActions->append(counting);
  for (int poll = 1; poll <= 4; ++poll) {
    EXPECT_TRUE(event->process(owner)) << "poll " << poll;
    EXPECT_EQ(counting->validations, poll);
  }
  EXPECT_EQ(event->_sender.getObject(), owner);
  // Polled through its owner's event list, it fires each time too.
  owner->dispatchEvents(false);
  owner->dispatchEvents(false);
  EXPECT_EQ(counting->validations, 6);
  ASSERT_NE(ui->_eventQueue, nullptr);
  EXPECT_GT(ui->_eventQueue->getCount(), 0);
  ui->_eventQueue->removeAll();  // the queued sequences name the script's event
  counting->release();
  owner->release();
}

// The setters and lookups of the button's visual subtree.
TEST_F(ScriptedButtonTest, SubtreeSettersAndLookups) {
  TrellisVisual* root = placed(100, 100);
  root->_name = Core::kwStringRef("Root");
  auto* text2d = make<Trellis2DText>();
  text2d->_name = Core::kwStringRef("Label");
  auto* text3d = make<TrellisText>();
  auto* sprite = make<Trellis2DSprite>();
  for (TrellisVisual* v : {static_cast<TrellisVisual*>(text2d), static_cast<TrellisVisual*>(text3d),
                           static_cast<TrellisVisual*>(sprite)}) {
    root->_children->append(v);
    v->release();
  }
  root->linkChildren();
  for (int i = 0; i < root->_children->getCount(); ++i) root->_children->getAt(i)->setBit(Trellis::kDirtyBit, false);
  EXPECT_EQ(TrellisScriptedButton::findVisualByName(root, "label"), text2d);
  EXPECT_EQ(TrellisScriptedButton::findVisualByName(root, "ROOT"), root);
  EXPECT_EQ(TrellisScriptedButton::findVisualByName(root, nullptr), nullptr);
  TrellisScriptedButton::setTextOn(root, "Play", true);
  EXPECT_STREQ(text2d->_text.c_str(), "Play");
  EXPECT_TRUE(text2d->isDirty());
  EXPECT_FALSE(text3d->isDirty());  // 3D texts are not marked
  // A material name that resolves to nothing empties the handles.
  TrellisVisual* material = make<TrellisVisual>();
  TrellisScriptedButton::setMaterialOn(root, material, true);
  EXPECT_EQ(sprite->_material.getObject(), material);
  TrellisScriptedButton::setMaterialOn(root, TrellisScriptedCommon::findAnimation("nowhere", "nothing"), true);
  EXPECT_TRUE(sprite->_material.isNull());
  material->release();
  TrellisScriptedButton::setHiddenOn(root, true, false);
  EXPECT_TRUE(root->_hidden);
  EXPECT_FALSE(sprite->_hidden);
  // Common: no visual, no pierce; zCompare with null answers false.
  Core::kwSmartPointer<TrellisScriptedButton> b = button("T.Silent");
  EXPECT_FALSE(b->getClicksCanPierce());
  EXPECT_FALSE(b->zCompare(nullptr));
  EXPECT_EQ(b->getParentScene(), nullptr);
  EXPECT_EQ(b->getParentMenuName(), nullptr);
}

}  // namespace

namespace {

// Every native of the scripted classes with unfit slots, as scripts may
// pass them: a null object, an object of another class, and with a fit
// object, arguments that are objects of another class, numbers that are not
// finite and huge; nothing crashes, and with a null object a getter answers
// 0, false or null.
TEST_F(ScriptedButtonTest, NativesRefuseUnfitSlots) {
  Core::kwSmartPointer<TrellisScriptedButton> fit = button("T.Silent");
  fit->_visual = placed(100, 100);
  Core::kwObjectAddRef(fit->_visual);
  auto* probe = make<ReapProbe>();  // an object of no UI class
  auto* stranger = make<TrellisVisual>();
  auto* fitVisual = make<TrellisVisual>();
  auto* fitText = make<Trellis2DText>();
  // A list with a template and no layout.
  auto* fitList = make<TrellisScriptedList>();
  auto* listTemplate = make<TrellisScene>();
  Core::kwObjectReplaceRef(fitList->_templateScene, listTemplate);
  fitList->_templateScene = listTemplate;
  listTemplate->release();
  struct Table {
    Core::kwMetaObject* meta;
    Core::kwObject* fitObject;  // null: only the unfit cases
  } tables[] = {
      {TrellisScriptedCommon::getClassMetaSafe(), fit.get()},
      {TrellisScriptedButton::getClassMetaSafe(), fit.get()},
      {TrellisScriptedVisual::getClassMetaSafe(), nullptr},
      {TrellisScriptedFunctionalAction::getClassMetaSafe(), nullptr},
      {TrellisScriptedVisualAction::getClassMetaSafe(), nullptr},
      {TrellisScriptedFunctionalEvent::getClassMetaSafe(), nullptr},
      {TrellisVisualBinding::getClassMetaSafe(), fitVisual},
      {Trellis2DTextBinding::getClassMetaSafe(), fitText},
      {TrellisSceneBinding::getClassMetaSafe(), nullptr},
      {TrellisActionBinding::getClassMetaSafe(), nullptr},
      {TrellisScriptedList::getClassMetaSafe(), fitList},
  };
  enum Fill { kNulls, kStrangerSelf, kObjectArgs, kNaNs, kHuge };
  int called = 0;
  for (const Table& table : tables) {
    const DotNet::NativeTable* natives = DotNet::attachedNativeTable(table.meta);
    ASSERT_NE(natives, nullptr) << table.meta->getName().c_str();
    for (int n = 0; n < natives->count; ++n) {
      const DotNet::NativeEntry& entry = natives->entries[n];
      for (Fill fill : {kNulls, kStrangerSelf, kObjectArgs, kNaNs, kHuge}) {
        if (fill >= kObjectArgs && table.fitObject == nullptr) continue;
        SCOPED_TRACE(std::string(entry.name) + " fill " + std::to_string(fill));
        DotNetData slots[8];
        // A visual is of the wrong class for all but the visual binding,
        // whose stranger is an object of no UI class.
        const bool visualTable = table.meta == TrellisVisualBinding::getClassMetaSafe();
        if (fill == kStrangerSelf) slots[0].setObject(visualTable ? static_cast<Core::kwObject*>(probe) : stranger, false);
        if (fill >= kObjectArgs) slots[0].setObject(table.fitObject, false);
        for (int i = 1; i < 8; ++i) {
          if (fill == kObjectArgs) slots[i].setObject(i % 2 == 0 ? static_cast<Core::kwObject*>(probe) : stranger, true);
          if (fill == kNaNs || fill == kStrangerSelf) slots[i].setFloat(std::nanf(""));
          if (fill == kHuge) slots[i].setInt(i % 2 == 0 ? INT32_MAX : INT32_MIN);
        }
        DotNet::DotNetMethodCall call{};
        call._parameters = slots;
        DotNetData result;
        entry.function(&call, nullptr, &result);
        if (fill == kNulls && std::strcmp(entry.name, "getMeta_Internal") != 0) {
          EXPECT_EQ(result.getPayload(), 0u);
        }
        result.release();
        for (DotNetData& slot : slots) slot.release();
        ++called;
      }
    }
  }
  EXPECT_GT(called, 300);
  // The fit button is whole.
  EXPECT_NE(fit->_visual, nullptr);
  probe->release();
  stranger->release();
  fitVisual->release();
  fitText->release();
  EXPECT_FALSE(fitList->hasLayout());
  fitList->release();
}

}  // namespace

namespace {

DotNetData callNative(Core::kwMetaObject* bindingMeta, const char* name, std::vector<DotNetData> args) {
  const DotNet::NativeTable* table = DotNet::attachedNativeTable(bindingMeta);
  DotNetData result;
  for (int i = 0; table != nullptr && i < table->count; ++i) {
    if (std::strcmp(table->entries[i].name, name) != 0) continue;
    DotNet::DotNetMethodCall call{};
    call._parameters = args.data();
    table->entries[i].function(&call, nullptr, &result);
  }
  for (DotNetData& arg : args) arg.release();
  return result;
}
DotNetData self(Core::kwObject* object) {
  DotNetData slot;
  slot.setObject(object, false);
  return slot;
}
DotNetData number(float value) {
  DotNetData slot;
  slot.setFloat(value);
  return slot;
}
DotNetData flag(bool value) {
  DotNetData slot;
  slot.setBool(value);
  return slot;
}

// The subtree setters by class of visual: a 2D visual gets the value and is
// marked dirty, a 3D one gets it unmarked (it rebuilds from its fields every
// frame), the others are passed over; a film strip counts as a 2D sprite.
// getMaterial reads the material of either kind of sprite.
TEST_F(ScriptedButtonTest, SubtreeSettersByClassOfVisual) {
  TrellisVisual* root = placed(100, 100);
  auto* text2d = make<Trellis2DText>();
  auto* text3d = make<TrellisText>();
  auto* sprite2d = make<Trellis2DSprite>();
  auto* strip = make<Trellis2DFilmStrip>();
  auto* sprite3d = make<TrellisSprite>();
  TrellisVisual* const kinds[] = {text2d, text3d, sprite2d, strip, sprite3d};
  for (TrellisVisual* v : kinds) {
    root->_children->append(v);
    v->release();
  }
  root->linkChildren();
  TrellisVisual* material = make<TrellisVisual>();

  auto colour = [](auto* v, float r, float g, float b) { return v->_r == r && v->_g == g && v->_b == b; };
  // What the visual of kind i holds after the row's setter.
  auto textIs = [&](int i) {
    return (i == 0 && std::strcmp(text2d->_text.c_str(), "Play") == 0) ||
           (i == 1 && std::strcmp(text3d->_text.c_str(), "Play") == 0);
  };
  auto textColourIs = [&](int i) {
    return (i == 0 && colour(text2d, 0.25f, 0.5f, 0.75f)) || (i == 1 && colour(text3d, 0.25f, 0.5f, 0.75f)) ||
           (i == 2 && colour(sprite2d, 0.25f, 0.5f, 0.75f)) || (i == 4 && colour(sprite3d, 0.25f, 0.5f, 0.75f));
  };
  auto spriteColourIs = [&](int i) {
    return (i == 0 && colour(text2d, 0.5f, 0.25f, 0.125f)) || (i == 1 && colour(text3d, 0.5f, 0.25f, 0.125f)) ||
           (i == 2 && colour(sprite2d, 0.5f, 0.25f, 0.125f)) || (i == 3 && colour(strip, 0.5f, 0.25f, 0.125f)) ||
           (i == 4 && colour(sprite3d, 0.5f, 0.25f, 0.125f));
  };
  auto materialIs = [&](int i) {
    return (i == 2 && sprite2d->_material.getObject() == material) ||
           (i == 3 && strip->_material.getObject() == material) ||
           (i == 4 && sprite3d->_material.getObject() == material);
  };
  enum Effect { kPassed, kMarked, kUnmarked };
  struct Row {
    const char* setter;
    std::function<void()> set;
    std::function<bool(int)> holds;
    Effect effects[5];  // 2D text, 3D text, 2D sprite, film strip, 3D sprite
  };
  const Row rows[] = {
      {"text", [&] { TrellisScriptedButton::setTextOn(root, "Play", true); }, textIs,
       {kMarked, kUnmarked, kPassed, kPassed, kPassed}},
      {"text colour", [&] { TrellisScriptedButton::setTextColorOn(root, 0.25f, 0.5f, 0.75f, true); }, textColourIs,
       {kMarked, kUnmarked, kPassed, kPassed, kPassed}},
      {"sprite colour", [&] { TrellisScriptedButton::setColorOn(root, 0.5f, 0.25f, 0.125f, true); }, spriteColourIs,
       {kPassed, kPassed, kMarked, kMarked, kUnmarked}},
      {"material", [&] { TrellisScriptedButton::setMaterialOn(root, material, true); }, materialIs,
       {kPassed, kPassed, kMarked, kMarked, kUnmarked}},
  };
  for (const Row& row : rows) {
    for (TrellisVisual* v : kinds) v->setBit(Trellis::kDirtyBit, false);
    row.set();
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(std::string(row.setter) + ", kind " + std::to_string(i));
      EXPECT_EQ(row.holds(i), row.effects[i] != kPassed);
      EXPECT_EQ(kinds[i]->isDirty(), row.effects[i] == kMarked);
    }
  }

  Core::kwSmartPointer<TrellisScriptedButton> b = button("T.Silent");
  Core::kwMetaObject* natives = TrellisScriptedButton::getClassMetaSafe();
  for (TrellisVisual* sprite : {static_cast<TrellisVisual*>(sprite2d), static_cast<TrellisVisual*>(sprite3d)}) {
    Trellis::replaceRef(b->_visual, sprite);
    DotNetData found = callNative(natives, "getMaterial_Internal", {self(b.get())});
    EXPECT_EQ(found.getObject(), material);
    found.release();
  }
  Trellis::replaceRef(b->_visual, static_cast<TrellisVisual*>(text3d));
  EXPECT_EQ(callNative(natives, "getMaterial_Internal", {self(b.get())}).getObject(), nullptr);
  Trellis::replaceRef(b->_visual, static_cast<TrellisVisual*>(nullptr));
  material->release();
}

// The visual and text bindings: the hidden state and alpha read back as
// last computed; the force-hidden setter changes only its bit and the
// dirty bit; colours round to bytes; the two scene natives are one; a
// visual without a preview is in no active scene.
TEST_F(ScriptedButtonTest, BindingsOfVisualsAndTexts) {
  Core::kwMetaObject* vb = TrellisVisualBinding::getClassMetaSafe();
  TrellisVisual* v = placed(10, 10);
  callNative(vb, "set_Hidden_Internal", {self(v), flag(true)});
  EXPECT_FALSE(callNative(vb, "get_Hidden_Internal", {self(v)}).getBool());
  callNative(vb, "set_Alpha_Internal", {self(v), number(0.25f)});
  EXPECT_FLOAT_EQ(callNative(vb, "get_Alpha_Internal", {self(v)}).getFloat(), 1.0f);
  tree->update();
  EXPECT_TRUE(callNative(vb, "get_Hidden_Internal", {self(v)}).getBool());
  EXPECT_FLOAT_EQ(callNative(vb, "get_Alpha_Internal", {self(v)}).getFloat(), 0.25f);

  v->_bitfieldStorage = static_cast<uint16_t>(Trellis::kForceHiddenBit | Trellis::kForceShownBit);
  callNative(vb, "set_ForceHidden_Internal", {self(v), flag(false)});
  EXPECT_EQ(v->_bitfieldStorage, Trellis::kForceShownBit | Trellis::kDirtyBit);
  EXPECT_FALSE(callNative(vb, "get_InActiveScene_Internal", {self(v)}).getBool());

  const DotNet::NativeTable* table = DotNet::attachedNativeTable(vb);
  DotNet::DotNetNativeFunction clear = nullptr, internal = nullptr;
  for (int i = 0; i < table->count; ++i) {
    if (std::strcmp(table->entries[i].name, "clearScene_Internal") == 0) clear = table->entries[i].function;
    if (std::strcmp(table->entries[i].name, "buildSceneInternal_Internal") == 0) internal = table->entries[i].function;
  }
  EXPECT_NE(clear, nullptr);
  EXPECT_EQ(clear, internal);

  auto* text = make<Trellis2DText>();
  callNative(Trellis2DTextBinding::getClassMetaSafe(), "setModifierColorA_Internal",
             {self(text), number(1.0f), number(0.5f), number(0.0f), number(1.0f)});
  EXPECT_EQ(text->_modifierColorA.r, 255);
  EXPECT_EQ(text->_modifierColorA.g, 128);
  EXPECT_EQ(text->_modifierColorA.b, 0);
  EXPECT_EQ(text->_modifierColorA.a, 255);
  EXPECT_EQ(TrellisBindings::colorByte(std::nanf("")), 0);
  EXPECT_EQ(TrellisBindings::colorByte(7.0f), 255);
  text->release();
}

}  // namespace

namespace {

// A scripted visual overriding update without the base call is no longer
// updated by the base; one overriding nothing is; an override of
// buildScene that builds the children only clears their dirty bits, not
// its own. A validate override, inherited by a derived class, answers
// false for both.
TEST_F(ScriptedButtonTest, ScriptedVisualsAndInheritedValidate) {
  Core::kwSmartPointer<TrellisScriptedVisual> vis = object<TrellisScriptedVisual>("T.Vis");
  Core::kwSmartPointer<TrellisScriptedVisual> plain = object<TrellisScriptedVisual>("T.PlainVis");
  ASSERT_TRUE(vis);
  ASSERT_TRUE(plain);
  for (TrellisScriptedVisual* v : {vis.get(), plain.get()}) v->_alpha = 0.3f;
  vis->update();
  plain->update();
  EXPECT_EQ(notes(), std::vector<std::string>{"note 20"});
  EXPECT_FLOAT_EQ(vis->_cachedAlpha, 1.0f);
  EXPECT_FLOAT_EQ(plain->_cachedAlpha, 0.3f);

  Core::kwSmartPointer<TrellisScriptedVisual> builder = object<TrellisScriptedVisual>("T.Builder");
  ASSERT_TRUE(builder);
  auto* child = make<TrellisVisual>();
  builder->_children->append(child);
  child->release();
  builder->linkChildren();
  child->markDirty();
  builder->markDirty();
  builder->buildScene(nullptr);
  EXPECT_FALSE(child->isDirty());
  EXPECT_TRUE(builder->isDirty());
  plain->markDirty();
  plain->buildScene(nullptr);
  EXPECT_FALSE(plain->isDirty());

  for (const char* name : {"T.Never", "T.NeverDerived"}) {
    Core::kwSmartPointer<TrellisScriptedFunctionalAction> never = object<TrellisScriptedFunctionalAction>(name);
    ASSERT_TRUE(never) << name;
    EXPECT_FALSE(never->validate()) << name;
  }
}

}  // namespace

namespace {

// Holding an animation at 50 % of its 2.0 s plays it from 1.0 to 1.0 at
// speed 0 on the scene at or above the widget's visual; playing it runs
// from 0 to its own end at speed 1; a name that names nothing plays
// nothing.
TEST_F(ScriptedButtonTest, AnimationsPlayOnTheNearestScene) {
  auto* scene = make<TrellisScene>();
  visuals.push_back(scene);
  auto* animation = make<TrellisAnimation>();
  animation->_name = Core::kwStringRef("Pulse");
  animation->_lengthFloat = 2.0f;
  scene->_animList->append(animation);
  ui->_animations->append(animation);
  Core::kwSmartPointer<TrellisScriptedButton> b = button("T.Silent");
  b->_visual = scene;
  Core::kwObjectAddRef(scene);
  EXPECT_EQ(b->getParentScene(), scene);
  b->holdAnimationByPercentage("Pulse", 50.0f);
  ASSERT_EQ(scene->_activeAnims->getCount(), 1);
  TrellisAnimationInstance* held = scene->_activeAnims->getAt(0);
  EXPECT_FLOAT_EQ(held->_time, 1.0f);
  EXPECT_FLOAT_EQ(held->_endTime, 1.0f);
  EXPECT_FLOAT_EQ(held->_speed, 0.0f);
  b->playAnimation("Pulse");
  ASSERT_EQ(scene->_activeAnims->getCount(), 2);
  TrellisAnimationInstance* played = scene->_activeAnims->getAt(1);
  EXPECT_FLOAT_EQ(played->_time, 0.0f);
  EXPECT_FLOAT_EQ(played->_endTime, 2.0f);
  EXPECT_FLOAT_EQ(played->_speed, 1.0f);
  b->playAnimation("Nothing");
  b->holdAnimationByPercentage("nowhere", "nothing", 50.0f);
  b->holdAnimationByPercentage("Pulse", std::nanf(""));
  EXPECT_EQ(scene->_activeAnims->getCount(), 2);
  ui->_animations->remove(ui->_animations->find(animation));
  animation->release();
}

}  // namespace
