/*
 * Adds the key archive module to the dispatcher and takes it out again; _started makes a repeated
 * start or stop do nothing.
 */
#include "online/content/social.h"

#include "online/services/network/network_context.h"

namespace loamfast {

void lfKeyArchiveManager::start() {
  if (_started) return;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
  _started = true;
}

void lfKeyArchiveManager::stop() {
  if (!_started) return;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
  _started = false;
}

}  // namespace loamfast
