// Recording a procedure name for the crash text, from one thread and from
// several at once: the readers call it about twice per event of a file.
#include <benchmark/benchmark.h>

#include "base/lastproc.h"

namespace {

void BM_SetLastProcedure(benchmark::State& state) {
    static const char* const names[] = {"MidiReader::fixedEvent 0", "MidiReader::keepEvent 0"};
    unsigned i = 0;
    for (auto _ : state) setLastProcedure(names[i++ & 1]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetLastProcedure)->ThreadRange(1, 4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
