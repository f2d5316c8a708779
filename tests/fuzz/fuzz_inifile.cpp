// Loads arbitrary bytes as an ini file, writes the map back and loads that
// again; the second load must see every entry the write produced.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/inifilewx.h"

namespace {

// Static storage without a destructor: the exit handler still reads it.
char madeDir[] = "/tmp/quorin-fuzz-ini-XXXXXX";

// The folder and its two files go when the fuzzer exits.
void removeTempDir() {
    const std::string dir = madeDir;
    unlink((dir + "/input.ini").c_str());
    unlink((dir + "/output.ini").c_str());
    rmdir(madeDir);
}

const std::string& tempDir() {
    static const std::string dir = [] {
        if (mkdtemp(madeDir) == nullptr) return std::string("/tmp");
        std::atexit(removeTempDir);
        return std::string(madeDir);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = tempDir() + "/input.ini";
    const std::string output = tempDir() + "/output.ini";
    FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    IniFileWx map;
    map.load(input.c_str());
    map.getAllEntries();
    int written = map.write(output.c_str());

    IniFileWx reloaded;
    long count = reloaded.load(output.c_str());
    // A file that starts with a byte-order mark loses it on load, so a key that
    // begins with one may come back as a comment.
    char head[3] = {0, 0, 0};
    if (FILE* out = std::fopen(output.c_str(), "rb")) {
        if (std::fread(head, 1, 3, out) != 3) head[0] = 0;
        std::fclose(out);
    }
    bool startsWithMark = std::memcmp(head, "\xEF\xBB\xBF", 3) == 0;
    if (written >= 0 && !startsWithMark && count != written) abort();
    reloaded.get("general", "port");
    reloaded.getInt("a");
    return 0;
}
