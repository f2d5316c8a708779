/*
 * Turns each playing-setting field into the command the window sends. A table indexed by
 * PlaySetting gives each setting's keyword, what an empty field sends, its syntax check and its
 * fallback, and evaluateSetting applies that table. A loops field is also checked for crossing
 * ranges against the song's bar beats, which are fetched through the SongBeatsSource only when
 * needed. readBarPosition parses "bar:beat" text, positionBeatRefusal uses it to reject beats a
 * bar lacks, and commandText joins a name and a value.
 */
#include "app/PlaySettings.h"

#include "engine/barbeats.h"
#include "engine/midiutils.h"

namespace quorinapp {

namespace {

// Rows must follow the PlaySetting enum order, because settingRule and evaluateSetting index this
// array by the enum value. For example, a TRANSPOSE that fails its check still sends "0" through
// failValue, while a TEMPO that fails sends nothing. DEV has no checkType, so any filled value
// goes out unchecked.
const SettingRule kRules[SETTING_COUNT] = {
    {"TEMPO", EmptyField::Default, "100", "U", 0, "unsigned numeric speed", nullptr},
    {"TRANSPOSE", EmptyField::Default, "0", "V", 1, "numeric transposition", "0"},
    {"STARTBAR", EmptyField::Default, "1", "B", 0, "bar format nnnn:m", nullptr},
    {"ENDBAR", EmptyField::Default, "99999", "B", 0, "bar format nnnn:m", nullptr},
    {"COUNTIN", EmptyField::Default, "0", "U", 0, "unsigned number count-in beats", nullptr},
    {"FILTER", EmptyField::Default, "0", "M", 1, "comma separated numeric channel filter", nullptr},
    {"VOLUME", EmptyField::Default, "100", "V", 1, "channel volume list", nullptr},
    {"DYNA", EmptyField::KeywordAlone, nullptr, "D", 1, "dynamics list", nullptr},
    {"RITARDANDO", EmptyField::KeywordAlone, nullptr, "R", 1, "ritardando/accelerando lists",
     nullptr},
    {"DEV", EmptyField::Default, "0", nullptr, 0, "", nullptr},
    {"LOOPS", EmptyField::KeywordAlone, nullptr, "L", 1, "loop definitions", nullptr},
    {"CONTROLLER", EmptyField::Nothing, nullptr, "n", 0, "controller event list", nullptr},
};

}  // namespace

const PlaySetting kSettingOrder[SETTING_COUNT] = {
    SETTING_SPEED,      SETTING_TRANSPOSITION, SETTING_STARTBAR, SETTING_ENDBAR,
    SETTING_COUNTIN,    SETTING_FILTER,        SETTING_VOLUME,   SETTING_DYNAMICS,
    SETTING_RITARDANDO, SETTING_DEVICE,        SETTING_LOOPS,    SETTING_CONTROLLER,
};

const SettingRule& settingRule(PlaySetting setting) { return kRules[setting]; }

SettingOutcome evaluateSetting(PlaySetting setting, const wxString& value,
                               const SongBeatsSource& songBeats) {
    const SettingRule& rule = kRules[setting];
    SettingOutcome out;
    // Tracing the empty case: an empty TEMPO gives send with "100", which commandText turns into
    // "TEMPO=100". An empty DYNA sends its keyword alone, and an empty CONTROLLER sends nothing.
    if (value.empty()) {
        switch (rule.whenEmpty) {
            case EmptyField::Default:
                out.send = true;
                out.value = rule.emptyValue;
                break;
            case EmptyField::KeywordAlone:
                out.send = true;
                break;
            case EmptyField::Nothing:
                break;
        }
        return out;
    }
    // The crossing test runs only for LOOPS with a callable beats source, and only after the
    // rule's own syntax check has passed.
    if ((rule.checkType != nullptr &&
         !midiUtils::syntaxCheck(value, rule.checkType, rule.checkFlag)) ||
        (setting == SETTING_LOOPS && songBeats && loopsCross(value, songBeats))) {
        // syntaxError is set even when a failValue is sent, so the window both shows the box and
        // sends the fallback.
        out.syntaxError = true;
        if (rule.failValue != nullptr) {
            out.send = true;
            out.value = rule.failValue;
        }
        return out;
    }
    out.send = true;
    // The value is copied with its explicit length, so every UTF-8 byte goes into the command.
    wxScopedCharBuffer utf8 = value.utf8_str();
    out.value.assign(utf8.data(), utf8.length());
    return out;
}

bool loopsCross(const wxString& loops, const SongBeatsSource& songBeats) {
    // Loops with bad syntax report no crossing; the syntax check in evaluateSetting already
    // rejects them.
    if (!midiUtils::syntaxCheck(loops, "L", 1)) return false;
    const wxScopedCharBuffer text = loops.utf8_str();
    // Read with no bar's length known, ranges that do not cross cannot
    // cross by any lengths.
    if (!midiUtils::crossingRanges(text.data(), BarBeats())) return false;
    // Reached only when the ranges may cross, so the call that may fetch the song's beats happens
    // only then.
    const BarBeats& beats = songBeats();
    return beats.known() && midiUtils::crossingRanges(text.data(), beats);
}

BarPosition readBarPosition(const wxString& position) {
    wxScopedCharBuffer utf8 = position.utf8_str();
    const std::string text(utf8.data(), utf8.length());
    // Reads the run of digits starting at at; growth stops once v reaches 100000, so long runs
    // cannot overflow. For example, "1234567" gives 123456, and "abc" gives 0.
    auto digits = [&text](size_t at) {
        unsigned v = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            if (v < 100000) v = v * 10 + static_cast<unsigned>(text[at] - '0');
        }
        return v;
    };
    BarPosition pos;
    pos.bar = digits(0);
    // Only the first ':' counts, so "12:3" gives bar 12, beat 3. "5:" gives beat 0, which means no
    // beat.
    const size_t colon = text.find(':');
    if (colon != std::string::npos) pos.beat = digits(colon + 1);
    return pos;
}

std::string positionBeatRefusal(const wxString& position, const BarBeats& beats) {
    const BarPosition pos = readBarPosition(position);
    // For example, "3:5" in a bar of 4 beats fails the test and returns that bar's range text.
    if (!pos.hasBeat() || pos.beat <= beats.beatsIn(pos.bar)) return "";
    return beats.rangeText(pos.bar);
}

std::string commandText(const char* name, const char* value) {
    // A null name yields an empty name part. ("DYNA", "") gives "DYNA", and ("TEMPO", "100") gives
    // "TEMPO=100".
    std::string text = name ? name : "";
    if (value != nullptr && *value != '\0') {
        text += '=';
        text += value;
    }
    return text;
}

}  // namespace quorinapp
