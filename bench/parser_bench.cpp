// parse on the example texts and on texts without a date of growing length.
#include "capture/parser_engine.h"
#include "platform/linux/system_calendar_settings.h"
#include "support/fake_foundation.h"

#include <benchmark/benchmark.h>

namespace {

using namespace jotwing;

const char* const kExamples[] = {
    "Remind me to call mom tomorrow at 5 PM",
    "call mom at 5 pm",
    "buy milk tonight at 9:30",
    "gym tomorrow morning",
    "remind me in 2 hours to stretch",
    "Keynote: slides for Monday",
    "Take a screenshot of this error",
    "send the weekly report",
    "remind me to remember to buy milk",
    "at 5:30pm tomorrow",
};

struct Fixture {
    test::FakeFoundation f;
    ParserEngine parser{f.clock(), f.calendar};
};

void BM_ParseExample(benchmark::State& state) {
    static Fixture fx;
    const char* text = kExamples[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(fx.parser.parse(text));
    state.SetLabel(text);
}
BENCHMARK(BM_ParseExample)->DenseRange(0, std::size(kExamples) - 1);

// The application's calendar: it follows the system's zone and locale, looking for a change at
// most once a second.
void BM_ParseExampleFollowingTheSystemZone(benchmark::State& state) {
    static SystemClock clock;
    static const CalendarContext calendar(std::make_shared<SystemCalendarSettings>(clock));
    static ParserEngine parser(clock, calendar);
    const char* text = kExamples[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(parser.parse(text));
    state.SetLabel(text);
}
BENCHMARK(BM_ParseExampleFollowingTheSystemZone)->DenseRange(0, std::size(kExamples) - 1);

void BM_ParseNoDate(benchmark::State& state) {
    static Fixture fx;
    std::string text;
    const std::string words = "the quick brown fox jumps over the lazy dog and keeps running ";
    while (text.size() < static_cast<std::size_t>(state.range(0))) text += words;
    text.resize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(fx.parser.parse(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseNoDate)->RangeMultiplier(4)->Range(640, 40960)->Arg(10240)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
