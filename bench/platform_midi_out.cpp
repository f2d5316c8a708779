// Cost of one short message from the player thread to a device.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/midi_out.h"
#include "platform/output_port.h"
#include "platform/synth.h"

namespace {

class NullPort : public platform::OutputPort {
public:
    int sendShort(const uint8_t*, size_t) override { return 0; }
    int sendLong(const uint8_t*, size_t) override { return 0; }
    int reset() override { return 0; }
    int getVolume(uint32_t*) override { return 0; }
    int setVolume(uint32_t) override { return 0; }
    void close() override {}
};

// Handle lookup and message checks alone.
void BM_ShortMsgHandlePath(benchmark::State& state) {
    int handle = platform::kNoMidiOut;
    platform::midiOutAttach(&handle, std::make_shared<NullPort>());
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::midiOutShortMsg(handle, 0x00643C90));
    }
    platform::midiOutClose(handle);
}
BENCHMARK(BM_ShortMsgHandlePath);

// Note on and off on the built-in synthesizer, rendering in real time behind.
void BM_ShortMsgSynthNotePair(benchmark::State& state) {
    platform::MidiOut out;
    if (out.open(0) != platform::kMidiOk) {
        state.SkipWithError("no synthesizer");
        return;
    }
    uint8_t key = 36;
    for (auto _ : state) {
        out.sendShort(0x90, key, 100);
        out.sendShort(0x80, key, 0);
        key = key == 96 ? 36 : key + 1;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_ShortMsgSynthNotePair);

}  // namespace

BENCHMARK_MAIN();
