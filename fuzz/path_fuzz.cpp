// libFuzzer target: engine paths. Input: a path text (up to its first zero
// byte), then, after the zero, a relative path to append. The text is split
// (set) and every part and built form is read: the engine path, the native
// path, the media and directory, the file name with its extension. Then the
// properties every path keeps:
//   - the engine path it gives splits into the same parts again (the round
//     trip is stable);
//   - the file name joined with its extension is the name as written, every
//     dot kept (unless a version suffix ";n" was cut off);
//   - no text is ever longer than a part's capacity;
//   - no valid path holds an extension without a file name.
// The path is then appended to, and the result read and split again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/io/file_path.h"
#include "fuzz/fuzz_engine.h"

namespace {

using namespace Core;

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "path_fuzz: %s for \"%s\"\n", what, text.c_str());
  std::abort();
}

void checkLength(const char* text, const std::string& input) {
  if (std::strlen(text) > static_cast<size_t>(kwFilePathCapacity)) fail("a text past the capacity", input);
}

struct Parts {
  std::string media, directory, file, extension;
  bool operator==(const Parts&) const = default;
};

Parts partsOf(const kwFilePath& path) {
  return {path.getMedia(), path.getDirectory(), path.getFile(), path.getExtension()};
}

// Reads every form of the path; false when the path is not valid.
bool readAll(kwFilePath& path, const std::string& input) {
  checkLength(path.getMedia(), input);
  checkLength(path.getDirectory(), input);
  checkLength(path.getFile(), input);
  checkLength(path.getExtension(), input);
  checkLength(path.getPath(), input);
  checkLength(path.getNativePath(), input);
  checkLength(path.getNativeMedia(), input);
  checkLength(path.getMediaAndDirectory(), input);
  checkLength(path.getFileAndExtension(), input);
  path.isExtensionEqual("kwz");
  if (!path.isValid()) return false;  // a part past its capacity is left empty
  if (path.getFile()[0] == '\0' && path.getExtension()[0] != '\0') fail("an extension without a file name", input);
  return true;
}

// The round trip: what getPath gives splits again into parts that give the
// same engine path, and, for a split text, into the same parts (an append's
// directory need not end in a separator, so its parts can differ). Without
// `stable` only the split itself is checked: a version suffix (";1") is cut
// off a name by a split, not by an append, so a second split can cut again;
// a media text with a backslash is no device's name and
// the built path folds it like every other backslash.
void checkRoundTrip(kwFilePath& path, kwFilePath& again, const std::string& input, bool stable, bool sameParts) {
  const Parts parts = partsOf(path);
  const std::string engine = path.getPath();
  if (again.set(engine.c_str()) != 0) fail("the engine path does not split again", input);
  if (!stable || parts.media.find('\\') != std::string::npos) return;
  if (std::string(again.getPath()) != engine) fail("the engine path changes on a second round", input);
  if (sameParts && !(partsOf(again) == parts)) fail("the engine path splits into other parts", input);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string text(input.c_str());  // up to the first zero
  const size_t zero = input.find('\0');
  const std::string relative = zero == std::string::npos ? std::string() : std::string(input.c_str() + zero + 1);

  kwFilePath* path = kwFilePath::instantiate(nullptr);
  kwFilePath* again = kwFilePath::instantiate(nullptr);
  if (path == nullptr || again == nullptr) std::abort();

  path->set(text.c_str());
  if (readAll(*path, text)) {
    checkRoundTrip(*path, *again, text, text.find(';') == std::string::npos, true);
    // The name after the media's colon and the last separator is the file
    // name and extension as written.
    const size_t colon = text.find(':');
    const std::string rest = colon == std::string::npos ? text : text.substr(colon + 1);
    const size_t separator = rest.find_last_of("/\\");
    const std::string name = separator == std::string::npos ? rest : rest.substr(separator + 1);
    const bool native = std::strchr(path->getMedia(), ':') == nullptr;  // a native prefix took the start
    if (!native && name.find(';') == std::string::npos && name != path->getFileAndExtension()) {
      fail("the file name lost or gained characters", text);
    }
  }

  path->append(relative.c_str());
  if (readAll(*path, text)) checkRoundTrip(*path, *again, text + " + " + relative, input.find(';') == std::string::npos, false);

  path->release();
  again->release();
  return 0;
}
