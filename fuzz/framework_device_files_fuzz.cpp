// libFuzzer target: any bytes as the device archive table
// "system:/DeviceArchives.kwz" and as the device settings, read as start-up
// reads them (archives mounted for every device kind; the language).

#include "fuzz/framework_files_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startFramework();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    if (!kwfuzz::writeDataFile(DeviceSystem::kDeviceArchivesPath, data, size)) return 0;
    for (int kind : {0, 6, 13, 16}) {
      DeviceSystem::_device = kind;
      DeviceSystem::mountDeviceArchives();
    }
    DeviceSystem::_device = 0;
  }
  {
    if (!kwfuzz::writeDataFile(DeviceSystem::kDeviceSettingsPath, data, size)) return 0;
    if (DeviceSystem* device = DeviceSystem::getInstance()) {
      device->initializeLanguage();
      if (DeviceSystem::_settings != nullptr) kwfuzz::useObject(DeviceSystem::_settings);
      device->shutdown();
    }
  }
  return 0;
}
