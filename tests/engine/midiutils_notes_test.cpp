/*
 * Checks the midiUtils note helpers that translate between MIDI note numbers, letter names and
 * keys. The tests cover letter-to-number lookup, pitch-class names, octave numbers, the
 * accidentals a major or minor key implies, and key names derived from a count of sharps or flats.
 * One test calls getToneName from several threads to show that the texts it returns stay correct.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/midiutils.h"

namespace {

// Both cases of a letter map into the octave starting at 12. h and b are both 23, and an unknown
// letter or NUL falls back to c, 12.
TEST(MidiUtilsNotes, NoteNumberOfALetter) {
    struct Case {
        char letter;
        unsigned expected;
    } cases[] = {{'c', 12}, {'C', 12}, {'d', 14}, {'e', 16}, {'F', 17}, {'g', 19}, {'a', 21},
                 {'H', 23}, {'h', 23}, {'b', 23}, {'B', 23}, {'x', 12}, {'\0', 12}};
    for (const Case& c : cases)
        EXPECT_EQ(midiUtils::getNoteNumber(c.letter), c.expected) << c.letter;
}

// Names depend on the number modulo 12, so 254 is d; tone names are padded to two characters with
// a blank.
TEST(MidiUtilsNotes, NoteAndToneNames) {
    struct Case {
        unsigned number;
        const char* note;
        const char* tone;
    } cases[] = {{60, "c", "c "}, {61, "c#", "c#"}, {70, "a#", "a#"}, {71, "b", "b "},
                 {0, "c", "c "},  {127, "g", "g "}, {254, "d", "d "}};
    for (const Case& c : cases) {
        EXPECT_STREQ(midiUtils::getNoteName(c.number), c.note) << c.number;
        EXPECT_STREQ(midiUtils::getToneName(c.number), c.tone) << c.number;
    }
    // 255 yields two blanks rather than a pitch name.
    EXPECT_STREQ(midiUtils::getToneName(255), "  ");
}

TEST(MidiUtilsNotes, ToneNamesStayValidAcrossCallsAndThreads) {
    // Each call's text stays as it was, whatever other calls come after it.
    const char* first = midiUtils::getToneName(61);
    const char* second = midiUtils::getToneName(62);
    EXPECT_STREQ(first, "c#");
    EXPECT_STREQ(second, "d ");
    static const char* const expected[12] = {"c ", "c#", "d ", "d#", "e ", "f ",
                                             "f#", "g ", "g#", "a ", "a#", "b "};
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    // Four threads each cycle through 20000 pitch classes from different offsets and count results
    // that differ from the expected names; any count above zero fails.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (unsigned i = 0; i < 20000; ++i) {
                unsigned tone = (static_cast<unsigned>(t) * 5 + i) % 12;
                if (std::string(midiUtils::getToneName(tone)) != expected[tone]) ++wrong[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

// Names map into octave 4 (60 to 71), lowercase only, with sharps adding one and flats subtracting
// one. cb wraps to 71 within the same octave. db, uppercase, empty and trailing-blank names give
// -1.
TEST(MidiUtilsNotes, NumberFromName) {
    struct Case {
        const char* name;
        int expected;
    } cases[] = {{"c", 60},  {"c#", 61}, {"d", 62},  {"d#", 63}, {"eb", 63}, {"e", 64},
                 {"e#", 65}, {"f", 65},  {"f#", 66}, {"gb", 66}, {"g", 67},  {"g#", 68},
                 {"ab", 68}, {"a", 69},  {"a#", 70}, {"bb", 70}, {"b", 71},  {"h", 71},
                 {"cb", 71}, {"db", -1}, {"C", -1},  {"", -1},   {"c ", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(midiUtils::getNumberFromName(c.name), c.expected) << c.name;
    EXPECT_EQ(midiUtils::getNumberFromName(nullptr), -1);
}

// The octave is number/12 - 1, so note 60 is octave 4 and note 0 is -1.
TEST(MidiUtilsNotes, Octave) {
    EXPECT_EQ(midiUtils::getOctave(59), 3);
    EXPECT_EQ(midiUtils::getOctave(60), 4);
    EXPECT_EQ(midiUtils::getOctave(0), -1);
    EXPECT_EQ(midiUtils::getOctave(127), 9);
}

// The result is +1 for a sharp, -1 for a flat and 0 when the key leaves the letter unaltered. The
// note letter matches in either case, and only its first letter counts, so bb in d minor gives -1.
// The mode text is case-sensitive: f in b Major gives 0.
TEST(MidiUtilsNotes, NoteModificationFromTheKey) {
    struct Case {
        const char* note;
        const char* key;
        const char* mode;
        int expected;
    } cases[] = {
        {"F", "b", "major", 1},  {"a", "eb", "major", -1}, {"f", "C", "major", 0},
        {"", "eb", "major", 0},  {"g", "c", "major", 0},   {"a", "c", "minor", -1},
        {"d", "c", "minor", 0},  {"f", "g", "major", 1},   {"c", "g", "major", 0},
        {"e", "f", "minor", -1}, {"g", "f#", "major", 1},  {"b", "f#", "major", 0},
        {"c", "c#", "minor", 1}, {"a", "c#", "minor", 0},  {"f", "a", "major", 1},
        {"f", "a", "minor", 0},  {"bb", "d", "minor", -1}, {"f", "b", "Major", 0},
    };
    for (const Case& c : cases) {
        wxString note(c.note), key(c.key), mode(c.mode);
        EXPECT_EQ(midiUtils::getNoteModification(note, key, mode), c.expected)
            << c.note << " in " << c.key << " " << c.mode;
    }
}

// Sharps enter in the order f c g d a e b and flats in b e a d g c f. Each key lists a prefix of
// its order, and every other letter must come back as 0.
TEST(MidiUtilsNotes, EveryMajorAndMinorKeyHasItsAccidentals) {
    struct Key {
        const char* key;
        const char* mode;
        int sign;
        const char* accidentals;
    } keys[] = {
        {"c", "major", 0, ""},        {"g", "major", 1, "f"},        {"d", "major", 1, "fc"},
        {"a", "major", 1, "fcg"},     {"e", "major", 1, "fcgd"},     {"b", "major", 1, "fcgda"},
        {"f#", "major", 1, "fcgdae"}, {"c#", "major", 1, "fcgdaeb"}, {"f", "major", -1, "b"},
        {"bb", "major", -1, "be"},    {"eb", "major", -1, "bea"},    {"ab", "major", -1, "bead"},
        {"db", "major", -1, "beadg"}, {"gb", "major", -1, "beadgc"}, {"cb", "major", -1, "beadgcf"},
        {"a", "minor", 0, ""},        {"e", "minor", 1, "f"},        {"b", "minor", 1, "fc"},
        {"f#", "minor", 1, "fcg"},    {"c#", "minor", 1, "fcgd"},    {"g#", "minor", 1, "fcgda"},
        {"d#", "minor", 1, "fcgdae"}, {"a#", "minor", 1, "fcgdaeb"}, {"d", "minor", -1, "b"},
        {"g", "minor", -1, "be"},     {"c", "minor", -1, "bea"},     {"f", "minor", -1, "bead"},
        {"bb", "minor", -1, "beadg"}, {"eb", "minor", -1, "beadgc"}, {"ab", "minor", -1, "beadgcf"},
    };
    for (const Key& k : keys) {
        for (const char* letter : {"c", "d", "e", "f", "g", "a", "b"}) {
            bool altered = std::string(k.accidentals).find(letter[0]) != std::string::npos;
            wxString note(letter), key(k.key), mode(k.mode);
            EXPECT_EQ(midiUtils::getNoteModification(note, key, mode), altered ? k.sign : 0)
                << letter << " in " << k.key << " " << k.mode;
        }
    }
}

// Positive counts are sharps and negative ones flats, and each name pairs a major key with its
// relative minor. As the cases show, counts from 7 up give Db/bb, while 6, -6 and anything lower
// give Gb/eb.
TEST(MidiUtilsNotes, TonalityFromSharps) {
    struct Case {
        int nos;
        const char* expected;
    } cases[] = {{0, "C/a"},    {1, "G/e"},      {-1, "F/d"},          {-3, "Eb/c"},
                 {5, "B/g#"},   {6, "Gb/eb"},    {-6, "Gb/eb"},        {7, "Db/bb"},
                 {-7, "Gb/eb"}, {-100, "Gb/eb"}, {2147483647, "Db/bb"}};
    for (const Case& c : cases) EXPECT_STREQ(midiUtils::getTonality(c.nos, 0), c.expected) << c.nos;
    EXPECT_STREQ(midiUtils::getTonality(2, 5), "D/b");  // the key name depends on nos alone
}

// The text is parsed as a count: empty text gives an empty name, text that is not a number counts
// as 0, and a number too large for int ends at Db/bb.
TEST(MidiUtilsNotes, TonalityFromText) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {{"", ""},     {"0", "C/a"}, {"-3", "Eb/c"},
                 {"2", "D/b"}, {"x", "C/a"}, {"99999999999999999999", "Db/bb"}};
    for (const Case& c : cases) {
        wxString s(c.text);
        EXPECT_STREQ(midiUtils::getTonality(s, 0), c.expected) << c.text;
    }
}

}  // namespace
