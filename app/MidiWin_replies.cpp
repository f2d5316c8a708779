// The window applies the replies that the receiver decoded.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>

#include "app/MidiWin.h"
#include "app/ReplyDecoder.h"
#include "app/SongSettings.h"
#include "dialogs/EventEditorDialog.h"
#include "engine/midiutils.h"

namespace {

std::string utf8(const wxString& s) {
    // The copy uses the buffer's length, so the string keeps every byte of the UTF-8 text.
    wxScopedCharBuffer buf = s.utf8_str();
    return std::string(buf.data(), buf.length());
}

// The gauge refuses values outside its range.
void setGaugeValue(wxGauge* gauge, int value) {
    // For example, with a range of 40 a value of 45 becomes 40 and -3 becomes 0.
    gauge->SetValue(std::max(0, std::min(value, gauge->GetRange())));
}

// The answers that tell a song was written or replaced.
void noteSongReplies(MidiWin& win, quorinapp::SongChanges& changes, const wxString& text) {
    wxString rest;
    // StartsWith puts the text after the prefix into rest; Trim removes whitespace at its right
    // end.
    if (text.StartsWith("Written=", &rest)) {
        changes.written(utf8(rest.Trim()));
    } else if (text.StartsWith("MusicXml=", &rest)) {
        changes.replaced();
        win.importAnswered(rest.Trim());
    } else if (text.StartsWith("Metronome=")) {
        // Metronome carries no value; it only marks the song as replaced.
        changes.replaced();
        // What the new song is like.
        win.output2Server("MEASURE");
        win.output2Server("NOTRACKS");
    }
}

}  // namespace

void MidiWin::handleTCP(wxCommandEvent& event) {
    wxString data = event.GetString();
    // Replies can still be queued while the window shuts down.
    if (data.empty() || panel == nullptr) return;
    wxUniChar first = data[0];
    // The first character is the reply type and the rest is its text; a non-ASCII first character
    // becomes '\0'.
    char type = first.IsAscii() ? static_cast<char>(first.GetValue()) : '\0';
    wxString text = data.Mid(1);
    if (pTrace) logMessage(wxString("handleTCP(): type=") + first + " text=" + text);

    switch (type) {
        case quorinapp::REPLY_BPM:
            bpmCtl->SetValue(text);
            break;
        case quorinapp::REPLY_BARS:
            noBars = quorinapp::decimalValue(utf8(text));
            // A negative bar count gives the gauge a range of 0.
            playGauge->SetRange(std::max(noBars, 0));
            // The end bar that the song's settings file restored stays.
            endbarCtl->SetValue(wxString::FromUTF8(
                quorinapp::endBarAfterLoad(utf8(restoredEndBar), noBars, utf8(text))));
            // The restored end bar is used only once, by the first bar count after a load.
            restoredEndBar.clear();
            break;
        case quorinapp::REPLY_DEVICE_NAME:
            midiUtils::fillComboBox(midiDevNames, text);
            break;
        case quorinapp::REPLY_ERROR:
            showMessage(text);
            // An error while a load or an import is pending is taken as the refusal of that load;
            // the messages about a wrong or missing MIDI file forget the file name only when
            // nothing is pending.
            if (!pendingLoad.empty() || !pendingImport.empty()) {
                // The load was refused; the server keeps the song it had.
                if (!pendingLoad.empty()) loadAnswered(wxString());
                pendingImport.clear();
            } else if (text.Contains("Wrong MIDI file format") ||
                       text.Contains("No MIDI file available")) {
                fileName.clear();
            }
            // Every error is also offered to the play tracker; applyPlayReply ignores it when it
            // maps to None.
            applyPlayReply(quorinapp::playReplyOfError(utf8(text)));
            break;
        case quorinapp::REPLY_FILE_ACCEPTED:
            songChanges.fileAccepted(utf8(text), EDITOR_RESULT_DUMP);
            loadAnswered(text);
            break;
        case quorinapp::REPLY_INFO_TEXT:
            noteSongReplies(*this, songChanges, text);
            showMessage(text);
            // Any info text enables the play button again.
            playButton->Enable(true);
            break;
        case quorinapp::REPLY_KEY_SIGNATURE: {
            // The key signature is shown for the transposition that is in the field at that
            // moment.
            int transposition = quorinapp::decimalValue(utf8(transposeCtl->GetValue()));
            keySign->SetValue(wxString::FromUTF8(midiUtils::getTonality(text, transposition)));
            break;
        }
        case quorinapp::REPLY_MEASURE:
            measureCtl->SetValue(text);
            break;
        case quorinapp::REPLY_PLAY_TIME:
            // A play before the last one started tells where it was.
            if (playTracker.noticesCurrent()) playTime->SetValue(text);
            break;
        case quorinapp::REPLY_BAR_BEAT: {
            // Bar and time notices are dropped unless they belong to the current play.
            if (!playTracker.noticesCurrent()) break;
            int bar = text.Find('|');
            // The text before '|' is the bar and beat and the text after it is the time; without a
            // '|' the time field is cleared.
            showPlace(bar == wxNOT_FOUND ? text : text.Left(bar),
                      bar == wxNOT_FOUND ? wxString() : text.Mid(bar + 1));
            break;
        }
        case quorinapp::REPLY_TRACKS:
            numberTracks->SetValue(text);
            break;
        case quorinapp::REPLY_VOLSTATS:
            showMessage(text);
            break;
        case quorinapp::REPLY_PLAY_OVER:
            applyPlayReply(quorinapp::PlayReply::PlayOver);
            break;
        case quorinapp::REPLY_PAUSED:
            applyPlayReply(quorinapp::PlayReply::Paused);
            break;
        case quorinapp::REPLY_PLAYER_IDLE:
            // Sets the state directly, without the state table, and gives the play button the
            // label of state 0 in the default green.
            playerState = PLAYER_IDLE;
            flipPlayButtonState(0, nullptr);
            break;
        case quorinapp::REPLY_CHANNELS_USED:
            channelUse->SetValue(text);
            break;
        case quorinapp::REPLY_TEMP_DUMP:
            logMessage("handleTCP(): z received");
            timerCount = 0;
            // One timer serves every dump; a new dump restarts it.
            if (!pTimer) pTimer = new QRTimer(this, ID_TIMER);
            // Each dump resets timerCount and restarts the one timer at 500 ms.
            pTimer->Start(500);
            break;
        default:
            break;
    }
}

void MidiWin::showPlace(const wxString& barBeat, const wxString& time) {
    currentBar->SetValue(barBeat);
    // The gauge shows the bar text read as a number, clamped to the gauge range.
    setGaugeValue(playGauge, quorinapp::decimalValue(utf8(barBeat)));
    playTime->SetValue(time);
}
