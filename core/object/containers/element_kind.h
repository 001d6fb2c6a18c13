#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/object/containers/memory_block.h"
#include "core/object/fields/kind_layout.h"

// The description of one element type of a list: its size, whether its
// elements hold references, and its text form.
//
// A registered list class names its element kind as the element meta field
// of its "_data" field. The list code works with this compile-time
// description instead of looking that field up: lists are made and used
// before the object system runs (the memory context's own tables), when no
// meta field exists yet. The two agree: the value types take their sizes
// and text forms from the same value-kind rows that their meta fields use.

namespace Core {

// The value kinds' rows (value_kinds.h).
extern const kwKindLayout kwShortLayout;
extern const kwKindLayout kwUnsignedShortLayout;
extern const kwKindLayout kwIntLayout;
extern const kwKindLayout kwUnsignedIntLayout;
extern const kwKindLayout kwFloatLayout;
extern const kwKindLayout kwCharLayout;
extern const kwKindLayout kwUnsignedCharLayout;
extern const kwKindLayout kwBoolLayout;

struct kwElementKind {
  int size;
  // Elements hold references: all-zero bytes are the empty element, and
  // destroy drops what an element holds and zeroes it.
  bool counted;
  // Elements are object references: written as "ref" texts, not values.
  bool objectReference;
  // Text form of one element into buffer (at most capacity characters).
  void (*toText)(const void* element, char* buffer, size_t capacity);
  // Parses text into the element; characters consumed, 0 when nothing
  // was parsed.
  int (*parse)(void* element, const char* text);
  // Drops what the element holds and zeroes it; null for plain kinds.
  void (*destroy)(void* element);
};

namespace detail {

inline void noText(const void*, char* buffer, size_t capacity) {
  if (capacity > 0) buffer[0] = '\0';
}
inline int noParse(void*, const char*) { return 0; }

template <class T>
void destroyElement(void* element) {
  static_cast<T*>(element)->~T();
  std::memset(element, 0, sizeof(T));
}

}  // namespace detail

// The kind of element type T. Specialised below for the value types; any
// other T has no text form and is counted when it is not trivially copyable.
template <class T>
struct kwElementKindOf {
  static const kwElementKind* get() {
    static const kwElementKind kind{static_cast<int>(sizeof(T)), !std::is_trivially_copyable_v<T>, false,
                                    &detail::noText, &detail::noParse,
                                    std::is_trivially_copyable_v<T> ? nullptr : &detail::destroyElement<T>};
    return &kind;
  }
};

// The value types take the text forms of their value kinds (the rows of
// value_kinds.h): one parser and one printer for a value, whether it sits in
// a field or in a list.
#define KW_ELEMENT_KIND_VALUE(Type, Layout)                                                                  \
  template <>                                                                                                \
  struct kwElementKindOf<Type> {                                                                             \
    static void toText(const void* e, char* b, size_t c) {                                                   \
      if (c > 0) Layout.print(b, c, e);                                                                      \
    }                                                                                                        \
    static int parse(void* e, const char* t) { return t != nullptr ? Layout.parse(e, t) : 0; }               \
    static const kwElementKind* get() {                                                                      \
      static const kwElementKind kind{static_cast<int>(sizeof(Type)), false, false, &toText, &parse, nullptr}; \
      return &kind;                                                                                          \
    }                                                                                                        \
  };

KW_ELEMENT_KIND_VALUE(short, kwShortLayout)
KW_ELEMENT_KIND_VALUE(unsigned short, kwUnsignedShortLayout)
KW_ELEMENT_KIND_VALUE(int, kwIntLayout)
KW_ELEMENT_KIND_VALUE(unsigned int, kwUnsignedIntLayout)
KW_ELEMENT_KIND_VALUE(float, kwFloatLayout)
KW_ELEMENT_KIND_VALUE(char, kwCharLayout)
KW_ELEMENT_KIND_VALUE(unsigned char, kwUnsignedCharLayout)
KW_ELEMENT_KIND_VALUE(bool, kwBoolLayout)
#undef KW_ELEMENT_KIND_VALUE

// Raw references: plain pointers, written as reference texts by the
// object-file writer; not counted.
template <>
struct kwElementKindOf<void*> {
  static const kwElementKind* get() {
    static const kwElementKind kind{static_cast<int>(sizeof(void*)), false, true, &detail::noText, &detail::noParse,
                                    nullptr};
    return &kind;
  }
};

// Memory blocks: a list of blocks owns them; dropping an element releases
// its block.
template <>
struct kwElementKindOf<kwMemory> {
  static void destroy(void* e) {
    static_cast<kwMemory*>(e)->release();
    std::memset(e, 0, sizeof(kwMemory));
  }
  static const kwElementKind* get() {
    static const kwElementKind kind{static_cast<int>(sizeof(kwMemory)), true, false, &detail::noText,
                                    &detail::noParse, &destroy};
    return &kind;
  }
};

}  // namespace Core
