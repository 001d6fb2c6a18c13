#include "framework/memory/memory_system.h"

#include "core/object/containers/hash_tables.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

using namespace Core;

KW_REGISTER_CLASS(FileMemoryUsageRecord, KW_FIELDS_FileMemoryUsageRecord)
KW_REGISTER_CLASS(MemorySystem, KW_FIELDS_MemorySystem)

void MemorySystem::computeBudgets() {}
void MemorySystem::computeBudgetsFor(int, const char*) {}
void MemorySystem::userInstantiate(bool fromFile) { kwTSingleton<MemorySystem>::userInstantiate(fromFile); }
void MemorySystem::userRelease() { kwTSingleton<MemorySystem>::userRelease(); }
void MemorySystem::update() {}
void MemorySystem::beginFileLoad(const char*) {}
void MemorySystem::endFileLoad(const char*) {}
void MemorySystem::endFileUnload(const char*) {}
FileMemoryUsageRecord* MemorySystem::findFileRecord(const char*) const { return nullptr; }
void MemorySystem::writeTextureUsageCsv(const char*) {}
kwStringRef MemorySystem::formatMemorySize(size_t) { return kwStringRef(); }
int MemorySystem::getMemoryUse(int) { return -1; }
int MemorySystem::createPools() { return 0; }
