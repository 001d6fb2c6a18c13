// A guarded walk over the game tree's entity list against the same walk over
// a std::vector of the same entity pointers. Both walks read every entity's
// flags. Unchanged: the walk alone. Changing: during the walk 1% of the
// entities are removed and as many others added; the entity list records
// them and applies them when the walk finishes, the vector's walk records
// them too and applies them after its loop (erase of each removed one, then
// push_back of each added one). Both sides hold 10,000 entities before and
// after each pass, and take part in the same changes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"

namespace {

using namespace Core;

constexpr int kEntities = 10000;
constexpr int kChangeEvery = 100;  // 1%

struct Setup {
  Setup() {
    kwInstallCoreStorageServices();
    kwCoreInit(kwCoreHeaderVersion);
    EntityList::getClassMetaSafe();
    list = EntityList::create(nullptr);
    for (int i = 0; i < kEntities + kEntities / kChangeEvery; ++i) {
      Entity* entity = Entity::instantiateFromPool(nullptr);
      all.push_back(entity);
      if (i < kEntities) {
        list->append(entity);
        vec.push_back(entity);
      } else {
        spareList.push_back(entity);
        spareVec.push_back(entity);
      }
    }
  }
  ~Setup() {
    kwObjectRelease(list);
    for (Entity* entity : all) kwObjectRelease(entity);
    kwCoreShutdown();
  }
  EntityList* list = nullptr;
  std::vector<Entity*> all;
  std::vector<Entity*> vec;
  std::vector<Entity*> spareList;  // entities out of the list, added by the next changing pass
  std::vector<Entity*> spareVec;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

inline unsigned readEntity(const Entity* entity) { return entity->_flags; }

void EntityListWalk(benchmark::State& state) {
  state.SetLabel("peer: VectorWalk");
  Setup& s = setup();
  for (auto _ : state) {
    unsigned sum = 0;
    PendingEntityInfo* walk = s.list->beginIterating();
    for (int i = 0; i < s.list->getCount(); ++i) sum += readEntity(s.list->getAt(i));
    s.list->finishIterating(walk);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void VectorWalk(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    unsigned sum = 0;
    for (size_t i = 0; i < s.vec.size(); ++i) sum += readEntity(s.vec[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void EntityListWalkChanging(benchmark::State& state) {
  state.SetLabel("peer: VectorWalkChanging");
  Setup& s = setup();
  std::vector<Entity*> removed;
  for (auto _ : state) {
    unsigned sum = 0;
    removed.clear();
    int spare = 0;
    PendingEntityInfo* walk = s.list->beginIterating();
    for (int i = 0; i < s.list->getCount(); ++i) {
      Entity* entity = s.list->getAt(i);
      sum += readEntity(entity);
      if (i % kChangeEvery == 0) {
        s.list->safeRemove(entity);
        s.list->safeAdd(s.spareList[spare++]);
        removed.push_back(entity);
      }
    }
    s.list->finishIterating(walk);
    s.spareList.swap(removed);
    benchmark::DoNotOptimize(sum);
  }
  if (s.list->getCount() != kEntities) state.SkipWithError("the list changed size");
  state.SetItemsProcessed(state.iterations() * kEntities);
}

void VectorWalkChanging(benchmark::State& state) {
  Setup& s = setup();
  std::vector<Entity*> removed;
  std::vector<Entity*> added;
  for (auto _ : state) {
    unsigned sum = 0;
    removed.clear();
    added.clear();
    int spare = 0;
    for (size_t i = 0; i < s.vec.size(); ++i) {
      Entity* entity = s.vec[i];
      sum += readEntity(entity);
      if (i % kChangeEvery == 0) {
        removed.push_back(entity);
        added.push_back(s.spareVec[spare++]);
      }
    }
    for (Entity* entity : removed) s.vec.erase(std::find(s.vec.begin(), s.vec.end(), entity));
    for (Entity* entity : added) s.vec.push_back(entity);
    s.spareVec.swap(removed);
    benchmark::DoNotOptimize(sum);
  }
  if (s.vec.size() != static_cast<size_t>(kEntities)) state.SkipWithError("the vector changed size");
  state.SetItemsProcessed(state.iterations() * kEntities);
}

}  // namespace

BENCHMARK(EntityListWalk);
BENCHMARK(VectorWalk);
BENCHMARK(EntityListWalkChanging);
BENCHMARK(VectorWalkChanging);

BENCHMARK_MAIN();
