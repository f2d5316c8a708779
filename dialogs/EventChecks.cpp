/*
 * Reads numbers typed into the event dialogs' boxes and turns failed checks into notices that are
 * collected and shown later. checkWholeNumber trims blanks and passes the text to checkField,
 * which needs midiUtils::syntaxCheck to accept it before typedNumber reads it and it is compared
 * with lo..hi. noteField turns that outcome into a notice plus a bool. noteBar, noteBeat and
 * checkChannel add the ranges of bars, beats and channels, and showNotices shows each collected
 * notice in order.
 */
#include "dialogs/EventChecks.h"

#include "dialogs/EditParamCheck.h"
#include "dialogs/ParamDialog.h"
#include "engine/barbeats.h"
#include "engine/midiutils.h"

namespace {

const long long kHuge = 1000000000000LL;
const int kSyntaxMessage = 106;
const unsigned kLastChannel = 16;
const unsigned kAllChannels = 99;

}  // namespace

CheckNotice syntaxNotice(const wxString& text) {
    CheckNotice n;
    n.message = kSyntaxMessage;
    n.text = text;
    return n;
}

CheckNotice messageNotice(int message) {
    CheckNotice n;
    n.message = message;
    return n;
}

wxString noticeText(const CheckNotice& notice, QR_LANG* pLang) {
    return ParamDialog::message(pLang, notice.message) + notice.text;
}

void showNotices(ParamDialog* dialog, const CheckNotices& notices, QR_LANG* pLang) {
    for (const CheckNotice& n : notices) dialog->showBox(noticeText(n, pLang));
}

long long typedNumber(const wxString& text) {
    wxString::const_iterator it = text.begin();
    bool negative = false;
    if (it != text.end() && (*it == '+' || *it == '-')) {
        negative = *it == '-';
        ++it;
    }
    long long n = 0;
    for (; it != text.end() && *it >= '0' && *it <= '9'; ++it) {
        n = n * 10 + static_cast<long long>(*it - '0');
        // Clamping after every digit keeps n * 10 + 9 inside long long, so twenty nines read as
        // 10^12 and still fail a range with a smaller hi instead of wrapping.
        if (n > kHuge) n = kHuge;
    }
    return negative ? -n : n;
}

FieldCheck checkField(const wxString& text, const char* type, long long lo, long long hi,
                      unsigned* value) {
    if (!midiUtils::syntaxCheck(text, type, 0)) return FIELD_SYNTAX;
    long long n = typedNumber(text);
    // *value is written only after both checks pass, so a failed check leaves the caller's value
    // unchanged.
    if (n < lo || n > hi) return FIELD_RANGE;
    *value = static_cast<unsigned>(n);
    return FIELD_OK;
}

bool noteField(FieldCheck check, const char* syntaxText, const char* rangeText,
               CheckNotices* notices) {
    if (check == FIELD_SYNTAX) notices->push_back(syntaxNotice(syntaxText));
    // The range text also goes through syntaxNotice, so both kinds of failure show message 106
    // followed by their own text.
    if (check == FIELD_RANGE) notices->push_back(syntaxNotice(rangeText));
    return check == FIELD_OK;
}

FieldCheck checkWholeNumber(const wxString& text, long long lo, long long hi, unsigned* value) {
    wxString digits = text;
    // Trim(true) strips trailing and Trim(false) leading whitespace, so "  12 " is checked as
    // "12".
    digits.Trim(true).Trim(false);
    return checkField(digits, "U", lo, hi, value);
}

bool noteBar(const wxString& text, unsigned lastBar, unsigned* value, CheckNotices* notices) {
    return noteField(checkWholeNumber(text, 1, barLimit(lastBar), value), "bar must be numeric",
                     barRangeText("bar", lastBar).c_str(), notices);
}

bool noteBeat(const wxString& text, unsigned bar, const BarBeats& beats, unsigned* value,
              CheckNotices* notices) {
    return noteField(checkWholeNumber(text, 1, beats.beatsIn(bar), value), "beat must be numeric",
                     beats.rangeText(bar).c_str(), notices);
}

FieldCheck checkChannel(const wxString& text, bool allowAll, unsigned* value) {
    unsigned n = 0;
    FieldCheck check = checkWholeNumber(text, 1, allowAll ? kAllChannels : kLastChannel, &n);
    if (check == FIELD_OK && n > kLastChannel && n != kAllChannels) check = FIELD_RANGE;
    // The caller's value changes only on success, matching checkField.
    if (check == FIELD_OK) *value = n;
    return check;
}
