/*
 * Keeps recent text lines in a ring and ages, fades and draws them on update. initialize has to
 * fill the ring before addLine can store anything; addLine moves _currentNode to the next slot and
 * overwrites it through setNodeText, which wraps the text. update advances _time, walks back from
 * _currentNode to the oldest line that fits, then forward again to draw. Times wrap around, so
 * expiry is tested with hasReached, not a plain comparison.
 */
#include "framework/report/debug_console.h"

#include <algorithm>
#include <cmath>

KW_REGISTER_CLASS(DebugConsoleOutputNode, KW_FIELDS_DebugConsoleOutputNode)
KW_REGISTER_CLASS(DebugConsoleOutputNodeList, KW_NO_FIELDS)
KW_REGISTER_CLASS(DebugConsole, KW_FIELDS_DebugConsole)

float DebugConsole::wrapTime(float t) {
  // fmod of an infinity is NaN, which would then stay in _time for good.
  if (!std::isfinite(t)) return 0.0f;
  t = std::fmod(t, kTimePeriod);
  if (t < 0.0f) t += kTimePeriod;
  return t;
}

// Measures how far a lies ahead of b around the period: a = 1, b = 16383 gives -16382, then 2, so
// reached; a = 5, b = 10 gives 16379, over half the period, so not reached.
bool DebugConsole::hasReached(float a, float b) {
  float d = std::fmod(a - b, kTimePeriod);
  if (d < 0.0f) d += kTimePeriod;
  // Ahead by less than half the period, or a difference that small counts.
  return d < kTimePeriod * 0.5f || kTimePeriod - d < 0.0000005f;
}

void DebugConsole::initialize() {
  if (_outputNodeList == nullptr) {
    _outputNodeList = DebugConsoleOutputNodeList::instantiateFromPool(getMemoryPool());
    if (_outputNodeList == nullptr) return;
  }
  // A full ring makes a repeated call do nothing; one left short by a failed allocation is topped
  // up.
  if (_outputNodeList->_count >= kNodeCount) return;
  _outputNodeList->setCapacity(kNodeCount, _outputNodeList->getElementSize());
  while (_outputNodeList->_count < kNodeCount) {
    DebugConsoleOutputNode* node = DebugConsoleOutputNode::instantiateFromPool(getMemoryPool());
    if (node == nullptr) return;
    _outputNodeList->append(node);
    Core::kwObjectRelease(node);
  }
}

void DebugConsole::addLine(const char* text, DebugConsoleColor color) {
  _currentNode = _currentNode + 1 > kNodeCount - 1 ? 0 : _currentNode + 1;
  if (_outputNodeList == nullptr || _currentNode >= _outputNodeList->_count) return;
  DebugConsoleOutputNode* node = _outputNodeList->getAt(_currentNode);
  if (node == nullptr) return;
  // Odd slots get half brightness (255 becomes 127), so neighbouring lines differ, except slots 34
  // and 0, which are both even.
  if (_currentNode % 2 == 1) {
    color.r = uint8_t(color.r >> 1);
    color.g = uint8_t(color.g >> 1);
    color.b = uint8_t(color.b >> 1);
  }
  color.a = 255;
  setNodeText(node, text, color, wrapTime(_time + kLineLifetime));
}

void DebugConsole::setNodeText(DebugConsoleOutputNode* node, const char* text, DebugConsoleColor color,
                               float expireTime) {
  if (node == nullptr) return;
  if (text == nullptr) text = "";
  DebugConsoleCanvas* canvas = sCanvas;
  if (canvas != nullptr && canvas->hasFont() && canvas->hasWindow()) {
    static char buffer[kWrapBufferSize];
    buffer[0] = '\0';
    const int lines = canvas->wrapText(text, float(canvas->getWindowWidth()) - 2 * kMargin, buffer, sizeof buffer);
    buffer[kWrapBufferSize - 1] = '\0';
    node->_numLines = std::max(1, lines);
    node->_outputString = Core::kwStringRef(buffer);
  } else {
    node->_numLines = 1;
    node->_outputString = Core::kwStringRef(text);
  }
  node->_outputColor = color.pack();
  node->_expireTime = expireTime;
  node->_nodeUsed = true;
}

void DebugConsole::update(float dt) {
  // Returning here also leaves _time still, so lines keep their remaining life while the console
  // is disabled.
  if (_currentNode == -1 || !_consoleEnabled || _outputNodeList == nullptr) return;
  const int count = std::min(_outputNodeList->_count, int(kNodeCount));
  if (_currentNode >= count) return;
  DebugConsoleCanvas* canvas = sCanvas;
  if (canvas != nullptr && canvas->clearRequested()) {
    for (int i = 0; i < count; ++i) {
      if (DebugConsoleOutputNode* node = _outputNodeList->getAt(i)) node->_nodeUsed = false;
    }
  }
  _time = wrapTime(_time + dt);

  const bool draws = canvas != nullptr && canvas->hasFont() && canvas->hasWindow() && canvas->getLineHeight() > 0.0f;
  const float lineHeight = draws ? canvas->getLineHeight() : 1.0f;
  // Without a usable canvas each line counts as one row and the whole ring fits, so lines still
  // expire.
  const int rows = draws ? int((_consoleHeight - kMargin) / lineHeight) : count;

  // Walk back from the newest line while the lines fit.
  int oldest = -1;
  int taken = 0;
  int index = _currentNode;
  for (int step = 0; step < count; ++step) {
    DebugConsoleOutputNode* node = _outputNodeList->getAt(index);
    if (node == nullptr || !node->_nodeUsed) break;
    const int lines = draws ? std::max(1, node->_numLines) : 1;
    if (taken + lines > rows) break;
    taken += lines;
    oldest = index;
    index = index == 0 ? count - 1 : index - 1;
  }
  if (oldest < 0) return;

  const float width = draws ? float(canvas->getWindowWidth()) - 2 * kMargin : 0.0f;
  // Aligns the block to the bottom: window height 1000, console 500, line height 16 and 3 of 30
  // rows taken give y = 500 + 16 * 27 = 932.
  float y = draws ? float(canvas->getWindowHeight()) - _consoleHeight + lineHeight * float(rows - taken) : 0.0f;
  for (int i = oldest;; i = i + 1 >= count ? 0 : i + 1) {
    DebugConsoleOutputNode* node = _outputNodeList->getAt(i);
    if (node != nullptr && node->_nodeUsed) {
      DebugConsoleColor color = node->color();
      // With 0.5 seconds left, over is 1.5 and alpha is 255 * 0.25, cut to 63.
      if (hasReached(wrapTime(_time + kFadeTime), node->_expireTime)) {
        float over = wrapTime(_time + kFadeTime - node->_expireTime);
        // hasReached also accepts a time a hair too early, where the difference wraps to nearly
        // 16384; without this reset the line would drop to alpha 0 for that frame.
        if (over > kTimePeriod * 0.5f) over = 0.0f;
        color.a = uint8_t(int(255.0f * (1.0f - std::min(1.0f, over / kFadeTime))));
      }
      if (draws) {
        canvas->drawText(kMargin, y, width, node->_outputString.c_str(), color);
        y += lineHeight * float(std::max(1, node->_numLines));
      }
      if (hasReached(_time, node->_expireTime)) node->_nodeUsed = false;
    }
    if (i == _currentNode) break;
  }
}
