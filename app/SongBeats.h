#pragma once
// The beats of each bar of the song that the command server holds, for the
// check of a play's start and end beat: read once for each version of the
// song (SongChanges::version) and kept until the song changes. No widgets.
#include <functional>

#include "engine/barbeats.h"

namespace quorinapp {

class SongBeats {
public:
    // Fills beats; false when they cannot be had.
    using Reader = std::function<bool(BarBeats& beats)>;

    // The beats of the song at version. read runs only when the song changed
    // since the last read, also when that one failed; beats that could not be
    // read are not known (every beat passes).
    const BarBeats& of(unsigned long version, const Reader& read);

private:
    bool read_ = false;
    unsigned long version_ = 0;
    BarBeats beats_;
};

}  // namespace quorinapp
