#pragma once
// The spectrum analyser's settings and run state. The main window owns one
// record for the whole run, the settings file fills it (section "FFT" and
// the level calibration under "VOLUME"), and the analyser page works on it by
// reference. Plain data; GUI thread.
#include <QString>
#include <cstdint>

struct AnalyserSettings {
    float PegFactor = 8.722f;      // dB per natural-log unit of magnitude
    float PegOffset = 9.1f;        // dB added to every level
    std::int32_t FFTPoints = 1024; // FFT size and block length in frames: 512 ... 65536
    std::int32_t SampleRate = 44100; // capture rate in Hz: one of the six rates of the page
    float SpecYMax = 0.0f;         // level axis of the diagram in dB
    float SpecYMin = -110.0f;
    std::int32_t SpecXMax = 22000; // frequency axis of the diagram in Hz
    std::int32_t SpecXMin = 10;
    float SpecYStep = 5.0f;        // step of the diagram's level spin buttons in dB
    int WindowType = 2;            // analysis window 0 ... 8 (2 = "van Hann")
    int RunMode = 1;               // 0 single block ("einzeln"), 1 continuous ("fortlaufend")
    bool RightOn = true;           // the right channel is measured
    bool LeftOn = true;            // the left channel is measured
    bool AnalyserRunning = false;  // a run is in progress
    int Average = 0;               // averaging mode 0 ... 6: off, 4, 16, 64, exp., 256, 1024
    bool PeakHold = false;         // "Spitze halten"
    bool ThdShow = false;          // "Klirrfaktor" "anzeigen"
    int View = 0;                  // "Ansicht": 0 the two spectra, 1 "Übertragung" (right against left)
    int TransferCurve2 = 0;        // curve 2 of "Übertragung": 0 phase in degrees, 1 coherence
    QString SpecComment = QStringLiteral("Kommentar:"); // diagram title on this page, <= 255 chars
    bool AnalyserPageSetUp = false; // the diagram was set up by the page and is read back on leave
};

// What the page's activation makes of values a settings file brought: a
// window, FFT size, averaging item, view or curve 2 outside its table
// becomes the default ("van Hann", 1024, off, the spectra, the phase), a level axis that is not ascending 0 ... -110 dB,
// a frequency axis that is not 10 ... 22000 Hz.
void KeepAnalyserSettingsInRange(AnalyserSettings& settings);
