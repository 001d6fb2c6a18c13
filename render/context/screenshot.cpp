/*
 * Copies the last presented frame into an image, encodes it as PNG and stores it under a
 * time-stamped name. kwTakeScreenshot copies the pixels out while it holds the visual context;
 * kwCaptureScreenshot then builds the image, shows it if asked and lets saveAs write it. The PNG
 * goes first to a scratch file in memory and from there to the target folder. Clock, show hook and
 * folder are file-wide settings read during a capture, so they must be set beforehand.
 */
#include "render/context/screenshot.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/io/darwin/platform_paths.h"
#include "core/io/file.h"
#include "core/io/file_context.h"

#include "core/runtime/platform/time_of_day.h"
#include "core/runtime/text/report.h"
#include "gfx/device/visual_context.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_level.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"
#include "platform/eagl/eagl.h"
#include "render/context/render_context.h"

namespace Render {

namespace {

kwScreenshotClock sClock = nullptr;
kwScreenshotShowHook sShow = nullptr;
std::string sFolder;  // empty: the documents folder of the file system
constexpr const char* kScratchPath = "ram:/screenshot_scratch.png";

// The PNG written to the scratch file, copied to the folder under the name.
bool saveAs(Gfx::kwImage2* image, const std::filesystem::path& target) {
  auto* saver = Gfx::kwPngSaver::instantiateFromPool(nullptr);
  // writeImage reports success with 1, while the open, lock and convert calls below report it with
  // 0.
  bool ok = saver != nullptr && saver->writeImage(kScratchPath, image) == 1;
  Core::kwObjectRelease(saver);
  if (!ok) return false;
  Core::kwFile file;
  ok = file.open(kScratchPath, Core::kwFile::kModeRead) == 0;
  if (ok) {
    std::vector<char> bytes(static_cast<size_t>(file.getSize()));
    // A short read does not stop the copy; it clears ok, and the file written from it is removed
    // again below.
    ok = file.read(bytes.data(), bytes.size()) == bytes.size();
    file.close();
    std::error_code ignored;
    std::filesystem::create_directories(target.parent_path(), ignored);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    // Read before close, after which is_open is false. It keeps a target that could not be opened
    // from being removed.
    const bool opened = out.is_open();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a disk that fills up late still sets the stream's error state
    // before ok is read.
    out.close();
    ok = ok && static_cast<bool>(out);
    // A picture that could not be written whole leaves no file behind.
    if (!ok && opened) std::filesystem::remove(target, ignored);
  }
  if (Core::kwFileContext* files = Core::kwFileContext::getInstance()) files->removeMemoryFile(kScratchPath);
  return ok;
}

}  // namespace

void kwSetScreenshotClock(kwScreenshotClock clock) { sClock = clock; }

void kwSetScreenshotShowHook(kwScreenshotShowHook hook) { sShow = hook; }

void kwSetScreenshotFolder(const char* folder) { sFolder = folder != nullptr ? folder : ""; }

std::string kwGetScreenshotFolder() { return sFolder.empty() ? std::string(Core::kwGetDocumentsFolder()) : sFolder; }

Core::kwStringRef kwMakeTimestampedFileName(const char* base, const char* extension) {
  Core::kwTimeOfDay now;
  now.setFromTime(sClock != nullptr ? sClock() : std::time(nullptr));
  char text[256];
  std::snprintf(text, sizeof(text), "%s_%d-%02d-%02d_%02d-%02d-%02d.%s", base != nullptr ? base : "", now.year,
                now.month, now.day, now.hour, now.minute, now.second, extension != nullptr ? extension : "");
  return Core::kwStringRef(text);
}

bool kwCaptureScreenshot(const uint8_t* pixels, int width, int height, bool show, Core::kwStringRef* outName) {
  const Core::kwStringRef name = kwMakeTimestampedFileName("Screenshot", "png");
  if (outName != nullptr) *outName = name;
  // The name is made and handed out before this check, so outName is filled even when the capture
  // fails.
  if (pixels == nullptr || width <= 0 || height <= 0 || width > 0xffff || height > 0xffff) {
    Core::kwReportError("Screenshot '%s': there is no picture to save", name.c_str());
    return false;
  }
  Gfx::kwMetaImage::getClassMetaSafe();  // the pixel formats register with it
  Gfx::kwMetaImage* read = Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8"));
  Gfx::kwMetaImage* saved = Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8x8"));
  auto* image = Gfx::kwImage2::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdImageObject));
  bool ok = false;
  if (read != nullptr && saved != nullptr && image != nullptr) {
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    const int size = image->allocate(width, height, 1, 1, 1, read);
    // The reported size must cover width x height x 4, or the memcpy below would run past the
    // image; 2 x 3 pixels need 24 bytes.
    if (size > 0 && static_cast<size_t>(size) >= bytes && image->allocateData(size) == 0) {
      Gfx::kwImageLevel level;
      if (image->lock(&level, nullptr, true) == 0) {
        std::memcpy(level.data, pixels, bytes);
        image->unlock();
        // The saved picture has no alpha: the screen has none.
        ok = image->convert(saved) == 0;
      }
    }
  }
  // The hook runs before the file is written, so the named file may not exist yet and the save may
  // still fail.
  if (ok && show && sShow != nullptr) sShow(name.c_str(), image);
  const std::filesystem::path target = std::filesystem::path(kwGetScreenshotFolder()) / name.c_str();
  if (ok) ok = saveAs(image, target);
  if (!ok) Core::kwReportError("Screenshot '%s' could not be saved", target.string().c_str());
  Core::kwObjectRelease(image);
  return ok;
}

bool kwTakeScreenshot(kwRenderContext* context, bool show, Core::kwStringRef* outName) {
  if (context == nullptr) {
    Core::kwReportError("Screenshot: there is no render context");
    return false;
  }
  context->takeVisualContext();
  Gfx::kwVisualContext* visual = context->getVisualContext();
  auto* layer = visual != nullptr ? static_cast<Eagl::EAGLLayer*>(visual->getNativeWindowHandle()) : nullptr;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  if (layer != nullptr && !layer->frame().empty()) {
    // A copy, so that the pixels stay valid once the visual context is released.
    pixels = layer->frame();
    width = layer->frameWidth();
    height = layer->frameHeight();
  }
  context->releaseVisualContext();
  // A frame smaller than its stated size counts as none: the cleared pixels become a null pointer,
  // which kwCaptureScreenshot reports and refuses.
  if (pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4u) pixels.clear();
  return kwCaptureScreenshot(pixels.empty() ? nullptr : pixels.data(), width, height, show, outName);
}

}  // namespace Render

void Renderer::takeScreenshot() {
  // Counts requests rather than saved files, since the result of the capture is not looked at.
  ++_screenshotCount;
  Render::kwTakeScreenshot(Render::kwRenderContext::findInstance(), true, nullptr);
}
