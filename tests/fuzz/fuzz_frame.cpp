// Frame reader: the fuzz bytes are the stream, cut into pieces whose sizes
// come from the first byte, as reads of a socket would deliver them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/msgsocket.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void inspect(const std::string& body) {
    // As the server builds it: operation byte, then the content.
    MSGSOCKET srv(body[0], body.data() + 1, static_cast<long>(body.size()) - 1);
    check(srv.lcontent == static_cast<long>(body.size()) - 1);
    check(srv.content[srv.lcontent] == '\0');
    // As the client builds it: the whole body.
    MSGSOCKET cli('G', body.data(), static_cast<long>(body.size()));
    check(cli.content[cli.lcontent] == '\0');

    std::string wire;
    check(srv.toFrame(wire));
    MsgFrameDecoder again;
    check(again.feed(wire.data(), wire.size()) == wire.size());
    check(again.state() == MsgFrameDecoder::Complete && again.body() == body);

    char field[8];
    for (int i = 0; i < 4; ++i) {
        int n = MSGSOCKET::get_field(srv.content, i, field, sizeof field, '=');
        check(n >= -1 && n < static_cast<int>(sizeof field));
        check(std::strlen(field) == static_cast<std::size_t>(n > 0 ? n : 0));
    }
    char* flat = srv.flatten();
    check(flat[0] == srv.operation && flat[srv.lcontent + 1] == '\0');
    delete[] flat;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 17;
    const char* p = reinterpret_cast<const char*>(data + 1);
    std::size_t left = size - 1;
    MsgFrameDecoder dec;
    while (left > 0) {
        std::size_t want = dec.wanted();
        check(want > 0);
        std::size_t n = left < piece ? left : piece;
        if (n > want) n = want;  // a reader never asks for more than the frame needs
        std::size_t used = dec.feed(p, n);
        check(used == n || dec.state() == MsgFrameDecoder::Invalid);
        p += used;
        left -= used;
        if (dec.state() == MsgFrameDecoder::Invalid) {
            dec.reset();
            if (used == 0) {
                ++p;
                --left;
            }
        } else if (dec.state() == MsgFrameDecoder::Complete) {
            check(static_cast<long>(dec.body().size()) == dec.length());
            inspect(dec.body());
            dec.reset();
        }
    }
    // Taking the bytes in one piece must not read past them either.
    MsgFrameDecoder whole;
    whole.feed(reinterpret_cast<const char*>(data), size);
    MSGSOCKET parsed('?', "");
    parsed.parse_and_fill(reinterpret_cast<const char*>(data), static_cast<long>(size));
    check(parsed.content[parsed.lcontent] == '\0');
    return 0;
}
