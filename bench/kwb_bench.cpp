// Loading and saving a KWB file of 10,000 objects against the peer's binary
// archive over an equivalent graph (the same values, strings and links, the
// links as shared pointers):
//   Save: directory -> KWB file; graph -> binary archive into a file beside
//         it (a file stream);
//   Load: KWB file -> new directory (objects created, fields filled, links
//         resolved); the peer's file -> new graph.
// Each pair is printed side by side under the same name prefix. Both sides
// go through the file system (the page cache serves the reads): ours
// through the storage layer, the peer through file streams.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_file_services.h"
#include "core/io/storage_catalogue.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/core_startup.h"

namespace Core {

#define KW_FIELDS_kwKWBBenchNode(F)                        \
  F(_value, kwIntMetaField)                                \
  F(_weight, kwFloatMetaField)                             \
  F(_label, kwStringMetaField)                             \
  F(_next, kwObjectRefMetaField, kwRefersTo<kwKWBBenchNode>())

class kwKWBBenchNode : public kwObject {
  KW_CLASS(kwKWBBenchNode, kwObject, KW_FIELDS_kwKWBBenchNode)
 public:
  int _value = 0;
  float _weight = 0.0f;
  kwStringRef _label;
  kwKWBBenchNode* _next = nullptr;
};

KW_REGISTER_CLASS(kwKWBBenchNode, KW_FIELDS_kwKWBBenchNode)

}  // namespace Core

namespace {

using namespace Core;

constexpr int kObjects = 10000;

struct PeerNode {
  int value = 0;
  float weight = 0.0f;
  std::string label;
  std::shared_ptr<PeerNode> next;
  template <class Archive>
  void serialize(Archive& archive) {
    archive(value, weight, label, next);
  }
};

struct PeerGraph {
  std::vector<std::shared_ptr<PeerNode>> nodes;
  template <class Archive>
  void serialize(Archive& archive) {
    archive(nodes);
  }
};

std::string labelOf(int i) { return "node" + std::to_string(i % 100); }

struct Setup {
  Setup() {
    // The host media is the program folder (written through the tmp
    // redirect); "mem:" is the Documents folder beside it, read and written
    // in place.
    char pattern[] = "/tmp/kwb-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root = pattern;
    ::mkdir((root + "/bundle").c_str(), 0700);
    ::mkdir((root + "/Documents").c_str(), 0700);
    kwSetProgramFolder((root + "/bundle").c_str());
    kwInstallCoreStorageServices();
    kwCoreInit(kwCoreHeaderVersion);
    kwInstallObjectFileDirectoryServices();
    kwRegisterStorageCatalogue();
    kwRegisterKWBClasses();
    kwKWBBenchNode::getClassMetaSafe();
    directory = static_cast<kwObjectDirectory*>(kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    // A chain through all nodes (each links the one before), every node a
    // root object of the directory.
    kwKWBBenchNode* previous = nullptr;
    for (int i = 0; i < kObjects; ++i) {
      auto* node = static_cast<kwKWBBenchNode*>(kwKWBBenchNode::getClassMetaSafe()->createInstance(nullptr));
      node->_value = i;
      node->_weight = static_cast<float>(i) * 0.5f;
      node->_label = kwStringRef(labelOf(i).c_str());
      kwObjectReplaceRef(node->_next, previous);
      node->_next = previous;
      directory->addObject(node);
      kwObjectRelease(node);
      previous = node;
    }
    for (int i = 0; i < kObjects; ++i) {
      auto node = std::make_shared<PeerNode>();
      node->value = i;
      node->weight = static_cast<float>(i) * 0.5f;
      node->label = labelOf(i);
      node->next = i > 0 ? peer.nodes.back() : nullptr;
      peer.nodes.push_back(node);
    }
  }
  ~Setup() {
    kwObjectRelease(directory);
    kwCoreShutdown();
    ::unlink((root + "/Documents/graph.kwb").c_str());
    ::unlink(peerFile().c_str());
    ::rmdir((root + "/Documents").c_str());
    ::rmdir((root + "/bundle").c_str());
    ::rmdir(root.c_str());
  }
  std::string peerFile() const { return root + "/Documents/graph.cereal"; }
  std::string root;
  kwObjectDirectory* directory = nullptr;
  PeerGraph peer;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void kwbSave(benchmark::State& state) {
  state.SetLabel("peer: Save10k/cereal_binary");
  Setup& s = setup();
  kwObjectSaver* saver = kwObjectSaver::findSaverByExtension("kwb");
  for (auto _ : state) {
    if (saver == nullptr || saver->write(s.directory, "mem:/graph.kwb", nullptr) != 0) {
      state.SkipWithError("save failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void kwbLoad(benchmark::State& state) {
  state.SetLabel("peer: Load10k/cereal_binary");
  Setup& s = setup();
  kwObjectSaver* saver = kwObjectSaver::findSaverByExtension("kwb");
  kwObjectLoader* loader = kwObjectLoader::findLoaderByExtension("kwb");
  if (saver == nullptr || loader == nullptr || saver->write(s.directory, "mem:/graph.kwb", nullptr) != 0) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    auto* in = static_cast<kwObjectDirectory*>(kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    if (loader->read(in, "mem:/graph.kwb", kBlocking, nullptr) != 0 || in->getObjectCount() != kObjects) {
      kwObjectRelease(in);
      state.SkipWithError("load failed");
      return;
    }
    kwObjectRelease(in);
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void peerSave(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    std::ofstream out(s.peerFile(), std::ios::binary | std::ios::trunc);
    {
      cereal::BinaryOutputArchive archive(out);
      archive(s.peer);
    }
    out.close();
    if (!out) {
      state.SkipWithError("save failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

void peerLoad(benchmark::State& state) {
  Setup& s = setup();
  {
    std::ofstream out(s.peerFile(), std::ios::binary | std::ios::trunc);
    cereal::BinaryOutputArchive archive(out);
    archive(s.peer);
  }
  for (auto _ : state) {
    std::ifstream in(s.peerFile(), std::ios::binary);
    PeerGraph graph;
    {
      cereal::BinaryInputArchive archive(in);
      archive(graph);
    }
    if (graph.nodes.size() != static_cast<size_t>(kObjects)) {
      state.SkipWithError("load failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}

}  // namespace

BENCHMARK(kwbSave)->Name("Save10k/kwb")->Unit(benchmark::kMillisecond);
BENCHMARK(peerSave)->Name("Save10k/cereal_binary")->Unit(benchmark::kMillisecond);
BENCHMARK(kwbLoad)->Name("Load10k/kwb")->Unit(benchmark::kMillisecond);
BENCHMARK(peerLoad)->Name("Load10k/cereal_binary")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
