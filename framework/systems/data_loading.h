#pragma once

#include "core/runtime/text/report_context.h"
#include "core/runtime/text/string_ref.h"

namespace Core {
class kwMemoryPool;
class kwObjectDirectory;
}  // namespace Core

// How the framework loads, unloads and finds object files, and the nesting
// counter through which code takes the graphics context.
//
// Every load and unload runs inside a tracker: a scoped record that names
// the file in every report raised meanwhile ("Loading file '%s'.") and tells
// the memory system, which keeps what each file left in the pools.

// The trackers are plain structures; their reflected description
// (FileLoadTrackerMetaField, FileUnloadTrackerMetaField and the array twins)
// is among the framework's compound meta fields (framework/meta_fields/).

// A load in progress: the report line and the memory system's record.
struct FileLoadTracker {
  explicit FileLoadTracker(const char* fileName);
  ~FileLoadTracker();
  FileLoadTracker(const FileLoadTracker&) = delete;
  FileLoadTracker& operator=(const FileLoadTracker&) = delete;

  Core::kwStringRef _fileName;  // the path being loaded
  Core::kwReportContext _memo;  // "Loading file '<path>'." while the tracker lives
};

// An unload in progress.
struct FileUnloadTracker {
  explicit FileUnloadTracker(const char* fileName);
  ~FileUnloadTracker();
  FileUnloadTracker(const FileUnloadTracker&) = delete;
  FileUnloadTracker& operator=(const FileUnloadTracker&) = delete;

  Core::kwStringRef _fileName;  // the path being unloaded
  Core::kwReportContext _memo;  // "Unloading file '<path>'."
};

// Loads the object file (or counts one more load of a loaded one) through
// the object stream manager in the pool (null: the default pool); the
// manager owns the directory and the caller gets it without a reference.
// Null when the file does not load.
Core::kwObjectDirectory* loadObjectDirectory(const char* path, Core::kwMemoryPool* pool, bool blocking);
// The same for a file the program can do without: when it is not there,
// a notice names it and the result is none (no error); a file that is
// there but does not load is reported as any load is.
Core::kwObjectDirectory* loadOptionalObjectDirectory(const char* path, Core::kwMemoryPool* pool, bool blocking);
// Flushes the pending frames of the render context, then unloads the
// directory of the path; nothing when the path is not loaded.
void unloadObjectDirectory(const char* path);
// The loaded directory of the path without loading (no reference), or null.
Core::kwObjectDirectory* findObjectDirectory(const char* path);

// Render-context acquisition: the outermost acquire takes the visual
// context on the calling thread, the matching outermost release gives it
// back; inner pairs only count. Main thread only.
void acquireRenderContext();
void releaseRenderContext();

// "<name>_<year>-<month>-<day>_<hour>-<minute>-<second>.<extension>" of the
// local time, interned.
Core::kwStringRef makeTimeStampedFileName(const char* name, const char* extension);
