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

int32_t lfGetCrossPromotionUrl(char* buffer, uint32_t* size, int32_t, int32_t) {
  if (!buffer || !size) return 3;
  if (*size < 1) {
    *size = 1;
    return 5;
  }
  buffer[0] = '\0';
  return 0;
}

}  // namespace loamfast
