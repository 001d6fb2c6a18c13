#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "devtools/gui/gui_context.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec4uc.h"

// The debug GUI's widget tree: every element is a kwGuiWidget under the
// context's root. A widget lives while it is asked for: its parent's update
// removes every child not marked `_fresh` since the last update (with its
// subtree), then lays out and updates the rest in order. The movable,
// closable panel (kwGuiBoxWidget) and the push button (kwGuiButtonWidget)
// are here; menus, sliders, images, texts and popups have files of their
// own.
//
// Virtual operations after those of kwObject, in slot order: update, draw,
// setMax, setMin, getWidth (menus add shouldOpen).

namespace Gui {

class kwGuiWidgetList;

#define KW_FIELDS_kwGuiWidget(F)                                                                                   \
  F(_fresh, Core::kwBoolMetaField)                                                                                 \
  F(_text, Core::kwStringMetaField)                                                                                \
  F(_children, Core::kwObjectRefMetaField, Core::kwRefersTo<::Gui::kwGuiWidgetList>(), Core::kwConstruct(),        \
    Core::kwReconstruct())                                                                                         \
  F(_parent, Core::kwObjectRefMetaField, Core::kwRefersTo<::Gui::kwGuiWidget>(), Core::kwNotCounted(),             \
    Core::kwNotPersistent())                                                                                       \
  F(_min, ::Math::kwVec2fMetaField)                                                                                \
  F(_max, ::Math::kwVec2fMetaField)                                                                                \
  F(_depth, Core::kwFloatMetaField, Core::kwDefault(0.5f))

class kwGuiWidget : public Core::kwObject {
  KW_CLASS(kwGuiWidget, Core::kwObject, KW_FIELDS_kwGuiWidget)
  explicit kwGuiWidget(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  // Lays out, handles input and updates the children; previous is the
  // sibling before (the parent for a first child, null for the root). The
  // base prunes and updates the children.
  virtual void update(kwGuiWidget* previous);
  // Queues the widget's texts and boxes, then draws the children.
  virtual void draw();
  // The corners; the base always stores them (force: even where a class
  // keeps its first value).
  virtual void setMax(const Math::kwVec2f& point, bool force);
  virtual void setMin(const Math::kwVec2f& point, bool force);
  // The width asked for in a menu column: max(0, w(`_text`) + 10).
  virtual float getWidth();
  // Children that outlive this widget (a script may hold one) lose their
  // back pointer to it.
  void userRelease() override;
  // w(`_text`), remembered while the text and the GUI's font stay (menus
  // measure every entry of a column for every entry of it).
  float getTextWidth();
  // The FNV-1a hash of `_text`, remembered while the text stays (the path
  // walk compares it before the text).
  uint32_t getTextHash() {
    if (_hashedText != _text || _hashedText.get() == nullptr) rehashText();
    return _textHash;
  }
  // The width a column of this widget's entries takes in the current
  // update: set by its first entry, read by the others.
  float _columnWidth = 0.0f;
  // Where the path walk looks first among the children: after the child it
  // found last (callers ask for siblings in the same order every frame).
  // The walk never makes two children of one text, so the child found
  // there is the only one of its text.
  int _lookupHint = 0;

  // The number of children and child i (not checked).
  int getChildCount() const;
  kwGuiWidget* getChild(int index) const;
  bool hasChildren() const { return getChildCount() > 0; }
  // Appends a child (counted) or inserts it at index.
  void appendChild(kwGuiWidget* child);
  void insertChild(int index, kwGuiWidget* child);
  // Removes child i (the list's reference goes; the subtree with it when it
  // was the last; its `_parent` is cleared, for whoever still holds it).
  // Focus held inside it moves first, as pruning moves it.
  void removeChild(int index);
  // The index of a child, or -1.
  int findChild(const kwGuiWidget* child) const;
  // This widget or one below it holds the context's focus.
  bool holdsFocus(const kwGuiContext* context) const;
  // The pointer lies in (`_min`, `_max`).
  bool isPointerInside() const;
  static bool isPointerIn(const Math::kwVec2f& min, const Math::kwVec2f& max);

  bool _fresh = false;                // asked for (or self-freshened) since the parent's last update
  Core::kwStringRef _text;            // the name within the parent, and the label
  kwGuiWidgetList* _children = nullptr;  // created; counted children in display order
  kwGuiWidget* _parent = nullptr;     // not counted; set by the parent's update, null once out of the tree
  Math::kwVec2f _min{0.0f, 0.0f};     // top-left corner
  Math::kwVec2f _max{0.0f, 0.0f};     // bottom-right corner
  float _depth = 0.5f;                // render depth of the widget's own items

 protected:
  // The base update: drops stale children (focus inside one moves to the
  // child kept before it, or to this widget), then updates the rest in
  // order with their previous sibling.
  void updateChildren();
  void drawChildren();

 private:
  // The last measure of `_text` (a counted copy: the text it names stays).
  Core::kwStringRef _measuredText;
  uint32_t _measuredGeneration = 0;
  const void* _measuredFont = nullptr;
  float _measuredWidth = 0.0f;
  Core::kwStringRef _hashedText;  // the text `_textHash` is of
  uint32_t _textHash = 0;
  void rehashText();
};


class kwGuiWidgetList : public Core::kwTObjectList<kwGuiWidget> {
  KW_CLASS_VIA(kwGuiWidgetList, ::Core::kwObjectList, ::Core::kwTObjectList<kwGuiWidget>, KW_NO_FIELDS)
  explicit kwGuiWidgetList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwGuiWidget>(pool) {}
};

// (Inline: the path walk and every update go through them.)
inline int kwGuiWidget::getChildCount() const { return _children != nullptr ? _children->getCount() : 0; }
inline kwGuiWidget* kwGuiWidget::getChild(int index) const { return _children->getAt(index); }

#define KW_FIELDS_kwGuiBoxWidget(F)                                                                          \
  F(_closed, Core::kwBoolMetaField)                                                                          \
  F(_outColor, ::Math::kwVec4ucMetaField)                                                                    \
  F(_closeColor, ::Math::kwVec4ucMetaField)                                                                  \
  F(_titleColor, ::Math::kwVec4ucMetaField)                                                                  \
  F(_dragMove, Core::kwObjectRefMetaField, Core::kwRefersTo<::Gui::kwGuiInputDrag>(), Core::kwConstruct(),   \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                          \
  F(_userMoved, Core::kwBoolMetaField)                                                                       \
  F(_userPosition, ::Math::kwVec2fMetaField)                                                                 \
  F(_startPosition, ::Math::kwVec2fMetaField)                                                                \
  F(_userMin, Core::kwBoolMetaField)                                                                         \
  F(_userMax, Core::kwBoolMetaField)

// A panel: 0.4 of its parent, centred, unless its corners were set or it
// was dragged; a title tab, a close tab ("X") and its children on the
// inner rectangle below the title row.
class kwGuiBoxWidget : public kwGuiWidget {
  KW_CLASS(kwGuiBoxWidget, kwGuiWidget, KW_FIELDS_kwGuiBoxWidget)
  explicit kwGuiBoxWidget(Core::kwMemoryPool* pool = nullptr) : kwGuiWidget(pool) {}

  void update(kwGuiWidget* previous) override;
  void draw() override;
  // The first call of each stores the corner; later ones are ignored.
  void setMax(const Math::kwVec2f& point, bool force) override;
  void setMin(const Math::kwVec2f& point, bool force) override;

  // The close tab's rectangle.
  void getCloseTab(Math::kwVec2f& min, Math::kwVec2f& max) const;

  bool _closed = false;                     // the close tab was tapped (stays set)
  Math::kwVec4uc _outColor{0, 0, 0, 0};     // faded background colour
  Math::kwVec4uc _closeColor{0, 0, 0, 0};   // faded close tab colour
  Math::kwVec4uc _titleColor{0, 0, 0, 0};   // faded title tab colour
  kwGuiInputDrag* _dragMove = nullptr;      // created: the move drag
  bool _userMoved = false;                  // dragged at least once
  Math::kwVec2f _userPosition{0.0f, 0.0f};  // the top-left corner while moved
  Math::kwVec2f _startPosition{0.0f, 0.0f};  // the top-left corner when the drag began
  bool _userMin = false;                    // the corner was set explicitly
  bool _userMax = false;

 protected:
  // The rectangle in the parent; `_depth` under the parent's.
  void layOut();
  // Layout, the children on the inner rectangle, the close tab, the drag.
  void updateBox();
};

#define KW_FIELDS_kwGuiButtonWidget(F) \
  F(_clicked, Core::kwBoolMetaField)   \
  F(_color, ::Math::kwVec4ucMetaField)

// A push button: `_clicked` is true in the frame of the press on it. In a
// box the buttons stack down the inner rectangle.
class kwGuiButtonWidget : public kwGuiWidget {
  KW_CLASS(kwGuiButtonWidget, kwGuiWidget, KW_FIELDS_kwGuiButtonWidget)
  explicit kwGuiButtonWidget(Core::kwMemoryPool* pool = nullptr) : kwGuiWidget(pool) {}

  void update(kwGuiWidget* previous) override;
  void draw() override;

  bool _clicked = false;                 // pressed in this frame
  Math::kwVec4uc _color{0, 0, 0, 0};     // faded colour
};

// The context's font height and a string's width, for the widgets.
float guiFontHeight();
float guiStringWidth(const char* text);

}  // namespace Gui
