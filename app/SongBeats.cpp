#include "app/SongBeats.h"

namespace quorinapp {

const BarBeats& SongBeats::of(unsigned long version, const Reader& read) {
    if (read_ && version == version_) return beats_;
    read_ = true;
    version_ = version;
    beats_ = BarBeats();
    // A read that failed halfway leaves nothing behind.
    if (read && !read(beats_)) beats_ = BarBeats();
    return beats_;
}

}  // namespace quorinapp
