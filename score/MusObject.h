#pragma once
// Base of the score's drawing objects: a position and size in units, the same
// in pixels once placed or drawn, and the trace to write to. Positions are
// signed: notes high above the first staff lie above the page's top.
class QR_TRACE;

class MusObject {
public:
    int xp, yp;
    int xl, yl;
    int rxp, ryp, rxl, ryl;
    QR_TRACE* pTrace;

    MusObject(int xpos, int ypos, int xw, int yw)
        : xp(xpos), yp(ypos), xl(xw), yl(yw), rxp(0), ryp(0), rxl(0), ryl(0), pTrace(nullptr) {}
    virtual ~MusObject() = default;
    MusObject(const MusObject&) = delete;
    MusObject& operator=(const MusObject&) = delete;

    virtual void draw() {}

    void setLogging(QR_TRACE* pt) { pTrace = pt; }
    void setPosition(int x, int y) {
        xp = x;
        yp = y;
    }
    int getXp() const { return xp; }
    int getYp() const { return yp; }
    int getXl() const { return xl; }
    int getYl() const { return yl; }
    void setXp(int v) { xp = v; }
    void setYp(int v) { yp = v; }
    void setXl(int v) { xl = v; }
    void setYl(int v) { yl = v; }
    int getRxp() const { return rxp; }
    int getRyp() const { return ryp; }
    int getRxl() const { return rxl; }
    int getRyl() const { return ryl; }
    void setRxp(int v) { rxp = v; }
    void setRyp(int v) { ryp = v; }
    void setRxl(int v) { rxl = v; }
    void setRyl(int v) { ryl = v; }
};
