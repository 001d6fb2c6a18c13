#pragma once

#include <cstddef>
#include <cstdint>

#include "script/vm/library_image.h"

namespace Core {
class kwMetaObject;
class kwObject;
}  // namespace Core

// Instance fields of script classes and engine attribute objects.
//
// A field record becomes an engine meta field of the kind its element type
// calls for (so instances are laid out, copied, saved and edited like
// engine objects), appended after the class's inherited fields:
//   bool, I1, U1, I2, U2, I4 and ValueType, U4, R4 (the default word's
//   bits), string (default: the blob text at word - 1), enum (the defined
//   enum, the word as value), handle (flag bit 0; default: the handle named
//   by the text at word - 1), object reference (default: the object that
//   handle names now; flag bit 1 constructs the object instead), and the
//   fixed arrays of each (the word is the element count; arrays of classes
//   hold kwObject references). Every other element type has no kind.
// A name of the form <Name>suffix is Name. Attribute names set the copy
// policies ("kwDeepCopyValueAttribute" ... "kwShallowCopyResetAttribute",
// the later winning) and "kwNonPersistentAttribute" clears persistence;
// other names make engine attribute objects.
//
// An engine attribute object is made only of a class that carries the
// engine's runtime-attribute marker among its own attributes, and only
// from arguments that name its string or bool fields.

namespace DotNet {

class kwDotNetLoadResolver;

// The most bytes an engine instance holds (field offsets and sizes are kept
// in 16 bits): a class, and any one fixed array field of it, must fit.
constexpr int kLargestInstanceBytes = 0xFFFF;
// The bytes one element of a fixed array field takes, by its ECMA element
// type (and the record's flags: bit 0 makes an array of classes hold
// handles); 0 for an element type without a field kind.
int fixedArrayElementBytes(uint32_t elementType, uint32_t flags);
// The most elements a fixed array field of that element type may hold (0
// for an element type without a field kind). The loader refuses a longer
// one; the importer refuses to write it.
uint32_t largestFixedArrayCount(uint32_t elementType, uint32_t flags);

// Creates the field of a record and appends it to meta. 0 when done;
// 1 when the library cannot be loaded as it stands (the field's type has no
// kind, a default text lies outside the blob, or the class would outgrow
// the 64 KiB of an engine instance), with a message in why.
int createField(kwDotNetLoadResolver* resolver, Core::kwMetaObject* meta, const LibraryFieldRecord& record,
                char* why, size_t size);
// A new attribute object for attribute record index, or null (counted).
Core::kwObject* createEngineAttribute(const LibraryImage& image, int index);

}  // namespace DotNet
