#pragma once

#include <cstdint>

#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec4uc.h"

// The engine's immediate-mode debug GUI: a singleton context that owns a
// tree of widgets addressed by paths ("Pyrewell/Quit/Close Application"), a
// small input layer that turns touches, controllers and keys into six
// logical buttons, and two pools of 1000 render texts and 1000 render
// sprites through which every debug text and box on screen is drawn.
//
// Code asks for a widget by path every frame and reads its result in the
// same frame; a widget not asked for between two updates is removed by the
// second. Texts, boxes and images queued with drawText, drawBox and
// drawImage between two updates are shown in the frame rendered after the
// later one. The n-th item queued in a cycle always takes the n-th pooled
// render item; no frame creates or frees one.
//
// Positions and sizes are GUI units with Y growing downward (one unit is
// `_scale` window pixels); a rectangle (min, max) holds a point p when
// min <= p < max on both axes. Smaller depths lie in front: children draw
// 0.001 below their parent's depth, decorations 0.001 below that.
//
// Main thread only.

namespace Attrs {
class kwAttrList;
}
namespace Display {
class kwController;
class kwInputContext;
}  // namespace Display
namespace Gfx {
class kwImage2;
}
namespace Render {
class kwSpriteList;
class kwTextList;
}  // namespace Render
namespace Sg {
class kwFont;
}
namespace Utils {
class kwFrameTime;
}

namespace Gui {

class kwGuiWidget;
class kwGuiMenuOptionWidget;
class kwGuiMenuCheckboxWidget;
class kwGuiMenuRadioWidget;
class kwGuiMenuSliderWidget;
class kwGuiPopupWidget;

// What the GUI does in an update: only kGuiFull runs and draws the widget
// tree; the other two show only the items queued directly.
enum GuiDisplayMode : int { kGuiFull = 0, kGuiStatsOnly = 1, kGuiNothing = 2 };
// The registered enum "GuiDisplayMode".
Core::kwMetaEnum* GuiDisplayMode_getMetaEnum();

// The logical buttons: press-state bits and hold-counter indices.
enum kwGuiButton : int { kGuiUp = 0, kGuiDown = 1, kGuiLeft = 2, kGuiRight = 3, kGuiAccept = 4, kGuiBack = 5 };
inline constexpr int kGuiButtonCount = 6;
inline constexpr uint32_t guiButtonBit(int button) { return 1u << button; }

// The standard colours of the widgets.
inline constexpr Math::kwVec4uc kGuiHoverColor{204, 204, 204, 255};
inline constexpr Math::kwVec4uc kGuiIdleColor{102, 102, 102, 192};
inline constexpr Math::kwVec4uc kGuiActiveColor{153, 153, 153, 192};
inline constexpr Math::kwVec4uc kGuiDarkColor{51, 51, 51, 192};
// A text drawn on a widget of colour c: white with c's alpha.
inline constexpr Math::kwVec4uc guiLabelColor(const Math::kwVec4uc& c) { return {255, 255, 255, c.a}; }
// The colour is not (0, 0, 0, 0).
inline constexpr bool guiIsVisibleColor(const Math::kwVec4uc& c) { return (c.r | c.g | c.b | c.a) != 0; }

// Layout constants shared by the widgets: the margin, and a text cell of
// (text width + 10) by (font height + 10).
inline constexpr float kGuiMargin = 5.0f;
inline constexpr float kGuiCellPadding = 10.0f;

// Values closer than this compare equal.
inline constexpr float kGuiEpsilon = 5e-7f;

// The hold counters tick once per 0.033 s of holding, at most once a frame.
inline constexpr float kGuiHoldTick = 0.033f;

// The pools' sizes: texts and sprites queued in one cycle beyond these are
// dropped.
inline constexpr int kGuiMaxTexts = 1000;
inline constexpr int kGuiMaxSprites = 1000;
// Paths (and script texts) are cut to this many characters.
inline constexpr int kGuiPathBuffer = 1000;
// Popups alive at once (each keeps itself alive): a new popup past these is
// refused, with one report.
inline constexpr int kGuiMaxPopups = 256;

// The separators every caller passes: backslash and slash.
inline constexpr const char* kGuiSeparators = "\\/";

#define KW_FIELDS_kwGuiInputDrag(F)            \
  F(_down, Core::kwBoolMetaField)              \
  F(_startPosition, ::Math::kwVec2fMetaField)

// A pointer drag owned by a box or slider: begun by a press inside a
// rectangle; the owner ends it.
class kwGuiInputDrag : public Core::kwObject {
  KW_CLASS(kwGuiInputDrag, Core::kwObject, KW_FIELDS_kwGuiInputDrag)
  explicit kwGuiInputDrag(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  // True (and `_down` set, the pointer in `_startPosition`) when no drag is
  // in progress, the pointer lies in (min, max) and a press, consumed, is
  // reported in this frame.
  bool begin(const Math::kwVec2f& min, const Math::kwVec2f& max);

  bool _down = false;                       // a drag is in progress
  Math::kwVec2f _startPosition{0.0f, 0.0f};  // the pointer where it began
};

#define KW_FIELDS_kwGuiInput(F)                                                                                     \
  F(_inputContext, Core::kwObjectRefMetaField, Core::kwRefersTo<::Display::kwInputContext>(), Core::kwNotCounted(),  \
    Core::kwNotPersistent())                                                                                        \
  F(_position, ::Math::kwVec2fMetaField)                                                                            \
  F(_scale, ::Math::kwVec2fMetaField)                                                                               \
  F(_controller, Core::kwObjectRefMetaField, Core::kwRefersTo<::Display::kwController>(), Core::kwConstruct(),      \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                                 \
  F(_currentPressState, Core::kwUnsignedIntMetaField)                                                               \
  F(_lastPressState, Core::kwUnsignedIntMetaField)                                                                  \
  F(_holdDuration, Core::kwFloatMetaField)                                                                          \
  F(_holdCounter, Core::kwUnsignedIntArrayMetaField, Core::kwNum(kGuiButtonCount))                                  \
  F(_holdConsumedState, Core::kwUnsignedIntMetaField)

// The GUI's input: logical buttons from the input context's controllers
// (else its keyboard), their hold counters, and the touch pointer.
//
// Press-state words hold one bit per logical button (guiButtonBit). A
// value counts as pressed at 0.5 or more, a stick axis at 0.5 or more or at
// -0.5 or less:
//   up     0x01  controller signal 0 or left stick Y >= 0.5   key 0x81
//   down   0x02  controller signal 1 or left stick Y <= -0.5  key 0x83
//   left   0x04  controller signal 2 or left stick X <= -0.5  key 0x80
//   right  0x08  controller signal 3 or left stick X >= 0.5   key 0x82
//   accept 0x10  controller signal 5                          key 13
//   back   0x20  controller signal 7                          key 27
class kwGuiInput : public Core::kwObject {
  KW_CLASS(kwGuiInput, Core::kwObject, KW_FIELDS_kwGuiInput)
  explicit kwGuiInput(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  // Once per full frame: the press states of this and the last frame, the
  // hold time (timeDelta seconds more, wrap-aware) and, when it passes
  // 0.033 s, one hold tick; the consumed set is emptied.
  void update(float timeDelta);

  // The touch pointer minus `_position`, divided by `_scale`. While the
  // widget tree updates and draws (holdPointer to releasePointer) the
  // touch cannot move: the position read at its start serves every widget.
  Math::kwVec2f getPointerPosition() const;
  void holdPointer();
  void releasePointer() { _pointerHeld = false; }
  // The primary touch went down (up) in this frame; with consume set, a
  // true answer clears the touch's change so that no other widget sees it.
  bool wasPressed(bool consume) const;
  bool wasReleased(bool consume) const;

  // The trigger rule of a logical button for focused menu entries and
  // menu sliders: acts at hold count 5 and then at every odd count from 7,
  // else once on release; at most once a frame (the button is consumed and
  // its release taken whatever the answer).
  bool trigger(int button);
  // The release rule of accept and back: acts when the button was held
  // last frame and is not now; the release is taken either way.
  bool released(int button);

  Display::kwInputContext* _inputContext = nullptr;  // not counted; set by the context's init
  Math::kwVec2f _position{0.0f, 0.0f};               // pointer origin, subtracted before scaling
  Math::kwVec2f _scale{0.0f, 0.0f};                  // pointer divisor: the context's scale, copied every frame
  Display::kwController* _controller = nullptr;      // created: each controller is copied into it
  uint32_t _currentPressState = 0;                   // logical buttons held this frame
  uint32_t _lastPressState = 0;                      // held last frame; cleared bit by bit as releases are taken
  float _holdDuration = 0.0f;                        // seconds toward the next hold tick
  uint32_t _holdCounter[kGuiButtonCount] = {};       // hold ticks per logical button while held
  uint32_t _holdConsumedState = 0;                   // buttons already acted on in this frame

 private:
  uint32_t readPressState() const;
  Math::kwVec2f readPointer() const;
  Math::kwVec2f _heldPointer{0.0f, 0.0f};
  bool _pointerHeld = false;
};

#define KW_FIELDS_kwGuiContext(F)                                                                                  \
  F(_input, Core::kwObjectRefMetaField, Core::kwRefersTo<::Gui::kwGuiInput>(), Core::kwConstruct(),                 \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                                \
  F(_position, ::Math::kwVec2fMetaField)                                                                           \
  F(_scale, ::Math::kwVec2fMetaField, Core::kwDefault(::Math::kwVec2f(1.0f, 1.0f)))                                \
  F(_font, Core::kwObjectRefMetaField, Core::kwRefersTo<::Sg::kwFont>(), Core::kwNotPersistent())                  \
  F(_rootWidget, Core::kwObjectRefMetaField, Core::kwRefersTo<::Gui::kwGuiWidget>(), Core::kwConstruct(),          \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                                \
  F(_focusWidget, Core::kwObjectRefMetaField, Core::kwRefersTo<::Gui::kwGuiWidget>(), Core::kwNotCounted(),        \
    Core::kwNotPersistent())                                                                                       \
  F(_timeDelta, Core::kwFloatMetaField)                                                                            \
  F(_modelClass, Core::kwStringMetaField, Core::kwDefault("hud"))                                                  \
  F(_guiDisplayMode, Core::kwEnumMetaField, Core::kwEnumOf{&::Gui::GuiDisplayMode_getMetaEnum})                    \
  F(_textCount, Core::kwIntMetaField, Core::kwNotPersistent())                                                     \
  F(_previousTextCount, Core::kwIntMetaField, Core::kwNotPersistent())                                             \
  F(_textList, Core::kwObjectRefMetaField, Core::kwRefersTo<::Render::kwTextList>(), Core::kwConstruct(),          \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                                \
  F(_spriteCount, Core::kwIntMetaField, Core::kwNotPersistent())                                                   \
  F(_previousSpriteCount, Core::kwIntMetaField, Core::kwNotPersistent())                                           \
  F(_spriteList, Core::kwObjectRefMetaField, Core::kwRefersTo<::Render::kwSpriteList>(), Core::kwConstruct(),      \
    Core::kwReconstruct(), Core::kwNotPersistent())

class kwGuiContext : public Core::kwTSingleton<kwGuiContext> {
  KW_CLASS_VIA(kwGuiContext, Core::kwSingleton, Core::kwTSingleton<kwGuiContext>, KW_FIELDS_kwGuiContext)
  explicit kwGuiContext(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  // deinit, then the singleton is given up.
  void userRelease() override;

  // ---- Life cycle (the framework's) ----

  // Takes the render context's default font when none is set, fills both
  // pools (1000 hidden texts in the font, 1000 hidden alpha-blended
  // sprites; fewer while the renderer makes none) and binds the input to
  // the input context (may be null: no logical buttons).
  void init(Display::kwInputContext* inputContext);
  // The per-frame cycle: the root rectangle; in kGuiFull the frame step,
  // the input, the widget tree's update and draw; then the pooled items
  // not queued in this cycle are hidden and the counts start again.
  void update(Utils::kwFrameTime* frameTime);
  // Drops the font, every widget under the root and every pooled item
  // (destroyed through the render context). Harmless when repeated.
  void deinit();

  // ---- Widgets by path ----
  //
  // A path's parts are split at any of the separator characters (none for
  // null; empty parts skipped) after it was cut to 999 characters. Each part is a
  // widget, found among its parent's children by its `_text` or made of the
  // given class and placed before the first child not asked for yet in
  // this cycle; every widget on the way is marked asked for. The leaf comes
  // back (the root for a path without parts). A widget keeps the class it
  // was made with: asking for its path with another class finds it as it
  // is. Null only for a class that is not an instantiable widget class.
  kwGuiWidget* addMenuWidget(const char* path, Core::kwMetaObject* widgetClass,
                             const char* separators = kGuiSeparators);
  // The typed forms: the widget of that class at the path (made on first
  // use) with its values written, or null when the path holds a widget of
  // another class (which is left unchanged).
  kwGuiMenuOptionWidget* menu(const char* path, const char* separators = kGuiSeparators);
  kwGuiMenuCheckboxWidget* menuCheckbox(const char* path, bool initialState, const char* separators = kGuiSeparators);
  kwGuiMenuRadioWidget* menuRadio(const char* path, bool initialState, const char* separators = kGuiSeparators);
  // Non-finite numbers leave the slider's value unchanged.
  kwGuiMenuSliderWidget* menuSlider(const char* path, float initialValue, float step, float minValue, float maxValue,
                                    const char* separators = kGuiSeparators);
  // A popup showing message with buttons labelled by the pieces of
  // buttonList (split at commas, blanks and tabs); both texts cut to 999
  // characters. The separators are always backslash and slash. Null for a
  // new path while kGuiMaxPopups popups are alive (reported once).
  kwGuiPopupWidget* popup(const char* path, const char* message, const char* buttonList);

  // ---- Immediate drawing (one item for the coming frame; an item beyond
  // the pool's size is dropped) ----

  // A text: word wrap on (at no width), clipping off.
  void drawText(const Math::kwVec2f& position, const char* text, const Math::kwVec4uc& color, float depth,
                float scale, int horizontalAlignment);
  // A text wrapped at wrapWidth and clipped to (clipMin, clipMax) in its
  // own layout: it is placed at position - clipMin, at scale 1, aligned
  // left.
  void drawClippedText(const Math::kwVec2f& position, const char* text, const Math::kwVec4uc& color, float wrapWidth,
                       const Math::kwVec2f& clipMin, const Math::kwVec2f& clipMax, float depth);
  // A flat box.
  void drawBox(const Math::kwVec2f& min, const Math::kwVec2f& max, const Math::kwVec4uc& color, float depth);
  // A textured box, V running upward.
  void drawImage(const Math::kwVec2f& min, const Math::kwVec2f& max, Gfx::kwImage2* image, float depth);

  // ---- Used by the widgets ----

  // The colour one frame closer to target: each byte moves by at most
  // `_timeDelta` x 1275 (a full swing in 0.2 s), rounded, kept in 0..255.
  Math::kwVec4uc fadeColor(const Math::kwVec4uc& current, const Math::kwVec4uc& target) const;
  // The font's line height and a text's width (0 without a font).
  float getFontHeight() const;
  float getStringWidth(const char* text) const;
  // (max(0, w(text) + 10), max(0, font height + 10)).
  Math::kwVec2f getTextCell(const char* text) const;
  // The width and height of text wrapped at wrapWidth.
  Math::kwVec2f getTextExtents(const char* text, float wrapWidth) const;
  // The width of a text of static storage (a string literal: the widgets'
  // marks and arrows), remembered until the font changes. Menus measure
  // them every frame, for every entry of a column.
  float getLiteralWidth(const char* literal);
  // Counts font changes seen by init and deinit (widgets remember widths
  // measured under one count).
  uint32_t getFontGeneration() const { return _fontGeneration; }

  kwGuiInput* _input = nullptr;                 // created
  Math::kwVec2f _position{0.0f, 0.0f};          // the root's top-left; moved to keep the focus on screen
  Math::kwVec2f _scale{1.0f, 1.0f};             // window pixels per GUI unit
  Sg::kwFont* _font = nullptr;                  // counted; every GUI text's font, its height the line height
  kwGuiWidget* _rootWidget = nullptr;           // created: a plain widget
  kwGuiWidget* _focusWidget = nullptr;          // not counted: the widget with keyboard/controller focus
  float _timeDelta = 0.0f;                      // the frame step, copied in every full update
  Core::kwStringRef _modelClass;                // stamped on every queued item ("hud"; the framework: "debugUI")
  int _guiDisplayMode = kGuiFull;               // GuiDisplayMode
  int _textCount = 0;                           // texts queued since the last update
  int _previousTextCount = 0;                   // texts queued in the previous cycle
  Render::kwTextList* _textList = nullptr;      // created: the pooled texts
  int _spriteCount = 0;                         // sprites queued since the last update
  int _previousSpriteCount = 0;                 // sprites queued in the previous cycle
  Render::kwSpriteList* _spriteList = nullptr;  // created: the pooled sprites

 private:
  // The widget at the path, walked as addMenuWidget does; with create
  // false nothing is made or marked, and a missing part gives null.
  kwGuiWidget* walkPath(const char* path, Core::kwMetaObject* widgetClass, const char* separators, bool create);
  // The window's size; the focused widget kept on screen by moving
  // `_position` along X; the root's rectangle; the input's scale.
  void updateRootRect();
  // Pooled sprites queued last cycle but not this one go out of view.
  void hideUnusedSprites();
  // With no widget focused, a newly pressed logical button focuses the
  // first entry of the top bar.
  void focusOnFirstPress();
  // The widget at the path, typed, or null.
  template <class W>
  W* typedWidget(const char* path, const char* separators);

  Attrs::kwAttrList* _spriteAttrs = nullptr;  // counted: the sprites' alpha blending
  // Widths of literals under `_measuredFont` (see getLiteralWidth).
  struct LiteralWidth {
    const char* text;
    float width;
  };
  static constexpr int kLiteralWidths = 24;
  LiteralWidth _literalWidths[kLiteralWidths] = {};
  int _literalCount = 0;
  const Sg::kwFont* _measuredFont = nullptr;
  uint32_t _fontGeneration = 1;
  bool _popupLimitReported = false;  // process state, not a field
};

}  // namespace Gui
