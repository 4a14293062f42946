/*
 * Picks the German message for a failure code in steps from special to general. Text first asks
 * Refused for the parameter the device turned down, then tries the general ALSA text of the code.
 * An empty string means "no text of its own" at each step, and the two public functions answer it
 * with the shared wave text.
 */
#include "platform/alsa/AlsaErrorTexts.h"

#include "platform/wave/WaveErrorTexts.h"

namespace {

// What the device refused, for "lehnt ... ab".
std::string Refused(MMRESULT code, AlsaRefusal refused)
{
    // A refusal counts only with the code it belongs to: WAVERR_BADFORMAT with BufferAndPeriod
    // gives an empty string, and the general format text is used.
    if (code == WAVERR_BADFORMAT) {
        switch (refused) {
        case AlsaRefusal::Access: return "dieses Format ab (verschachtelte Frames)";
        case AlsaRefusal::SampleFormat: return "dieses Format ab (Bitbreite)";
        case AlsaRefusal::Channels: return "dieses Format ab (Kanalzahl)";
        case AlsaRefusal::Rate: return "dieses Format ab (Abtastrate)";
        default: return {};
        }
    }
    if (code == MMSYSERR_NOTSUPPORTED) {
        switch (refused) {
        case AlsaRefusal::BufferAndPeriod: return "jede Puffer- und Periodenlänge ab, die es selbst anbietet";
        case AlsaRefusal::SoftwareParameters: return "die Startschwelle und Weckmenge des Datenstroms ab";
        default: return {};
        }
    }
    return {};
}

// "Aufnahmegerät" or "Wiedergabegerät" completes each text.
std::string Text(MMRESULT code, const std::string& device, AlsaRefusal refused)
{
    // WAVERR_BADFORMAT with Rate for the input gives "Das ALSA-Aufnahmegerät lehnt dieses Format
    // ab (Abtastrate)."
    if (const std::string what = Refused(code, refused); !what.empty())
        return "Das ALSA-" + device + " lehnt " + what + ".";
    switch (code) {
    case MMSYSERR_BADDEVICEID:
        return "Dieses ALSA-" + device + " gibt es nicht.";
    case MMSYSERR_ALLOCATED:
        return "Das ALSA-" + device + " ist belegt: ein anderes Programm benutzt es.";
    case MMSYSERR_NODRIVER:
        return "Das ALSA-" + device +
               " ist nicht vorhanden oder nicht mehr erreichbar (Karte entfernt oder Sound-Server beendet).";
    case WAVERR_NOTANSWERING:
        return "Das ALSA-" + device + " antwortet nicht mehr: Sound-Server antwortet nicht (angehalten oder Gerät blockiert).";
    // Reached only when the refusal names no part of the format, so the text lists all three
    // candidates.
    case WAVERR_BADFORMAT:
        return "Das ALSA-" + device + " lehnt dieses Format ab (Abtastrate, Kanalzahl oder Bitbreite).";
    // MMSYSERR_NOTSUPPORTED without a matching refusal also ends here and gets the shared text.
    default:
        return {};
    }
}

} // namespace

std::string AlsaInErrorText(MMRESULT code, std::size_t size, AlsaRefusal refused)
{
    const std::string text = Text(code, "Aufnahmegerät", refused);
    // An ALSA text is cut to the caller's size here; the shared function is handed the size
    // itself.
    return text.empty() ? WaveInErrorText(code, size) : CutErrorText(text, size);
}

std::string AlsaOutErrorText(MMRESULT code, std::size_t size, AlsaRefusal refused)
{
    const std::string text = Text(code, "Wiedergabegerät", refused);
    return text.empty() ? WaveOutErrorText(code, size) : CutErrorText(text, size);
}
