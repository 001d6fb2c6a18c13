/*
 * Answers how large each budget is, from a fixed table of rows and up to two sources that override
 * it. readStartUpSettings parses the settings text once into gStartUp; valueOr then prefers that
 * value, next the registry's, and last the fallback. Until that read has run, start-up rows are
 * answered from the registry or the fallback.
 */
#include "framework/app/project_budgets.h"

#include <cstring>

#include "core/runtime/settings/registry.h"

namespace ProjectBudgets {

namespace {

// The path is joined from literals at compile time: section A with attribute b gives A/@b.
constexpr Row kRows[] = {
#define KW_PROJECT_BUDGET_ROW(id, section, attribute, unit, value, kind, grows) \
  {section, attribute, section "/@" attribute, unit, value, kind, grows},
    KW_PROJECT_BUDGETS(KW_PROJECT_BUDGET_ROW)
#undef KW_PROJECT_BUDGET_ROW
};
// An Id is used directly as an index, so the table and kCount must match.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kCount);

// The start-up rows' values from the settings file's text (-1: none).
long long gStartUp[kCount] = {};
// Needed because gStartUp begins as zeros, and 0 counts as a set value.
bool gStartUpRead = false;

// The value of attribute `name` on the first element `section` of the
// text, or -1.
long long attributeOf(const std::string& text, const char* section, const char* name) {
  const std::string open = std::string("<") + section;
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const char after = at + open.size() < text.size() ? text[at + open.size()] : '\0';
    // The name must end here, so a search for Pool passes over PoolSize.
    if (after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '/' && after != '>') continue;
    const size_t end = text.find('>', at);
    const std::string element = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::string key = std::string(name) + "=\"";
    for (size_t k = element.find(key); k != std::string::npos; k = element.find(key, k + 1)) {
      const char before = k > 0 ? element[k - 1] : '\0';
      // Whitespace must come before the name, so size is not found inside maxsize.
      if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
      long long value = 0;
      size_t digit = k + key.size();
      if (digit >= element.size() || element[digit] < '0' || element[digit] > '9') return -1;
      for (; digit < element.size() && element[digit] >= '0' && element[digit] <= '9'; ++digit) {
        value = value * 10 + (element[digit] - '0');
        // Checked after each digit, so the product cannot overflow.
        if (value > (1LL << 40)) return -1;
      }
      // Digits must run up to the closing quote: 64 is read as 64, but 64k gives -1.
      return digit < element.size() && element[digit] == '"' ? value : -1;
    }
    // The first matching element decides, even when it lacks the attribute.
    return -1;
  }
  return -1;
}

}  // namespace

void readStartUpSettings(const std::string& source) {
  std::string text = source;
  // Comments hold no settings.
  for (size_t at = text.find("<!--"); at != std::string::npos; at = text.find("<!--", at)) {
    // The search starts past the opening mark so its dashes cannot close it. An unclosed comment
    // removes the rest.
    const size_t end = text.find("-->", at + 4);
    text.erase(at, end == std::string::npos ? std::string::npos : end + 3 - at);
  }
  for (int i = 0; i < kCount; ++i) {
    gStartUp[i] = kRows[i].kind == kStartUp && !text.empty() ? attributeOf(text, kRows[i].section, kRows[i].attribute) : -1;
  }
  gStartUpRead = true;
}

// An id out of range gets row 0.
const Row& row(Id id) { return kRows[id >= 0 && id < kCount ? id : 0]; }

long long value(Id id) { return valueOr(id, row(id).defaultValue); }

long long valueOr(Id id, long long fallback) {
  const int index = id >= 0 && id < kCount ? id : 0;
  if (gStartUpRead && gStartUp[index] >= 0) return gStartUp[index];
  // Stays -1 without a registry, which selects the fallback.
  int setting = -1;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getInt(row(id).path, setting);
  return setting >= 0 ? setting : fallback;
}

size_t bytes(Id id) { return toBytes(id, value(id)); }

size_t toBytes(Id id, long long count) {
  const Row& r = row(id);
  // Negative counts become 0 before the unsigned cast; 3 MiB gives 3145728.
  const auto n = static_cast<size_t>(count < 0 ? 0 : count);
  if (std::strcmp(r.unit, "MiB") == 0) return n << 20;
  if (std::strcmp(r.unit, "KiB") == 0) return n << 10;
  return n;
}

std::string builtInAttributes(const char* section) {
  std::string text;
  for (const Row& r : kRows) {
    if (r.kind != kBuiltIn || std::strcmp(r.section, section) != 0) continue;
    // The leading space lets the text follow an element name directly.
    text += ' ';
    text += r.attribute;
    text += "=\"" + std::to_string(r.defaultValue) + "\"";
  }
  return text;
}

}  // namespace ProjectBudgets
