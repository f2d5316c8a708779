/*
 * Tests MSGSOCKET, a message made of one operation character and a counted, NUL-terminated content
 * buffer, and MsgFrameDecoder, which rebuilds such messages from a byte stream. toFrame writes six
 * decimal digits giving the length of operation plus content, then the operation and the content.
 * The decoder reads those six digits, then exactly that many body bytes, and holds the result in
 * the Complete state until reset. decodeAll drives the decoder the way a socket reader would: it
 * hands over pieces and advances only by the count the decoder reports as used.
 */
#include "base/msgsocket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Uses lcontent rather than strlen, because counted content may contain NUL bytes.
std::string contentOf(const MSGSOCKET& m) {
    return std::string(m.content, static_cast<std::size_t>(m.lcontent));
}

// The counted constructor copies exactly 3 bytes, including the embedded NUL, marks the message
// binary and terminates the copy.
TEST(MsgSocket, CountedBytesAreCopiedAndTerminated) {
    const char bytes[] = {'a', '\0', 'b', 'X', 'Y'};
    MSGSOCKET m('P', bytes, 3);
    EXPECT_EQ(m.get_operation(), 'P');
    EXPECT_EQ(m.get_content_length(), 3);
    EXPECT_EQ(m.is_binary(), 1);
    EXPECT_EQ(contentOf(m), std::string("a\0b", 3));
    EXPECT_EQ(m.content[3], '\0');  // never the 'X' that followed in the source
}

// A null source still gives a buffer of the requested length, all zero, plus the terminator.
TEST(MsgSocket, NullBytesGiveZeros) {
    MSGSOCKET m('G', nullptr, 4);
    EXPECT_EQ(m.get_content_length(), 4);
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(m.content[i], '\0');
}

// The text constructor takes the length from the string and is not binary. Null text gives empty
// content.
TEST(MsgSocket, TextConstructor) {
    MSGSOCKET m('P', "OK=Playing");
    EXPECT_EQ(m.is_binary(), 0);
    EXPECT_EQ(m.get_content_length(), 10);
    EXPECT_STREQ(m.get_content(), "OK=Playing");
    MSGSOCKET empty('P', static_cast<const char*>(nullptr));
    EXPECT_EQ(empty.get_content_length(), 0);
    EXPECT_STREQ(empty.get_content(), "");
}

// set_content_length clamps to 0 and to the buffer size allocated for the original 6 characters,
// not to the current length. That is why 1000 gives 6 after the length had been cut to 3.
TEST(MsgSocket, SetContentLengthStaysInsideTheBuffer) {
    MSGSOCKET m('P', "abcdef");
    m.set_content_length(3);
    EXPECT_STREQ(m.content, "abc");
    m.set_content_length(1000);
    EXPECT_EQ(m.lcontent, 6);
    EXPECT_EQ(m.content[6], '\0');
    m.set_content_length(-5);
    EXPECT_EQ(m.lcontent, 0);
}

// flatten returns a new[] array holding the operation followed by the content, which the caller
// frees with delete[]. parse_and_fill takes byte 0 as the operation and the next length-1 bytes as
// content: "XEXIT!!" with length 5 gives 'X' and "EXIT".
TEST(MsgSocket, FlattenAndParseAndFill) {
    MSGSOCKET m('P', "PLAY");
    char* flat = m.flatten();
    EXPECT_STREQ(flat, "PPLAY");
    delete[] flat;

    MSGSOCKET r('?', "old content that is longer");
    r.parse_and_fill("XEXIT!!", 5);
    EXPECT_EQ(r.operation, 'X');
    EXPECT_EQ(r.lcontent, 4);
    EXPECT_STREQ(r.content, "EXIT");

    r.parse_and_fill("P", 1);
    EXPECT_EQ(r.operation, 'P');
    EXPECT_EQ(r.lcontent, 0);
    EXPECT_STREQ(r.content, "");
}

// get_field returns the length of field no (counting from 0) and copies it into ret only if a
// separator follows that field. A missing, unterminated or empty field gives 0. Negative no, a
// null ret, or a field that cannot fit whole with its terminator gives -1: 6 characters fit in 7
// bytes, 7 do not. The 'Z' fill shows that ret is still set to "" on failure.
TEST(MsgSocket, GetField) {
    struct Case {
        const char* buf;
        int no;
        int lret;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"FILE=song.mid=", 0, 32, 4, "FILE"},
        {"FILE=song.mid=", 1, 32, 8, "song.mid"},
        {"FILE=song.mid", 1, 32, 0, ""},  // last field has no separator after it
        {"FILE=song.mid=", 2, 32, 0, ""},
        {"==x=", 1, 32, 0, ""},  // empty field
        {"abcdef=", 0, 7, 6, "abcdef"},
        {"abcdefg=", 0, 7, -1, ""},  // would not fit whole: refused, not cut
        {"a=b=", -1, 7, -1, ""},
    };
    for (const Case& c : cases) {
        std::vector<char> ret(static_cast<std::size_t>(c.lret), 'Z');
        EXPECT_EQ(MSGSOCKET::get_field(c.buf, c.no, ret.data(), c.lret, '='), c.result)
            << c.buf << " #" << c.no;
        EXPECT_STREQ(ret.data(), c.text) << c.buf << " #" << c.no;
    }
    EXPECT_EQ(MSGSOCKET::get_field("a=b", 0, nullptr, 4, '='), -1);
}

// The header counts the operation byte as well: PLAY gives 1+4 = 5. The largest content makes the
// header 999999, so MAX_CONTENT is 999998. One byte more makes toFrame fail and leave wire as it
// was.
TEST(MsgSocket, WireFrame) {
    std::string wire;
    ASSERT_TRUE(MSGSOCKET('P', "PLAY").toFrame(wire));
    EXPECT_EQ(wire, "000005PPLAY");
    ASSERT_TRUE(MSGSOCKET('P', "").toFrame(wire));
    EXPECT_EQ(wire, "000001P");

    std::string biggest(static_cast<std::size_t>(MSGSOCKET::MAX_CONTENT), 'x');
    ASSERT_TRUE(MSGSOCKET('P', biggest.c_str()).toFrame(wire));
    EXPECT_EQ(wire.substr(0, 7), "999999P");
    EXPECT_EQ(wire.size(), 6u + 999999u);

    std::string tooBig = biggest + "y";
    wire = "unchanged";
    EXPECT_FALSE(MSGSOCKET('P', tooBig.c_str()).toFrame(wire));
    EXPECT_EQ(wire, "unchanged");
}

// Feeds the stream in pieces of the given size and collects what comes out.
std::vector<std::string> decodeAll(const std::string& stream, std::size_t piece, bool* bad) {
    std::vector<std::string> out;
    MsgFrameDecoder dec;
    *bad = false;
    std::size_t pos = 0;
    while (pos < stream.size()) {
        std::size_t n = std::min(piece, stream.size() - pos);
        // Unused bytes of the piece are offered again on the next round, because pos advances only
        // by used.
        std::size_t used = dec.feed(stream.data() + pos, n);
        EXPECT_LE(used, n);
        pos += used;
        if (dec.state() == MsgFrameDecoder::Invalid) {
            *bad = true;
            break;
        }
        if (dec.state() == MsgFrameDecoder::Complete) {
            // body() is the operation plus content, without the header. reset() is needed before
            // the decoder takes the next frame.
            out.push_back(dec.body());
            dec.reset();
        }
    }
    return out;
}

// Piece sizes split headers and bodies at different points, and 64 delivers the whole stream in
// one call.
TEST(MsgFrameDecoder, FramesInAnyPieces) {
    const std::string stream = std::string("000005PPLAY") + "000001P" + "000003POK";
    for (std::size_t piece : {1u, 2u, 5u, 7u, 64u}) {
        bool bad = false;
        auto frames = decodeAll(stream, piece, &bad);
        EXPECT_FALSE(bad);
        ASSERT_EQ(frames.size(), 3u) << "piece " << piece;
        EXPECT_EQ(frames[0], "PPLAY");
        EXPECT_EQ(frames[1], "P");
        EXPECT_EQ(frames[2], "POK");
    }
}

// Before the header, wanted() is the 6 digits. The feed takes 6+2 = 8 bytes and stops at the
// frame's end, and in the Complete state it takes nothing until reset.
TEST(MsgFrameDecoder, NeverTakesBytesOfTheNextFrame) {
    MsgFrameDecoder dec;
    const std::string two = "000002PA000002PB";
    EXPECT_EQ(dec.wanted(), 6u);
    EXPECT_EQ(dec.feed(two.data(), two.size()), 8u);
    EXPECT_EQ(dec.state(), MsgFrameDecoder::Complete);
    EXPECT_EQ(dec.body(), "PA");
    EXPECT_EQ(dec.wanted(), 0u);
    EXPECT_EQ(dec.feed(two.data() + 8, 8), 0u);  // nothing more until reset
    dec.reset();
    EXPECT_EQ(dec.feed(two.data() + 8, 8), 8u);
    EXPECT_EQ(dec.body(), "PB");
}

// A length of zero is rejected, since the body must hold at least the operation. Signs, spaces or
// any non-digit in the six header characters are also rejected.
TEST(MsgFrameDecoder, BadHeaders) {
    const char* bad[] = {"000000", "-00005PPLAY", "00x005PPLAY", " 00005PPLAY", "+00005PPLAY"};
    for (const char* s : bad) {
        bool invalid = false;
        auto frames = decodeAll(s, 1, &invalid);
        EXPECT_TRUE(invalid) << s;
        EXPECT_TRUE(frames.empty()) << s;
    }
}

// started() turns true with the first header byte. length() stays -1 until all six digits have
// arrived, and wanted() then counts the body bytes still missing: 5 minus 2 gives 3.
TEST(MsgFrameDecoder, IncompleteFrameWaits) {
    MsgFrameDecoder dec;
    EXPECT_FALSE(dec.started());
    EXPECT_EQ(dec.feed("00000", 5), 5u);
    EXPECT_TRUE(dec.started());
    EXPECT_EQ(dec.state(), MsgFrameDecoder::NeedMore);
    EXPECT_EQ(dec.length(), -1);
    EXPECT_EQ(dec.feed("5PP", 3), 3u);
    EXPECT_EQ(dec.length(), 5);
    EXPECT_EQ(dec.wanted(), 3u);
}

}  // namespace
