/*
 * Records debug texts in one function-local list: drawText copies its arguments into it, and
 * finishTextFrame empties it, so queuedTexts must be read before that call.
 */
#include "devtools/debug/debug_texts.h"

namespace Gui {

namespace {

// Main thread only, as the GUI is.
std::vector<kwDebugText>& queue() {
  static std::vector<kwDebugText> texts;
  return texts;
}

}  // namespace

void drawText(kwGuiContext* context, const Math::kwVec2f& position, const char* text, const uint8_t color[4],
              float size, float scale, int flags) {
  if (context == nullptr || text == nullptr) return;
  std::vector<kwDebugText>& texts = queue();
  if (static_cast<int>(texts.size()) >= kMaxDebugTextsPerFrame) return;
  kwDebugText item;
  item.position = position;
  // Copied, so the caller's buffer may go after the call; color must point to four bytes.
  item.text = text;
  for (int i = 0; i < 4; ++i) item.color[i] = color[i];
  item.size = size;
  item.scale = scale;
  item.flags = flags;
  texts.push_back(std::move(item));
}

const std::vector<kwDebugText>& queuedTexts() { return queue(); }

void finishTextFrame() { queue().clear(); }

}  // namespace Gui
