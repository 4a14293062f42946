/*
 * Finds the text of a result code by a linear search in the table of its direction and cuts it to
 * the caller's buffer size. A code without an entry gets a sentence built around its number, which
 * goes through the same cut. The tables are compile-time constants, so lookups share no changing
 * state.
 */
#include "platform/wave/WaveErrorTexts.h"

#include <array>
#include <string_view>

namespace {

// The view points into a string literal, which lives as long as the program; Lookup copies it
// before cutting.
struct CodeText {
    MMRESULT code;
    std::string_view text;
};

// The array's size is deduced and Lookup takes it as a template parameter, so a new row needs no
// count changed. Row order doesn't matter as long as each code appears once.
constexpr std::array InTexts{
    CodeText{MMSYSERR_NOERROR, "Kein Fehler."},
    CodeText{MMSYSERR_ERROR, "Unbekannter Fehler des Wave-Eingabegeräts."},
    CodeText{MMSYSERR_BADDEVICEID, "Die Nummer des Wave-Eingabegeräts ist ungültig."},
    CodeText{MMSYSERR_ALLOCATED, "Das Wave-Eingabegerät wird bereits benutzt."},
    CodeText{MMSYSERR_INVALHANDLE, "Das Handle des Wave-Eingabegeräts ist ungültig."},
    CodeText{MMSYSERR_NODRIVER, "Für das Wave-Eingabegerät ist kein Treiber vorhanden."},
    CodeText{MMSYSERR_NOMEM, "Nicht genügend Speicher für die Aufnahme."},
    CodeText{MMSYSERR_NOTSUPPORTED, "Das Wave-Eingabegerät unterstützt diese Funktion nicht."},
    CodeText{MMSYSERR_INVALPARAM, "Der Aufnahme wurde ein ungültiger Parameter übergeben."},
    CodeText{WAVERR_BADFORMAT, "Das Wave-Format wird vom Gerät nicht unterstützt."},
    CodeText{WAVERR_STILLPLAYING, "Das Wave-Eingabegerät nimmt noch auf."},
    CodeText{WAVERR_UNPREPARED, "Der Aufnahmepuffer wurde nicht vorbereitet."},
    CodeText{WAVERR_NOTANSWERING, "Das Wave-Eingabegerät antwortet nicht mehr."},
};

// Holds the same codes as InTexts. A code added to one table alone would be reported as unknown in
// the other direction.
constexpr std::array OutTexts{
    CodeText{MMSYSERR_NOERROR, "Kein Fehler."},
    CodeText{MMSYSERR_ERROR, "Unbekannter Fehler des Wave-Ausgabegeräts."},
    CodeText{MMSYSERR_BADDEVICEID, "Die Nummer des Wave-Ausgabegeräts ist ungültig."},
    CodeText{MMSYSERR_ALLOCATED, "Das Wave-Ausgabegerät wird bereits benutzt."},
    CodeText{MMSYSERR_INVALHANDLE, "Das Handle des Wave-Ausgabegeräts ist ungültig."},
    CodeText{MMSYSERR_NODRIVER, "Für das Wave-Ausgabegerät ist kein Treiber vorhanden."},
    CodeText{MMSYSERR_NOMEM, "Nicht genügend Speicher für die Wiedergabe."},
    CodeText{MMSYSERR_NOTSUPPORTED, "Das Wave-Ausgabegerät unterstützt diese Funktion nicht."},
    CodeText{MMSYSERR_INVALPARAM, "Der Wiedergabe wurde ein ungültiger Parameter übergeben."},
    CodeText{WAVERR_BADFORMAT, "Das Wave-Format wird vom Gerät nicht unterstützt."},
    CodeText{WAVERR_STILLPLAYING, "Das Wave-Ausgabegerät spielt noch."},
    CodeText{WAVERR_UNPREPARED, "Der Wiedergabepuffer wurde nicht vorbereitet."},
    CodeText{WAVERR_NOTANSWERING, "Das Wave-Ausgabegerät antwortet nicht mehr."},
};

template <std::size_t N>
std::string Lookup(const std::array<CodeText, N>& table, MMRESULT code, std::size_t size)
{
    for (const auto& entry : table) {
        if (entry.code == code)
            return CutErrorText(std::string(entry.text), size);
    }
    return CutErrorText("Unbekannter Fehlercode " + std::to_string(code) + ".", size);
}

} // namespace

std::string CutErrorText(std::string text, std::size_t size)
{
    if (size == 0)
        return {};
    // One byte of size is left for the caller's terminating zero. The check that follows also
    // guarantees that text[length] exists when the loop reads it. "Für" takes four bytes: size 4
    // keeps "Fü", while size 3 would cut inside the ü and steps back to "F".
    std::size_t length = size - 1;
    if (text.size() <= length)
        return text;
    // Step back over continuation bytes so a cut never leaves half a character.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    text.resize(length);
    return text;
}

std::string WaveInErrorText(MMRESULT code, std::size_t size)
{
    return Lookup(InTexts, code, size);
}

std::string WaveOutErrorText(MMRESULT code, std::size_t size)
{
    return Lookup(OutTexts, code, size);
}
