#pragma once

// Storage media and the start-up parameters of the storage layer.
//
// A media names a storage device of the file context; an engine path begins
// with its media name ("host:/data/levels/Global.kwz").

namespace Core {

enum KW_CORE_MEDIA : int {
  KW_MEDIA_HOST = 0,  // "host:" the development host or the program's own folder
  KW_MEDIA_DISC = 1,  // "disc:" the read-only distribution medium
  KW_MEDIA_HDD = 2,   // "hdd:"  a local hard disk
  KW_MEDIA_MEM = 3,   // "mem:"  a writable memory card or documents area
  KW_MEDIA_RAM = 4,   // "ram:"  the memory storage device
  KW_MEDIA_NONE = 5,  // ""      no media; also the unset default media
  KW_MEDIA_COUNT = 6,
};

// The media name of a media value ("host:" ... "ram:", "" for 5 and for any
// value out of range).
const char* kwGetMediaName(int media);
// The media value whose name equals the text exactly, or -1.
int kwFindMediaByName(const char* name);

// Parameters that Core start-up sets before the file context exists.
struct kwStorageStartParameters {
  int defaultMedia = KW_MEDIA_NONE;  // Core start-up replaces 5 by 0
  int fileWorkItems = 1024;          // work items, descriptors and scheduler capacity
  int largestDeviceBuffer = 1048576; // bytes
};

// The process's parameters (plain data; change them before the file context
// is first used).
kwStorageStartParameters& kwGetStorageStartParameters();

}  // namespace Core
