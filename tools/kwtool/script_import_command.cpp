#include "tools/kwtool/script_import_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/cilimport/cil_import.h"

namespace {

// Assemblies larger than this are refused before anything is read into
// memory (the compiled scripts are a few hundred kilobytes at most).
constexpr long kMaxAssemblySize = 64L * 1024 * 1024;

bool readFile(const char* path, std::vector<uint8_t>* out, std::string* why) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    *why = "cannot open it";
    return false;
  }
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok && size > kMaxAssemblySize) {
    std::fclose(file);
    *why = "it is larger than 64 MiB";
    return false;
  }
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = out->empty() || std::fread(out->data(), 1, out->size(), file) == out->size();
  }
  std::fclose(file);
  if (!ok) *why = "cannot read it";
  return ok;
}

}  // namespace

int kwtoolScriptImport(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kwtool script import ASSEMBLY OUT.hgl\n");
    return 2;
  }
  std::vector<uint8_t> assembly;
  std::string why;
  if (!readFile(argv[0], &assembly, &why)) {
    std::fprintf(stderr, "kwtool script import: %s: %s\n", argv[0], why.c_str());
    return 1;
  }
  Hgl::Image image;
  if (!Cil::importAssembly(assembly.data(), assembly.size(), &image, &why)) {
    std::fprintf(stderr, "kwtool script import: %s: %s\n", argv[0], why.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  const bool written = out != nullptr && std::fwrite(image.bytes.data(), 1, image.bytes.size(), out) == image.bytes.size();
  const bool closed = out != nullptr && std::fclose(out) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "kwtool script import: cannot write %s\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
