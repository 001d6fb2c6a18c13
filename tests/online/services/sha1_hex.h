#pragma once

#include <openssl/sha.h>

#include <string>

// The SHA-1 of the bytes in upper-case hexadecimal, as the content lists
// give a file's digest.
inline std::string sha1Hex(const std::string& bytes) {
  unsigned char digest[20];
  SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : digest) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}
