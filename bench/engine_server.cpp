// The command server over loopback: DUMP and FILE of a song of a million
// lines, and the round trip of one command frame (p50 and p99 as counters),
// also of the commands that answer from the state of a loaded song of a
// million events.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/clsocket.h"
#include "base/inifilewx.h"
#include "base/msgsocket.h"
#include "engine/midiserver.h"
#include "formats/smf_server.h"

namespace {

namespace fs = std::filesystem;

const long kLines = 1000000;

// Each benchmark builds its own Session: a server on a kernel-chosen port, one client connected to
// it, and a scratch directory. The destructor closes the client, cleans up the server and removes
// the directory.
class Session {
public:
    IniFileWx config;
    std::unique_ptr<midiServer> server;
    CLIENT_SOCKET client;
    std::string dir;

    Session() {
        // The process id in the directory name keeps simultaneous runs apart.
        dir = (fs::temp_directory_path() / ("quorin-bench-" + std::to_string(::getpid()))).string();
        fs::create_directories(dir);
        // The static initializer makes the format registration run once per process, even though a
        // Session is built in every benchmark.
        static const bool readers = (formats::registerWithServer(), true);
        (void)readers;
        // Port 0 lets the system choose a port, and getPort then reports the one actually used for
        // the client to connect to.
        config.add("general", "port", "0");
        server.reset(new midiServer(&config));
        // Failing to start the server or to connect aborts the whole run, because no benchmark can
        // go on without them.
        if (server->start() != 0 || client.open("127.0.0.1", server->getPort()) < 0) std::abort();
        // The 10-second timeout leaves room for replies to commands over a million lines.
        client.set_timeout_ms(10000);
    }

    ~Session() {
        client.close();
        server->cleanup();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Sends one command and returns the first of its replies.
    std::string command(const std::string& text, int replies = 1) {
        // Each command is sent as one frame of type 'P' that carries the command text.
        MSGSOCKET m('P', text.data(), static_cast<long>(text.size()));
        if (client.send(&m, 0) <= 0) std::abort();
        std::string first;
        for (int i = 0; i < replies; i++) {
            std::unique_ptr<MSGSOCKET> reply(client.recv());
            if (!reply) std::abort();
            // Only the first reply is kept, without the first byte of its content. Later replies
            // are read only so they do not remain queued for the next command.
            if (i == 0) first.assign(reply->get_content() + 1, reply->get_content_length() - 1);
        }
        return first;
    }

    // A dump of n note lines, bars and beats in their columns.
    std::string writeBigDump(long n) {
        std::string path = dir + "/big.dmp";
        std::ofstream out(path, std::ios::binary);
        // The dump opens with four header lines, each ending in CRLF like the event lines.
        out << "filename=" << path << "\r\nformat=1\r\nno_tracks=1\r\ndivision=240\r\n";
        char line[96];
        for (long i = 0; i < n; i++) {
            // Two lines per tick step of 16: an even i is a note-on and the following odd i its
            // note-off at the same tick. For example, i = 2 and 3 are both at tick 16.
            unsigned long tick = static_cast<unsigned long>(i / 2) * 16;
            // The count stops at 99999 so it always fits its five-digit column.
            unsigned count = i < 99999 ? static_cast<unsigned>(i + 1) : 99999u;
            bool on = i % 2 == 0;
            // With division 240, 960 ticks make a 4/4 bar. Tick 1000 gives bar 1000/960+1 = 2 and
            // beat (1000%960)/240+1 = 1.
            std::snprintf(line, sizeof line, "01 c  %s %08lu %05u %04lu %02lu 000000 %s3c%s\r\n",
                          on ? "AN " : "AUS", tick, count, tick / 960 + 1, (tick % 960) / 240 + 1,
                          on ? "90" : "80", on ? "40" : "00");
            out << line;
        }
        // out is closed when the function returns, so the file is complete before a FILE command
        // reads it.
        return path;
    }
};

void BM_FileOfAMillionLineDump(benchmark::State& state) {
    Session s;
    std::string path = s.writeBigDump(kLines);
    for (auto _ : state) {
        // FILE produces two replies, and only the first is compared. A mismatch skips the
        // benchmark with that reply as the message.
        std::string reply = s.command("FILE=" + path, 2);
        if (reply != "OK=File accepted=" + path) state.SkipWithError(reply.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_FileOfAMillionLineDump)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DumpOfAMillionLineSong(benchmark::State& state) {
    Session s;
    std::string path = s.writeBigDump(kLines);
    // The song is loaded once, before timing, so each iteration times only DUMP.
    if (s.command("FILE=" + path, 2) != "OK=File accepted=" + path) std::abort();
    std::string out = s.dir + "/out.dmp";
    for (auto _ : state) {
        std::string reply = s.command("DUMP=" + out);
        // A successful DUMP reply starts with POK rather than OK.
        if (reply != "POK=Written=" + out) state.SkipWithError(reply.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DumpOfAMillionLineSong)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DumpThenFileOfAMillionLines(benchmark::State& state) {
    Session s;
    std::string path = s.writeBigDump(kLines);
    if (s.command("FILE=" + path, 2) != "OK=File accepted=" + path) std::abort();
    std::string out = s.dir + "/out.dmp";
    for (auto _ : state) {
        // The DUMP reply is not checked; only the FILE that reloads the written dump is checked.
        s.command("DUMP=" + out);
        std::string reply = s.command("FILE=" + out, 2);
        if (reply != "OK=File accepted=" + out) state.SkipWithError(reply.c_str());
    }
}
BENCHMARK(BM_DumpThenFileOfAMillionLines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_CommandRoundTrip(benchmark::State& state) {
    Session s;
    std::string path = s.dir + "/small.dmp";
    // The temporary ofstream is destroyed at the end of this statement, which closes the file
    // before FILE is sent.
    std::ofstream(path) << "filename=x\r\nformat=1\r\nno_tracks=1\r\ndivision=240\r\n"
                        << "01 c  AN  00000000 00001 0001 01 000000 903c40\r\n";
    if (s.command("FILE=" + path, 2) != "OK=File accepted=" + path) std::abort();
    std::vector<double> micros;
    // max_iterations equals the fixed 20000 set at registration, so micros never reallocates
    // inside the timed loop.
    micros.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::string reply = s.command("TEMPO=100");
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(reply);
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(micros.begin(), micros.end());
    // The index is q times (size - 1), truncated. With 20000 samples, p50 is element 9999 and p99
    // is element 19799 of the sorted times.
    auto at = [&](double q) { return micros[static_cast<size_t>(q * (micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_CommandRoundTrip)->Iterations(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Round trips of a command that answers from the song's state, with the
// corpus's file of a million events loaded.
void BM_SongStateRoundTrip(benchmark::State& state, const char* command) {
    // Every command variant loads the corpus file anew. If it is not accepted, the benchmark is
    // skipped.
    Session s;
    const std::string path = std::string(QUORIN_CORPUS_DIR) + "/bench/big-format1.mid";
    if (s.command("FILE=" + path, 2) != "OK=File accepted=" + path) {
        state.SkipWithError(("cannot load " + path).c_str());
        return;
    }
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(state.max_iterations));
    std::string reply;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        reply = s.command(command);
        auto t1 = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    // Only the reply to the last command is checked, after timing; any reply not starting with OK=
    // marks the run as an error.
    if (reply.compare(0, 3, "OK=") != 0) state.SkipWithError(reply.c_str());
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[static_cast<size_t>(q * (micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
    // The label shows the last reply, so the output records the value the command returned.
    state.SetLabel(reply);
}
// The three captures share this function and differ only in the command text sent, each run for
// 5000 iterations.
BENCHMARK_CAPTURE(BM_SongStateRoundTrip, nobars, "NOBARS")
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SongStateRoundTrip, notracks, "NOTRACKS")
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SongStateRoundTrip, measure, "MEASURE")
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
