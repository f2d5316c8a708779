// Configuration map load and write of 10,000 keys, and the cost of one trace line.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/inifilewx.h"
#include "base/qr_trace.h"

namespace {

const int kKeys = 10000;

// The directory is made once per process by the static initializer, so every benchmark here writes
// its files into the same one; if mkdtemp fails, the files go straight into /tmp.
std::string benchDir() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/quorin-bench-XXXXXX";
        // mkdtemp rewrites the XXXXXX of tmpl in place and returns a pointer into that local
        // buffer, so it is copied into a std::string before the lambda returns.
        const char* made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

void fillMap(IniFileWx& map) {
    char section[32], key[32], value[64];
    for (int i = 0; i < kKeys; i++) {
        // i % 50 spreads the 10,000 keys over 50 sections of 200 keys each; for example, i = 7
        // becomes key00007 in section7, and i = 57 becomes key00057 in the same section.
        std::snprintf(section, sizeof section, "section%d", i % 50);
        std::snprintf(key, sizeof key, "key%05d", i);
        std::snprintf(value, sizeof value, "/home/user/music/song number %d.mid", i);
        map.add(section, key, value);
    }
}

void BM_IniLoad10k(benchmark::State& state) {
    std::string fn = benchDir() + "/load.ini";
    {
        IniFileWx map;
        fillMap(map);
        map.write(fn.c_str());
    }
    for (auto _ : state) {
        // Each iteration loads into a new, empty map, so no load works on entries left by an
        // earlier one.
        IniFileWx map;
        benchmark::DoNotOptimize(map.load(fn.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_IniLoad10k)->Unit(benchmark::kMillisecond);

void BM_IniWrite10k(benchmark::State& state) {
    std::string fn = benchDir() + "/write.ini";
    // The map is filled once and every iteration writes it over the same file.
    IniFileWx map;
    fillMap(map);
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.write(fn.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_IniWrite10k)->Unit(benchmark::kMillisecond);

void BM_IniGet(benchmark::State& state) {
    IniFileWx map;
    fillMap(map);
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.get("Section7", "key00007"));
    }
}
BENCHMARK(BM_IniGet);

void BM_TraceFile(benchmark::State& state) {
    std::string fn = benchDir() + "/trace.log";
    QR_TRACE trace(fn.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(trace.trace("MIDI::play(): event at tick=12345"));
    }
}
BENCHMARK(BM_TraceFile);

// A loopback port that nobody listens on.
int unusedUdpPort() {
    // Binding to port 0 lets the kernel choose a free loopback port. getsockname reads that port
    // back, and closing the socket leaves nothing listening on it.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

void BM_TraceUdp(benchmark::State& state) {
    // The trace is pointed at the port found above, on which nothing listens.
    QR_TRACE trace("midi", "localhost", unusedUdpPort());
    for (auto _ : state) {
        benchmark::DoNotOptimize(trace.trace("MIDI::play(): event at tick=12345"));
    }
}
BENCHMARK(BM_TraceUdp);

}  // namespace

BENCHMARK_MAIN();
