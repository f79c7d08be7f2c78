// parse: the median time per parse over the example texts and over the reminder phrasings
// (bench/run prints chrono-node's figures for the same texts beside them), and the cost against
// the length of the text, up to a megabyte.
#include "backends/desktop/system_calendar_settings.h"
#include "capture/parser_engine.h"
#include "support/fakes/fake_foundation.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace jotwing;

// The lines of a file of bench/data, without comments and empty lines.
std::vector<std::string> texts(const char* name) {
    std::ifstream in(std::string(JOTWING_BENCH_DATA) + "/" + name);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    if (out.empty()) std::abort(); // the data files are part of the source tree
    return out;
}

struct Fixture {
    Fixture() { f.time.setNow(test::localTime(f.calendar, 2026, 3, 4, 10, 30)); }
    test::FakeFoundation f;
    ParserEngine parser{f.clock(), f.calendar};
};

// One iteration parses every text; `per_parse` is the CPU time of one parse, in seconds.
void parseAll(benchmark::State& state, const ParserEngine& parser, const std::vector<std::string>& all) {
    for (auto _ : state)
        for (const auto& text : all) benchmark::DoNotOptimize(parser.parse(text));
    state.counters["per_parse"] = benchmark::Counter(static_cast<double>(all.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_ParseExamples(benchmark::State& state) {
    static Fixture fx;
    static const auto all = texts("parser_examples.txt");
    parseAll(state, fx.parser, all);
}
BENCHMARK(BM_ParseExamples);

void BM_ParsePhrasings(benchmark::State& state) {
    static Fixture fx;
    static const auto all = texts("reminder_phrasings.txt");
    parseAll(state, fx.parser, all);
}
BENCHMARK(BM_ParsePhrasings);

// The application's calendar: it follows the system's zone and locale, looking for a change at
// most once a second.
void BM_ParsePhrasingsFollowingTheSystemZone(benchmark::State& state) {
    static SystemClock clock;
    static const CalendarContext calendar(std::make_shared<SystemCalendarSettings>(clock));
    static ParserEngine parser(clock, calendar);
    static const auto all = texts("reminder_phrasings.txt");
    parseAll(state, parser, all);
}
BENCHMARK(BM_ParsePhrasingsFollowingTheSystemZone);

std::string repeated(const std::string& words, std::size_t size) {
    std::string text;
    while (text.size() < size) text += words;
    text.resize(size);
    return text;
}

void parseGrowing(benchmark::State& state, const std::string& words) {
    static Fixture fx;
    const std::string text = repeated(words, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(fx.parser.parse(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_ParseNoDate(benchmark::State& state) {
    parseGrowing(state, "the quick brown fox jumps over the lazy dog and keeps running ");
}
BENCHMARK(BM_ParseNoDate)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN);

// Every rule at work: times, days, dates and spans that the title loses, over and over.
void BM_ParseDatePhrases(benchmark::State& state) {
    parseGrowing(state, "remind me to call Ann on December 24 at 5 p.m. or in 3 days, next friday at 9, "
                        "the 24th, in two hours, 2026-12-24 at noon tomorrow ");
}
BENCHMARK(BM_ParseDatePhrases)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
