// XML tokenizer throughput on a generated MusicXML-like score of about 10 MB,
// from memory and from a file, and the tag readers over all its tags.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/XmlParser.h"

namespace {

const std::string& scoreText() {
    // The score is built once per process. Measures are added until the text reaches 10 MiB, so
    // the final size is that limit plus at most one measure and the closing tags.
    static std::string text = [] {
        const char* steps = "CDEFGAB";
        std::string s =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
            "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
            "<score-partwise version=\"3.1\">\n  <part id=\"P1\">\n";
        char buf[1024];
        // m is the measure number, written both as an attribute and inside a comment, so the
        // tokenizer also meets comments.
        for (int m = 1; s.size() < 10u * 1024 * 1024; ++m) {
            std::snprintf(buf, sizeof buf,
                          "    <measure number=\"%d\" width=\"240.5\">\n"
                          "      <!-- measure %d -->\n"
                          "      <attributes><divisions>480</divisions></attributes>\n",
                          m, m);
            s += buf;
            // Four notes per measure. For m = 1: default-x takes 10, 60, 110 and 160;
            // steps[(1+n)%7] gives D, E, F and G; octave 3+n%3 gives 3, 4, 5 and 3.
            for (int n = 0; n < 4; ++n) {
                std::snprintf(buf, sizeof buf,
                              "      <note default-x=\"%d\" default-y=\"-5\">\n"
                              "        <pitch>\n          <step>%c</step>\n"
                              "          <octave>%d</octave>\n        </pitch>\n"
                              "        <duration>480</duration>\n        <voice>1</voice>\n"
                              "        <type>quarter</type>\n        <stem>up</stem>\n"
                              "        <lyric number=\"1\"><text>la 1/2</text></lyric>\n"
                              "      </note>\n",
                              10 + 50 * n, steps[(m + n) % 7], 3 + n % 3);
                s += buf;
            }
            s += "      <barline location=\"right\"><repeat direction=\"backward\"/></barline>\n"
                 "    </measure>\n";
        }
        s += "  </part>\n</score-partwise>\n";
        return s;
    }();
    return text;
}

void BM_TokenizeText(benchmark::State& state) {
    // The conversion to QR_STR happens once, outside the timed loop.
    const QR_STR input(scoreText().c_str());
    for (auto _ : state) {
        // Each iteration uses a new parser, so every tokenize starts with empty token lists.
        XmlParser parser;
        benchmark::DoNotOptimize(parser.tokenize(input));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.length());
}
BENCHMARK(BM_TokenizeText)->Unit(benchmark::kMillisecond);

void BM_TokenizeFile(benchmark::State& state) {
    char path[] = "/tmp/quorin-bench-xml-XXXXXX";
    // mkstemp replaces the XXXXXX in path with a unique name and opens the file, so path then
    // holds the name to read and later unlink.
    int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string& text = scoreText();
    // A short write counts as a failure. The file is then removed and the benchmark is skipped,
    // because it would read a truncated score.
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        unlink(path);
        state.SkipWithError("temporary file not written");
        return;
    }
    const QR_STR name(path);
    for (auto _ : state) {
        XmlParser parser;
        // Every iteration opens and reads the whole file as well as tokenizing it.
        benchmark::DoNotOptimize(parser.tokenizeFile(name));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
    // The file is removed only after the loop has finished.
    unlink(path);
}
BENCHMARK(BM_TokenizeFile)->Unit(benchmark::kMillisecond);

// What the MusicXML reader does per tag: name, attribute count and values.
void BM_ReadEveryTag(benchmark::State& state) {
    XmlParser parser;
    // The score is tokenized once, before timing, so the loop measures only the tag readers.
    parser.tokenize(QR_STR(scoreText().c_str()));
    for (auto _ : state) {
        long values = 0;
        // The token and type lists are walked in step, element by element, and the walk stops as
        // soon as either list ends.
        DL_ELEMENT* t = parser.getTokenList()->get_start();
        DL_ELEMENT* y = parser.getTypeList()->get_start();
        for (; t && y; t = t->get_next(), y = y->get_next()) {
            // The type is kept as text and parsed with atoi. Only tokens of type 1 or 2 have their
            // name and attributes read.
            int type = std::atoi(y->getContent());
            if (type != 1 && type != 2) continue;
            QR_STR tag(t->getContent());
            QR_STR name = parser.getPureTag(tag);
            int n = parser.getNoAttributes(tag);
            for (int i = 0; i < n; ++i) {
                // The lengths of all attribute values are summed into values, which is passed to
                // DoNotOptimize so the reads are not dropped.
                values += parser.getPlainAttributeValue(parser.getAttribute(tag, i)).length();
            }
            benchmark::DoNotOptimize(name);
        }
        benchmark::DoNotOptimize(values);
    }
    // The byte rate counts the whole score per iteration, although only the tag tokens are
    // examined.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * scoreText().size());
}
BENCHMARK(BM_ReadEveryTag)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
