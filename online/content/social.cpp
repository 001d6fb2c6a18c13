#include "online/content/social.h"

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

}  // namespace loamfast
