/*
 * Checks RecentFiles against an in-memory IniFileWx whose "lastfiles" section holds numbered keys,
 * with file existence faked by a set of paths. Loading keeps only existing paths and cuts each
 * value at the first '|'. Adding refuses empty paths and paths that differ only in ASCII case, and
 * drops the oldest path past MAX_FILES. Storing renumbers from "001", clears higher leftover keys
 * and leaves other sections alone.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/RecentFiles.h"
#include "base/inifilewx.h"

namespace {

using quorinapp::RecentFiles;

class RecentFilesTest : public ::testing::Test {
protected:
    IniFileWx config;
    std::set<wxString> existing;

    // The lambda captures this, not a copy of existing, so paths inserted after exists() is called
    // still count; the reload in FullListDropsTheOldest relies on that.
    std::function<bool(const wxString&)> exists() {
        return [this](const wxString& path) { return existing.count(path) > 0; };
    }
    void set(const char* key, const char* value) { config.replace("lastfiles", key, value); }
    std::string get(const char* key) { return config.get("lastfiles", key); }
};

TEST_F(RecentFilesTest, LoadSkipsMissingFilesAndCutsAtTheBar) {
    set("001", "/gone.mid");
    set("002", "/a.mid");
    set("004", "/b.mid|whatever|else");
    set("005", "");
    set("021", "/c.mid");
    existing = {"/a.mid", "/b.mid", "/c.mid"};
    RecentFiles list;
    // Traced: 001 is skipped as missing, the absent 003 does not stop the scan, 004 is cut to
    // "/b.mid", 005 is empty, and 021 is not read though "/c.mid" exists, which leaves 2.
    EXPECT_EQ(list.load(&config, exists()), 2);
    ASSERT_EQ(list.paths.size(), 2u);
    EXPECT_EQ(list.paths[0], "/a.mid");
    EXPECT_EQ(list.paths[1], "/b.mid");

    // Storing renumbers from 001, so /b.mid moves from 004 to 002 and 004 is cleared.
    list.store(&config);
    EXPECT_EQ(get("001"), "/a.mid");
    EXPECT_EQ(get("002"), "/b.mid");
    EXPECT_EQ(get("003"), "");
    EXPECT_EQ(get("004"), "");
}

TEST_F(RecentFilesTest, AddIgnoresAsciiCaseVariants) {
    RecentFiles list;
    EXPECT_TRUE(list.add(wxString::FromUTF8("/Music/Für Elise.mid")));
    EXPECT_FALSE(list.add(wxString::FromUTF8("/music/FüR ELISE.MID")));
    EXPECT_FALSE(list.add(""));
    EXPECT_EQ(list.paths.size(), 1u);
    EXPECT_EQ(list.find(wxString::FromUTF8("/MUSIC/für elise.mid")), 0);
    // Only ASCII letters are folded: these name another file.
    EXPECT_TRUE(list.add(wxString::FromUTF8("/Music/FÜR Elise.mid")));
    EXPECT_EQ(list.find("/other.mid"), -1);
}

TEST_F(RecentFilesTest, FullListDropsTheOldest) {
    RecentFiles list;
    // Adding 25 paths to a list of MAX_FILES (20) entries drops the first five, so song06 is the
    // oldest and song25 the newest.
    for (int i = 1; i <= 25; ++i) list.add(wxString::Format("/song%02d.mid", i));
    ASSERT_EQ(list.paths.size(), static_cast<size_t>(RecentFiles::MAX_FILES));
    EXPECT_EQ(list.paths.front(), "/song06.mid");
    EXPECT_EQ(list.paths.back(), "/song25.mid");

    list.store(&config);
    EXPECT_EQ(get("001"), "/song06.mid");
    EXPECT_EQ(get("020"), "/song25.mid");
    EXPECT_EQ(get("021"), "");

    for (int i = 6; i <= 25; ++i) existing.insert(wxString::Format("/song%02d.mid", i));
    RecentFiles again;
    EXPECT_EQ(again.load(&config, exists()), 20);
    EXPECT_EQ(again.paths, list.paths);
}

TEST_F(RecentFilesTest, StoreReplacesOldEntriesAndKeepsOtherSections) {
    set("003", "/old.mid");
    set("020", "/older.mid");
    config.replace("general", "mididir", "/m");
    RecentFiles list;
    list.add("/new one.mid");
    list.store(&config);
    EXPECT_EQ(get("001"), "/new one.mid");
    EXPECT_EQ(get("003"), "");
    EXPECT_EQ(get("020"), "");
    EXPECT_EQ(std::string(config.get("general", "mididir")), "/m");
}

// With a null configuration, load returns 0 and store leaves the list as it was.
TEST_F(RecentFilesTest, NoConfiguration) {
    RecentFiles list;
    EXPECT_EQ(list.load(nullptr, exists()), 0);
    list.add("/a.mid");
    list.store(nullptr);
    EXPECT_EQ(list.paths.size(), 1u);
}

}  // namespace
