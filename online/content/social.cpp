#include "online/content/social.h"

#include "online/services/network/network_context.h"

namespace loamfast {

namespace {
lfFacebookManager* gFacebook = nullptr;
}

lfFacebookManager* lfFacebookManager::create(const char* applicationId) {
  if (!gFacebook) {
    gFacebook = nhNew<lfFacebookManager>();
    if (gFacebook) gFacebook->_applicationId = applicationId ? applicationId : "";
  }
  return gFacebook;
}

lfFacebookManager* lfFacebookManager::getInstance() { return gFacebook; }

void resetFacebookSession() {
  if (gFacebook) gFacebook->resetSession();
}

void lfFacebookManager::destroy() {
  lfFacebookManager* facebook = gFacebook;
  gFacebook = nullptr;
  nhDelete(facebook);
}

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
