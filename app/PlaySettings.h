#pragma once
// The playing settings that the window sends before "PLAY": for each one its
// keyword, what an empty field sends, and the check a filled field must pass.
// No widgets: the window reads its fields and shows the error boxes.
#include <wx/string.h>

#include <functional>
#include <string>

class BarBeats;

namespace quorinapp {

enum PlaySetting {
    SETTING_SPEED,
    SETTING_TRANSPOSITION,
    SETTING_STARTBAR,
    SETTING_ENDBAR,
    SETTING_COUNTIN,
    SETTING_FILTER,
    SETTING_VOLUME,
    SETTING_DYNAMICS,
    SETTING_RITARDANDO,
    SETTING_DEVICE,
    SETTING_LOOPS,
    SETTING_CONTROLLER,
    SETTING_COUNT
};

// What an empty field sends.
enum class EmptyField { Default, KeywordAlone, Nothing };

struct SettingRule {
    const char* keyword;
    EmptyField whenEmpty;
    const char* emptyValue;  // for EmptyField::Default
    // Check of a filled field (midiUtils::syntaxCheck); null: no check.
    const char* checkType;
    int checkFlag;
    // Name shown in the syntax error box.
    const char* errorName;
    // Value sent after a failed check; null: nothing is sent.
    const char* failValue;
};

const SettingRule& settingRule(PlaySetting setting);

// The order in which the settings go out, each followed by a short pause.
extern const PlaySetting kSettingOrder[SETTING_COUNT];

struct SettingOutcome {
    bool send = false;
    // Sent after the keyword and "="; empty: the keyword alone.
    std::string value;
    // The check failed: the window shows the error box for settingRule().errorName.
    bool syntaxError = false;
};

// The beats of the song's bars, asked for only where they are needed.
using SongBeatsSource = std::function<const BarBeats&()>;

// The command for one setting whose field holds value. Loops that cross by
// the song's beats fail the check as a reversed range does.
SettingOutcome evaluateSetting(PlaySetting setting, const wxString& value,
                               const SongBeatsSource& songBeats = nullptr);

// True when two ranges of a loops field share beats of the song without one
// holding the other; nested, touching and separate ranges do not cross. A
// range without an end beat, or with one past its bar's last, reaches
// through its bar. The beats are asked for only for loops that could cross;
// where they are not known the server's check decides.
bool loopsCross(const wxString& loops, const SongBeatsSource& songBeats);

// A start or end position as the server reads it: the bar is the leading
// digits, the beat the digits right after the first ':' (none: no beat).
struct BarPosition {
    unsigned bar = 0;
    unsigned beat = 0;
    bool hasBeat() const { return beat > 0; }
};
BarPosition readBarPosition(const wxString& position);

// Why a play cannot start at, or end with, position: "beat must be in range
// 1 - N" when its beat is one its bar lacks, "" when it has no beat or one
// its bar holds.
std::string positionBeatRefusal(const wxString& position, const BarBeats& beats);

// The text of a command: the name alone when value is null or empty, else
// name, "=" and value.
std::string commandText(const char* name, const char* value);

}  // namespace quorinapp
