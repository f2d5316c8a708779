// The score drawn on real device contexts: a memory bitmap read back pixel by
// pixel, the printout written as PostScript, and the printout printed through
// wxGTK's printer device context into a PDF. Needs a display.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcps.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/print.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

#include "base/dvli.h"
#include "engine/midi.h"
#include "formats/smf_server.h"
#include "score/GraphContext.h"
#include "score/MusSystem.h"
#include "score/graphMusic.h"
#include "score/noteprinter.h"
#include "tests/common/test_util.h"
#include "tests/score/gtk_print_export.h"
#include "tests/score/score_gui.h"
#include "tests/score/song_builder.h"

namespace {

using scoretest::Song;

bool darkAt(const wxImage& img, int x, int y) {
    if (x < 0 || y < 0 || x >= img.GetWidth() || y >= img.GetHeight()) return false;
    return img.GetRed(x, y) < 128 && img.GetGreen(x, y) < 128 && img.GetBlue(x, y) < 128;
}

// Draws a list at factor 1 on a white bitmap of the page size in units.
wxImage drawnAtFactor1(DL_LIST* list, int division, const char* title, wxSize size,
                       std::vector<ScoreItem>* items = nullptr, std::vector<int>* tops = nullptr) {
    wxBitmap bmp(size.x, size.y, 24);
    wxMemoryDC dc(bmp);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    {
        GraphMusic pgm(&dc, size, 1);
        pgm.draw(title, list, division);
        if (items != nullptr) *items = pgm.getItems();
        if (tops != nullptr) {
            tops->clear();
            for (int n = 0; n < pgm.getNoSystems(); ++n) tops->push_back(pgm.systems[n]->yp);
        }
    }
    dc.SelectObject(wxNullBitmap);
    return bmp.ConvertToImage();
}

// Draws a list at factor 1 on a white bitmap of the note editor's size.
class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override { SCORE_NEED_DISPLAY(); }

    wxImage render(int division, const char* title = nullptr, wxSize size = wxSize(588, 488)) {
        return drawnAtFactor1(&list, division, title, size, &items);
    }
    static bool dark(const wxImage& img, int x, int y) { return darkAt(img, x, y); }
    static int darkInRow(const wxImage& img, int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += dark(img, x, y) ? 1 : 0;
        return n;
    }
    static int darkPixels(const wxImage& img) {
        int n = 0;
        for (int y = 0; y < img.GetHeight(); ++y) n += darkInRow(img, y, 0, img.GetWidth());
        return n;
    }

    DL_LIST list;
    Song song{&list};
    std::vector<ScoreItem> items;
};

TEST_F(BitmapTest, EmptyStavesAreFiveLinesEachEightPixelsApart) {
    wxImage img = render(240);
    for (int top : {25, 87, 459}) {
        for (int k = 0; k < 5; ++k) {
            int y = top + 8 * k;
            if (y >= img.GetHeight()) continue;
            EXPECT_GT(darkInRow(img, y, 10, 570), 550) << y;
            EXPECT_EQ(darkInRow(img, y + 4, 20, 560), 0) << y + 4;
        }
    }
}

TEST_F(BitmapTest, AScaleShowsItsHeadsLedgerLineAndStems) {
    const unsigned scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (unsigned i = 0; i < 8; ++i) song.note(i * 240, 236, scale[i]);
    wxImage img = render(240);
    ASSERT_EQ(items.size(), 9u);  // a bar line and eight notes
    for (const ScoreItem& it : items) {
        if (it.kind != ScoreItem::NOTE) continue;
        int y = 4 * MusSystem::getYOffset(it.number) + 25 - 8;
        EXPECT_TRUE(dark(img, it.xp + 5, y + 4)) << it.number;   // the solid head's centre
        EXPECT_FALSE(dark(img, it.xp + 5, y - 6)) << it.number;  // nothing just above but a stem
    }
    // C4's ledger line, one pixel above 8 below the bottom line.
    int x = items[1].xp;
    EXPECT_TRUE(dark(img, x - 2, 25 + 32 + 8 - 1));
    // Between the staff's lines and the notes, the page stays white.
    EXPECT_EQ(darkInRow(img, 25 + 62 - 4, 0, 588), 0);

    // Kept beside the test program, in the build folder, for a person to look at.
    wxImage::AddHandler(new wxPNGHandler);
    wxString exeDir = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
    EXPECT_TRUE(img.SaveFile(exeDir + "/score_scale.png", wxBITMAP_TYPE_PNG));
}

TEST_F(BitmapTest, NotesBelowTheTableSitBelowTheStaffOnTheirLedgerLines) {
    struct Low {
        unsigned note;
        int yOffset;
        int ledgers;
    };
    const Low lows[] = {{47, 19, 5}, {45, 20, 5}, {40, 23, 7}};
    for (unsigned i = 0; i < 3; ++i) song.note(i * 240, 236, lows[i].note);
    wxImage img = render(240);
    std::vector<int> xs;
    for (const ScoreItem& it : items)
        if (it.kind == ScoreItem::NOTE) xs.push_back(it.xp);
    ASSERT_EQ(xs.size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(lows[i].note);
        int x = xs[i];
        EXPECT_TRUE(dark(img, x + 5, 4 * lows[i].yOffset + 25 - 8 + 4));  // the head
        for (int k = 1; k <= lows[i].ledgers; ++k) {
            int y = 25 + 32 + 8 * k - 1;
            EXPECT_TRUE(dark(img, x - 2, y)) << k;
            EXPECT_TRUE(dark(img, x + 12, y)) << k;
        }
        // Nothing in the space above the staff, where a G5 would be.
        for (int y = 0; y < 24; ++y) EXPECT_EQ(darkInRow(img, y, x - 3, x + 13), 0) << y;
    }
}

TEST_F(BitmapTest, HollowHeadsForHalfAndWholeNotes) {
    song.note(0, 960, 67).note(1000, 480, 67).note(1500, 230, 67);
    wxImage img = render(240);
    std::vector<int> xs;
    for (const ScoreItem& it : items)
        if (it.kind == ScoreItem::NOTE) xs.push_back(it.xp);
    ASSERT_EQ(xs.size(), 3u);
    int y = 4 * 7 + 25 - 8 + 4;  // G4's head centre row
    EXPECT_FALSE(dark(img, xs[0] + 5, y - 2));
    EXPECT_FALSE(dark(img, xs[1] + 5, y - 2));
    EXPECT_TRUE(dark(img, xs[2] + 5, y - 2));
}

TEST_F(BitmapTest, RestsAreFilledBlocks) {
    song.note(0, 240, 67).note(720, 240, 67);
    wxImage img = render(240);
    const ScoreItem* rest = nullptr;
    for (const ScoreItem& it : items)
        if (it.kind == ScoreItem::REST) rest = &it;
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->value, 2u);
    // A half-rest block 12 units below the top line, 10 wide and 3 high.
    EXPECT_EQ(darkInRow(img, 25 + 12 + 1, rest->xp, rest->xp + 10), 10);
}

TEST_F(BitmapTest, BadInputDrawsOnlyStaves) {
    wxImage empty = render(240);
    int staves = darkPixels(empty);
    song.note(0, 240, 60).note(240, 240, 64);
    EXPECT_EQ(darkPixels(render(0)), staves);
    EXPECT_EQ(darkPixels(render(-1)), staves);
    EXPECT_GT(darkPixels(render(240)), staves);
}

TEST_F(BitmapTest, AVeryLongTitleStaysBetweenTheMargins) {
    std::string title = "Quorin Player:/" + std::string(2000, 'W') + "/song.mid";
    std::vector<int> tops;
    wxImage img = drawnAtFactor1(&list, 240, title.c_str(), wxSize(588, 488), &items, &tops);
    ASSERT_FALSE(tops.empty());
    // The rows above the first staff: the title starts at the left margin
    // and ends before the right one.
    int left = 0, right = 0, text = 0;
    for (int y = 0; y < tops[0]; ++y) {
        left += darkInRow(img, y, 0, 10);
        right += darkInRow(img, y, 588 - 20, 588);
        text += darkInRow(img, y, 10, 30) * (darkInRow(img, y, 500, 568) > 0 ? 1 : 0);
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    EXPECT_GT(text, 0) << "written from one margin to near the other";
}

// The printout printed by the PostScript printer into a file.
class PostScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        SCORE_NEED_DISPLAY();
        dir = testutil::makeTempDir("quorin-score");
    }
    void TearDown() override {
        if (!dir.empty()) testutil::removeTree(dir);
    }
    // Prints a printout; the PostScript text, empty when nothing was written.
    std::string print(NotePrinter& printout, const std::string& name = "score.ps") {
        std::string path = dir + "/" + name;
        wxPrintDialogData data;
        data.GetPrintData().SetFilename(path);
        data.GetPrintData().SetPrintMode(wxPRINT_MODE_FILE);
        data.SetFromPage(1);
        data.SetToPage(1);
        wxPostScriptPrinter printer(&data);
        ok = printer.Print(nullptr, &printout, false);
        return testutil::fileExists(path) ? testutil::readFile(path) : std::string();
    }

    std::string dir;
    bool ok = false;
    DL_LIST list;
    Song song{&list};
};

TEST_F(PostScriptTest, APrintedChordCarriesItsTitleShortenedToThePage) {
    song.on(0, 60).on(0, 64).on(0, 67).off(480, 60).off(480, 64).off(480, 67);
    std::string title = "Quorin Player: " + std::string(400, 'a') + "/song-end.mid";
    NotePrinter printout(title.c_str(), &list, 240);
    std::string ps = print(printout);
    EXPECT_TRUE(ok);
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ(ps.rfind("%!PS", 0), 0u);
    // Its middle left out: the beginning, "..." and the file's name.
    size_t end = ps.find("a/song-end.mid");
    ASSERT_NE(end, std::string::npos);
    size_t start = ps.rfind("(Quorin Player: aaa", end);
    ASSERT_NE(start, std::string::npos);
    std::string drawn = ps.substr(start + 1, end + 14 - start - 1);
    EXPECT_NE(drawn.find("a...a"), std::string::npos) << drawn;
    EXPECT_LT(drawn.size(), 200u) << drawn;
    EXPECT_EQ(ps.find(std::string(400, 'a')), std::string::npos);
    ASSERT_NE(printout.pgm, nullptr);
    EXPECT_GT(printout.pgm->factor, 1);
    EXPECT_EQ(printout.pgm->getItems().size(), 4u);  // a bar line and three notes
    wxPostScriptDC probe;
    EXPECT_EQ(printout.pgm->factor, NotePrinter::factorFor(probe.GetPPI().x));
}

TEST_F(PostScriptTest, EmptySongsAndDivisionZeroPrintEmptyStaves) {
    for (int division : {240, 0}) {
        list.clear_and_free();
        if (division == 0) song.note(0, 240, 60);
        NotePrinter printout("", &list, division);
        std::string ps = print(printout);
        EXPECT_TRUE(ok) << division;
        EXPECT_FALSE(ps.empty()) << division;
        ASSERT_NE(printout.pgm, nullptr);
        EXPECT_GT(printout.pgm->getNoSystems(), 5);
        EXPECT_TRUE(printout.pgm->getItems().empty());
    }
}

TEST_F(PostScriptTest, AnUnwritableOutputPrintsNothingAndReturns) {
    song.note(0, 240, 60);
    NotePrinter printout("t", &list, 240);
    EXPECT_TRUE(print(printout, "missing/folder/score.ps").empty());
    EXPECT_FALSE(ok);
}

// The printout printed as the print dialog prints it on GTK, through wxGTK's
// printer device context, into a PDF whose page is rasterised at one pixel
// per unit and compared with the same song drawn into a bitmap.
class GtkPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        SCORE_NEED_DISPLAY();
        dir = testutil::makeTempDir("quorin-gtkprint");
    }
    void TearDown() override {
        if (!dir.empty()) testutil::removeTree(dir);
    }

    // Prints the list (the fixture's own when null) without a title; the
    // page as it lies on the paper's orientation, empty when none was printed.
    wxImage printPage(int division, const scoretest::PrintPage& paper = scoretest::PrintPage(),
                      const char* title = "", DL_LIST* events = nullptr) {
        NotePrinter printout(title, events != nullptr ? events : &list, division);
        scoretest::GtkPdfExport gtk;
        EXPECT_TRUE(gtk.available());
        std::string pdf = dir + "/score.pdf";
        std::string what;
        EXPECT_TRUE(gtk.print(&printout, pdf, &what, paper)) << what;
        if (printout.pgm == nullptr || !testutil::fileExists(pdf)) return wxImage();
        int ppiX = 0, ppiY = 0;
        printout.GetPPIPrinter(&ppiX, &ppiY);
        factor = printout.pgm->factor;
        pageUnits = printout.pgm->pContext->size / factor;
        printedItems = printout.pgm->getItems();
        titleBottom = printout.pgm->getTitleBottom();
        printedTops.clear();
        for (int n = 0; n < printout.pgm->getNoSystems(); ++n)
            printedTops.push_back(printout.pgm->systems[n]->yp);
        // Without smoothing, so that a line is dark or not.
        std::string png = dir + "/page";
        std::string cmd = "pdftoppm -singlefile -png -aa no -aaVector no -r " +
                          std::to_string(static_cast<double>(ppiX) / factor) + " '" + pdf + "' '" +
                          png + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd << " (pdftoppm is in poppler-utils)";
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        wxImage page;
        if (testutil::fileExists(png + ".png")) page.LoadFile(png + ".png", wxBITMAP_TYPE_PNG);
        // A reversed page is printed upside down on the sheet.
        if (page.IsOk() && (paper.orientation == scoretest::PrintPage::REVERSE_PORTRAIT ||
                            paper.orientation == scoretest::PrintPage::REVERSE_LANDSCAPE)) {
            page = page.Rotate180();
        }
        return page;
    }

    // Dark pixels of a with no dark pixel of b at most one pixel away.
    static int unmatched(const wxImage& a, const wxImage& b) {
        int n = 0;
        for (int y = 0; y < a.GetHeight(); ++y) {
            for (int x = 0; x < a.GetWidth(); ++x) {
                if (!darkAt(a, x, y)) continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) near = darkAt(b, x + dx, y + dy);
                n += near ? 0 : 1;
            }
        }
        return n;
    }
    // Dark pixels on the rows of the staff lines.
    static int staffLinePixels(const wxImage& img, const std::vector<int>& tops) {
        int n = 0;
        for (int top : tops)
            for (int k = 0; k < 5; ++k)
                for (int x = 0; x < img.GetWidth(); ++x) n += darkAt(img, x, top + 8 * k) ? 1 : 0;
        return n;
    }
    static int darkCount(const wxImage& img) {
        int n = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x) n += darkAt(img, x, y) ? 1 : 0;
        return n;
    }

    std::string dir;
    DL_LIST list;
    Song song{&list};
    int factor = 0;
    wxSize pageUnits;
    std::vector<ScoreItem> printedItems;
    std::vector<int> printedTops;
    int titleBottom = 0;
};

// Every page, whatever its paper and orientation, carries the score as the
// bitmap of the paper's size shows it: nothing shifted, nothing cut.
TEST_F(GtkPrintTest, ThePrintedPageCarriesWhatTheBitmapShows) {
    using scoretest::PrintPage;
    struct Case {
        const char* name;
        std::function<void(Song&)> make;
    };
    const Case cases[] = {
        {"a half note followed by six quarters",
         [](Song& s) {
             s.note(0, 470, 67);
             for (unsigned i = 0; i < 6; ++i) s.note(480 + i * 240, 230, 67 + (i % 3));
         }},
        {"rests, ledger lines, a whole note, flags, bars and a bass",
         [](Song& s) {
             s.note(0, 960, 60, 0, 1)
                 .note(960, 110, 84, 0, 2)
                 .note(1440, 50, 95, 0, 2)
                 .note(1920, 350, 57, 0, 3)
                 .note(2880, 230, 45, 0, 4)
                 .note(3360, 470, 40, 0, 4)
                 .note(3840, 230, 72, 0, 5);
             s.note(0, 1900, 48, 1, 1).note(2400, 230, 36, 1, 3);
         }},
        {"notes up to the staves' right ends",
         [](Song& s) {
             for (unsigned i = 0; i < 150; ++i) s.note(i * 240, 230, 64 + (i % 8), 0, 1 + i / 4);
         }},
    };
    struct Paper {
        const char* name;
        PrintPage page;
    };
    const Paper papers[] = {
        {"A4 portrait", {wxPAPER_A4, PrintPage::PORTRAIT}},
        {"A4 landscape", {wxPAPER_A4, PrintPage::LANDSCAPE}},
        {"Letter portrait", {wxPAPER_LETTER, PrintPage::PORTRAIT}},
        {"A5 reversed landscape", {wxPAPER_A5, PrintPage::REVERSE_LANDSCAPE}},
    };
    for (const Paper& paper : papers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(paper.name) + ": " + c.name);
            list.clear_and_free();
            c.make(song);
            song.sort();
            wxImage page = printPage(240, paper.page);
            ASSERT_TRUE(page.IsOk());
            ASSERT_GT(factor, 1);
            EXPECT_EQ(pageUnits.x > pageUnits.y, paper.page.orientation % 2 == 1);
            std::vector<ScoreItem> drawnItems;
            std::vector<int> tops;
            wxImage drawn = drawnAtFactor1(&list, 240, nullptr, pageUnits, &drawnItems, &tops);
            ASSERT_EQ(printedItems.size(), drawnItems.size());
            // The raster may be a pixel larger where the page size is not whole units.
            EXPECT_LE(std::abs(page.GetWidth() - drawn.GetWidth()), 1);
            EXPECT_LE(std::abs(page.GetHeight() - drawn.GetHeight()), 1);
            // What the notes, rests and bar lines add to the staff lines.
            int ink = darkCount(drawn) - staffLinePixels(drawn, tops);
            ASSERT_GT(ink, 0);
            // Compared where both have pixels.
            page = page.GetSubImage(wxRect(0, 0, std::min(page.GetWidth(), drawn.GetWidth()),
                                           std::min(page.GetHeight(), drawn.GetHeight())));
            int missing = unmatched(drawn, page);
            int extra = unmatched(page, drawn);
            EXPECT_LE(missing, ink / 20) << "of " << ink << " dark pixels of the notes";
            EXPECT_LE(extra, ink / 20) << "of " << ink << " dark pixels of the notes";
        }
    }
}

// A word of the printed page, in points.
struct PdfWord {
    double xMin, xMax;
    std::string text;
};

// The words of the first page of a PDF as pdftotext reads them, and the
// page's width.
std::vector<PdfWord> pdfWords(const std::string& pdf, double* pageWidth) {
    std::string html = pdf + ".html";
    std::string cmd = "pdftotext -bbox -f 1 -l 1 '" + pdf + "' '" + html + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string text = testutil::fileExists(html) ? testutil::readFile(html) : "";
    std::smatch m;
    *pageWidth = 0;
    if (std::regex_search(text, m, std::regex("<page width=\"([0-9.]+)\""))) {
        *pageWidth = std::stod(m[1]);
    }
    std::vector<PdfWord> words;
    std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it)
        words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    return words;
}

// A title far wider than the page, as the window's title with a long path:
// on narrow and on common paper it starts at the left margin, and the
// file's name at its end is printed whole, inside the page.
TEST_F(GtkPrintTest, ATitleWiderThanThePageKeepsTheFilesName) {
    using scoretest::PrintPage;
    std::string folders;
    for (int i = 0; i < 6; ++i) folders += "collected-works-" + std::to_string(i) + "/";
    const std::string title = "Quorin Player:/home/someone/music/" + folders + "greensleeves.mid";
    song.note(0, 230, 67).note(240, 230, 72);
    for (PrintPage paper :
         {PrintPage{wxPAPER_A5, PrintPage::PORTRAIT}, PrintPage{wxPAPER_A4, PrintPage::PORTRAIT}}) {
        SCOPED_TRACE(paper.paper == wxPAPER_A5 ? "A5" : "A4");
        ASSERT_TRUE(printPage(240, paper, title.c_str()).IsOk());
        double width = 0;
        std::vector<PdfWord> words = pdfWords(dir + "/score.pdf", &width);
        ASSERT_GT(width, 0);
        ASSERT_GE(words.size(), 2u);
        EXPECT_EQ(words[0].text, "Quorin");
        // The left margin: 10 units of 1/96 inch.
        EXPECT_NEAR(words[0].xMin, 10 * 72.0 / 96, 3);
        const PdfWord& last = words[1];
        EXPECT_EQ(last.text.rfind("Player:/home/", 0), 0u) << last.text;
        const std::string name = "/greensleeves.mid";
        ASSERT_GE(last.text.size(), name.size());
        EXPECT_EQ(last.text.substr(last.text.size() - name.size()), name);
        EXPECT_NE(last.text.find("..."), std::string::npos) << last.text;
        EXPECT_LT(last.text.size(), title.size() - 7);
        // Inside the page, before the right margin of 20 units.
        EXPECT_LE(last.xMax, width - 20 * 72.0 / 96 + 1);
        EXPECT_EQ(printedItems.size(), 3u);  // the title leaves the notes be
    }
}

// One note at 0 and one at 127 on the smallest paper the print dialog
// offers, turned: the page shows the title and the first staff with both
// notes, cut at the paper's bottom edge.
TEST_F(GtkPrintTest, TheSmallestPaperShowsTheFirstStaff) {
    using scoretest::PrintPage;
    song.note(0, 230, 0).note(240, 230, 127);
    PrintPage a7;
    a7.gtkPaper = "iso_a7";
    a7.orientation = PrintPage::LANDSCAPE;
    wxImage page = printPage(240, a7, "Quorin Player:/music/lowest-and-highest.mid");
    ASSERT_TRUE(page.IsOk());
    // 105 x 74 millimetres.
    EXPECT_NEAR(static_cast<double>(pageUnits.x) / pageUnits.y, 105.0 / 74, 0.02);
    EXPECT_LT(pageUnits.y, 300);
    ASSERT_EQ(printedTops.size(), 1u);
    int notes = 0;
    for (const ScoreItem& it : printedItems) notes += it.kind == ScoreItem::NOTE ? 1 : 0;
    EXPECT_EQ(notes, 2);
    // The staff's five lines, each drawn across most of the page.
    for (int k = 0; k < 5; ++k) {
        int y = printedTops[0] + 8 * k, n = 0;
        for (int x = 0; x < page.GetWidth(); ++x)
            n += darkAt(page, x, y - 1) || darkAt(page, x, y) || darkAt(page, x, y + 1) ? 1 : 0;
        EXPECT_GT(n, page.GetWidth() / 2) << "line " << k;
    }
    // Ledger lines reach down to the paper's edge.
    int lowest = 0;
    for (int y = 0; y < page.GetHeight(); ++y)
        for (int x = 0; x < page.GetWidth(); ++x)
            if (darkAt(page, x, y)) lowest = y;
    EXPECT_GE(lowest, page.GetHeight() - 8);
}

// The smallest paper the page setup offers holds the first staff only close
// below the title: notes that reach higher are cut at the title's lower
// edge. Above it the page shows the title alone, as it does for a song
// without notes.
TEST_F(GtkPrintTest, TheSmallestPaperKeepsTheTitleClear) {
    using scoretest::PrintPage;
    const char* title = "Quorin Player:/music/lowest-and-highest.mid";
    for (PrintPage::Orientation o : {PrintPage::LANDSCAPE, PrintPage::PORTRAIT}) {
        SCOPED_TRACE(o == PrintPage::LANDSCAPE ? "landscape" : "portrait");
        PrintPage a10;
        a10.gtkPaper = "iso_a10";
        a10.orientation = o;
        list.clear_and_free();
        wxImage titleOnly = printPage(240, a10, title);
        ASSERT_TRUE(titleOnly.IsOk());
        song.note(0, 230, 0).note(240, 230, 127);
        wxImage page = printPage(240, a10, title);
        ASSERT_TRUE(page.IsOk());
        ASSERT_EQ(page.GetSize(), titleOnly.GetSize());
        ASSERT_GT(titleBottom, 25);
        ASSERT_EQ(printedTops.size(), 1u);
        ASSERT_EQ(printedItems.size(), 3u);  // a bar line and both notes
        wxRect above(0, 0, page.GetWidth(), titleBottom);
        wxImage pageAbove = page.GetSubImage(above), titleAbove = titleOnly.GetSubImage(above);
        EXPECT_GT(darkCount(titleAbove), 0) << "the title is printed";
        EXPECT_EQ(unmatched(pageAbove, titleAbove), 0);
        EXPECT_EQ(unmatched(titleAbove, pageAbove), 0);
        // Below the title the high note shows, up to the edge: in its first
        // rows a ledger line or the head.
        int below = 0;
        for (int y = titleBottom; y < titleBottom + 8; ++y)
            for (int x = 0; x < page.GetWidth(); ++x)
                below += darkAt(page, x, y) && !darkAt(titleOnly, x, y) ? 1 : 0;
        EXPECT_GT(below, 0) << "the note's ledger lines below the title";
    }
}

// A real song on A4 portrait: heads after rests and bar lines near a staff's
// end go to the next staff, so no ink reaches the paper's right edge.
TEST_F(GtkPrintTest, ARealSongLeavesThePapersRightEdgeWhite) {
    std::string corpus = testutil::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no corpus";
    std::string file = corpus + "/midi/06-Greensleeves.mid";
    if (!testutil::fileExists(file)) GTEST_SKIP() << "no " << file;
    MIDI midi(file.c_str());
    std::string reply;
    ASSERT_EQ(formats::readMidiFile(&midi, file.c_str(), 0, &reply), 1) << reply;
    wxImage page = printPage(midi.division, scoretest::PrintPage(), "", midi.events);
    ASSERT_TRUE(page.IsOk());
    ASSERT_FALSE(printedItems.empty());
    int staffEnd = pageUnits.x - 20;
    for (const ScoreItem& it : printedItems) {
        if (it.kind == ScoreItem::NOTE) {
            EXPECT_LT(it.xp + 10, staffEnd) << "note " << it.number;
        }
    }
    // The outer half of the right margin stays white.
    int ink = 0;
    for (int y = 0; y < page.GetHeight(); ++y)
        for (int x = staffEnd + 10; x < page.GetWidth(); ++x) ink += darkAt(page, x, y) ? 1 : 0;
    EXPECT_EQ(ink, 0);
}

TEST(NotePrinterTest, OnePageAndAFactorFromTheResolution) {
    DL_LIST list;
    NotePrinter printout("t", &list, 240);
    int a = 0, b = 0, c = 0, d = 0;
    printout.GetPageInfo(&a, &b, &c, &d);
    EXPECT_EQ(a + b + c + d, 4);
    EXPECT_TRUE(printout.HasPage(1));
    EXPECT_FALSE(printout.HasPage(2));
    EXPECT_FALSE(printout.HasPage(0));
    EXPECT_FALSE(printout.print());  // no device context
    const int ppi[][2] = {{300, 3}, {150, 1}, {72, 1}, {720, 7}, {600, 6}, {0, 1}, {-5, 1}};
    for (const auto& c2 : ppi) EXPECT_EQ(NotePrinter::factorFor(c2[0]), c2[1]) << c2[0];
}

}  // namespace
