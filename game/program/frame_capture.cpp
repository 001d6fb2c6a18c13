#include "game/program/frame_capture.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/eagl/eagl.h"

namespace GameProgram {

namespace {

struct PngFile {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error;  // libpng's message (with the system's reason), not printed
  ~PngFile() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (file != nullptr) std::fclose(file);
  }
};

// libpng's errors are kept for the program's own report (its default
// handler prints "libpng error: ..." on every frame).
void onPngError(png_structp png, png_const_charp message) {
  const int reason = errno;
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text != nullptr) {
    *text = message != nullptr ? message : "error";
    if (reason != 0) *text += std::string(": ") + std::strerror(reason);
  }
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// The libpng calls of the engine's saver for an RGBA8 image (IHDR, sBIT of
// 8 bits each, the rows top first, the end), with the compression set for
// speed. Errors jump back here.
bool writeRows(PngFile& out, int width, int height, const uint8_t* pixels) {
  if (setjmp(png_jmpbuf(out.png)) != 0) return false;
  png_init_io(out.png, out.file);
  png_set_compression_level(out.png, 1);
  png_set_filter(out.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(out.png, out.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_8 sbit{};
  sbit.red = sbit.green = sbit.blue = sbit.alpha = 8;
  png_set_sBIT(out.png, out.info, &sbit);
  png_write_info(out.png, out.info);
  const size_t pitch = static_cast<size_t>(width) * 4;
  for (int y = height - 1; y >= 0; --y) {
    png_write_row(out.png, const_cast<png_bytep>(pixels + pitch * static_cast<size_t>(y)));
  }
  png_write_end(out.png, out.info);
  return true;
}

}  // namespace

bool FrameCapture::writePng(const std::string& path, int width, int height, const uint8_t* pixels, std::string* why) {
  std::string reason = "no image";
  if (width <= 0 || height <= 0 || pixels == nullptr) {
    if (why != nullptr) *why = reason;
    return false;
  }
  bool ok = false;
  bool opened = false;
  {
    PngFile out;
    errno = 0;
    out.file = std::fopen(path.c_str(), "wb");
    opened = out.file != nullptr;
    reason = opened ? "" : std::string("it cannot be made: ") + std::strerror(errno);
    if (opened) {
      out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out.error, &onPngError, &onPngWarning);
      out.info = out.png != nullptr ? png_create_info_struct(out.png) : nullptr;
      ok = out.info != nullptr && writeRows(out, width, height, pixels);
      reason = ok ? "" : out.error.empty() ? "no memory for the encoder" : out.error;
      std::FILE* file = out.file;
      out.file = nullptr;
      errno = 0;
      if (std::fclose(file) != 0 && ok) {
        ok = false;
        reason = std::string("it could not be closed: ") + std::strerror(errno);
      }
    }
  }
  if (why != nullptr) *why = reason;
  // Only a file made here is removed: what stood at the path before stays.
  if (!ok && opened) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  return ok;
}

// The layer may be gone by now (a static capture outlives the run): only
// the writer is stopped.
FrameCapture::~FrameCapture() { finish(); }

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
    keep(presented.frameWidth(), presented.frameHeight(), presented.frame());
  });
  return true;
}

void FrameCapture::keep(int width, int height, const std::vector<uint8_t>& pixels) {
  std::lock_guard<std::mutex> hold(_mutex);
  const long long number = ++_presents;
  // Every Nth present: N, 2N, ... (every one for N = 1).
  if (number % _every != 0 || pixels.empty()) return;
  _kept.push_back(Kept{number, width, height, pixels});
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
  std::unique_lock<std::mutex> hold(_queueMutex);
  if (!frames.empty() && !_writer.joinable()) _writer = std::thread([this] { writerLoop(); });
  for (Kept& frame : frames) {
    _queueChanged.wait(hold, [this] { return _queue.size() < kQueueLimit; });
    _queue.push_back(std::move(frame));
    _queueChanged.notify_all();
  }
  const bool ok = !_failed;
  _failed = false;
  return ok;
}

bool FrameCapture::finish() {
  writePending();
  {
    std::unique_lock<std::mutex> hold(_queueMutex);
    _stopping = true;
    _queueChanged.notify_all();
  }
  if (_writer.joinable()) _writer.join();
  std::lock_guard<std::mutex> hold(_queueMutex);
  _stopping = false;  // a later hand-over starts the writer again
  return !_everFailed;
}

void FrameCapture::writerLoop() {
  std::unique_lock<std::mutex> hold(_queueMutex);
  for (;;) {
    _queueChanged.wait(hold, [this] { return !_queue.empty() || _stopping; });
    if (_queue.empty()) return;
    Kept frame = std::move(_queue.front());
    _queue.pop_front();
    _queueChanged.notify_all();
    hold.unlock();
    const bool ok = write(frame);
    hold.lock();
    _failed = _failed || !ok;
    _everFailed = _everFailed || !ok;
  }
}

bool FrameCapture::write(const Kept& frame) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame-%05lld.png", frame.number);
  const std::string path = (std::filesystem::path(_folder) / name).string();
  std::string why = "the frame is not whole";
  const bool ok = frame.width > 0 && frame.height > 0 &&
                  frame.pixels.size() >= static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4 &&
                  writePng(path, frame.width, frame.height, frame.pixels.data(), &why);
  if (!ok) {
    // The first failure is reported; the ones after it (a full disk fails
    // every frame) are counted for the summary.
    if (_failures.fetch_add(1, std::memory_order_acq_rel) == 0) {
      std::fprintf(stderr, "pyrewell: the captured frame %lld could not be written to '%s' (%s)\n", frame.number,
                   path.c_str(), why.c_str());
    }
    return false;
  }
  _written.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

}  // namespace GameProgram
