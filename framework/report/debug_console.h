#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

// The on-screen debug console: a ring of 35 timed lines drawn at the bottom
// of the window. Lines live 20 seconds and fade out over their last 2.

// A line colour, red first; stored as one 32-bit word.
struct DebugConsoleColor {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  uint32_t pack() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }
  static DebugConsoleColor unpack(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }
};

// Where the console draws: the debug GUI's font and the render window. The
// framework installs the debug GUI's canvas (Gui::kwGuiConsoleCanvas) once
// the GUI is up and takes it away before the GUI goes down; without a
// canvas lines keep their text unwrapped and nothing is drawn.
class DebugConsoleCanvas {
 public:
  virtual ~DebugConsoleCanvas() = default;
  virtual bool hasFont() = 0;
  virtual bool hasWindow() = 0;
  virtual int getWindowWidth() = 0;
  virtual int getWindowHeight() = 0;
  virtual float getLineHeight() = 0;
  // Wraps text to width pixels into out (size bytes, terminated); returns
  // the number of lines (at least 1).
  virtual int wrapText(const char* text, float width, char* out, size_t size) = 0;
  virtual void drawText(float x, float y, float width, const char* text, DebugConsoleColor color) = 0;
  // The visual context's request to clear every line.
  virtual bool clearRequested() { return false; }
};

#define KW_FIELDS_DebugConsoleOutputNode(F)       \
  F(_outputString, Core::kwStringMetaField)       \
  F(_outputColor, Core::kwUnsignedIntMetaField)   \
  F(_numLines, Core::kwIntMetaField)              \
  F(_expireTime, Core::kwFloatMetaField)          \
  F(_nodeUsed, Core::kwBoolMetaField)

class DebugConsoleOutputNode : public Core::kwObject {
  KW_CLASS(DebugConsoleOutputNode, Core::kwObject, KW_FIELDS_DebugConsoleOutputNode)
 public:
  explicit DebugConsoleOutputNode(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  DebugConsoleColor color() const { return DebugConsoleColor::unpack(_outputColor); }

  Core::kwStringRef _outputString;
  uint32_t _outputColor = 0;
  int _numLines = 0;
  float _expireTime = 0.0f;
  bool _nodeUsed = false;
};

class DebugConsoleOutputNodeList : public Core::kwTObjectList<DebugConsoleOutputNode> {
  KW_CLASS_VIA(DebugConsoleOutputNodeList, Core::kwObjectList, Core::kwTObjectList<DebugConsoleOutputNode>,
               KW_NO_FIELDS)
 public:
  explicit DebugConsoleOutputNodeList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<DebugConsoleOutputNode>(pool) {}
};

#define KW_FIELDS_DebugConsole(F)                                                                    \
  F(_currentNode, Core::kwIntMetaField, Core::kwDefault(-1))                                         \
  F(_outputNodeList, Core::kwObjectRefMetaField, Core::kwRefersTo<DebugConsoleOutputNodeList>(),     \
    Core::kwConstruct())                                                                             \
  F(_consoleHeight, Core::kwFloatMetaField, Core::kwDefault(500.0f))                                 \
  F(_time, Core::kwFloatMetaField)                                                                   \
  F(_consoleEnabled, Core::kwBoolMetaField, Core::kwDefault(true))

class DebugConsole : public Core::kwTSingleton<DebugConsole> {
  KW_CLASS_VIA(DebugConsole, Core::kwSingleton, Core::kwTSingleton<DebugConsole>, KW_FIELDS_DebugConsole)
 public:
  static constexpr int kNodeCount = 35;
  static constexpr float kLineLifetime = 20.0f;
  static constexpr float kFadeTime = 2.0f;
  static constexpr float kMargin = 20.0f;
  static constexpr size_t kWrapBufferSize = 4096;
  // Engine time wraps with this period.
  static constexpr float kTimePeriod = 16384.0f;

  explicit DebugConsole(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  // Fills the ring with its 35 nodes (once).
  void initialize();
  void addLine(const char* text, DebugConsoleColor color);
  void setNodeText(DebugConsoleOutputNode* node, const char* text, DebugConsoleColor color, float expireTime);
  void update(float dt);

  // The canvas the console draws on (not owned); null: none.
  static void setCanvas(DebugConsoleCanvas* canvas) { sCanvas = canvas; }
  static DebugConsoleCanvas* getCanvas() { return sCanvas; }

  // Engine-time helpers: t wrapped into [0, P); whether a has reached b (a is
  // b or later, the later one being ahead by less than half the period).
  static float wrapTime(float t);
  static bool hasReached(float a, float b);

  int _currentNode = -1;
  DebugConsoleOutputNodeList* _outputNodeList = nullptr;  // created
  float _consoleHeight = 500.0f;
  float _time = 0.0f;
  bool _consoleEnabled = true;

 private:
  static inline DebugConsoleCanvas* sCanvas = nullptr;
};
