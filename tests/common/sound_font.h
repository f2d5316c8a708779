#pragma once
// The SoundFont of the tests that measure sound: TimGM6mb under its own file
// name. "default-GM.sf2" is whichever General MIDI font the machine chose
// (FluidR3, for one, has longer releases and more reverb), so a test that
// measures levels never takes it.
namespace testutil {

inline const char* const kTestSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

}  // namespace testutil
