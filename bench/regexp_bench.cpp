// The engine's backtracking matcher against std::regex (ECMAScript grammar)
// on the same patterns and subjects: compile once, then search each subject.
// Each pattern runs as a pair, Ours/<n> beside StdRegex/<n>.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "core/runtime/text/regexp.h"

namespace {

struct PatternCase {
  const char* name;
  const char* pattern;  // valid in both grammars with the same meaning
  // The size of this list is the item count of one iteration, so items per second means searches
  // per second, whatever the number of subjects.
  std::vector<std::string> subjects;
};

// The table is a function static, built on first use and kept until exit, so the references the
// benchmarks take stay valid. A benchmark's argument is an index into it, and a new row is
// registered without further changes.
const std::vector<PatternCase>& cases() {
  static const std::vector<PatternCase> table = {
      {"literal", "Render",
       {"kwRenderContext::draw", "kwSceneGraph::update", "gfxRenderTarget", "no match here at all"}},
      {"symbol_line", "^0x[0-9a-f]+\t0x[0-9a-f]+\t\\[ *[0-9]+\\] (.*)$",
       {"0x00001f40\t0x00000120\t[  3] _kwCoreInit", "0x0000a000\t0x00000010\t[ 12] _main",
        "# Address\tSize\tFile\tName", "garbage line"}},
      {"wildcard", "^.*\\.png$", {"textures/ui/button_up.png", "models/tree.kwx", "a.png", "png"}},
      {"alternation", "(load|save|copy)(File|Object)+", {"copyObjectFile", "loadFile", "deleteFile", "saveObject"}},
      {"classes", "[A-Z][a-z]+[0-9]*", {"   kwMemoryPool42", "lowercase only", "X", "Abc123def"}},
  };
  return table;
}

// Compiles once outside the timed loop, so only the searches are measured. A null program ends the
// run with an error before the loop starts.
void Ours(benchmark::State& state) {
  const PatternCase& c = cases()[static_cast<size_t>(state.range(0))];
  Core::kwRegexp* program = Core::regcomp(c.pattern, nullptr);
  if (program == nullptr) {
    state.SkipWithError("pattern does not compile");
    return;
  }
  int matches = 0;
  for (auto _ : state) {
    // The hits are summed so that each search has a used result; for "literal" one pass adds 2,
    // from kwRenderContext::draw and gfxRenderTarget.
    for (const std::string& s : c.subjects) matches += Core::regexec(program, s.c_str()) ? 1 : 0;
  }
  benchmark::DoNotOptimize(matches);
  state.SetLabel(std::string(c.name) + " peer: Match/StdRegex");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.subjects.size()));
  // The caller owns the compiled program and gives it back with free, not delete.
  std::free(program);
}

void StdRegex(benchmark::State& state) {
  const PatternCase& c = cases()[static_cast<size_t>(state.range(0))];
  const std::regex re(c.pattern);
  int matches = 0;
  for (auto _ : state) {
    // regex_search accepts a hit anywhere in the subject, where regex_match would demand the whole
    // string and fail "Render" in "gfxRenderTarget".
    for (const std::string& s : c.subjects) matches += std::regex_search(s, re) ? 1 : 0;
  }
  benchmark::DoNotOptimize(matches);
  state.SetLabel(c.name);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.subjects.size()));
}

// The free stays inside the loop, so the figure is compile plus release; StdCompile likewise pays
// for the regex destructor in each iteration.
void Compile(benchmark::State& state) {
  const PatternCase& c = cases()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) {
    Core::kwRegexp* program = Core::regcomp(c.pattern, nullptr);
    benchmark::DoNotOptimize(program);
    std::free(program);
  }
  state.SetLabel(std::string(c.name) + " peer: Compile/StdRegex");
}

void StdCompile(benchmark::State& state) {
  const PatternCase& c = cases()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) {
    std::regex re(c.pattern);
    benchmark::DoNotOptimize(re);
  }
  state.SetLabel(c.name);
}

// Registers matching pairs first, then compiling pairs, with our row directly before its peer for
// the same index. Five patterns give 20 benchmarks.
void registerAll() {
  const int n = static_cast<int>(cases().size());
  for (int i = 0; i < n; ++i) {
    benchmark::RegisterBenchmark("Match/Ours", Ours)->Arg(i);
    benchmark::RegisterBenchmark("Match/StdRegex", StdRegex)->Arg(i);
  }
  for (int i = 0; i < n; ++i) {
    benchmark::RegisterBenchmark("Compile/Ours", Compile)->Arg(i);
    benchmark::RegisterBenchmark("Compile/StdRegex", StdCompile)->Arg(i);
  }
}

}  // namespace

// Nothing here registers itself through a macro, so registerAll has to run before
// RunSpecifiedBenchmarks.
int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
