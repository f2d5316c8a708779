// Parameter-string checks and number-list readers on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/midiutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the format letter, the flag from its low bit and the field index from
    // its low three bits; the rest is the text. For a first byte of 5, that is the character with
    // code 5, flag 1, field 5, and 1 for decode_hexNumber.
    const char format[2] = {static_cast<char>(data[0]), '\0'};
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* c = text.c_str();

    wxString ws = wxString::FromUTF8(text.data(), text.size());
    midiUtils::syntaxCheck(ws, format, data[0] & 1);
    for (const char* letter : {"N", "U", "B", "M", "n", "V", "D", "R", "L"})
        midiUtils::syntaxCheck(ws, letter, 0);
    midiUtils::isNumeric(ws);

    int count = midiUtils::getRepeatCount(c);
    // Only the counts and lengths checked here must hold; the other calls must merely return.
    if (count > 255 || count < -3) abort();
    midiUtils::getField(c, data[0] % 8, ',');
    midiUtils::getFieldX(c, data[0] % 8, ':');
    midiUtils::basename(c);
    midiUtils::extension(c);
    midiUtils::bitMaskFromString(c, data[0] & 1);
    std::unique_ptr<unsigned char[]> bytes(midiUtils::bytesFromList(c));
    if (bytes[midiUtils::BYTES_FROM_LIST_SIZE - 1] != 0) abort();
    std::unique_ptr<unsigned char[]> array(midiUtils::byteArrayFromString(c, 1));

    unsigned long value = 0;
    int used = midiUtils::readVarHex(c, &value);
    if (used < 0 || used > 8 || static_cast<size_t>(used) > text.size()) abort();
    // readVar gets the full size with any NULs, whereas the C-string readers stop at the first
    // NUL.
    used = midiUtils::readVar(text.data(), &value, text.size());
    if (used < 0 || static_cast<size_t>(used) > text.size()) abort();
    midiUtils::decode_hexNumber(c, data[0] % 4);

    std::string copy = text;
    midiUtils::cleanBuf(&copy[0]);
    midiUtils::getTonality(wxString::FromUTF8(c), 0);
    return 0;
}
