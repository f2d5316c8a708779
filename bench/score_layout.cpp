// The score view on a song of 100,000 events: reading and laying out the
// whole song, and a repaint of the note editor's page (what each paint does:
// read, lay out until the page is full, draw) on a counting canvas and, with a
// display, on a memory bitmap.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/dvli.h"
#include "engine/midiutils.h"
#include "score/ScoreCanvas.h"
#include "score/ScoreLayout.h"
#include "score/graphMusic.h"

namespace {

const long kEvents = 100000;
const int kDivision = 240;

// Fifteen channels (not the percussion one) in turn play notes of mixed
// lengths, every fourth time a three-note chord; tempo lines now and then.
std::unique_ptr<DL_LIST> makeSong() {
    auto list = std::make_unique<DL_LIST>();
    const unsigned lengths[] = {60, 120, 240, 360, 480, 960};
    unsigned long tick = 0;
    long count = 0;
    char data[8];
    for (long step = 0; count < kEvents; ++step) {
        unsigned channel = static_cast<unsigned>(step % 15);
        if (channel >= 9) ++channel;
        unsigned length = lengths[step % 6];
        int voices = step % 4 == 0 ? 3 : 1;
        if (step % 500 == 0) {
            list->append((midiUtils::makeEvent(tick, 0, 0, 0, 0, 0xff) + "510307a120").c_str());
            ++count;
        }
        for (int v = 0; v < voices; ++v) {
            std::snprintf(data, sizeof data, "%02x64",
                          48 + static_cast<unsigned>((step * 5 + v * 4) % 60));
            list->append((midiUtils::makeEvent(tick, 1, 0, 0, 0, 0x90 | channel) + data).c_str());
            data[2] = data[3] = '0';
            list->append(
                (midiUtils::makeEvent(tick + length, 2, 0, 0, 0, 0x80 | channel) + data).c_str());
            count += 2;
        }
        tick += 120;
    }
    list->sort();
    midiUtils::addBarBeat(list.get(), kDivision, 4, 4);
    return list;
}

DL_LIST* song() {
    static std::unique_ptr<DL_LIST> list = makeSong();
    return list.get();
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Counts what would be drawn.
class CountingCanvas : public ScoreCanvas {
public:
    long shapes = 0;
    void setPen(const wxPen&) override {}
    void setBrush(const wxBrush&) override {}
    void setFont(const wxFont&) override {}
    void drawLine(int, int, int, int) override { ++shapes; }
    void drawEllipse(int, int, int, int) override { ++shapes; }
    void drawRectangle(int, int, int, int) override { ++shapes; }
    void drawText(const wxString&, int, int) override { ++shapes; }
    void clip(const wxRect&) override {}
    void endClip() override {}
    wxSize getTextExtent(const wxString& t) override {
        return wxSize(static_cast<int>(t.length()) * 10, 20);
    }
    int getPPI() override { return 96; }
};

void BM_LayoutWholeSong(benchmark::State& state) {
    DL_LIST* list = song();
    size_t items = 0;
    for (auto _ : state) {
        std::vector<ScoreItem> laid =
            ScoreLayout::layout(readScoreEvents(list, kDivision), kDivision, INT_MAX, 10, 550);
        items = laid.size();
        benchmark::DoNotOptimize(laid.data());
    }
    state.counters["events"] = static_cast<double>(list->size());
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_LayoutWholeSong)->Unit(benchmark::kMillisecond);

// The peer: the straightforward reading, one walk of the list per channel
// with a search for each note's end.
void BM_LayoutWholeSongPerChannelWalk(benchmark::State& state) {
    DL_LIST* list = song();
    for (auto _ : state) {
        long notes = 0;
        for (unsigned c = 0; c < 16; ++c) {
            if (c == 9) continue;
            for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
                unsigned status = midiUtils::getType(pe);
                if ((status & 0xf0) != 0x90 || midiUtils::getVelocity(pe) == 0) continue;
                if ((status & 0x0f) != c) continue;
                unsigned points = 0;
                benchmark::DoNotOptimize(midiUtils::getDuration(list, pe, kDivision, &points));
                benchmark::DoNotOptimize(midiUtils::getBar(pe));
                ++notes;
            }
        }
        benchmark::DoNotOptimize(notes);
    }
}
BENCHMARK(BM_LayoutWholeSongPerChannelWalk)->Unit(benchmark::kMillisecond);

// The first paint reads the list; later ones, as the note editor paints,
// only lay it out and draw.
void BM_RepaintPageCounting(benchmark::State& state) {
    DL_LIST* list = song();
    CountingCanvas canvas;
    GraphMusic pgm(&canvas, wxSize(588, 488), 1);
    pgm.keepEvents = state.range(0) != 0;
    for (auto _ : state) {
        pgm.draw(nullptr, list, kDivision);
    }
    state.counters["items"] = static_cast<double>(pgm.getItems().size());
}
BENCHMARK(BM_RepaintPageCounting)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RepaintPageBitmap(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    static bool started = display != nullptr && *display != '\0' && [] {
        static int argc = 1;
        static char name[] = "bench_score_layout";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new BenchApp);
        return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }();
    if (!started) {
        state.SkipWithError("no display");
        return;
    }
    DL_LIST* list = song();
    wxBitmap bmp(588, 488, 24);
    wxMemoryDC dc(bmp);
    GraphMusic pgm(&dc, wxSize(588, 488), 1);
    pgm.keepEvents = state.range(0) != 0;
    for (auto _ : state) {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        pgm.draw(nullptr, list, kDivision);
    }
    state.counters["items"] = static_cast<double>(pgm.getItems().size());
}
BENCHMARK(BM_RepaintPageBitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
