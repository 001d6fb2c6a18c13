#include "framework/systems/data_loading.h"

using namespace Core;

FileLoadTracker::FileLoadTracker(const char* fileName) : _fileName(fileName), _memo("Loading file '%s'.", fileName) {}
FileLoadTracker::~FileLoadTracker() = default;
FileUnloadTracker::FileUnloadTracker(const char* fileName)
    : _fileName(fileName), _memo("Unloading file '%s'.", fileName) {}
FileUnloadTracker::~FileUnloadTracker() = default;

kwObjectDirectory* loadObjectDirectory(const char*, kwMemoryPool*, bool) { return nullptr; }
void unloadObjectDirectory(const char*) {}
kwObjectDirectory* findObjectDirectory(const char*) { return nullptr; }
void acquireRenderContext() {}
void releaseRenderContext() {}
kwStringRef makeTimeStampedFileName(const char*, const char*) { return kwStringRef(); }
