#pragma once
// The Standard MIDI File rows of the command server: the engine cannot see the
// formats library, so the server calls these through hooks set at start.
#include <string>

class MIDI;

namespace formats {

// Reads a Standard MIDI File into song (a new song); on success the song is
// sorted and numbered and the header result (1) is returned, and *errorReply
// holds a reply that tells what could not be read ("OK=Warning=the file ends
// early: <file>", or the track that cannot be read to its end), if any. On
// failure the result is negative and *errorReply holds the reply for the client.
int readMidiFile(MIDI* song, const char* fileName, int logging, std::string* errorReply);
// The reply that tells a read stopped where the file ends early:
// "OK=Warning=the file ends early: <file>".
std::string endsEarlyReply(const char* fileName);
// Writes bars fromBar to toBar of song: 2, or -1 after the message boxes.
int writeMidiFile(MIDI* song, const char* fileName, unsigned fromBar, unsigned toBar, int logging);

// Hands the readers and writers of this library to the command server (the
// file hooks and the rows of the imports and exports); the program and the
// tests call it once before the server runs.
void registerWithServer();

}  // namespace formats
