#include "game/module/wyl3_module.h"

#include "framework/app/device_system.h"

void Wyl3Module::setSupportedOrientations() { DeviceSystem::setOrientationMask(12); }

void Wyl3Module::registerTypes() {}
