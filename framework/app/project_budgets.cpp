#include "framework/app/project_budgets.h"

#include <cstring>

#include "core/runtime/settings/registry.h"

namespace ProjectBudgets {

namespace {

constexpr Row kRows[] = {
#define KW_PROJECT_BUDGET_ROW(id, section, attribute, unit, value, kind, grows) \
  {section, attribute, section "/@" attribute, unit, value, kind, grows},
    KW_PROJECT_BUDGETS(KW_PROJECT_BUDGET_ROW)
#undef KW_PROJECT_BUDGET_ROW
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kCount);

}  // namespace

const Row& row(Id id) { return kRows[id >= 0 && id < kCount ? id : 0]; }

long long value(Id id) { return valueOr(id, row(id).defaultValue); }

long long valueOr(Id id, long long fallback) {
  int setting = -1;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getInt(row(id).path, setting);
  return setting >= 0 ? setting : fallback;
}

size_t bytes(Id id) { return toBytes(id, value(id)); }

size_t toBytes(Id id, long long count) {
  const Row& r = row(id);
  const auto n = static_cast<size_t>(count < 0 ? 0 : count);
  if (std::strcmp(r.unit, "MiB") == 0) return n << 20;
  if (std::strcmp(r.unit, "KiB") == 0) return n << 10;
  return n;
}

std::string builtInAttributes(const char* section) {
  std::string text;
  for (const Row& r : kRows) {
    if (r.kind != kBuiltIn || std::strcmp(r.section, section) != 0) continue;
    text += ' ';
    text += r.attribute;
    text += "=\"" + std::to_string(r.defaultValue) + "\"";
  }
  return text;
}

}  // namespace ProjectBudgets
