#pragma once

#include <cstddef>
#include <string>

// The project's budgets: every fixed size a level, a scene or a frame can
// outgrow, in one table. Each row is a setting of the settings registry
// ("Section/@attribute"), with its unit, its default and what grows with
// it. A project raises a budget in its settings file, "system/kilnworks.xml"
// in the data root, read when the Core starts:
//
//   <Kilnworks><Memory persistentPoolMiB="1024"/></Kilnworks>
//
// When a row is read:
//   kStartUp  before the Core starts (the Core's first pools, the storage
//             start parameters): taken from the settings file's text by
//             readStartUpSettings, the Core's settings not being there yet;
//   kGrows    a pool that starts at its old fixed size and grows in place
//             up to the budget when it is full;
//   kAtMake   read when the pool or buffer is made;
//   kCounted  a pool that only counts its bytes against the figure (a
//             system pool, or an alias inside another pool);
//   kBuiltIn  a setting of a later subsystem, read there: the built-in
//             configuration carries the default (builtInAttributes);
//   kFits     a pool of a later subsystem sized from the scene: without
//             the setting it starts at the default and grows to what the
//             loaded levels ask; a setting given holds it to that size.
//             The built-in configuration leaves it out, so that the
//             subsystem can tell a setting given from none.
// A report of an exhausted budget names settingPath. A new budget is a new
// row; its reader calls ProjectBudgets::value.

#define KW_PROJECT_BUDGETS(X)                                                                                          \
  X(BootstrapPool, "Memory", "bootstrapPoolMiB", "MiB", 2, kStartUp, "the registered classes, their fields and the "   \
    "settings tree")                                                                                                   \
  X(StaticPool, "Memory", "staticPoolMiB", "MiB", 256, kGrows, "from 6 MiB: the object handles (about two for each "   \
    "object of the loaded files and each entity made, 16 bytes a slot) and the Core's tables")                        \
  X(StringPool, "Memory", "stringPoolMiB", "MiB", 3, kStartUp, "interned texts: the names of entities, components "   \
    "and objects (about 70 bytes a name)")                                                                             \
  X(PersistentPool, "Memory", "persistentPoolMiB", "MiB", 512, kGrows, "from 36 MiB: the entities, components, "       \
    "object directories and hash tables of the loaded levels and all the framework keeps (about 1.8 KiB a bare "      \
    "entity)")                                                                                                         \
  X(TemporaryPool, "Memory", "temporaryPoolKiB", "KiB", 3174, kAtMake, "the scratch of file loads and table "          \
    "re-hashes (1,433 KiB on the low-memory devices)")                                                                 \
  X(DotNetPool, "Memory", "dotNetPoolMiB", "MiB", 4, kCounted, "script objects, inside the persistent pool")           \
  X(ImagePool, "Memory", "imagePoolMiB", "MiB", 64, kCounted, "texture images (16 or 25 MiB on older devices)")        \
  X(GeometryPool, "Memory", "geometryPoolMiB", "MiB", 8, kCounted, "vertex and index data (2 MiB on the oldest "       \
    "devices)")                                                                                                        \
  X(AudioPool, "Memory", "audioPoolMiB", "MiB", 14, kAtMake, "sound banks and their samples (2 or 6 MiB on older "     \
    "devices)")                                                                                                        \
  X(AudioVolatilePool, "Memory", "audioVolatilePoolKiB", "KiB", 1024, kAtMake, "the sound layer's short-lived "        \
    "blocks: voices and stream windows")                                                                               \
  X(NetworkPool, "Memory", "networkPoolMiB", "MiB", 2, kAtMake, "the online layer's requests and replies")             \
  X(FileWorkItems, "Storage", "fileWorkItems", "requests", 2048, kStartUp, "file requests in flight at once (a file "  \
    "being loaded holds one)")                                                                                         \
  X(JobBatchData, "Core", "jobqueueBatchDataHeapSize", "KiB", 16, kBuiltIn, "the data of job batches in flight (the "  \
    "scene walk's jobs)")                                                                                              \
  X(ScriptSteps, "DotNet", "stepLimit", "steps", 1000000, kBuiltIn, "the steps of one script run (a thread's resume " \
    "or a call from native code): a longer run ends with a report")                                                   \
  X(DynamicVertexBuffer, "Gfx", "dynamicVertexBufferSize", "bytes", 2097152, kBuiltIn, "procedural geometry of the "   \
    "buffered frames: sprites, texts and debug lines")                                                                 \
  X(ShaderCache, "Gfx", "shaderCacheSize", "programs", 40, kBuiltIn, "linked shader programs kept")                   \
  X(BlendVectorPool, "Gfx", "blendVectorPoolSize", "bytes", 0, kBuiltIn, "vertices blended in software")              \
  X(TexturePool, "Gfx", "texturePoolSize", "textures", 1024, kBuiltIn, "textures of the loaded models and images")    \
  X(VertexArrayPool, "Gfx", "vertexArrayPoolSize", "arrays", 1024, kFits, "vertex arrays, one for each distinct "      \
    "geometry loaded (given: a geometry past it is not drawn, reported once, and the run ends with status 1)")       \
  X(IndexArrayPool, "Gfx", "indexArrayPoolSize", "arrays", 1024, kFits, "index arrays, as the vertex arrays")         \
  X(ShaderPool, "Gfx", "shaderPoolSize", "shaders", 64, kBuiltIn, "compiled shaders")                                \
  X(PreviousModelViewTable, "Gfx", "previousMVMTableSize", "matrices", 128, kBuiltIn, "model-view matrices kept from " \
    "the last frame")                                                                                                  \
  X(TraversalBlockSize, "Sg", "traversalBlockSize", "bytes", 4096, kBuiltIn, "the smallest block of the scene walk's " \
    "heap")                                                                                                            \
  X(TraversalBlockCount, "Sg", "traversalBlockCount", "blocks", 16384, kFits, "the scene walk's streams and "         \
    "package pools of two frames (address space; memory is taken as blocks are written): about 800 blocks a "         \
    "thousand models drawn by three passes")                                                                           \
  X(BroadphaseHandles, "Physics", "broadphaseHandleCount", "handles", 16384, kBuiltIn, "the physics objects of "    \
    "a level's world (bodies, triggers, characters), one broadphase handle each: an object past it is refused")       \
  X(LightStates, "Sg", "maxLightStateCount", "lights", 256, kBuiltIn, "lights of a frame")                            \
  X(ShaderParameterUnits, "Sg", "maxShaderParametersAttrs", "units", 32, kBuiltIn, "shader parameter sets bound at "   \
    "once")                                                                                                            \
  X(SamplerListUnits, "Sg", "maxOglShaderSamplerListAttrs", "units", 4, kBuiltIn, "sampler lists bound at once")      \
  X(GraphDepth, "Sg", "maxGraphDepth", "levels", 256, kBuiltIn, "the nesting of a loaded scene graph")                \
  X(GraphVisits, "Sg", "maxGraphVisits", "nodes", 1048576, kBuiltIn, "the nodes one walk of a loaded scene graph "     \
    "meets (a shared child each time)")                                                                                \
  X(BoneBlendMatrices, "Sg", "dynamicBoneBlendMatricesBufferSize", "bytes", 0, kBuiltIn, "blend matrices of the "      \
    "skinned models of a frame")                                                                                       \
  X(AnimationTracks, "Anim", "enbayaMaxTrackCount", "tracks", 1024, kBuiltIn, "tracks of one compressed animation") \
  X(EffectClassElements, "Vfx", "mostPerClass", "elements", 65536, kBuiltIn, "the elements an effect budget gives "   \
    "one class (a level's larger count is lowered to it)")

namespace ProjectBudgets {

enum Kind { kStartUp, kGrows, kAtMake, kCounted, kBuiltIn, kFits };

enum Id : int {
#define KW_PROJECT_BUDGET_ID(id, section, attribute, unit, value, kind, grows) k##id,
  KW_PROJECT_BUDGETS(KW_PROJECT_BUDGET_ID)
#undef KW_PROJECT_BUDGET_ID
  kCount
};

struct Row {
  const char* section;
  const char* attribute;
  const char* path;  // "Section/@attribute"
  const char* unit;  // "bytes", "KiB", "MiB", or what is counted
  long long defaultValue;
  Kind kind;
  const char* growsWith;
};

const Row& row(Id id);
// "Section/@attribute", the text reports name.
inline const char* settingPath(Id id) { return row(id).path; }
// The setting in the row's unit: the registry's value when it holds one
// that is not negative, else the default.
long long value(Id id);
// The same with another fallback than the row's default (a figure that
// depends on the device kind).
long long valueOr(Id id, long long fallback);
// value in bytes for the rows counted in bytes, KiB or MiB.
size_t bytes(Id id);
// A count in the row's unit in bytes.
size_t toBytes(Id id, long long count);
// The attributes (' name="value"' each) of the kBuiltIn rows of a section,
// for the built-in configuration text.
std::string builtInAttributes(const char* section);
// Takes the kStartUp rows from the text of the project's settings file
// before the Core starts: each row's attribute on the first element of its
// section (outside comments), when it holds a whole number. The rest of the
// file is the Core's to read (and to report when it is damaged). An empty
// text forgets what an earlier one gave.
void readStartUpSettings(const std::string& text);

}  // namespace ProjectBudgets
