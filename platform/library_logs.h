#pragma once
// FluidSynth, ALSA and JACK print to standard error by default. Once called,
// their messages go into the platform log instead. Idempotent.
namespace platform {

void routeLibraryLogs();

}  // namespace platform
