/*
 * Draws timing bars, their legend, time scales and an overdraw readout through the debug GUI, and
 * gives scripts the same controls. initialize looks the CPU and GPU graphs up by handle and holds
 * a reference to each until deinitialize or userRelease. update then lays everything out upward
 * from the bottom of the window, so each drawing step returns the position where the next one
 * starts. Segment times are read from the statistics by segment name at the moment of drawing.
 * Overdraw is counted from a copy of the back buffer and kept in a ring for its mean and peak.
 */
#include "devtools/framework/debug_performance.h"

#include <cmath>
#include <cstdio>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/text/report.h"
#include "devtools/gui/gui_context.h"
#include "framework/app/frame_statistics.h"
#include "framework/localization/localization.h"
#include "framework/systems/data_loading.h"
#include "framework/timers/script_args.h"
#include "gfx/device/surface.h"
#include "gfx/device/visual_context.h"
#include "gfx/display/window.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_level.h"
#include "gfx/image/meta_image.h"
#include "render/context/render_context.h"
#include "script/bindings/binding_support.h"

using namespace Core;

KW_REGISTER_CLASS(DebugGraphSegment, KW_FIELDS_DebugGraphSegment)
KW_REGISTER_CLASS(DebugGraph, KW_FIELDS_DebugGraph, ::Core::kwHolds<DebugGraphSegment>{})
KW_REGISTER_CLASS(DebugPerformance, KW_FIELDS_DebugPerformance, ::Core::kwInstancePool{"PyrewellDebug"})

namespace {

// Turns a colour component into a byte, clamping before the cast because converting an
// out-of-range float to uint8_t is undefined. Fractions are cut, not rounded: 0.5 gives 127.5 and
// so 127.
uint8_t channelByte(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // below 0, or no number
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// Negative, infinite and NaN times all become 0, so the widths computed from them stay finite.
float finiteOrZero(float value) { return std::isfinite(value) && value > 0.0f ? value : 0.0f; }

// Never returns null, so the result can go straight to a %s; a segment with an empty name also
// shows as "(null)".
const char* nameOf(const DebugGraphSegment* segment) {
  return segment != nullptr && !segment->_name.isEmpty() ? segment->_name.c_str() : "(null)";
}

// A graph's entries that are no segments, reported once for the graph.
void checkEntries(const DebugGraph* graph, const char* handle) {
  // Null entries pass silently; only objects of another class are reported. The base list's getAt
  // is used because the entry's class is not yet known here.
  for (int i = 0; graph != nullptr && i < graph->getCount(); ++i) {
    const kwObject* entry = graph->kwObjectList::getAt(i);
    if (entry != nullptr && !entry->isOfType(DebugGraphSegment::getClassMetaSafe())) {
      kwReportWarning("DebugPerformance: the graph \"%s\" holds a %s at %d; it is left out.", handle,
                      entry->getTypeName(), i);
    }
  }
}

constexpr Math::kwVec4uc kGreen(0, 255, 0, 255);
constexpr Math::kwVec4uc kRed(255, 0, 0, 255);
constexpr Math::kwVec4uc kMillisecondMarker(192, 192, 192, 255);
// Boxes and texts share this one depth.
constexpr float kDepth = 0.5f;

}  // namespace

// ---- Segments and graphs ----

Math::kwVec4uc DebugGraphSegment::getColorBytes() const {
  return Math::kwVec4uc(channelByte(_color.x), channelByte(_color.y), channelByte(_color.z), channelByte(_color.w));
}

// The primary segment is held by a reference of its own, apart from the list's entries, so it has
// to be released here before the base class lets the list go.
void DebugGraph::userRelease() {
  kwObjectReleaseAndClear(_primarySegment);
  kwTObjectList<DebugGraphSegment>::userRelease();
}

// Gives null for an index out of range, an empty entry or an object of another class. Callers skip
// null, which is how the entries reported by checkEntries stay out of the drawing.
DebugGraphSegment* DebugGraph::segmentAt(int i) const {
  kwObject* entry = i >= 0 && i < getCount() ? kwObjectList::getAt(i) : nullptr;
  return entry != nullptr && entry->isOfType(DebugGraphSegment::getClassMetaSafe()) ? static_cast<DebugGraphSegment*>(entry)
                                                                                   : nullptr;
}

// ---- DebugPerformance ----

void DebugPerformance::userRelease() {
  kwObjectReleaseAndClear(_cpuGraph);
  kwObjectReleaseAndClear(_gpuGraph);
  kwTSingleton::userRelease();
}

void DebugPerformance::readWindowSize() {
  Render::kwRenderContext* render = Render::kwRenderContext::findInstance();
  Display::kwWindow* window = render != nullptr ? render->getWindow() : nullptr;
  // Without a render context or window the last known size stays in place.
  if (window == nullptr) return;
  int width = 0;
  int height = 0;
  window->getSize(&width, &height);
  _screenWidth = width;
  _screenHeight = height;
}

// The returned graph carries a reference added here, which the caller must release. An unknown
// handle gives null silently, while an object of another class is reported as well.
DebugGraph* DebugPerformance::findGraph(const char* handle) {
  kwObjectHandleManager* handles = kwObjectHandleManager::findInstance();
  kwObject* object = handles != nullptr ? handles->find(kwHandleName(handle)) : nullptr;
  if (object == nullptr) return nullptr;
  if (!object->isOfType(DebugGraph::getClassMetaSafe())) {
    kwReportWarning("DebugPerformance: \"%s\" is a %s, not a graph; it is left out.", handle, object->getTypeName());
    return nullptr;
  }
  auto* graph = static_cast<DebugGraph*>(object);
  checkEntries(graph, handle);
  kwObjectAddRef(graph);
  return graph;
}

// May be called again: graphs held from an earlier call are released before the new lookup, so no
// reference is lost.
void DebugPerformance::initialize() {
  readWindowSize();
  kwObjectReleaseAndClear(_cpuGraph);
  kwObjectReleaseAndClear(_gpuGraph);
  _cpuGraph = findGraph(kCpuGraphHandle);
  _gpuGraph = findGraph(kGpuGraphHandle);
  if (_overdrawCountBuffer != nullptr) {
    _overdrawCountBuffer->setCount(kRingLength);
    for (int i = 0; i < _overdrawCountBuffer->getCount(); ++i) (*_overdrawCountBuffer)[i] = 0;
  }
  // countOverdraw advances the position before it writes, so the first count after this lands in
  // slot 1, not slot 0.
  _overdrawBufferPos = 0;
}

// Afterwards update still runs, but draws no bars or legend; the scale markers fall back to the
// height for zero graphs.
void DebugPerformance::deinitialize() {
  kwObjectReleaseAndClear(_cpuGraph);
  kwObjectReleaseAndClear(_gpuGraph);
}

// Linear map from the time axis to pixels: kAxisStart gives 0, kAxisEnd the window width less both
// margins, and a time midway between them half of that. The left margin is not included, so
// callers add kMargin, and times outside the axis are not clamped.
float DebugPerformance::timeToPositionX(float seconds) const {
  return (seconds - kAxisStart) / (kAxisEnd - kAxisStart) * (static_cast<float>(_screenWidth) - 2.0f * kMargin);
}

// Returns seconds; callers multiply by 1000 to show milliseconds. Handle 0 means no statistic was
// found. A failed read, a statistic that is not a time, or a missing statistics context gives 0,
// which draws as an empty bar.
float DebugPerformance::getSegmentTime(const DebugGraph* graph, const DebugGraphSegment* segment) const {
  if (segment == nullptr) return 0.0f;
  kwStatisticContext* statistics = kwStatisticContext::findInstance();
  if (statistics == nullptr) return 0.0f;
  int handle = segment->_name.isEmpty() ? 0 : statistics->findHandle(segment->_name.c_str());
  // A primary segment named after no statistic stands for the whole frame.
  if (handle == 0 && graph != nullptr && segment == graph->_primarySegment) {
    handle = statistics->findHandle(FrameStatistics::kFrame);
  }
  kwStatistic value;
  if (handle == 0 || statistics->read(handle, value) != 0 || value._isTime == 0) return 0.0f;
  return finiteOrZero(static_cast<float>(value._last) * kwStatisticTimeUnit);
}

// Green up to 50 percent, red above 100, and a straight blend between. For 75, t is 0.5, so red
// becomes 127 and green 127, both cut from 127.5. The negated test also sends NaN to green.
Math::kwVec4uc DebugPerformance::overdrawColor(float cur) {
  if (!(cur > 50.0f)) return kGreen;
  const float t = cur > 100.0f ? 1.0f : (cur - 50.0f) / 50.0f;
  auto mix = [t](uint8_t from, uint8_t to) {
    return static_cast<uint8_t>(static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t);
  };
  return Math::kwVec4uc(mix(kGreen.r, kRed.r), mix(kGreen.g, kRed.g), mix(kGreen.b, kRed.b), mix(kGreen.a, kRed.a));
}

void DebugPerformance::update() {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  if (gui == nullptr) return;
  const float h = gui->getFontHeight();
  // Comes before the _showGraphs test, so the overdraw text appears even with the graphs hidden.
  // The mean is already a percentage, whereas the current count and the peak are still raw and are
  // scaled here. Subtracting the text's width aligns it to the right edge.
  if (_showOverdrawCounts) {
    updateOverdrawCounts();
    const float cur = static_cast<float>(_overdrawPixelCount) / kOverdrawScale * 100.0f;
    const float peak = static_cast<float>(_overdrawPeak) / kOverdrawScale * 100.0f;
    char text[64];
    std::snprintf(text, sizeof text, "Overdraw: cur=%.1f, mean=%.1f, peak=%.1f, sat=%u", static_cast<double>(cur),
                  static_cast<double>(_overdrawAverage), static_cast<double>(peak), _overdrawSaturatedPixelCount);
    gui->drawText(Math::kwVec2f(static_cast<float>(_screenWidth) - gui->getStringWidth(text), 0.0f), text,
                  overdrawColor(cur), kDepth, 1.0f, 0);
  }
  if (!_showGraphs) return;
  // Read again on each drawn frame so that the layout follows a resized window.
  readWindowSize();
  const float height = static_cast<float>(_screenHeight);
  // Starting point for the lowest graph: above the row of millisecond labels, if shown, and one
  // further bar height that the scale markers reach down into. drawScaleMarker computes the same
  // layout on its own, so the two must change together.
  Math::kwVec2f at(kMargin, height - (_showMillisecondScale ? h : 0.0f) - kBarHeight);
  const bool drawThread = [] {
    const Render::kwRenderContext* render = Render::kwRenderContext::findInstance();
    return render != nullptr && render->_threadMode == Render::kThreadDraw;
  }();
  if (_cpuGraph != nullptr) at = drawGraph(_cpuGraph, at, _showLabels);
  // The GPU graph and its legend are drawn only while the render context is in the kThreadDraw
  // mode.
  if (drawThread && _gpuGraph != nullptr) at = drawGraph(_gpuGraph, at, _showLabels);
  if (_showLegend) {
    // Clears the part of the markers that rises above the bars, and the row of frame-rate labels
    // when shown. drawLegendEntry moves up before drawing, so entries stack upward from here.
    Math::kwVec2f legend(at.x, at.y - (_showFpsScale ? h : 0.0f) - kBarHeight - h);
    if (_cpuGraph != nullptr) legend = drawLegend(_cpuGraph, legend);
    if (drawThread && _gpuGraph != nullptr) drawLegend(_gpuGraph, legend);
  }
  for (int i = 0; i <= 55; ++i) {
    const int fps = i + 5;
    // Keeps 5, 10, 15, 20, 25, 30, 45 and 60: steps of 5 up to 30, then steps of 15.
    if (!((fps % 5 == 0 && fps <= 30) || (fps % 15 == 0 && fps > 30))) continue;
    // Fades the marker from red at 5 to green at 60. For 30, i is 25 and k is 115, giving red 140
    // and green 115.
    const int k = i * 255 / 55;
    drawScaleMarker(1.0f / static_cast<float>(fps), Math::kwVec4uc(static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k), 0, 255),
                    _showFpsScale, true);
  }
  const int first = static_cast<int>(kAxisStart * 100.0f);
  const int last = static_cast<int>(kAxisEnd * 100.0f);
  // j counts hundredths of a second, so the markers stand 10 ms apart.
  for (int j = first; j <= last; ++j) {
    drawScaleMarker(static_cast<float>(j) / 100.0f, kMillisecondMarker, _showMillisecondScale, false);
  }
}

// Draws one row of boxes and returns the start of the next row above it: the same left edge,
// raised by a label line if labels are on. The list's segments go from left to right, then the
// primary one takes the width still left.
Math::kwVec2f DebugPerformance::drawGraph(const DebugGraph* graph, Math::kwVec2f position, bool label) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  const float h = gui != nullptr ? gui->getFontHeight() : 0.0f;
  const float x0 = position.x;
  if (graph == nullptr) return position;
  const float total = getSegmentTime(graph, graph->_primarySegment);
  // Uses the pixels per second of timeToPositionX, but as a width, so the axis start is not
  // subtracted.
  float full = total / (kAxisEnd - kAxisStart) * (static_cast<float>(_screenWidth) - 2.0f * kMargin);
  position.y -= kBarHeight;
  for (int i = 0; i < graph->getCount(); ++i) {
    const DebugGraphSegment* segment = graph->segmentAt(i);
    // The primary segment may also be in the list; skipping it here keeps it from being drawn
    // twice.
    if (segment == nullptr || segment == graph->_primarySegment) continue;
    // The test avoids a division by zero when the primary segment has no time yet.
    const float w = total > 0.0f ? getSegmentTime(graph, segment) / total * full : 0.0f;
    drawSegment(graph, segment, position, Math::kwVec2f(w, kBarHeight), label);
    position.x += w;
    full -= w;
  }
  // Passes false for the label, so the primary segment's time appears only in the legend.
  drawSegment(graph, graph->_primarySegment, position, Math::kwVec2f(full, kBarHeight), false);
  return Math::kwVec2f(x0, position.y - (label ? h : 0.0f));
}

void DebugPerformance::drawSegment(const DebugGraph* graph, const DebugGraphSegment* segment, Math::kwVec2f position,
                                   Math::kwVec2f size, bool label) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  // Segments whose times go past the total leave the rest no room: a box
  // of no width or less is not drawn.
  if (gui == nullptr || segment == nullptr || !(size.x > 0.0f)) return;
  const Math::kwVec4uc color = segment->getColorBytes();
  gui->drawBox(position, position + size, color, kDepth);
  if (!label) return;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(getSegmentTime(graph, segment) * 1000.0f));
  const float width = gui->getStringWidth(text);
  // A label wider than its box is dropped, so it cannot run into the neighbouring segment's.
  if (width > size.x) return;
  gui->drawText(Math::kwVec2f(position.x + size.x / 2.0f - width / 2.0f, position.y - size.y - gui->getFontHeight()),
                text, color, kDepth, 1.0f, 0);
}

// The primary segment must come last: its entry compares its time with the sum gathered from the
// others. The returned position leaves half a line before the next graph's legend.
Math::kwVec2f DebugPerformance::drawLegend(const DebugGraph* graph, Math::kwVec2f position) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  const float h = gui != nullptr ? gui->getFontHeight() : 0.0f;
  if (graph == nullptr) return position;
  for (int i = 0; i < graph->getCount(); ++i) {
    const DebugGraphSegment* segment = graph->segmentAt(i);
    if (segment == nullptr || segment == graph->_primarySegment) continue;
    position = drawLegendEntry(graph, position, segment);
  }
  if (graph->_primarySegment != nullptr) position = drawLegendEntry(graph, position, graph->_primarySegment);
  return Math::kwVec2f(position.x, position.y - h * 0.5f);
}

Math::kwVec2f DebugPerformance::drawLegendEntry(const DebugGraph* graph, Math::kwVec2f position,
                                                const DebugGraphSegment* segment) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  if (gui == nullptr || segment == nullptr) return position;
  position.y -= gui->getFontHeight();
  const float t = getSegmentTime(graph, segment);
  const bool primary = graph != nullptr && segment == graph->_primarySegment;
  char text[64];
  // Extra is the part of the primary time that the other segments do not cover. With 12 ms summed
  // and a primary time of 16 ms the entry reads "Total: 16.0 ms  Extra: 4.0ms". When the others
  // reach or exceed the primary time, the plain form is used.
  if (primary && t - sLegendSum > 0.0f) {
    std::snprintf(text, sizeof text, "%s (Total: %.1f ms  Extra: %.1fms)", nameOf(segment), static_cast<double>(t * 1000.0f),
                  static_cast<double>((t - sLegendSum) * 1000.0f));
  } else {
    std::snprintf(text, sizeof text, "%s (%.1f ms)", nameOf(segment), static_cast<double>(t * 1000.0f));
  }
  // sLegendSum outlives the call: other segments add to it, and the primary one clears it for the
  // next graph.
  sLegendSum = primary ? 0.0f : sLegendSum + t;
  gui->drawText(position, text, segment->getColorBytes(), kDepth, 1.0f, 0);
  return position;
}

void DebugPerformance::drawScaleMarker(float seconds, const Math::kwVec4uc& color, bool label, bool isFps) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  if (gui == nullptr) return;
  const float h = gui->getFontHeight();
  const int graphs = (_cpuGraph != nullptr ? 1 : 0) + (_gpuGraph != nullptr ? 1 : 0);
  // One bar, plus its label line if shown, for each graph held, and one bar height of overhang
  // above and below.
  const float height = (kBarHeight + (_showLabels ? h : 0.0f)) * static_cast<float>(graphs) + kBarHeight * 2.0f;
  const float top = static_cast<float>(_screenHeight) - height - (_showMillisecondScale ? h : 0.0f);
  const float centre = kMargin + timeToPositionX(seconds);
  gui->drawBox(Math::kwVec2f(centre - kMarkerWidth * 0.5f, top), Math::kwVec2f(centre + kMarkerWidth * 0.5f, top + height),
               color, kDepth);
  // Time 0 gets a line but no label, which also keeps the division below from dividing by zero.
  if (seconds == 0.0f || !label) return;
  const float value = isFps ? 1.0f / seconds : seconds * 1000.0f;
  char text[4];
  // Adding 0.5 rounds to the nearest whole number; a rate inverted twice may come back just under
  // 45 and would otherwise print as 44.
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value + 0.5f));
  const float width = gui->getStringWidth(text);
  // Frame rates stand above the marker and milliseconds below it, so the two scales do not
  // overlap.
  gui->drawText(Math::kwVec2f(centre - width / 2.0f, isFps ? top - h : top + height), text, color, kDepth, 1.0f, 0);
}

// ---- Overdraw ----

void DebugPerformance::countOverdraw(const uint8_t* pixels, int width, int height, int stride) {
  _overdrawPixelCount = 0;
  _overdrawSaturatedPixelCount = 0;
  for (int y = 0; pixels != nullptr && y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < width; ++x) {
      const uint8_t* pixel = row + static_cast<size_t>(x) * 4u;
      // Only pixels whose second byte is below 127 are counted; the third byte holds their amount.
      if (pixel[1] >= 127) continue;
      const uint32_t blue = pixel[2];
      // Full blue counts as 8 and is also tallied as saturated. Below that, each step of 32 adds
      // one, starting from 64: 32 to 63 add 0, 96 adds 2, and 224 to 254 add 6.
      if (blue == 255) {
        ++_overdrawSaturatedPixelCount;
        _overdrawPixelCount += 8;
      } else if (blue >= 32) {
        _overdrawPixelCount += blue / 32 - 1;
      }
    }
  }
  if (_overdrawCountBuffer == nullptr) return;
  // A ring of another length is resized and zeroed first, since the code below indexes all
  // kRingLength slots.
  if (_overdrawCountBuffer->getCount() != kRingLength) {
    _overdrawCountBuffer->setCount(kRingLength);
    for (int i = 0; i < kRingLength; ++i) (*_overdrawCountBuffer)[i] = 0;
  }
  // Wraps to 0 after the last slot; a negative or too large position also restarts at 0.
  _overdrawBufferPos = _overdrawBufferPos + 1 >= kRingLength || _overdrawBufferPos < 0 ? 0 : _overdrawBufferPos + 1;
  (*_overdrawCountBuffer)[_overdrawBufferPos] = _overdrawPixelCount;
  // Summed in 64 bits so that the total of many large counts does not wrap.
  uint64_t sum = 0;
  for (int i = 0; i < kRingLength; ++i) sum += (*_overdrawCountBuffer)[i];
  _overdrawAverage = static_cast<float>(static_cast<double>(sum) / (static_cast<double>(kRingLength) * kOverdrawScale) * 100.0);
  // A peak stands for kPeakHold calls, the one that set it included. A higher count replaces it at
  // once and restarts the hold; once the hold runs out, the current count takes over even if it is
  // lower.
  if (_overdrawPeakTimeout == 0 || _overdrawPixelCount > _overdrawPeak) {
    _overdrawPeak = _overdrawPixelCount;
    _overdrawPeakTimeout = kPeakHold;
  }
  --_overdrawPeakTimeout;
}

// Copies the back buffer into a temporary image and counts it. Each call makes exactly one
// countOverdraw step, with an empty frame when something fails, so the ring and the peak hold keep
// advancing.
void DebugPerformance::updateOverdrawCounts() {
  Render::kwRenderContext* render = Render::kwRenderContext::findInstance();
  Gfx::kwVisualContext* visual = render != nullptr ? render->getVisualContext() : nullptr;
  Gfx::kwSurface* surface = visual != nullptr ? visual->getBackBufferColorSurface() : nullptr;
  if (surface == nullptr || surface->_width <= 0 || surface->_height <= 0) {
    countOverdraw(nullptr, 0, 0, 0);
    return;
  }
  // Paired with releaseRenderContext at the end; nothing between the two returns early, and a new
  // exit would have to release it too.
  acquireRenderContext();
  Gfx::kwMetaImage::getClassMetaSafe();  // the pixel formats register with it
  Gfx::kwMetaImage* rgba = Gfx::kwMetaImageInfo::getMetaImage(kwStringRef("r8g8b8a8_quern"));
  auto* image = Gfx::kwImage2::instantiateFromPool(kwGetMemoryPool(kwPoolIdImageObject));
  bool read = false;
  if (image != nullptr && rgba != nullptr) {
    const int size = image->allocate(surface->_width, surface->_height, 1, 1, 1, rgba);
    if (size > 0 && image->allocateData(size) == 0) {
      Gfx::kwCopyRenderDestinationParams copy;
      copy.image = image;
      copy.width = surface->_width;
      copy.height = surface->_height;
      read = visual->copyRenderDestination(copy);
    }
  }
  Gfx::kwImageLevel level;
  // read is true only if the image exists, so testing it first guards the calls on image. The
  // format must still be rgba because countOverdraw walks four bytes per pixel. Only a successful
  // lock is unlocked.
  if (read && image->getFormat() == rgba && image->lock(&level, nullptr, true) == 0) {
    countOverdraw(level.firstByte(), level.width, level.height, level.width * 4);
    image->unlock();
  } else {
    countOverdraw(nullptr, 0, 0, 0);
  }
  kwObjectRelease(image);
  releaseRenderContext();
}

// ---- DebugPerformanceBindings ----

namespace {

using namespace DotNet;
using FrameworkNatives::kVoid;

// Argument 0 of each instance call is the object itself. The result may be null, so each caller
// tests it: setters and actions then do nothing, getters give false or 0.
DebugPerformance* performance(DotNetMethodCall* call) { return FrameworkNatives::objectOf<DebugPerformance>(call, 0); }

// The field is a template argument, so each flag gets its own plain function whose address fits
// the native table.
template <bool DebugPerformance::*Field>
int getFlag(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const DebugPerformance* p = performance(call);
  return returnBool(result, p != nullptr && p->*Field);
}

template <bool DebugPerformance::*Field>
int setFlag(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The new value is argument 1, after the object.
  if (DebugPerformance* p = performance(call)) p->*Field = argument(call, 1).getBool();
  return kVoid;
}

int getPerformanceInstance(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return FrameworkNatives::returnObject(result, DebugPerformance::getInstance());
}

int initialize(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (DebugPerformance* p = performance(call)) p->initialize();
  return kVoid;
}

int updatePerformance(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (DebugPerformance* p = performance(call)) p->update();
  return kVoid;
}

// Adds a step to the overdraw ring in addition to the one update makes while _showOverdrawCounts
// is on, so using both in a frame shortens the span of the mean and the peak hold.
int updateOverdrawCounts(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (DebugPerformance* p = performance(call)) p->updateOverdrawCounts();
  return kVoid;
}

int timeToPositionX(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const DebugPerformance* p = performance(call);
  return returnFloat(result, p != nullptr ? p->timeToPositionX(floatArgument(call, 1)) : 0.0f);
}

// Makes a getter and a setter entry from one name: "ShowGraphs" yields get_ShowGraphs_Internal and
// set_ShowGraphs_Internal. The last string gives the argument types without the object, and must
// match what the function reads from argument 1 on.
#define KW_PERFORMANCE_FLAG(Name, Field)                                                        \
  {"get_" Name "_Internal", &getFlag<&DebugPerformance::Field>, "get_" Name, ""},               \
      {"set_" Name "_Internal", &setFlag<&DebugPerformance::Field>, "set_" Name, "bool"}

constexpr NativeEntry kPerformanceEntries[] = {
    {"get_Instance_Internal", &getPerformanceInstance, "get_Instance", ""},
    {"initializeWrapped_Internal", &initialize, "initialize", ""},
    {"updateWrapped_Internal", &updatePerformance, "update", ""},
    {"updateOverdrawCountsWrapped_Internal", &updateOverdrawCounts, "updateOverdrawCounts", ""},
    {"timeToPositionXWrapped_Internal", &timeToPositionX, "timeToPositionX", "float"},
    KW_PERFORMANCE_FLAG("ShowGraphs", _showGraphs),
    KW_PERFORMANCE_FLAG("ShowFpsScale", _showFpsScale),
    KW_PERFORMANCE_FLAG("ShowMillisecondScale", _showMillisecondScale),
    KW_PERFORMANCE_FLAG("ShowLegend", _showLegend),
    KW_PERFORMANCE_FLAG("ShowLabels", _showLabels),
    KW_PERFORMANCE_FLAG("ShowOverdrawCounts", _showOverdrawCounts),
};

#undef KW_PERFORMANCE_FLAG

}  // namespace

KW_NATIVE_TABLE(kDebugPerformanceBindingsNatives, "DebugPerformanceBindings", kPerformanceEntries);
KW_REGISTER_CLASS(DebugPerformanceBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kDebugPerformanceBindingsNatives),
                  KW_BINDING_BINDS(DebugPerformance, DebugPerformanceBindings))
