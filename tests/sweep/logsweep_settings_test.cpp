// The log sweep's settings: the fields of the box "Gleitsinus" in
// "Wobbel-Einstellung", through OK, the settings file's section
// "GLEITSINUS" and back into the dialog; bad values read as defaults.
#include "platform/Profile.h"
#include "platform/ui/RadioGroup.h"
#include "sweep/LogSweepBox.h"
#include "sweep/LogSweepSection.h"
#include "sweep/SweepParams.h"
#include "sweep/Twobbeldlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the log sweep's settings along each path they travel: from the dialog's fields into the
// parameters, from there through the settings file, and back into the dialog. The fixture holds a
// temporary settings file and a dialog that is never shown, both new for each test. Tests of
// single keys write raw text into the section and read it with the same reader the round trip
// uses. Tests at the end need no file: one checks the length's text, the other opens a dialog of
// its own in a real event loop.
class LogSweepSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs without a directory
        // to write in.
        ASSERT_TRUE(directory.isValid());
        file = directory.filePath(QStringLiteral("kalvox1.cfg")).toStdString();
    }

    // The writing document is gone before a second one loads the path, so the result comes from
    // the file and not from memory. The check is EXPECT because ASSERT needs a function returning
    // void.
    LogSweepParams WrittenAndRead(const LogSweepParams& params)
    {
        {
            ProfileDocument document(file);
            WriteLogSweepSection(document, params);
            EXPECT_TRUE(document.Save(file));
        }
        return ReadLogSweepSection(ProfileDocument(file));
    }

    // The file lasts as long as the test, so keys set by earlier calls are still there when a
    // later call reads the section.
    LogSweepParams ReadWith(const char* key, const char* text)
    {
        EXPECT_TRUE(WritePrivateProfileString(LogSweepSectionName, key, text, file));
        return ReadLogSweepSection(ProfileDocument(file));
    }

    // Removes the directory and the settings file in it when the fixture is destroyed.
    QTemporaryDir directory;
    std::string file;
    Twobbeldlg dialog;
};

TEST_F(LogSweepSettingsTest, DialogFields_RoundTripThroughOkTheFileAndTheDialog)
{
    struct Case {
        bool logSweep;
        int lengthIndex; // 0: 2^14 ... 6: 2^20
        // The count is 2 to the power of the index: 3 gives 8 repeats.
        int repeatsIndex;
        bool reference;
        bool gate;
        const char* before;
        const char* after;
        // A position in the list, not the value: 2 gives 3, 4 gives 12, 6 gives 48.
        int smoothIndex;
        int curve2Index;
        // Filled by position: on, length exponent, repeats, reference, gate, milliseconds before
        // and after, smoothing, curve 2.
        LogSweepParams expected;
    };
    const Case cases[] = {
        {true, 2, 0, true, false, "1", "10", 0, 0,
         {true, 16, 1, true, false, 1.0, 10.0, 0, LogSweepCurve2::Phase}},
        {true, 0, 3, false, true, "0.5", "4", 2, 1,
         {true, 14, 8, false, true, 0.5, 4.0, 3, LogSweepCurve2::GroupDelay}},
        {false, 6, 1, true, true, "2.25", "123.5", 6, 2,
         {false, 20, 2, true, true, 2.25, 123.5, 48, LogSweepCurve2::Thd}},
        // A span that does not parse or lies outside 0.1 ... 2000 ms keeps
        // the value it had.
        {true, 3, 2, true, true, "abc", "5000", 4, 0,
         {true, 17, 4, true, true, 1.0, 10.0, 12, LogSweepCurve2::Phase}},
        {true, 1, 0, true, true, "0.05", "-3", 1, 0,
         {true, 15, 1, true, true, 1.0, 10.0, 1, LogSweepCurve2::Phase}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " " + c.after);
        // Fresh parameters undo the case before in the shared dialog. That is why "abc" ends as
        // 1.0 and not as the 2.25 of the previous case.
        SweepParams params;
        dialog.LoadSweepDialog(params);
        dialog.VerfahrenRb->ClickItem(c.logSweep ? 1 : 0);
        LogSweepBox& box = *dialog.GleitsinusBox;
        // The dialog is not on screen, so isVisible would be false for both choices; isVisibleTo
        // asks whether the box would show along with the dialog.
        EXPECT_EQ(box.isVisibleTo(&dialog), c.logSweep);
        box.LengthBox->setCurrentIndex(c.lengthIndex);
        box.RepeatsBox->setCurrentIndex(c.repeatsIndex);
        box.ReferenceBut->setChecked(c.reference);
        box.GateBut->setChecked(c.gate);
        box.EGateBefore->setText(QString::fromLatin1(c.before));
        box.EGateAfter->setText(QString::fromLatin1(c.after));
        box.SmoothBox->setCurrentIndex(c.smoothIndex);
        box.Curve2Box->setCurrentIndex(c.curve2Index);
        dialog.StoreSweepDialog(params);
        EXPECT_EQ(params.Log, c.expected);

        SweepParams read;
        read.Log = WrittenAndRead(params.Log);
        EXPECT_EQ(read.Log, c.expected);

        dialog.LoadSweepDialog(read);
        EXPECT_EQ(dialog.VerfahrenRb->ItemIndex(), c.logSweep ? 1 : 0);
        EXPECT_EQ(box.LengthBox->currentIndex(), c.expected.LengthExponent - 14);
        EXPECT_EQ(box.SmoothBox->currentText().isEmpty(), false);
        // Starts from defaults again, so a value such as 123.5 can only have come out of the
        // dialog's fields.
        SweepParams again;
        dialog.StoreSweepDialog(again);
        EXPECT_EQ(again.Log, c.expected);
    }
}

TEST_F(LogSweepSettingsTest, Gleitsinus_DisablesTheStepsOwnControls_AndStufenBringsThemBack)
{
    SweepParams params;
    dialog.LoadSweepDialog(params);
    // Taken before the first switch; the last check wants exactly this height back, so switching
    // to and fro must not let the dialog grow.
    const int stepsHeight = dialog.height();
    dialog.VerfahrenRb->ClickItem(1);
    EXPECT_FALSE(dialog.Esteps->isEnabled());
    EXPECT_FALSE(dialog.MessungRb->isEnabled());
    EXPECT_FALSE(dialog.Frequenzerzeugung->isEnabled());
    EXPECT_TRUE(dialog.Efrom->isEnabled());
    EXPECT_TRUE(dialog.EPmin->isEnabled());
    // The box takes room of its own under the others.
    EXPECT_GT(dialog.height(), stepsHeight);
    dialog.VerfahrenRb->ClickItem(0);
    EXPECT_TRUE(dialog.Esteps->isEnabled());
    EXPECT_TRUE(dialog.MessungRb->isEnabled());
    EXPECT_EQ(dialog.height(), stepsHeight);
}

TEST_F(LogSweepSettingsTest, SpinButton_KeepsAChoiceInTheBoxThatOkHasNotRead)
{
    SweepParams params;
    params.Log.On = true;
    dialog.LoadSweepDialog(params);
    dialog.GleitsinusBox->SmoothBox->setCurrentIndex(5);
    // Comes between the choice and OK: if the click refilled the box from the parameters, index 5
    // would be lost and the store would not give 24.
    dialog.SpinButton1UpClick();
    dialog.StoreSweepDialog(params);
    EXPECT_EQ(params.Log.Smoothing, 24);
}

TEST_F(LogSweepSettingsTest, BadValues_ReadAsDefaults)
{
    const LogSweepParams defaults;
    struct Case {
        const char* key;
        const char* text;
    };
    // Lengths fail as no power of two (65537) or as outside 2^14 ... 2^20 (8192 is 2^13, 2097152
    // is 2^21). Words must match in case, and numbers may carry no unit.
    const Case cases[] = {
        {"VERFAHREN", "gleitsinus"}, {"VERFAHREN", ""},      {"LENGTH", "65537"}, {"LENGTH", "8192"},
        {"LENGTH", "2097152"},       {"LENGTH", "0x10000"},  {"LENGTH", "-65536"}, {"REPEATS", "3"},
        {"REPEATS", "16"},           {"REPEATS", "2.0"},     {"REFERENCE", "ja"}, {"GATE", "1"},
        {"GATEBEFORE", "nan"},       {"GATEBEFORE", "inf"},  {"GATEBEFORE", "0"}, {"GATEBEFORE", "1e9"},
        {"GATEAFTER", "-10"},        {"GATEAFTER", "10ms"},  {"GATEAFTER", "2000.5"}, {"SMOOTH", "2"},
        {"SMOOTH", "-1"},            {"SMOOTH", "96"},       {"CURVE2", "phase"}, {"CURVE2", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        // Compares the whole struct, so a bad key that disturbs another field fails too. Bad texts
        // of earlier cases stay in the file, which is harmless only while every case reads as a
        // default.
        EXPECT_EQ(ReadWith(c.key, c.text), defaults);
    }
}

TEST_F(LogSweepSettingsTest, GoodValues_ReadAsWritten)
{
    struct Case {
        const char* key;
        const char* text;
        // Looks at one field only, because the good values of earlier cases are still in the file
        // and the whole struct no longer equals the defaults.
        bool (*holds)(const LogSweepParams&);
    };
    // Includes both ends of the ranges: 2^14 and 2^20 frames, 0.1 and 2000 ms.
    const Case cases[] = {
        {"VERFAHREN", "GLEITSINUS", [](const LogSweepParams& p) { return p.On; }},
        {"LENGTH", "16384", [](const LogSweepParams& p) { return p.LengthExponent == 14; }},
        {"LENGTH", "1048576", [](const LogSweepParams& p) { return p.LengthExponent == 20; }},
        {"REPEATS", "8", [](const LogSweepParams& p) { return p.Repeats == 8; }},
        {"REFERENCE", "FALSE", [](const LogSweepParams& p) { return !p.Reference; }},
        {"GATE", "TRUE", [](const LogSweepParams& p) { return p.GateOn; }},
        {"GATEBEFORE", "0.1", [](const LogSweepParams& p) { return p.GateBeforeMs == 0.1; }},
        {"GATEAFTER", "2000", [](const LogSweepParams& p) { return p.GateAfterMs == 2000.0; }},
        {"SMOOTH", "48", [](const LogSweepParams& p) { return p.Smoothing == 48; }},
        {"CURVE2", "GRUPPENLAUFZEIT", [](const LogSweepParams& p) { return p.Curve2 == LogSweepCurve2::GroupDelay; }},
        {"CURVE2", "THD", [](const LogSweepParams& p) { return p.Curve2 == LogSweepCurve2::Thd; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        EXPECT_TRUE(c.holds(ReadWith(c.key, c.text)));
    }
}

TEST(LogSweepLengthText, ShowsSecondsAtTheRate_OrFramesWithoutOne)
{
    // 65536 / 48000 is 1.365 s, shown as 1.37; 2^20 / 44100 is 23.78 s, shown with one decimal.
    EXPECT_EQ(LogSweepLengthText(65536, 48000.0), QStringLiteral("1.37 s"));
    EXPECT_EQ(LogSweepLengthText(1 << 20, 44100.0), QStringLiteral("23.8 s"));
    EXPECT_EQ(LogSweepLengthText(16384, 96000.0), QStringLiteral("0.17 s"));
    // Without a rate there is nothing to divide by, so the frame count itself is the text.
    EXPECT_EQ(LogSweepLengthText(16384, 0.0), QStringLiteral("16384"));
}

} // namespace

namespace {

TEST(LogSweepDialog, OpensWithTheBoxShown_WhenTheLogSweepIsChosen)
{
    Twobbeldlg dialog;
    SweepParams params;
    params.Log.On = true;
    dialog.SetRateHz(48000.0);
    dialog.LoadSweepDialog(params);
    bool shown = false;
    bool boxShown = false;
    // Must be queued before exec, which blocks until the dialog closes. The states are copied out
    // before reject, since a closed dialog is no longer visible.
    QTimer::singleShot(100, &dialog, [&] {
        shown = dialog.isVisible();
        boxShown = dialog.GleitsinusBox->isVisible();
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(boxShown);
}

} // namespace
