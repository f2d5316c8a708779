#pragma once
// JACK's table of running servers, read for the message of a test server that
// finds it full. The table has eight places for the whole machine; a server
// that is killed keeps its place until a server of its name starts again.
// jackd2 keeps the table in a file, jackd1 in a System V segment.
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace jacktest {

// The whole file; "" when it cannot be read. Inline, as the benchmarks take
// the JACK test server without the test library.
inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline const char* const kJackd2TableFile = "/dev/shm/jack-shm-registry";
constexpr key_t kJackd1TableKey = 0x282929;

struct ServerPlace {
    std::string name;
    long user = -1;
    pid_t pid = 0;
};

// The places in a copy of the table: each holds the server's process id and
// right after it "jack-<user>:<name>:" (jackd1 puts a "/" in front).
inline std::vector<ServerPlace> parseServerTable(const std::string& bytes) {
    std::vector<ServerPlace> places;
    const std::string mark = "jack-";
    for (size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 1)) {
        size_t pos = at + mark.size();
        const size_t digits = pos;
        while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos]))) ++pos;
        if (pos == digits || pos >= bytes.size() || bytes[pos] != ':') continue;
        const size_t nameStart = pos + 1;
        const size_t nameEnd = bytes.find(':', nameStart);
        if (nameEnd == std::string::npos || nameEnd == nameStart || nameEnd + 1 >= bytes.size() ||
            bytes[nameEnd + 1] != '\0') {
            continue;
        }
        const size_t field = (at > 0 && bytes[at - 1] == '/') ? at - 1 : at;
        if (field < sizeof(pid_t)) continue;
        ServerPlace place;
        place.name = bytes.substr(nameStart, nameEnd - nameStart);
        place.user = std::stol(bytes.substr(digits, pos - digits));
        std::memcpy(&place.pid, bytes.data() + field - sizeof(pid_t), sizeof(pid_t));
        places.push_back(place);
    }
    return places;
}

// The table's bytes: the file at path, or where path is empty the installed
// JACK's own table. removal says how to remove it; false when it cannot be read.
inline bool readServerTable(const std::string& path, std::string* bytes, std::string* removal) {
    const std::string file = path.empty() ? kJackd2TableFile : path;
    if (!path.empty() || access(file.c_str(), F_OK) == 0) {
        *bytes = readWhole(file);
        *removal = "rm " + file;
        return !bytes->empty();
    }
    std::ostringstream key;
    key << "0x" << std::hex << kJackd1TableKey;
    *removal = "ipcrm -M " + key.str();
    const int id = shmget(kJackd1TableKey, 0, 0);
    shmid_ds info{};
    if (id < 0 || shmctl(id, IPC_STAT, &info) != 0) return false;
    void* at = shmat(id, nullptr, SHM_RDONLY);
    if (at == reinterpret_cast<void*>(-1)) return false;
    bytes->assign(static_cast<const char*>(at), info.shm_segsz);
    shmdt(at);
    return true;
}

// What a user reads when jackd refuses to start because the table is full:
// the places, whose servers still run, and how to free them.
inline std::string tableFullMessage(const std::string& tablePath) {
    std::string bytes, removal;
    const bool read = readServerTable(tablePath, &bytes, &removal);
    std::string text = "JACK's table of 8 servers is full; its places:";
    const std::vector<ServerPlace> places = parseServerTable(bytes);
    for (const ServerPlace& place : places) {
        const bool running = kill(place.pid, 0) == 0 || errno == EPERM;
        text += "\n  " + place.name + " of user " + std::to_string(place.user) + " (process " +
                std::to_string(place.pid) + (running ? ", running)" : ", gone)");
    }
    if (!read) {
        text += " (the table cannot be read)";
    } else if (places.empty()) {
        text += " (none found)";
    }
    text +=
        "\nThe place of a server that is gone is freed by starting and stopping a server of "
        "its name as its user: jackd -n <name> -d dummy, then Ctrl-C. While no JACK server runs "
        "on this machine, removing the table frees every place: " +
        removal + ".";
    return text;
}

}  // namespace jacktest
