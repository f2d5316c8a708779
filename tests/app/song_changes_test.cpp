/*
 * Checks how the player tells song edits from other commands, and how SongChanges keeps the
 * unsaved mark and the song's version. The first test feeds command texts to
 * quorinapp::isEditCommand. The second replays scripted steps on a fresh SongChanges, calling
 * sent, fileAccepted, replaced or written in order. It then compares unsaved() at the end and
 * counts the steps that moved version(). Order matters: a write answered only after a later edit,
 * or after a load, leaves the song unsaved.
 */
#include "app/SongChanges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quorinapp::SongChanges;

// Passed to every fileAccepted call as the event editor's file. Accepting this name counts as an
// edit of the song, while any other accepted name, even another temporary dump, starts a fresh
// song.
const char* const kEditor = "_quorin2_.dmp";

TEST(SongChanges, EditCommandsAreKnownByTheirKeyword) {
    for (const char* edit :
         {"MAKEMETRO", "CHANGEPRG=3:1:10:41", "MIX=/songs/b.mid=3=2", "ADDTEXT=Fine=12=1",
          "SETVOLUME=1:1,12:4,1,10", "SETTEMPO=3:1:90", "SETMEASURE=5,3/4", "LEGATO=1:1,9:4,110,1",
          "COPYCHANNEL=1:1,9:4,1,2", "ADDCONTROLLER=1:1,1,7,100"}) {
        EXPECT_TRUE(quorinapp::isEditCommand(edit)) << edit;
    }
    // The keyword before the first "=" decides: a path holding SETTEMPO, a longer word starting
    // with SETTEMPO, and the empty text are not edits.
    for (const char* other :
         {"FILE=/songs/SETTEMPO.mid", "WRITE=/a.mid", "DUMP=a.dmp", "PLAY", "TEMPO=90", "VOLUME=100",
          "TRANSPOSE=2", "NOBARS", "TEMP_DUMP=./_quorin1_.dmp", "WriteLilypond=/a.ly", "SETTEMPOX=1",
          "METROFILE=8:4:4:100", "MUSICXML=/a.xml", ""}) {
        EXPECT_FALSE(quorinapp::isEditCommand(other)) << other;
    }
}

// One call on SongChanges: text is the command sent, the file accepted or the path written, and
// Replaced does not use it.
struct Step {
    enum Kind { Sent, Accepted, Replaced, Written } kind;
    const char* text;
};

// unsaved: the mark at the end; changes: how many steps changed the song
// itself (each gives the song a new version).
TEST(SongChanges, TheMarkFollowsEditsWritesAndLoads) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool unsaved;
        unsigned long changes;
    } cases[] = {
        {"fresh", {}, false, 0},
        {"settings only", {{Step::Sent, "TEMPO=80"}, {Step::Sent, "PLAY"}}, false, 0},
        {"an edit", {{Step::Sent, "SETTEMPO=3:1:90"}}, true, 1},
        {"a mix", {{Step::Sent, "MIX=/b.mid=1=1"}}, true, 1},
        {"the event editor's result",
         {{Step::Sent, "FILE=_quorin2_.dmp"}, {Step::Accepted, "_quorin2_.dmp"}},
         true, 1},
        {"edit then saved as SMF",
         {{Step::Sent, "ADDTEXT=x=1=1"}, {Step::Sent, "WRITE=/s/new.mid"},
          {Step::Written, "/s/new.mid"}},
         false, 1},
        {"edit then dumped",
         {{Step::Sent, "ADDTEXT=x=1=1"}, {Step::Sent, "DUMP=a.dmp"}, {Step::Written, "a.dmp"}},
         false, 1},
        {"a write that never answered",
         {{Step::Sent, "ADDTEXT=x=1=1"}, {Step::Sent, "WRITE=/s/new.mid"}},
         true, 1},
        {"an export is no save",
         {{Step::Sent, "ADDTEXT=x=1=1"}, {Step::Sent, "WriteLilypond=/s/a.ly"},
          {Step::Written, "/s/a.ly"}},
         true, 1},
        {"an edit sent after the write",
         {{Step::Sent, "ADDTEXT=x=1=1"}, {Step::Sent, "WRITE=/s/new.mid"},
          {Step::Sent, "SETTEMPO=1:1:90"}, {Step::Written, "/s/new.mid"}},
         true, 2},
        {"a fresh load",
         {{Step::Sent, "LEGATO=1:1,2:4,110,1"}, {Step::Accepted, "/s/other.mid"}},
         false, 2},
        {"the created song or a take is a fresh song",
         {{Step::Sent, "LEGATO=1:1,2:4,110,1"}, {Step::Accepted, "_quorin7_.dmp"}},
         false, 2},
        {"import or metronome song", {{Step::Sent, "MAKEMETRO"}, {Step::Replaced, ""}}, false, 2},
        {"a write of the song before it was replaced",
         {{Step::Sent, "WRITE=/s/old.mid"}, {Step::Accepted, "/s/b.mid"},
          {Step::Sent, "SETTEMPO=1:1:90"}, {Step::Written, "/s/old.mid"}},
         true, 2},
        {"a load sent but not taken", {{Step::Sent, "FILE=/s/b.mid"}}, false, 0},
        {"a write and a temporary dump of an unchanged song",
         {{Step::Sent, "DUMP=a.dmp"}, {Step::Written, "a.dmp"}, {Step::Sent, "TEMP_DUMP=t.dmp"}},
         false, 0},
    };
    for (const Case& c : cases) {
        SongChanges changes;
        unsigned long versions = 0;
        for (const Step& step : c.steps) {
            // A step counts as a change when version() differs after it. In "a fresh load", LEGATO
            // makes one change and accepting /s/other.mid a second, and that load also clears the
            // mark.
            const unsigned long at = changes.version();
            switch (step.kind) {
                case Step::Sent: changes.sent(step.text); break;
                case Step::Accepted: changes.fileAccepted(step.text, kEditor); break;
                case Step::Replaced: changes.replaced(); break;
                case Step::Written: changes.written(step.text); break;
            }
            if (changes.version() != at) ++versions;
        }
        EXPECT_EQ(changes.unsaved(), c.unsaved) << c.name;
        EXPECT_EQ(versions, c.changes) << c.name;
    }
}

}  // namespace
