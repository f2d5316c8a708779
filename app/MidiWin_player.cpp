// The play and pause buttons: state moves, the commands of each state, and
// the playing settings sent before a play.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstdint>

#include "app/MidiWin.h"
#include "app/PlaySettings.h"
#include "app/PlayerStateMachine.h"
#include "base/inifilewx.h"
#include "base/lastproc.h"
#include "engine/barbeats.h"
#include "engine/midiutils.h"
#include "platform/midi_out.h"

namespace {

// Turns the state table's Rgb triple into a wx colour; it is used only when a button look sets its
// own colour instead of the window background.
wxColour toColour(const quorinapp::Rgb& c) { return wxColour(c.red, c.green, c.blue); }

// Device 0 at volume 0 would play in silence: it gets half volume on both sides.
void raiseMutedSynth() {
    platform::MidiOut device;
    // When device 0 cannot be opened the volume is left alone and the play goes on.
    if (device.open(0) != platform::kMidiOk) return;
    uint32_t volume = 0;
    if (device.getVolume(&volume) == platform::kMidiOk && volume == 0) {
        // 0x8000 goes into both the low and the high 16-bit halves of the volume word.
        device.setVolume(0x8000u | 0x8000u << 16);
    }
}

}  // namespace

void MidiWin::onPlayButton(wxCommandEvent&) {
    logMessage("MidiWin::onPlayButton() entry state=", static_cast<long>(playerState));
    // The next state comes from the state table, whatever the current state is.
    const int next = quorinapp::nextStateOnPlay(playerState);
    // A refused start leaves the player as it was.
    if (quorinapp::stateEntry(next).action == quorinapp::PlayerAction::StartPlay &&
        !playPositionsFit()) {
        // playPositionsFit has already shown its own message, so playerState and the buttons stay
        // exactly as they were.
        return;
    }
    const int previous = playerState;
    playerState = next;
    // The action is taken from the old and new states together, not from the new state alone;
    // playerButton then applies it together with the new state's button looks.
    playerButton(quorinapp::pressAction(previous, next));
    logMessage("MidiWin::onPlayButton() exit state=", static_cast<long>(playerState));
}

void MidiWin::onPauseButton(wxCommandEvent&) {
    logMessage("MidiWin::onPauseButton() entry state=", static_cast<long>(playerState));
    const int previous = playerState;
    // Pause never checks positions; the state moves and the action follows from the pair of
    // states, as with Play.
    playerState = quorinapp::nextStateOnPause(playerState);
    playerButton(quorinapp::pressAction(previous, playerState));
    logMessage("MidiWin::onPauseButton() exit state=", static_cast<long>(playerState));
}

// Repeats the action stored in the current state's own table entry.
void MidiWin::playerButton() { playerButton(quorinapp::stateEntry(playerState).action); }

void MidiWin::playerButton(quorinapp::PlayerAction action) {
    logMessage("MidiWin::playerButton() state=", static_cast<long>(playerState));
    // Without a song or a server connection nothing is sent and the buttons keep their look,
    // although the callers have already changed playerState.
    if (fileName.empty() || psock == nullptr) {
        wxMessageBox(msg(102), "Message", wxOK | wxCENTRE, nullptr);
        logMessage("leaving MidiWin::playerButton() state=", static_cast<long>(playerState));
        return;
    }
    quorinapp::StateEntry entry = quorinapp::stateEntry(playerState);
    // The button looks come from the current state's entry, but the action is the one the caller
    // passed in.
    entry.action = action;
    // Each part of a look is applied only when its set flag is on, so an entry can leave the
    // colour, the enabled state or the label untouched.
    auto applyLook = [this](wxButton* button, const quorinapp::ButtonLook& look) {
        if (button == nullptr) return;
        if (look.setColour) {
            button->SetBackgroundColour(look.windowBackground ? bgColour : toColour(look.colour));
        }
        if (look.setEnabled) button->Enable(look.enabled);
        if (look.setLabel) button->SetLabel(msg(look.labelMsg));
    };
    switch (entry.action) {
        case quorinapp::PlayerAction::StartPlay:
            wxMilliSleep(quorinapp::kPlayStartDelayMs);
            // The volume percentage from the spin button, or 0 when there is none, goes out before
            // play(), which then sends every setting and PLAY.
            output2Server(
                "VOLPERCENT",
                wxString::Format("%d", spinButton ? spinButton->GetValue() : 0).utf8_str());
            play();
            break;
        case quorinapp::PlayerAction::Stop:
            // stopPlay sends INTERRUPT and enables the menus again.
            stopPlay();
            break;
        case quorinapp::PlayerAction::StopPaused:
            // Leaving a pause sends nothing from here; only the menus come back.
            enableMenuItems(true);
            break;
        case quorinapp::PlayerAction::Pause:
        case quorinapp::PlayerAction::Resume:
            // Sent through sendPlayCommand, so a command that went out is recorded with
            // playTracker.
            sendPlayCommand(quorinapp::stateCommand(playerState));
            break;
        case quorinapp::PlayerAction::None:
            break;
    }
    // The looks are applied after the action and do not depend on its result.
    applyLook(playButton, entry.playButton);
    applyLook(pauseButton, entry.pauseButton);
    logMessage("leaving MidiWin::playerButton() state=", static_cast<long>(playerState));
}

void MidiWin::flipPlayButtonState(int state, wxColour* colour) {
    if (playButton == nullptr) return;
    playButton->SetLabel(msg(quorinapp::playButtonLabel(state)));
    // A null colour means the default green.
    playButton->SetBackgroundColour(colour ? *colour : bgGreen);
}

void MidiWin::setPlayButtonText(const char* text) {
    if (playButton && text) playButton->SetLabel(wxString::FromUTF8(text));
}

int MidiWin::syntaxCheck(wxString& value, const char* type, int flag, const char* name) {
    setLastProcedure("MidiWin::syntaxCheck()");
    // Returns 1 when the value passes; otherwise it shows the syntax error box under name (an
    // empty name when null) and returns 0.
    if (midiUtils::syntaxCheck(value, type, flag)) return 1;
    midiUtils::syntaxError(wxString::FromUTF8(name ? name : ""), pLang);
    return 0;
}

namespace {

// Sends one playing setting whose field holds value; a failed check shows
// the syntax error box. The send result, or 0 when nothing was sent.
int sendSetting(MidiWin* win, quorinapp::PlaySetting setting, const wxString& value) {
    const quorinapp::SettingRule& rule = quorinapp::settingRule(setting);
    quorinapp::SettingOutcome outcome = quorinapp::evaluateSetting(
        setting, value, [win]() -> const BarBeats& { return win->songBarBeats(); });
    // The error box and the sending are decided separately by the outcome, so this branch does not
    // return.
    if (outcome.syntaxError) {
        midiUtils::syntaxError(wxString::FromUTF8(rule.errorName), win->pLang);
    }
    if (!outcome.send) return 0;
    const int rc = win->output2Server(rule.keyword, outcome.value.c_str());
    // Only a setting that went out (rc 0) is recorded with playTracker.
    if (rc == 0) win->playTracker.sent(rule.keyword, outcome.value.c_str());
    return rc;
}

int sendField(MidiWin* win, quorinapp::PlaySetting setting, wxTextCtrl* field) {
    // A missing control sends nothing and returns 0, the same value a successful send gives.
    if (field == nullptr) return 0;
    return sendSetting(win, setting, field->GetValue());
}

}  // namespace

void MidiWin::notifyParams() {
    setLastProcedure("MidiWin::notifyParams()");
    logMessage("entering MidiWin::notifyParams()");
    // The table fixes the order in which settings go out, speed first and controller events last;
    // their results are ignored, so one failed setting does not stop the rest.
    int (MidiWin::*const routines[])() = {
        &MidiWin::notifySpeed,  &MidiWin::notifyTransposition, &MidiWin::notifyStartbar,
        &MidiWin::notifyEndbar, &MidiWin::notifyCountIn,       &MidiWin::notifyFilter,
        &MidiWin::notifyVolume, &MidiWin::notifyDynamics,      &MidiWin::notifyRitardando,
        &MidiWin::notifyDevice, &MidiWin::notifyLoops,         &MidiWin::notifyControllerEvents,
    };
    for (auto routine : routines) {
        (this->*routine)();
        // A fixed pause follows every one of the twelve sends, so notifyParams always takes at
        // least twelve times kSettingPauseMs.
        wxMilliSleep(quorinapp::kSettingPauseMs);
    }
    logMessage("leaving MidiWin::notifyParams()");
}

int MidiWin::notifySpeed() {
    setLastProcedure("MidiWin::notifySpeed()");
    return sendField(this, quorinapp::SETTING_SPEED, speedCtl);
}

int MidiWin::notifyTransposition() {
    setLastProcedure("MidiWin::notifyTransposition()");
    return sendField(this, quorinapp::SETTING_TRANSPOSITION, transposeCtl);
}

int MidiWin::notifyStartbar() {
    setLastProcedure("MidiWin::notifyStartbar()");
    return sendField(this, quorinapp::SETTING_STARTBAR, startbarCtl);
}

int MidiWin::notifyEndbar() {
    setLastProcedure("MidiWin::notifyEndbar()");
    return sendField(this, quorinapp::SETTING_ENDBAR, endbarCtl);
}

int MidiWin::notifyCountIn() {
    setLastProcedure("MidiWin::notifyCountIn()");
    return sendField(this, quorinapp::SETTING_COUNTIN, countInCtl);
}

int MidiWin::notifyFilter() {
    setLastProcedure("MidiWin::notifyFilter()");
    return sendField(this, quorinapp::SETTING_FILTER, filterCtl);
}

int MidiWin::notifyVolume() {
    setLastProcedure("MidiWin::notifyVolume()");
    return sendField(this, quorinapp::SETTING_VOLUME, volumeCtl);
}

int MidiWin::notifyDynamics() {
    setLastProcedure("MidiWin::notifyDynamics()");
    return sendField(this, quorinapp::SETTING_DYNAMICS, dynamicsCtl);
}

int MidiWin::notifyRitardando() {
    setLastProcedure("MidiWin::notifyRitardando()");
    return sendField(this, quorinapp::SETTING_RITARDANDO, ritardandoCtl);
}

int MidiWin::notifyDevice() {
    setLastProcedure("MidiWin::notifyDevice()");
    if (midiDevNames == nullptr) return 0;
    // The device number is looked up from the name chosen in the combo box and sent as decimal
    // text.
    int device = midiUtils::getMidiDeviceNo(midiDevNames->GetValue());
    return sendSetting(this, quorinapp::SETTING_DEVICE, wxString::Format("%d", device));
}

int MidiWin::notifyLoops() {
    setLastProcedure("MidiWin::notifyLoops()");
    return sendField(this, quorinapp::SETTING_LOOPS, loopCtl);
}

int MidiWin::notifyControllerEvents() {
    setLastProcedure("MidiWin::notifyControllerEvents()");
    if (controllerCtl == nullptr || pConfig == nullptr) return 0;
    // The combo box holds a key; the value stored under that key in the config's "controller"
    // section is what gets sent.
    wxString key = controllerCtl->GetValue();
    if (key.empty()) return 0;
    return sendSetting(this, quorinapp::SETTING_CONTROLLER,
                       pConfig->get(wxString("controller"), key));
}

bool MidiWin::playPositionsFit() {
    // Without a song or a server the play button says so itself.
    if (fileName.empty() || psock == nullptr) return true;
    // Crossing loops are refused with the loops error box before either bar field is looked at.
    if (loopCtl != nullptr &&
        quorinapp::loopsCross(loopCtl->GetValue(),
                              [this]() -> const BarBeats& { return songBarBeats(); })) {
        logMessage("playPositionsFit(): loops cross: ", loopCtl->GetValue().utf8_str());
        midiUtils::syntaxError(
            wxString::FromUTF8(quorinapp::settingRule(quorinapp::SETTING_LOOPS).errorName), pLang);
        return false;
    }
    struct Field {
        wxTextCtrl* ctl;
        int label;
    };
    // 10 and 11 are message numbers whose texts head the refusal box for the start bar and the end
    // bar.
    const Field fields[] = {{startbarCtl, 10}, {endbarCtl, 11}};
    for (const Field& f : fields) {
        if (f.ctl == nullptr) continue;
        wxString value = f.ctl->GetValue();
        // A value that fails the bar syntax or has no beat passes here; sendSetting reports a bad
        // value when it is sent.
        if (!midiUtils::syntaxCheck(value, "B", 0)) continue;
        if (!quorinapp::readBarPosition(value).hasBeat()) continue;
        // Where the bars cannot be had the play goes on unchecked.
        const BarBeats& beats = songBarBeats();
        std::string refusal = quorinapp::positionBeatRefusal(value, beats);
        // An empty refusal text means the position fits the song.
        if (refusal.empty()) continue;
        logMessage("playPositionsFit(): refused ", value.utf8_str());
        // The box shows the field's label, the value and the reason in brackets.
        wxMessageBox(msg(f.label) + " " + value + " (" + wxString::FromUTF8(refusal) + ")",
                     "Message", wxOK | wxCENTRE, this);
        return false;
    }
    return true;
}

void MidiWin::play() {
    setLastProcedure("MidiWin::play()");
    // Settings go out first, then the menus are disabled for the play, and then PLAY is sent.
    notifyParams();
    enableMenuItems(false);
    playFile();
}

int MidiWin::playFile() {
    logMessage("entering MidiWin::playFile()");
    // Returns -1 only when no file is set; otherwise it returns 0 even when PLAY did not go out.
    if (fileName.empty()) {
        logMessage("ERROR MidiWin::playFile(): no file specified");
        return -1;
    }
    if (textMsgs) textMsgs->Clear();
    // Reset for every play, so the warning that nothing is heard can appear once per play.
    soundProblemShown = false;
    textCount = 0;
    raiseMutedSynth();
    if (midiDevNames != nullptr) {
        const int device = midiUtils::getMidiDeviceNo(midiDevNames->GetValue());
        // soundProblemOf, when set, replaces the platform check; an empty problem text shows
        // nothing.
        reportSoundProblem(soundProblemOf ? soundProblemOf(device)
                                          : platform::midiOutSoundProblem(device));
    }
    // The start place is shown only when PLAY actually went out.
    if (sendPlayCommand("PLAY") == 0) {
        // Until its first notice the play is at its start.
        const quorinapp::PlayPlace start = playTracker.startPlace();
        showPlace(wxString::FromUTF8(start.barBeat), wxString::FromUTF8(start.time));
    }
    logMessage("MidiWin::playFile(): PLAY sent");
    return 0;
}

int MidiWin::sendPlayCommand(const char* command) {
    const int rc = output2Server(command);
    // A command that did not go out gets no reply.
    if (rc == 0) playTracker.sent(command);
    return rc;
}

void MidiWin::applyPlayReply(quorinapp::PlayReply reply) {
    if (reply == quorinapp::PlayReply::None) return;
    // playTracker works out the new state and whether the menus come back from the reply and the
    // current state.
    const quorinapp::PlayReplyEffect effect = playTracker.onReply(reply, playerState);
    if (effect.enableMenus) enableMenuItems(true);
    // When the state does not change, the buttons keep their look.
    if (effect.state == playerState) return;
    playerState = effect.state;
    // The play has ended already: only the buttons change.
    playerButton(quorinapp::PlayerAction::None);
}

void MidiWin::reportSoundProblem(const std::string& problem) {
    // Shown at most once per play, because soundProblemShown stays true until playFile clears it.
    if (problem.empty() || soundProblemShown || textMsgs == nullptr) return;
    // The warning goes at the top of the text, ahead of the messages already there.
    textMsgs->SetInsertionPoint(0);
    textMsgs->WriteText("The built-in synthesizer cannot be heard, the song plays silently: " +
                        wxString::FromUTF8(problem) + "\n");
    soundProblemShown = true;
    textMsgs->ShowPosition(0);
}

void MidiWin::showMessage(const wxString& text) {
    if (text.empty() || textMsgs == nullptr) return;
    // Each message on a line of its own.
    textMsgs->AppendText(text.EndsWith("\n") ? text : text + "\n");
    // The warning that nothing is heard stays where it is seen.
    if (soundProblemShown) textMsgs->ShowPosition(0);
}

int MidiWin::stopPlay() {
    // Without a server -1 is returned and the menus stay as they are; with one, the menus are
    // enabled whatever INTERRUPT returned.
    if (psock == nullptr) return -1;
    int rc = output2Server("INTERRUPT");
    enableMenuItems(true);
    return rc;
}
