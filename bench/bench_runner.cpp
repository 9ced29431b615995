// The scriptable host qvl-host on large drawings: reading the input, building
// the drawing, converting one call's arguments that name every entity,
// running the call and describing the drawing afterwards. Every step is
// linear in the number of entities; before, each entity reference rebuilt
// the set of all handles, which made a call naming N entities take N^2.

#include <benchmark/benchmark.h>

#include <string>

#include "qvl_runner.h"

namespace
{

// N squares in a row and one call, by a function code that names no
// function (the module only reports it), whose argument list names them all.
std::string DrawingWithOneCall(int n)
{
    std::string text = "{\"entities\": [";
    for (int k = 0; k < n; ++k)
    {
        const std::string x = std::to_string(3 * k), x2 = std::to_string(3 * k + 2);
        text += (k ? ",\n" : "") + std::string("{\"handle\": \"e") + std::to_string(k) +
                "\", \"class\": \"polyline\", \"closed\": true, \"vertices\": [[" + x + ", 0], [" + x2 + ", 0], [" + x2 +
                ", 2], [" + x + ", 2]]}";
    }
    text += "], \"calls\": [{\"code\": 99, \"args\": [[";
    for (int k = 0; k < n; ++k)
        text += (k ? ", " : "") + std::string("{\"ent\": \"e") + std::to_string(k) + "\"}";
    return text + "]]}]}";
}

void BM_RunnerOneCallNamingEveryEntity(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string text = DrawingWithOneCall(n);
    for (auto _ : state)
    {
        const qvlrunner::InputSpec input = qvlrunner::ParseInput(qvlrunner::Json::parse(text));
        qvlrunner::RunResult result = qvlrunner::Run(input, QVL_BENCH_MODULE);
        if (result.report["entities"].size() != static_cast<std::size_t>(n))
            state.SkipWithError("the drawing did not hold every entity");
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_RunnerOneCallNamingEveryEntity)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
