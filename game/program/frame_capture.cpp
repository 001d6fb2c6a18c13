#include "game/program/frame_capture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/runtime/text/string_ref.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_level.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"
#include "platform/eagl/eagl.h"

namespace GameProgram {

namespace {
constexpr const char* kScratchPath = "ram:/pyrewell_capture.png";
}

bool FrameCapture::attach(Eagl::EAGLLayer* layer) {
  if (layer == nullptr || _layer != nullptr) return _layer != nullptr;
  std::error_code error;
  std::filesystem::create_directories(_folder, error);
  if (error) {
    std::fprintf(stderr, "pyrewell: the capture folder '%s' cannot be made: %s\n", _folder.c_str(), error.message().c_str());
    return false;
  }
  _layer = layer;
  layer->setCapturesFrames(true);
  layer->setPresentHook([this](const Eagl::EAGLLayer& presented) {
    std::lock_guard<std::mutex> hold(_mutex);
    const long long number = ++_presents;
    if ((number - 1) % _every != 0 || presented.frame().empty()) return;
    _kept.push_back(Kept{number, presented.frameWidth(), presented.frameHeight(), presented.frame()});
  });
  return true;
}

void FrameCapture::detach() {
  if (_layer != nullptr) _layer->setPresentHook(nullptr);
  _layer = nullptr;
}

bool FrameCapture::writePending() {
  std::vector<Kept> frames;
  {
    std::lock_guard<std::mutex> hold(_mutex);
    frames.swap(_kept);
  }
  bool ok = true;
  for (const Kept& frame : frames) ok = write(frame) && ok;
  return ok;
}

bool FrameCapture::write(const Kept& frame) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame-%05lld.png", frame.number);
  const std::string path = (std::filesystem::path(_folder) / name).string();
  Gfx::kwMetaImage* format = Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8"));
  auto* image = Gfx::kwImage2::instantiateFromPool(nullptr);
  auto* saver = Gfx::kwPngSaver::instantiateFromPool(nullptr);
  bool ok = false;
  if (format != nullptr && image != nullptr && saver != nullptr) {
    const int size = image->allocate(frame.width, frame.height, 1, 1, 1, format);
    if (size > 0 && static_cast<size_t>(size) >= frame.pixels.size() && image->allocateData(size) == 0) {
      Gfx::kwImageLevel level;
      if (image->lock(&level, nullptr, true) == 0) {
        std::memcpy(level.data, frame.pixels.data(), frame.pixels.size());
        image->unlock();
        ok = saver->writeImage(kScratchPath, image) == 1;
      }
    }
  }
  if (ok) {
    Core::kwFile file;
    ok = file.open(kScratchPath, Core::kwFile::kModeRead) == 0;
    if (ok) {
      std::vector<char> bytes(static_cast<size_t>(file.getSize()));
      ok = file.read(bytes.data(), bytes.size()) == bytes.size();
      file.close();
      std::ofstream out(path, std::ios::binary);
      const bool opened = out.is_open();
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.close();
      ok = ok && static_cast<bool>(out);
      // A frame that could not be written whole leaves no file behind.
      std::error_code ignored;
      if (!ok && opened) std::filesystem::remove(path, ignored);
    }
    if (Core::kwFileContext* files = Core::kwFileContext::getInstance()) files->removeMemoryFile(kScratchPath);
  }
  Core::kwObjectRelease(saver);
  Core::kwObjectRelease(image);
  if (!ok) {
    std::fprintf(stderr, "pyrewell: frame %lld could not be written to '%s'\n", frame.number, path.c_str());
    return false;
  }
  ++_written;
  return true;
}

}  // namespace GameProgram
