#pragma once
// The command rows of the score exports and of mixing a second Standard MIDI
// File: the engine cannot see this library, so they are installed in the
// server's table at start.

namespace formats {

// Installs the rows "WriteLilypond", "WriteMusicXML" and "MIX"; the program and
// the tests call it once before the server runs.
void registerExportCommands();

}  // namespace formats
