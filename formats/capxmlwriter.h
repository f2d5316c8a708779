#pragma once
// The score exports of MidiWriter in XML (writeCapellaXML, and writeMusicXML in
// the partwise MusicXML form; declared in formats/MidiWriter.h): every channel
// with notes becomes a part, its notes grouped into measures by their bar.

namespace formats {

// Namespace of the root element of a CapXML score.
extern const char* const kCapXmlNamespace;

}  // namespace formats
