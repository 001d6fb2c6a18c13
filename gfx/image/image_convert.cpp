// Image conversion through the graph of the colour plugins.
//
// Every edge of the graph has a canonical format on at least one side. A
// conversion takes the direct edge, else goes through a canonical format
// (the source's own, or the target's), else through "r8g8b8a8"; the edge
// functions run once per (level, image) position that the target format
// can hold.

#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/image/image2.h"
#include "gfx/image/image_plugins.h"
#include "gfx/image/meta_image.h"
#include "gfx/image/pixel_convert.h"
#include "gfx/image/pixel_traits.h"

namespace Gfx {

namespace {

using namespace ImageTraits;
using Record = kwImagePlugin::ConvertRecord;

// The destination layout D comes first and the source layout S second. In a table row the forward
// function goes from the first name to the second, so the layout of the second name is the first
// template argument there, and the backward function has the two swapped.
template <class D, class S>
constexpr auto kConvert = &kwImagePlugin::convert<D, S>;

// ---- The canonical table ----

const Record kCanonicalRecords[] = {
    {"r8g8b8a8", "r8g8b8x8", &copyConvert, &copyConvert},
    {"r8g8b8a8", "r8g8b8", kConvert<R8G8B8, R8G8B8A8>, kConvert<R8G8B8A8, R8G8B8>},
    {"r8g8b8a8", "r5g6b5", kConvert<R5G6B5, R8G8B8A8>, kConvert<R8G8B8A8, R5G6B5>},
    {"r8g8b8x8", "r5g6b5", kConvert<R5G6B5, R8G8B8A8>, kConvert<R8G8B8A8, R5G6B5>},
    {"r8g8b8a8", "r5g5b5a1", kConvert<R5G5B5A1, R8G8B8A8>, kConvert<R8G8B8A8, R5G5B5A1>},
    {"r8g8b8a8", "r4g4b4a4", kConvert<R4G4B4A4, R8G8B8A8>, kConvert<R8G8B8A8, R4G4B4A4>},
    {"r8g8b8a8", "r4g4b4a3x1", kConvert<R4G4B4A3X1, R8G8B8A8>, kConvert<R8G8B8A8, R4G4B4A3X1>},
    {"r8g8b8a8", "r16g16", &convertRgba8ToRg16, &convertRg16ToRgba8},
    {"r8g8b8a8", "r16g16_signed", &convertRgba8ToRg16Signed, &convertRg16SignedToRgba8},
    {"r8g8b8x8", "r8g8b8", kConvert<R8G8B8, R8G8B8X8>, kConvert<R8G8B8X8, R8G8B8>},
    {"r8g8b8a8", "r8g8", kConvert<R8G8, R8G8B8A8>, kConvert<R8G8B8A8, R8G8>},
    {"r8g8b8x8", "r8g8", kConvert<R8G8, R8G8B8X8>, kConvert<R8G8B8X8, R8G8>},
    {"r8g8b8a8", "b8g8r8a8", kConvert<B8G8R8A8, R8G8B8A8>, kConvert<R8G8B8A8, B8G8R8A8>},
    {"r8g8b8x8", "b8g8r8x8", kConvert<B8G8R8X8, R8G8B8X8>, kConvert<R8G8B8X8, B8G8R8X8>},
    {"r8g8b8a8", "b5g5r5a1", kConvert<B5G5R5A1, R8G8B8A8>, kConvert<R8G8B8A8, B5G5R5A1>},
    {"r8g8b8a8", "b5g6r5", kConvert<B5G6R5, R8G8B8A8>, kConvert<R8G8B8A8, B5G6R5>},
    {"r8g8b8a8", "b8g8r8x8", kConvert<B8G8R8X8, R8G8B8A8>, kConvert<R8G8B8A8, B8G8R8X8>},
    {"r8g8b8", "b8g8r8x8", kConvert<B8G8R8X8, R8G8B8>, kConvert<R8G8B8, B8G8R8X8>},
    {"b8g8r8", "b8g8r8x8", kConvert<B8G8R8X8, B8G8R8>, kConvert<B8G8R8, B8G8R8X8>},
    {"r5g5b5a1", "b5g5r5a1", kConvert<B5G5R5A1, R5G5B5A1>, kConvert<R5G5B5A1, B5G5R5A1>},
    {"r5g6b5", "b5g6r5", kConvert<B5G6R5, R5G6B5>, kConvert<R5G6B5, B5G6R5>},
    {"r8g8b8a8", "r8g8b8a8_srgb", &copyConvert, &copyConvert},
    {"r8g8b8a8", "r8g8b8x8_srgb", &copyConvert, &copyConvert},
    {"r8g8b8x8", "r8g8b8x8_srgb", &copyConvert, &copyConvert},
    {"r8g8b8a8", "r16g16b16a16", &convertRgba8ToRgba16, &convertRgba16ToRgba8},
    {"r16g16b16a16", "r16g16b16", &convertRgba16ToRgb16, &convertRgb16ToRgba16},
    {"r8g8b8a8", "r16g16b16x16", &convertRgba8ToRgba16, &convertRgba16ToRgba8},
    {"r16g16b16x16", "r16g16b16", &convertRgba16ToRgb16, &convertRgb16ToRgba16},
    {"r16g16b16a16", "r16g16b16x16", &copyConvert, &copyConvert},
    // The gray and palette formats the PNG reader gives reach "r8g8b8a8"
    // (one way: gray into all three colours, palette entries looked up),
    // and the two gray-alpha widths meet by the channel rule, so every
    // image it reads converts to a colour format and to its upload twin.
    {"l8", "r8g8b8a8", kConvert<R8G8B8A8, L8>, nullptr},
    {"l8a8", "r8g8b8a8", kConvert<R8G8B8A8, L8A8>, nullptr},
    {"l4a4", "r8g8b8a8", kConvert<R8G8B8A8, L4A4>, nullptr},
    {"p4_r8g8b8a8", "r8g8b8a8", &convertPalette4ToRgba8, nullptr},
    {"p8_r8g8b8a8", "r8g8b8a8", &convertPalette8ToRgba8, nullptr},
    {"l8a8", "l4a4", kConvert<L4A4, L8A8>, kConvert<L8A8, L4A4>},
};

// ---- The platform table ----

// Formats linked to their canonical by a plain copy both ways (the last
// four: the gray and palette upload formats).
const char* const kCopyLinks[] = {
    "r8g8b8a8_quern", "r8g8b8a8_android", "r8g8b8a8_marmalade", "r8g8b8a8_dx11", "r8g8b8a8_ngp", "r8g8b8a8_null",
    "r8g8b8a8_osx", "r8g8b8a8_raspi", "r8g8b8_quern", "r8g8b8_android", "r8g8b8_marmalade", "r8g8b8_osx",
    "r8g8b8_raspi", "r16g16_dx", "r16g16_dx11", "r16g16b16a16_dx", "r16g16b16a16_dx11", "r8g8_quern",
    "r8g8_marmalade", "r8g8_raspi", "r8g8_dx11", "l8_quern", "l8a8_quern", "p4_r8g8b8a8_quern",
    "p8_r8g8b8a8_quern"};

// The 16-bit words of a level copied and byte-swapped (a big-endian twin
// of the same layout).
int copySwapWords16(kwImageLevel* dst, const kwImageLevel* src) {
  // The copy comes first, so the swap works on the destination's own words and the source keeps
  // its byte order. Swapping words is its own inverse, so this one function serves both directions
  // of an edge.
  copyLevelRows(dst, src);
  swapLevelWords16(dst);
  return 0;
}
// Tiled big-endian twins without a tile routine: the words are swapped in
// place and the conversion fails (the source is swapped back).
int swapSourceAndFail(kwImageLevel*, const kwImageLevel* src) {
  // Two swaps cancel out, so the source bytes end as they began. The nonzero return is what makes
  // convert give up this step and keep the old format.
  swapLevelWords16(src);
  swapLevelWords16(src);
  return 1;
}
// Swaps whatever the destination memory already holds, as no pixels are copied into it. When
// convert works in place that memory is the image's own, and the nonzero return makes convert copy
// the saved pixels back over it.
int swapDestinationAndFail(kwImageLevel* dst, const kwImageLevel*) {
  swapLevelWords16(dst);
  return 1;
}

// Puts the same failing-edge function in both directions of the row, so the format is linked in
// the table without a layout conversion.
#define KW_UNSUPPORTED(FROM, TO) {FROM, TO, &convertUnsupported, &convertUnsupported}
// D is the layout of TO and S the layout of FROM. The row for "r5g6b5" and "b5g6r5_dx" is given
// B5G6R5 and R5G6B5: forward reads R5G6B5 and writes B5G6R5, backward does the opposite. Swapping
// the last two arguments would compile and mix up the channels.
#define KW_PAIR(FROM, TO, D, S) {FROM, TO, kConvert<D, S>, kConvert<S, D>}

// The name in the first column is the hub that the platform formats hang from. A row takes effect
// only if both of its names are found at registration, so a misspelt name drops the edge without
// an error.
const Record kPlatformRecords[] = {
    KW_UNSUPPORTED("r8g8", "r8g8_tile_cafe"),
    KW_UNSUPPORTED("r8g8b8a8", "r8g8b8a8_cafe"),
    KW_UNSUPPORTED("r8g8b8a8", "r8g8b8a8_tile_cafe"),
    KW_UNSUPPORTED("r8g8b8a8", "r8g8b8a8_tile_swizzle1_cafe"),
    KW_UNSUPPORTED("r8g8b8a8", "r8g8b8a8_tile_swizzle2_cafe"),
    KW_UNSUPPORTED("r8g8b8a8", "r8g8b8a8_tile_swizzle3_cafe"),
    KW_UNSUPPORTED("r8g8b8a8", "r8g8b8a8_tile_swizzle4_cafe"),
    KW_UNSUPPORTED("r8g8b8a8", "r8g8b8a8_tile_swizzle5_cafe"),
    KW_UNSUPPORTED("r8g8b8a8", "r8g8b8a8_tile_swizzle6_cafe"),
    KW_UNSUPPORTED("r8g8b8a8", "r8g8b8a8_tile_swizzle7_cafe"),
    KW_PAIR("r8g8b8a8", "b8g8r8a8_dx", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8a8", "b8g8r8a8_tile_big_wii", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8a8", "b8g8r8a8_big_xenon", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8a8", "b8g8r8a8_tile_big_xenon", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8a8", "b8g8r8a8_big_ps3", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8a8", "b8g8r8a8_tile_big_ps3", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8x8", "b8g8r8x8_dx", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8x8", "b8g8r8x8_dx11", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8x8", "b8g8r8x8_big_xenon", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8x8", "b8g8r8x8_tile_big_xenon", B8G8R8A8, R8G8B8A8),
    KW_UNSUPPORTED("r8g8b8a8_srgb", "r8g8b8a8_srgb_tile_cafe"),
    KW_PAIR("r8g8b8a8_srgb", "b8g8r8a8_srgb_big_xenon", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8x8_srgb", "b8g8r8x8_srgb_big_xenon", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8a8_srgb", "b8g8r8a8_srgb_big_ps3", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8a8_srgb", "b8g8r8a8_srgb_tile_big_xenon", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8x8_srgb", "b8g8r8x8_srgb_tile_big_xenon", B8G8R8A8, R8G8B8A8),
    KW_PAIR("r8g8b8a8_srgb", "b8g8r8a8_srgb_tile_big_ps3", B8G8R8A8, R8G8B8A8),
    KW_UNSUPPORTED("r5g6b5", "r5g6b5_tile_cafe"),
    KW_PAIR("r5g6b5", "b5g6r5_quern", B5G6R5, R5G6B5),
    KW_PAIR("r5g6b5", "b5g6r5_android", B5G6R5, R5G6B5),
    KW_PAIR("r5g6b5", "b5g6r5_marmalade", B5G6R5, R5G6B5),
    KW_PAIR("r5g6b5", "b5g6r5_osx", B5G6R5, R5G6B5),
    KW_PAIR("r5g6b5", "b5g6r5_raspi", B5G6R5, R5G6B5),
    KW_PAIR("r5g6b5", "b5g6r5_dx", B5G6R5, R5G6B5),
    KW_PAIR("r5g6b5", "b5g6r5_big_xenon", B5G6R5, R5G6B5),
    KW_PAIR("r5g6b5", "b5g6r5_tile_big_xenon", B5G6R5, R5G6B5),
    KW_PAIR("r5g6b5", "b5g6r5_tile_big_wii", B5G6R5, R5G6B5),
    KW_PAIR("r5g6b5", "b5g6r5_big_ps3", B5G6R5, R5G6B5),
    KW_PAIR("r5g6b5", "b5g6r5_tile_big_ps3", B5G6R5, R5G6B5),
    KW_UNSUPPORTED("r5g5b5a1", "r5g5b5a1_tile_cafe"),
    KW_PAIR("r5g5b5a1", "a1b5g5r5_quern", A1B5G5R5, R5G5B5A1),
    KW_PAIR("r5g5b5a1", "a1b5g5r5_android", A1B5G5R5, R5G5B5A1),
    KW_PAIR("r5g5b5a1", "a1b5g5r5_marmalade", A1B5G5R5, R5G5B5A1),
    KW_PAIR("r5g5b5a1", "a1b5g5r5_osx", A1B5G5R5, R5G5B5A1),
    KW_PAIR("r5g5b5a1", "a1b5g5r5_raspi", A1B5G5R5, R5G5B5A1),
    KW_PAIR("r5g5b5a1", "b5g5r5a1_dx", B5G5R5A1, R5G5B5A1),
    KW_PAIR("r5g5b5a1", "b5g5r5a1_big_xenon", B5G5R5A1, R5G5B5A1),
    KW_PAIR("r5g5b5a1", "b5g5r5a1_tile_big_xenon", B5G5R5A1, R5G5B5A1),
    KW_PAIR("r5g5b5a1", "b5g5r5a1_big_ps3", B5G5R5A1, R5G5B5A1),
    KW_PAIR("r5g5b5a1", "b5g5r5a1_tile_big_ps3", B5G5R5A1, R5G5B5A1),
    KW_UNSUPPORTED("r4g4b4a4", "r4g4b4a4_tile_cafe"),
    KW_PAIR("r4g4b4a4", "a4b4g4r4_quern", A4B4G4R4, R4G4B4A4),
    KW_PAIR("r4g4b4a4", "a4b4g4r4_android", A4B4G4R4, R4G4B4A4),
    KW_PAIR("r4g4b4a4", "a4b4g4r4_marmalade", A4B4G4R4, R4G4B4A4),
    KW_PAIR("r4g4b4a4", "a4b4g4r4_osx", A4B4G4R4, R4G4B4A4),
    KW_PAIR("r4g4b4a4", "a4b4g4r4_raspi", A4B4G4R4, R4G4B4A4),
    KW_PAIR("r4g4b4a4", "b4g4r4a4_dx", B4G4R4A4, R4G4B4A4),
    KW_PAIR("r4g4b4a4", "b4g4r4a4_big_xenon", B4G4R4A4, R4G4B4A4),
    KW_PAIR("r4g4b4a4", "b4g4r4a4_tile_big_xenon", B4G4R4A4, R4G4B4A4),
    KW_PAIR("r4g4b4a4", "b4g4r4a4_big_ps3", B4G4R4A4, R4G4B4A4),
    KW_PAIR("r4g4b4a4", "b4g4r4a4_tile_big_ps3", B4G4R4A4, R4G4B4A4),
    KW_PAIR("r4g4b4a3x1", "b4g4r4a3x1_tile_big_wii", B4G4R4A3X1, R4G4B4A3X1),
    KW_UNSUPPORTED("r16g16", "r16g16_tile_cafe"),
    {"r16g16", "r16g16_big_xenon", &copySwapWords16, &copySwapWords16},
    {"r16g16", "r16g16_tile_big_xenon", &swapSourceAndFail, &swapDestinationAndFail},
    {"r16g16_signed", "r16g16_signed_tile_big_xenon", &swapSourceAndFail, &swapDestinationAndFail},
    KW_UNSUPPORTED("r16g16b16a16", "r16g16b16a16_tile_cafe"),
};

#undef KW_PAIR
#undef KW_UNSUPPORTED

// Length of the half-open range from begin to end, as the int that addConvertFunctions takes.
constexpr int count(const Record* begin, const Record* end) { return static_cast<int>(end - begin); }

// The result can be null for a name that is not found, so callers test it before use.
kwMetaImage* formatNamed(const char* name) { return kwMetaImageInfo::getMetaImage(Core::kwStringRef(name)); }

// The mutex is a local static, so it is built on the first call, and the language makes that
// construction safe between threads. It serialises the step that turns waiting plugins into graph
// edges.
std::mutex& graphMutex() {
  static std::mutex mutex;
  return mutex;
}

// Runs as a shutdown callback, registered when the list is created. It also clears the pointer, so
// nothing is left pointing at a released list.
void releasePluginList() { Core::kwObjectReleaseAndClear(kwImagePlugin::_pluginTypes); }

}  // namespace

// ---- Plugins ----

void kwCanonicalColorImagePlugin::registerConvertFunctions() {
  addConvertFunctions(kCanonicalRecords, count(std::begin(kCanonicalRecords), std::end(kCanonicalRecords)));
}

// Adds the plain copy links first, then the table rows.
void kwPlatformColorImagePlugin::registerConvertFunctions() {
  for (const char* name : kCopyLinks) {
    kwMetaImage* format = formatNamed(name);
    // A copy link needs a format that exists, is not canonical itself and has a canonical to link
    // to. Other names are passed over, so a list entry may be absent from the registry.
    if (format == nullptr || format->isCanonical() || format->getCanonical() == nullptr) continue;
    // Edges are directed and stored on the format they start from, so a two-way link takes two
    // calls. Flags of 0 make convert call the function once per level instead of once for the
    // whole image.
    format->getCanonical()->addConvertFunction(format, kwImage2ConvertFunction{&copyConvert, 0});
    format->addConvertFunction(format->getCanonical(), kwImage2ConvertFunction{&copyConvert, 0});
  }
  addConvertFunctions(kPlatformRecords, count(std::begin(kPlatformRecords), std::end(kPlatformRecords)));
}

// Turns each record into up to two directed edges: forward is stored on the first format, backward
// on the second. A null function leaves that direction out, which is how the "l8" row gives an
// edge to "r8g8b8a8" and none back.
void kwImagePlugin::addConvertFunctions(const ConvertRecord* records, int n) {
  for (int i = 0; i < n; ++i) {
    kwMetaImage* a = formatNamed(records[i].from);
    kwMetaImage* b = formatNamed(records[i].to);
    if (a == nullptr || b == nullptr) continue;
    if (records[i].forward != nullptr) a->addConvertFunction(b, kwImage2ConvertFunction{records[i].forward, 0});
    if (records[i].backward != nullptr) b->addConvertFunction(a, kwImage2ConvertFunction{records[i].backward, 0});
  }
}

// Puts one instance of a concrete plugin class on the waiting list; registerPendingPlugins later
// asks it for its edges. Null, abstract and unrelated classes are ignored. The list is created on
// first need, together with the callback that releases it at shutdown.
void kwImagePlugin::instantiatePluginClass(Core::kwMetaObject* meta) {
  if (meta == nullptr || _classMeta == nullptr || !meta->isOfType(_classMeta) || meta->isAbstract()) return;
  if (_pluginTypes == nullptr) {
    _pluginTypes = kwImagePluginList::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdStatic));
    if (_pluginTypes == nullptr) return;
    Core::kwAddShutdownCallback(&releasePluginList);
  }
  // A class already waiting in the list is not added twice. The comparison is by exact class, so a
  // derived plugin still gets its own entry.
  for (int i = 0; i < _pluginTypes->getCount(); ++i) {
    if (_pluginTypes->getAt(i) != nullptr && _pluginTypes->getAt(i)->getMeta() == meta) return;
  }
  auto* plugin = static_cast<kwImagePlugin*>(meta->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdStatic)));
  if (plugin == nullptr) return;
  _pluginTypes->append(plugin);
  // Gives up the reference held since createInstance, leaving the plugin to the list, so emptying
  // the list later lets go of it.
  plugin->release();
}

// Moves every waiting plugin's edges into the graph and then empties the list. It runs at the
// start of each conversion between different formats, and once the list is empty it returns early,
// so repeated and nested calls cost little.
void kwImagePlugin::registerPendingPlugins() {
  // The two built-in plugins register with the first conversion if nothing
  // asked for them before.
  kwCanonicalColorImagePlugin::getClassMetaSafe();
  kwPlatformColorImagePlugin::getClassMetaSafe();
  // Taken only after the class metas above have been asked for, and held until the list is empty,
  // so two threads converting for the first time do not both walk the same list.
  std::lock_guard<std::mutex> guard(graphMutex());
  kwImagePluginList* list = _pluginTypes;
  if (list == nullptr || list->getCount() == 0) return;
  for (int i = 0; i < list->getCount(); ++i) {
    if (kwImagePlugin* plugin = list->getAt(i)) plugin->registerConvertFunctions();
  }
  // Without this the same plugins would register their edges again on the next conversion.
  list->removeAll();
}

// ---- Conversion ----

namespace {

// Asks about a single 2D level: depth is passed as 1, and the last argument tells the format
// whether this is the top level, so level 0 can be judged by a different rule from the smaller
// ones.
bool levelAccepted(const kwMetaImage* target, int width, int height, int level) {
  return target->isSizeSupported(width, height, 1, level == 0) != 0;
}

// Halves the size once per level and never goes below 1: size 20 gives 2 at level 3 and 1 at level
// 5, where the shift alone gives 0. The bound of 31 keeps the shift count inside the width of an
// int.
int dimensionAt(int size, int level) {
  const int v = level < 31 ? size >> level : 0;
  return v > 0 ? v : 1;
}

}  // namespace

// Returns 0 on success and 1 on failure. A missing direct edge is bridged by calling itself for
// the steps in between, each of which changes _format, the pixel memory and perhaps the size and
// level count. The last edge is then run by the code below. Asking for the current format succeeds
// at once, before the validity checks.
int kwImage2::convert(kwMetaImage* target, Core::kwMemoryPool* pool) {
  if (_format == target) return 0;
  // Must come before the first canConvertTo, because the built-in edges enter the graph here.
  kwImagePlugin::registerPendingPlugins();
  if (!isValid() || target == nullptr || !_data.ownsMemory()) return 1;

  // ---- Route ----
  kwMetaImage* source = _format;
  if (!source->canConvertTo(target)) {
    bool routed = false;
    // Picks the one format in between: the source's canonical if the source is not canonical, else
    // the target's. Two canonical formats have no such stop and go on to "r8g8b8a8". For example,
    // if the canonical of "l8_quern" is "l8", a conversion to "r8g8b8a8" first copies to "l8" and
    // then takes the gray edge.
    kwMetaImage* via = source->isCanonical() ? (target->isCanonical() ? nullptr : target->getCanonical())
                                             : source->getCanonical();
    // Both edges are checked before the first step runs, so a route with no way on to the target
    // does not touch the pixels. After a successful step _format is the format in between, which
    // is why the code below reads _format and not source.
    if (via != nullptr && source->canConvertTo(via) && via->canConvertTo(target)) routed = convert(via, pool) == 0;
    if (!routed) {
      kwMetaImage* rgba = formatNamed("r8g8b8a8");
      // As a target "r8g8b8a8" cannot also serve as the stop on the way, so the search ends here.
      if (rgba == nullptr || rgba == target || !_format->canConvertTo(rgba)) return 1;
      if (target->isCanonical()) {
        if (!rgba->canConvertTo(target) || convert(rgba, pool) != 0) return 1;
      } else {
        kwMetaImage* canonical = target->getCanonical();
        // A platform target needs two stops, "r8g8b8a8" and then its canonical. Both later edges
        // are checked before any pixel is converted.
        if (canonical == nullptr || !canonical->canConvertTo(target) || !rgba->canConvertTo(canonical)) return 1;
        if (convert(rgba, pool) != 0 || convert(canonical, pool) != 0) return 1;
      }
    }
  }
  kwImage2ConvertFunction function;
  // Looks up the last edge from the format the image has now, which after routing is the final
  // stop and not the format it started with.
  if (_format->getConvertFunction(target, &function) != 0 || function.function == nullptr) return 1;

  // ---- Levels the target can hold ----
  const int width = _width, height = _height, depth = _depth, levels = _levelCount, images = _imageCount;
  // The defaults keep the full size and every level. The old values are read after routing because
  // a nested conversion may already have dropped levels.
  int newWidth = width, newHeight = height, newLevels = levels, firstLevel = 0;
  // Bit 0 of the flags marks a function that handles all levels and images in one call. The edges
  // added in this file have flags of 0 and take the per-level path.
  const bool whole = (function.flags & 1) != 0;
  if (!(whole && target->isSizeSupported(width, height, 1, true))) {
    if (lock(nullptr, nullptr, true) != 0) return 1;
    const int dataSize = static_cast<int>(_data.getSize());
    kwImageLevel at{0, static_cast<uint8_t*>(_lockedMemory), _format, width, height, depth, levels, images};
    bool found = false;
    // Positions run level by level within each image, so k % levels is the level. The first
    // accepted level becomes the new top. If a target refused 64 by 64 but took 32 by 32 and
    // everything smaller, a 7-level image would get firstLevel 1, size 32 by 32 and newLevels 6.
    for (int k = 0; k < levels * images && !found; ++k) {
      at.index = k;
      // Stops at the first position that begins past the end of the data, so an image with less
      // memory than its counts suggest is not read beyond it.
      if (at.firstByte() - at.data >= dataSize) break;
      const int level = k % levels;
      if (!levelAccepted(target, dimensionAt(width, level), dimensionAt(height, level), level)) continue;
      found = true;
      firstLevel = level;
      newWidth = dimensionAt(width, level);
      newHeight = dimensionAt(height, level);
      newLevels = 1;
      // Only an unbroken run of accepted levels is kept, since the new mip chain cannot have gaps;
      // the first refusal ends it.
      for (int l = level + 1; l < levels && levelAccepted(target, dimensionAt(width, l), dimensionAt(height, l), l); ++l) {
        ++newLevels;
      }
    }
    unlock();
    if (!found) return 1;
  }

  // ---- Target memory ----
  const int newSize = computeDataSize(target, newWidth, newHeight, depth, newLevels, images);
  if (newSize == 0) return 1;
  if (lock(nullptr, nullptr, true) != 0) return 1;
  Core::kwMemoryPool* memoryPool = pool != nullptr ? pool : Core::kwGetMemoryPool(Core::kwPoolIdImage);
  const int dataSize = static_cast<int>(_data.getSize());
  uint8_t* own = static_cast<uint8_t*>(_lockedMemory);
  // At least 1, so the remainder taken in the next line never divides by zero.
  const size_t alignment = static_cast<size_t>(target->getMemoryAlignment() > 0 ? target->getMemoryAlignment() : 1);
  // The image's own memory is reused when the result fits and the address suits the target. Going
  // from 4 to 2 bytes a pixel, a 64 by 64 level shrinks from 16384 to 8192 bytes and can stay; the
  // way back needs a new block.
  const bool inPlace = dataSize >= newSize && reinterpret_cast<uintptr_t>(own) % alignment == 0;
  Core::kwMemory block;  // the new block, or the copy of the old pixels
  // In place, the block must hold all the old pixels, so it takes the old data size; otherwise it
  // takes the size of the result.
  if (block.allocateArrayAligned(static_cast<size_t>(inPlace ? dataSize : newSize), 1, alignment, memoryPool) != 0 ||
      !block.hasData()) {
    unlock();
    return 1;
  }
  // Source and target would share memory here, and writing the first pixels could destroy ones not
  // yet read. The functions therefore read from the copy and write to the original memory.
  if (inPlace) std::memcpy(block.getData(), own, static_cast<size_t>(dataSize));
  uint8_t* sourceMemory = inPlace ? static_cast<uint8_t*>(block.getData()) : own;
  uint8_t* targetMemory = inPlace ? own : static_cast<uint8_t*>(block.getData());

  // ---- Level by level ----
  kwImageLevel dst{0, targetMemory, target, newWidth, newHeight, depth, newLevels, images};
  kwImageLevel src{0, sourceMemory, _format, width, height, depth, levels, images};
  int result = 0;
  if (whole) {
    result = function.function(&dst, &src);
  } else {
    for (int k = 0; k < levels * images && result == 0; ++k) {
      src.index = k;
      if (src.firstByte() - src.data >= dataSize) break;
      const int level = k % levels;
      if (level < firstLevel || level >= firstLevel + newLevels) continue;
      if (!levelAccepted(target, dimensionAt(width, level), dimensionAt(height, level), level)) continue;
      // Renumbers the position for the shorter chain. With 4 old levels, firstLevel 1 and
      // newLevels 3, k = 6 is level 2 of image 1 and lands at 1 * 3 + (2 - 1) = 4.
      dst.index = (k / levels) * newLevels + (level - firstLevel);
      result = function.function(&dst, &src);
    }
  }

  // Size, level count and format have not been written yet, so only the pixel bytes can need
  // restoring, and only when the target was the image's own memory.
  if (result != 0) {
    // The image stays as it was: in place, its old pixels come back.
    if (inPlace) std::memcpy(own, block.getData(), static_cast<size_t>(dataSize));
    unlock();
    block.release();
    return 1;
  }
  // The new values are never larger than what the old 16-bit fields could hold, so the casts lose
  // nothing. Depth and image count stay the same.
  _width = static_cast<uint16_t>(newWidth);
  _height = static_cast<uint16_t>(newHeight);
  _levelCount = static_cast<uint16_t>(newLevels);
  // _lockedMemory points into the old block, so the lock ends before _data is resized or replaced.
  unlock();
  // The new format is referenced before the old one is released, so the target stays alive even if
  // the old format held the last other reference to it.
  Core::kwObjectAddRef(target);
  kwMetaImage* old = _format;
  _format = target;
  Core::kwObjectRelease(old);
  if (inPlace) {
    // The memory itself stays; only its recorded size and alignment change to fit the target. The
    // block held just the saved pixels and is no longer needed.
    _data.setSize(static_cast<unsigned>(newSize));
    _data.setAlignment(static_cast<unsigned>(alignment));
    block.release();
  } else {
    // The converted pixels are in the new block, which now takes the place of the old memory.
    _data.assign(block, true);
  }
  return 0;
}

}  // namespace Gfx
