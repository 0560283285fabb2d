// The acceptance rule costs the same for a 10-byte answer as for a 1 MB one; parsing grows linearly with
// the answer's size.
#include <benchmark/benchmark.h>

#include <string>

#include "text/json_document.h"
#include "tools/json_reference/jsoncpp_reading.h"

namespace {

// An answer of about `size` bytes: a user object followed by a list of directory entries.
std::string AnswerOfSize(size_t size) {
  if (size < 32)
    return std::string("{\"a\":\"b\"}\n").substr(0, size);
  std::string answer = "{\"user\":{\"name\":\"zhang\",\"tel\":\"13800000000\"},\"entries\":[";
  for (int i = 0; answer.size() + 80 < size; ++i) {
    if (i > 0)
      answer += ',';
    answer += "{\"id\":" + std::to_string(i) + ",\"name\":\"\\u4E2Dentry " + std::to_string(i) +
              "\",\"orgPath\":\"/root/unit/team\"}";
  }
  answer += "]}";
  answer.resize(size - 1, ' ');  // blanks inside the closing brace keep the rule and the JSON valid
  answer.back() = '}';
  answer += '\n';
  return answer;
}

void BM_Acceptance(benchmark::State& state) {
  const std::string answer = AnswerOfSize(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(orvel::text::IsJsonDocumentText(answer));
  state.counters["accepted"] = orvel::text::IsJsonDocumentText(answer);
}
BENCHMARK(BM_Acceptance)->Arg(10)->Arg(1 << 20);

// Parses the answer of the benchmark's size with `parse` into a fresh root each time.
template <typename Root>
void ParseAnswer(benchmark::State& state, bool (*parse)(const std::string&, Root&)) {
  const std::string answer = AnswerOfSize(static_cast<size_t>(state.range(0)));
  bool parsed = false;
  for (auto _ : state) {
    Root root;
    parsed = parse(answer, root);
    benchmark::DoNotOptimize(root);
  }
  state.counters["parsed"] = parsed;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_Parse(benchmark::State& state) {
  ParseAnswer<orvel::text::JsonValue>(state, orvel::text::ParseJsonDocument);
}
BENCHMARK(BM_Parse)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Complexity(benchmark::oN);

// A 1 KiB and a 1 MiB answer with the plug-in's reading (RapidJSON) and with the reading it had before,
// JsonCpp's reader: the ratio of the two is the library change's effect on the parse.
void BM_ParseWithRapidJson(benchmark::State& state) {
  ParseAnswer<orvel::text::JsonValue>(state, orvel::text::ParseJsonDocument);
}
BENCHMARK(BM_ParseWithRapidJson)->Arg(1 << 10)->Arg(1 << 20);

void BM_ParseWithJsonCpp(benchmark::State& state) {
  ParseAnswer<Json::Value>(state, orvel::reference::ParseWithJsonCpp);
}
BENCHMARK(BM_ParseWithJsonCpp)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace
