#pragma once
// Page margins of the score, in units (one unit is one screen pixel).
class PageLayout {
public:
    unsigned tMargin = 25;
    unsigned bMargin = 25;
    unsigned lMargin = 10;
    unsigned rMargin = 20;
    // Pixels per unit of the renderer.
    unsigned factor = 1;

    explicit PageLayout(unsigned f) : factor(f) {}
};
