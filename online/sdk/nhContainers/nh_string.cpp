#include "online/sdk/nhContainers/nh_string.h"

#include <cstring>

#include "online/sdk/nhMemory/nh_memory.h"

namespace {

struct EmptyBuffer {
  nhString::Header header;
  char characters[4];
};
EmptyBuffer g_empty = {{1, 0, 0}, {0, 0, 0, 0}};

char* emptyCharacters() { return g_empty.characters; }

}  // namespace

uint64_t nhString::capacityFor(uint64_t length) { return (length + 1 + 63) / 64 * 64; }

bool nhString::isSharedEmpty() const { return _characters == emptyCharacters(); }

char* nhString::makeBuffer(const char* a, uint64_t aLength, const char* b, uint64_t bLength,
                           bool allowEmptyShared) {
  uint64_t length = aLength + bLength;
  if (length == 0 && allowEmptyShared) return emptyCharacters();
  uint64_t capacity = capacityFor(length);
  if (capacity > UINT32_MAX - sizeof(Header)) return emptyCharacters();
  auto* h = static_cast<Header*>(nhMemory::allocate(sizeof(Header) + capacity));
  if (!h) return emptyCharacters();  // no allocator: the text stays empty
  h->referenceCount = 1;
  h->length = uint32_t(length);
  h->capacity = uint32_t(capacity);
  char* characters = reinterpret_cast<char*>(h + 1);
  if (aLength) std::memcpy(characters, a, aLength);
  if (bLength) std::memcpy(characters + aLength, b, bLength);
  characters[length] = '\0';
  return characters;
}

nhString::nhString() : _characters(emptyCharacters()) {}

nhString::nhString(const char* text)
    : _characters(makeBuffer(text, text ? std::strlen(text) : 0, nullptr, 0, true)) {}

nhString::nhString(const nhString& other) : _characters(emptyCharacters()) { share(other._characters); }

nhString::~nhString() { releaseBuffer(); }

void nhString::share(char* characters) {
  _characters = characters;
  if (characters != emptyCharacters()) ++header()->referenceCount;
}

void nhString::releaseBuffer() {
  if (_characters != emptyCharacters()) {
    Header* h = header();
    if (h->referenceCount-- == 1) nhMemory::deallocate(h);
  }
  _characters = emptyCharacters();
}

nhString& nhString::operator=(const nhString& other) {
  if (other._characters == _characters) return *this;
  char* incoming = other._characters;
  if (incoming != emptyCharacters()) ++(reinterpret_cast<Header*>(incoming) - 1)->referenceCount;
  releaseBuffer();
  _characters = incoming;
  return *this;
}

nhString& nhString::operator=(const char* text) {
  uint64_t length = text ? std::strlen(text) : 0;
  Header* h = header();
  if (h->referenceCount == 1 && h->capacity > length) {
    // Unshared with room: in place. memmove, since the text may be our own.
    std::memmove(_characters, text ? text : "", length);
    _characters[length] = '\0';
    h->length = uint32_t(length);
    return *this;
  }
  char* fresh = makeBuffer(text, length, nullptr, 0, false);
  releaseBuffer();
  _characters = fresh;
  return *this;
}

void nhString::append(const char* text, uint64_t length) {
  if (length == 0) return;
  Header* h = header();
  uint64_t joined = uint64_t(h->length) + length;
  if (h->referenceCount == 1 && h->capacity > joined) {
    std::memmove(_characters + h->length, text, length);
    _characters[joined] = '\0';
    h->length = uint32_t(joined);
    return;
  }
  // The old buffer is released only after the joined text was copied out of
  // it, so a string may be appended to itself.
  char* fresh = makeBuffer(_characters, h->length, text, length, false);
  releaseBuffer();
  _characters = fresh;
}

nhString& nhString::operator+=(const nhString& other) {
  if (other._characters == _characters) {
    nhString keep(other);  // our own text: hold it while the buffer changes
    append(keep._characters, keep.getLength());
    return *this;
  }
  append(other._characters, other.getLength());
  return *this;
}

nhString& nhString::operator+=(const char* text) {
  if (!text) return *this;
  append(text, std::strlen(text));
  return *this;
}

nhString operator+(const nhString& a, const nhString& b) {
  nhString result;
  result._characters = nhString::makeBuffer(a._characters, a.getLength(), b._characters, b.getLength(), true);
  return result;
}

nhString operator+(const nhString& a, const char* b) {
  nhString result;
  result._characters = nhString::makeBuffer(a._characters, a.getLength(), b, b ? std::strlen(b) : 0, true);
  return result;
}

bool nhString::operator==(const nhString& other) const { return std::strcmp(_characters, other._characters) == 0; }

bool nhString::operator==(const char* text) const { return std::strcmp(_characters, text ? text : "") == 0; }
