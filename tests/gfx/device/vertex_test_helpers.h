#pragma once

#include <initializer_list>
#include <vector>

#include "gfx/device/vertex_format.h"

// Element lists and formats for the vertex tests.

namespace Gfx::Vx {

struct El {
  int type;
  int usage;
  int usageIndex = 0;
  int stream = 0;
  int packType = 0;  // low three bits of _packTypeAndFracHint
  int mapTo = 0;     // 1 + the index of the shared element
  int count = 0;
  int hint = 0;      // integer-bit hint
};

inline std::vector<kwVertexElement> elements(std::initializer_list<El> list) {
  std::vector<kwVertexElement> out;
  for (const El& e : list) {
    kwVertexElement v;
    v._type = static_cast<uint8_t>(e.type);
    v._usage = static_cast<uint8_t>(e.usage);
    v._usageIndex = static_cast<uint8_t>(e.usageIndex);
    v._stream = static_cast<uint8_t>(e.stream);
    v._packTypeAndFracHint = static_cast<uint8_t>(e.packType | (e.hint << 3));
    v._mapToElement = static_cast<uint8_t>(e.mapTo);
    v._count = static_cast<uint8_t>(e.count);
    out.push_back(v);
  }
  out.push_back(kwVertexElement{});
  return out;
}

// A new format laid out from the list (null when refused); the caller
// releases it.
inline kwVertexFormat* makeFormat(std::initializer_list<El> list) {
  auto* format = static_cast<kwVertexFormat*>(kwVertexFormat::getClassMetaSafe()->createInstance(nullptr));
  if (format == nullptr) return nullptr;
  const std::vector<kwVertexElement> e = elements(list);
  if (format->setElements(e.data()) != Keel::kSuccess) {
    format->release();
    return nullptr;
  }
  return format;
}

inline kwVertexFormatPlatform* quern() { return kwGetVertexFormatPlatform(KW_GFX_PLATFORM_QUERN); }

}  // namespace Gfx::Vx
