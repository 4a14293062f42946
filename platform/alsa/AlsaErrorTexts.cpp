#include "platform/alsa/AlsaErrorTexts.h"

#include "platform/wave/WaveErrorTexts.h"

namespace {

// "Aufnahmegerät" or "Wiedergabegerät" completes each text.
std::string Text(MMRESULT code, const std::string& device)
{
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
    case WAVERR_BADFORMAT:
        return "Das ALSA-" + device + " lehnt dieses Format ab (Abtastrate, Kanalzahl oder Bitbreite).";
    default:
        return {};
    }
}

} // namespace

std::string AlsaInErrorText(MMRESULT code, std::size_t size)
{
    const std::string text = Text(code, "Aufnahmegerät");
    return text.empty() ? WaveInErrorText(code, size) : CutErrorText(text, size);
}

std::string AlsaOutErrorText(MMRESULT code, std::size_t size)
{
    const std::string text = Text(code, "Wiedergabegerät");
    return text.empty() ? WaveOutErrorText(code, size) : CutErrorText(text, size);
}
