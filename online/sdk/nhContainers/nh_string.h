#pragma once

#include <cstdint>

// A copy-on-write text. The string is one pointer to the characters of a
// shared buffer; in front of them sits a header of three 32-bit words:
//   [reference count (not atomic) | length without terminator | capacity]
// The capacity is the size of the character area, terminator included, and
// grows in steps of 64 bytes (a 63-character text takes 64 bytes, 64
// characters take 128). Copies share the buffer; a change to a shared buffer
// makes a new one. All empty strings share one static buffer {1, 0, 0}: its
// capacity of 0 means nothing is ever written into it in place, and it is
// never counted or freed, so strings made on any thread may share it.
//
// Counts are not atomic: a string is used from one thread at a time.
class nhString {
 public:
  struct Header {
    int32_t referenceCount;
    uint32_t length;
    uint32_t capacity;
  };

  nhString();
  nhString(const char* text);  // NOLINT: a text converts like a literal
  nhString(const nhString& other);
  ~nhString();

  nhString& operator=(const nhString& other);
  nhString& operator=(const char* text);
  nhString& operator+=(const nhString& other);
  nhString& operator+=(const char* text);

  friend nhString operator+(const nhString& a, const nhString& b);
  friend nhString operator+(const nhString& a, const char* b);

  bool operator==(const nhString& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const nhString& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }

  const char* getBuffer() const { return _characters; }
  operator const char*() const { return _characters; }  // NOLINT: texts pass as char pointers
  uint32_t getLength() const { return header()->length; }

  // For tests and diagnostics.
  uint32_t getCapacity() const { return header()->capacity; }
  int32_t getReferenceCount() const { return header()->referenceCount; }
  bool isSharedEmpty() const;

  // The capacity a text of this length takes: length + 1 raised to a
  // multiple of 64.
  static uint64_t capacityFor(uint64_t length);

 private:
  Header* header() const { return reinterpret_cast<Header*>(_characters) - 1; }
  void share(char* characters);
  void releaseBuffer();
  // A new buffer holding a then b (either may be empty); the shared empty
  // buffer when both are and allowEmptyShared is set.
  static char* makeBuffer(const char* a, uint64_t aLength, const char* b, uint64_t bLength, bool allowEmptyShared);
  void append(const char* text, uint64_t length);

  char* _characters;
};
