#include "ui/trellis/trellis_instance.h"

KW_REGISTER_CLASS(TrellisInstance, KW_FIELDS_TrellisInstance)

int TrellisInstance::initialize(const char* rootFile) {
  _rootFile = Core::kwStringRef(rootFile);
  _initialized = true;
  return 0;
}
