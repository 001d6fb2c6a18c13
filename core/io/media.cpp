/*
 * Maps media values to their path prefixes and back through one table indexed by the enum, and
 * holds the single parameter object that callers read and change in place.
 */
#include "core/io/media.h"

#include <cstring>

namespace Core {

namespace {
const char* const kMediaNames[KW_MEDIA_COUNT] = {"host:", "disc:", "hdd:", "mem:", "ram:", ""};
kwStorageStartParameters gParameters;
}  // namespace

const char* kwGetMediaName(int media) {
  if (media < 0 || media >= KW_MEDIA_COUNT) return "";
  return kMediaNames[media];
}

int kwFindMediaByName(const char* name) {
  if (name == nullptr || name[0] == '\0') return -1;
  // Index 5, the empty name, stays out of the search.
  for (int i = 0; i < KW_MEDIA_NONE; ++i) {
    if (std::strcmp(kMediaNames[i], name) == 0) return i;
  }
  return -1;
}

kwStorageStartParameters& kwGetStorageStartParameters() { return gParameters; }

}  // namespace Core
