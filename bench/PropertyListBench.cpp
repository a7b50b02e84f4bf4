// Parsing a preference file by its number of keys: every get reads the file
// anew, so the cost must grow in step with the keys (a repeated key is found
// through a hash, not by searching the entries read so far).

#include "support/prefs/PropertyList.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string Document(int keys) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (int i = 0; i < keys; ++i)
    text += "\t<key>Key" + std::to_string(i) + "</key>\n\t<string>value</string>\n";
  return text + "</dict>\n</plist>\n";
}

void BM_ParsePropertyList(benchmark::State& state) {
  const std::string text = Document(int(state.range(0)));
  for (auto _ : state) {
    PropertyListNode root;
    benchmark::DoNotOptimize(ParsePropertyList(text.data(), text.size(), root));
  }
  state.SetComplexityN(state.range(0));
}
// 20,000 keys is about the most a file under the 1 MB limit holds.
BENCHMARK(BM_ParsePropertyList)->RangeMultiplier(4)->Range(64, 16384)->Arg(20000)->Complexity();

}  // namespace
