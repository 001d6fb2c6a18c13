/*
 * Answers capability queries through one virtual method, with a constant, a forwarded call or a
 * table lookup depending on the manager's class.
 */
#include "gfx/device/capability_manager.h"

#include "gfx/device/visual_context.h"

namespace Gfx {

int kwCapabilityManager::getCapability(KW_GFX_CAPABILITY) { return 1; }

int kwVisualContextCapabilityManager::getCapability(KW_GFX_CAPABILITY capability) {
  return _visualContext != nullptr ? _visualContext->getCapability(capability) : 0;
}

int kwQuernCapabilityManager::getCapability(KW_GFX_CAPABILITY capability) {
  // Answers for capabilities 0 to 24; -1 marks the two that ask the device.
  static constexpr int kAnswers[25] = {768, 1024, 8, 8, 24, 8, 1024, 8, 128, -1, -1, 0, 0,
                                       0,   0,    1, 0, 0, 0,  0, 1,    8, 0,   8,  8};
  const int n = static_cast<int>(capability);
  if (n < 0 || n > 24) return 0;
  // Capability 4 returns 24 straight from the table, while 9 and 10 hold -1 and go on to the
  // current context. Without a current context they answer 0.
  if (kAnswers[n] >= 0) return kAnswers[n];
  kwBaseVisualContext* current = kwBaseVisualContext::getCurrent();
  return current != nullptr && current->hasProgrammableSupport() ? 1 : 0;
}

}  // namespace Gfx
