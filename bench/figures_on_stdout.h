#pragma once

#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace jotwing::bench {

// Runs the benchmarks of a program whose code under test logs to standard output, which carries
// the figures: the log lines go to standard error instead, the figures to the original standard
// output. What `main` returns.
inline int runWithFiguresOnStdout(int argc, char** argv) {
    const int figures = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    std::ofstream out("/proc/self/fd/" + std::to_string(figures));
    std::streambuf* const original = std::cout.rdbuf(out.rdbuf());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        std::cout.rdbuf(original);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout.flush();
    std::cout.rdbuf(original); // `out` goes before the streams are flushed at exit
    return 0;
}

} // namespace jotwing::bench
