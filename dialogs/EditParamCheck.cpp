#include "dialogs/EditParamCheck.h"

#include <cstdint>

#include "base/inifilewx.h"
#include "dialogs/ParamDialog.h"
#include "engine/midiutils.h"

void ParamCheck::finish() {
    if (!ok()) {
        result.clear();
    } else if (result.length() > PARAM_RESULT_MAX) {
        result.clear();
        plainBox(TEXT_PARAMS_TOO_LONG);
    }
}

bool ParamCheck::unsignedField(const wxString& text, const char* separator, const char* what,
                               unsigned* number) {
    if (!midiUtils::syntaxCheck(text, "N", 0)) {
        syntaxBox(wxString(what) + " must be numeric");
        return false;
    }
    unsigned n = 0;
    if (!typedUnsigned(text, &n)) {
        plainBox(outOfRange(what));
        return false;
    }
    result += separator + text;
    if (number) *number = n;
    return true;
}

bool typedNumber(const wxString& text, long long* value) {
    wxString::const_iterator it = text.begin();
    bool negative = false;
    if (it != text.end() && (*it == '+' || *it == '-')) {
        negative = *it == '-';
        ++it;
    }
    long long n = 0;
    for (; it != text.end() && *it >= '0' && *it <= '9'; ++it) {
        n = n * 10 + static_cast<long long>(*it - '0');
        if (n > static_cast<long long>(UINT32_MAX)) return false;
    }
    *value = negative ? -n : n;
    return true;
}

bool typedUnsigned(const wxString& text, unsigned* value) {
    long long n = 0;
    if (!typedNumber(text, &n) || n < 0) return false;
    *value = static_cast<unsigned>(n);
    return true;
}

wxString outOfRange(const wxString& what) { return what + " is out of range"; }

wxString endBarPreset(IniFileWx* pConfig) {
    wxString preset = "1";
    if (pConfig != nullptr) {
        wxString tobar = pConfig->get(wxString("aux"), wxString("tobar"));
        if (!tobar.empty()) preset = tobar.Left(31);
    }
    return preset;
}

void applyParamCheck(ParamDialog* dialog, QR_LANG* pLang, const ParamCheck& check,
                     wxString* result) {
    *result = check.result;
    for (const ParamBox& box : check.boxes) {
        dialog->showBox(box.syntax ? ParamDialog::message(pLang, 106) + box.text : box.text);
    }
    if (check.ok()) dialog->finish(PARAM_OK);
}
