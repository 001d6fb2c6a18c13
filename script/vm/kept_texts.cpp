/*
 * Keeps texts alive in one hash table, made in the script pool on the first non-null text and
 * released by a shutdown callback registered at that moment.
 */
#include "script/vm/kept_texts.h"

#include "core/object/containers/hash_tables.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/script_memory.h"

namespace DotNet {

namespace {

Core::kwStringIntHashTable* gKeptTexts = nullptr;

void dropKeptTexts() { Core::kwObjectReleaseAndClear(gKeptTexts); }

}  // namespace

void keepText(const Core::kwStringRef& text) {
  if (text.get() == nullptr) return;
  if (gKeptTexts == nullptr) {
    gKeptTexts = Core::kwStringIntHashTable::instantiateFromPool(getScriptPool());
    if (gKeptTexts == nullptr) return;
    gKeptTexts->setCapacity(64);
    Core::kwAddShutdownCallback(&dropKeptTexts);
  }
  // One hash serves both lookup and insert; a text already present adds no second entry.
  const unsigned hash = Core::kwHashTraits<Core::kwStringRef>::hash(text);
  int* found = nullptr;
  if (!gKeptTexts->lookupWithHash(text, hash, found)) gKeptTexts->insert(text, 0, hash);
}

}  // namespace DotNet
