#pragma once
// The "MUSICXML" row of the command server: imports a MusicXML score into a
// new song that replaces the current one only when the import succeeds.
class midiServer;

namespace formats {

// Reads fileName into a new song; replies "OK=MusicXml=<name>" and makes the
// song current (followed by "OK=Warning=the file ends early: <name>" for a
// cut score), or replies "ERROR=Could not import the MusicXML file=<name>"
// and keeps the current song. Returns the import's result.
int importMusicXML(midiServer& server, const char* fileName);

// Installs the row with midiServer::setCommand; call it once before the server runs.
void registerMusicXml();

}  // namespace formats
