#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <type_traits>

#include "core/object/containers/memory_block.h"

// The description of one element type of a list: its size, whether its
// elements hold references, and its text form.
//
// First form: this stands for the element meta field of a list's "_data"
// field (the memory-reference field names its element kind). When lists are
// registered, the untyped list code takes the kind from that meta field
// instead, and these text forms are those of the value kinds. Text forms
// follow the value kinds: "%d" for int, "%u" for unsigned, "%.8f" for float,
// "true"/"false" for bool; parsing scans "%d%n"-style and returns the
// characters consumed (0 when nothing was read).

namespace Core {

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

template <class T>
int scanInto(void* element, const char* text, const char* format) {
  T value{};
  int consumed = 0;
  if (text == nullptr || std::sscanf(text, format, &value, &consumed) != 1) return 0;
  *static_cast<T*>(element) = value;
  return consumed;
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

#define KW_ELEMENT_KIND_SCALAR(Type, Print, Scan, PrintCast)                                            \
  template <>                                                                                           \
  struct kwElementKindOf<Type> {                                                                        \
    static void toText(const void* e, char* b, size_t c) {                                              \
      std::snprintf(b, c, Print, static_cast<PrintCast>(*static_cast<const Type*>(e)));                 \
    }                                                                                                   \
    static int parse(void* e, const char* t) { return detail::scanInto<Type>(e, t, Scan); }             \
    static const kwElementKind* get() {                                                                 \
      static const kwElementKind kind{static_cast<int>(sizeof(Type)), false, false, &toText, &parse, nullptr}; \
      return &kind;                                                                                     \
    }                                                                                                   \
  };

KW_ELEMENT_KIND_SCALAR(short, "%hd", "%hd%n", short)
KW_ELEMENT_KIND_SCALAR(unsigned short, "%hu", "%hu%n", unsigned short)
KW_ELEMENT_KIND_SCALAR(int, "%d", "%d%n", int)
KW_ELEMENT_KIND_SCALAR(unsigned int, "%u", "%u%n", unsigned int)
KW_ELEMENT_KIND_SCALAR(float, "%.8f", "%f%n", double)
#undef KW_ELEMENT_KIND_SCALAR

// char: "%d" of the signed byte; parsing keeps the low 8 bits and writes 0
// when nothing was read.
template <>
struct kwElementKindOf<char> {
  static void toText(const void* e, char* b, size_t c) {
    std::snprintf(b, c, "%d", static_cast<int>(static_cast<signed char>(*static_cast<const char*>(e))));
  }
  static int parse(void* e, const char* t) {
    int value = 0;
    int consumed = 0;
    if (t == nullptr || std::sscanf(t, "%d%n", &value, &consumed) != 1) consumed = 0;
    *static_cast<char*>(e) = static_cast<char>(value & 0xFF);
    return consumed;
  }
  static const kwElementKind* get() {
    static const kwElementKind kind{1, false, false, &toText, &parse, nullptr};
    return &kind;
  }
};

// unsigned char: "%u" into a 32-bit temporary, low byte stored (0 when
// nothing was read).
template <>
struct kwElementKindOf<unsigned char> {
  static void toText(const void* e, char* b, size_t c) {
    std::snprintf(b, c, "%u", static_cast<unsigned>(*static_cast<const unsigned char*>(e)));
  }
  static int parse(void* e, const char* t) {
    unsigned value = 0;
    int consumed = 0;
    if (t == nullptr || std::sscanf(t, "%u%n", &value, &consumed) != 1) consumed = 0;
    *static_cast<unsigned char*>(e) = static_cast<unsigned char>(value & 0xFF);
    return consumed;
  }
  static const kwElementKind* get() {
    static const kwElementKind kind{1, false, false, &toText, &parse, nullptr};
    return &kind;
  }
};

// bool: a number (non-zero is true), else one of the names True, False, Yes,
// No, Y, N at the start of the text (any case, after blanks); an empty text
// is false; anything else leaves the value.
template <>
struct kwElementKindOf<bool> {
  static void toText(const void* e, char* b, size_t c) {
    std::snprintf(b, c, "%s", (*static_cast<const unsigned char*>(e) & 1u) ? "true" : "false");
  }
  static int parse(void* e, const char* t) {
    if (t == nullptr) return 0;
    int number = 0;
    int consumed = 0;
    if (std::sscanf(t, "%d%n", &number, &consumed) == 1 && consumed > 0) {
      *static_cast<bool*>(e) = number != 0;
      return consumed;
    }
    int blanks = 0;
    while (t[blanks] == ' ') ++blanks;
    static const struct {
      const char* name;
      bool truth;
    } names[] = {{"True", true}, {"False", false}, {"Yes", true}, {"No", false}, {"Y", true}, {"N", false}};
    for (const auto& n : names) {
      const size_t length = std::strlen(n.name);
      if (strncasecmp(t + blanks, n.name, length) == 0) {
        *static_cast<bool*>(e) = n.truth;
        return blanks + static_cast<int>(length);
      }
    }
    if (t[0] == '\0') *static_cast<bool*>(e) = false;
    return 0;
  }
  static const kwElementKind* get() {
    static const kwElementKind kind{static_cast<int>(sizeof(bool)), false, false, &toText, &parse, nullptr};
    return &kind;
  }
};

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
