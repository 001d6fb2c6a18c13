#pragma once

#include <cstdint>

// What a caller hands to a load: the file kind, the blocking mode and the
// record of load options. The record is plain (not reflected) and is passed
// by pointer from the caller through the object directory to the loader; a
// null pointer means all defaults.

namespace Core {

class kwMemoryPool;
class kwObjectLoader;
class kwReferenceResolverSet;

// Registered enum "FileType": which loader reads a file.
enum kwFileType : int32_t {
  kAuto = 0,  // by extension, then by a probe of the first bytes
  kKWB = 1,
  kKWX = 2,
  kKWZ = 3,
};

// Registered enum "kwBlockingType".
enum kwBlockingType : int32_t {
  kNonBlocking = 0,
  kBlocking = 1,
};

struct kwObjectLoadParameters {
  // The stream manager creates the directory in this pool (Default when
  // null); the KWX and KWZ readers create the objects in it.
  kwMemoryPool* _targetMemoryPool = nullptr;
  bool _rootAllObjects = false;
  kwFileType _fileType = kAuto;
  // Extra resolvers for references into other files (not counted).
  kwReferenceResolverSet* _referenceResolverSet = nullptr;
  // An explicit loader; wins over _fileType (not counted).
  kwObjectLoader* _loader = nullptr;
  // The reader keeps every object it loads in the directory's
  // `_debugObjects`, checked for outside holders when the directory resets.
  bool _assertObjectLifetimes = false;
  bool _discardObjectNames = false;
  bool _reserved = true;  // set by every construction; read by nothing
  bool _useThumbnails = false;
  bool _writeDefaultValues = true;
};

}  // namespace Core
