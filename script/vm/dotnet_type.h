#pragma once

#include <cstdint>

#include "script/vm/value_types.h"

namespace Core {
class kwBaseMeta;
}  // namespace Core

// The script type of a value: a meta (class or enum) and a type word.
//
// Simple values (numbers, booleans, strings, runtime arrays) carry no meta;
// an object reference carries the script meta of its class, or a meta enum
// for an enum-typed object. 16 bytes on this host (pointer, word, padding);
// files store the pair field by field (the type meta-field kind).

namespace DotNet {

struct DotNetType {
  Core::kwBaseMeta* _meta = nullptr;  // class or enum; null for simple values and runtime arrays
  uint32_t _flags = kVoidTypeWord;    // [31 array | 30 simple | 7..0 element type]

  constexpr DotNetType() = default;
  constexpr DotNetType(Core::kwBaseMeta* meta, uint32_t flags) : _meta(meta), _flags(flags) {}

  uint32_t getElementType() const { return _flags & kTypeMask; }
  bool isSimple() const { return (_flags & kIsSimple) != 0; }
  bool isArray() const { return (_flags & kIsArray) != 0; }
  bool operator==(const DotNetType& other) const { return _meta == other._meta && _flags == other._flags; }
  bool operator!=(const DotNetType& other) const { return !(*this == other); }
};

// The void pair (meta null, 0x40000001): default of fresh slots and of type
// fields.
inline constexpr DotNetType kVoidType{nullptr, kVoidTypeWord};

}  // namespace DotNet
