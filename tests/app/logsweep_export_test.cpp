// "E&xportieren..." of a log sweep shown on the diagram, through the whole
// program on the loopback card: the response as csv and frd (the rows of
// kalvox-cli logsweep), the harmonics as csv, the impulse response as a WAV
// file of 32-bit floats; without a log sweep shown, the harmonics and the
// impulse response are refused and csv stays the diagram's.
#include "MainWindowTest.h"

#include "app/Export.h"
#include "app/LogSweepExport.h"
#include "dsp/ToneSynthesis.h"
#include "sweep/LogSweepFiles.h"
#include "sweep/LogSweepPage.h"
#include "sweep/SweepPage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string, so an export that never arrived fails the
// content checks.
QString FileText(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class LogSweepExportTest : public MainWindowTest {
protected:
    void AttachMore() override { form->Generator->SetToneSettings(tone); }

    // Clicks the sweep button and handles events until Running drops or 20 seconds have passed. A
    // timeout is not reported here, so the caller has to ask HasResult() before it uses the
    // result.
    void Measure()
    {
        form->TabbedNotebook1->setCurrentIndex(1);
        QApplication::processEvents();
        form->Settings.Sweep.Log.On = true;
        // 2 to the power of 15 is 32768 frames, the count the frd header is expected to name.
        form->Settings.Sweep.Log.LengthExponent = 15;
        form->Generator->wobbelnBut->click();
        QElapsedTimer clock;
        clock.start();
        while (form->Settings.Sweep.Running && clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        RunEvents(10);
    }

    // The directory belongs to the fixture, so every test starts with an empty one and it is
    // removed at the end.
    QString Path(const char* name) const { return files.filePath(QString::fromLatin1(name)); }

    ToneSettings tone;
    QTemporaryDir files;
};

TEST_F(LogSweepExportTest, ShownLogSweep_ExportsItsResponseHarmonicsAndImpulseResponse)
{
    Measure();
    ASSERT_TRUE(form->Generator->LogSweep().HasResult()) << session.MessageTexts();

    // Only the name tells ExportTo which kind of file is wanted; the four exports below differ in
    // nothing else.
    ASSERT_TRUE(form->ExportTo(Path("r.csv"))) << session.MessageTexts();
    const QStringList csv = FileText(Path("r.csv")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 20 ... 20000 Hz spans log2(1000) = 9.97 octaves, at 48 rows each about 478 rows. The
    // assertion also guards the fixed indices below.
    ASSERT_GT(csv.size(), 400);
    EXPECT_EQ(csv[0], QStringLiteral("frequency_hz,level_db,phase_deg,group_delay_ms"));
    EXPECT_TRUE(csv[1].startsWith(QStringLiteral("20.000,"))) << csv[1].toStdString();
    // One row every 1/48 octave: the 49th is at 40 Hz.
    EXPECT_TRUE(csv[49].startsWith(QStringLiteral("40.000,"))) << csv[49].toStdString();

    ASSERT_TRUE(form->ExportTo(Path("r.frd")));
    const QString frd = FileText(Path("r.frd"));
    EXPECT_TRUE(frd.startsWith(QStringLiteral("* KALVOX1 Gleitsinus "))) << frd.left(200).toStdString();
    EXPECT_TRUE(frd.contains(QStringLiteral("* sweep: 32768 frames, 20 ... 20000 Hz, level -10 dBFS, 1 repeat, "
                                            "reference: left input")))
        << frd.left(600).toStdString();
    // The line break in front ties the match to the start of a data row.
    EXPECT_TRUE(frd.contains(QStringLiteral("\n20.000 ")));

    ASSERT_TRUE(form->ExportTo(Path("h.klirr.csv")));
    const QStringList harmonics = FileText(Path("h.klirr.csv")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(harmonics[0], QStringLiteral("frequency_hz,h2_db,h3_db,h4_db,h5_db,thd_db"));
    // Both files share one frequency grid, header line included.
    EXPECT_EQ(harmonics.size(), csv.size());

    ASSERT_TRUE(form->ExportTo(Path("ir.wav")));
    SF_INFO info{};
    SNDFILE* wave = sf_open(Path("ir.wav").toLocal8Bit().constData(), SFM_READ, &info);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // With one channel a frame is one float.
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    EXPECT_EQ(sf_readf_float(wave, samples.data(), info.frames), info.frames);
    sf_close(wave);
    // The file starts 10 ms before time zero: the RC's peak is there.
    std::size_t peak = 0;
    for (std::size_t n = 0; n < samples.size(); ++n)
        if (std::fabs(samples[n]) > std::fabs(samples[peak]))
            peak = n;
    // 10 ms at 44100 Hz are 441 frames.
    EXPECT_NEAR(static_cast<double>(peak), 441.0, 2.0);
    // The samples are compared exactly, which works because 32-bit floats are stored without
    // rounding.
    EXPECT_EQ(samples, ImpulseFileSamples(form->Generator->LogSweep().Result()->measurement));
    EXPECT_TRUE(session.messages.empty()) << session.MessageTexts();
}

TEST_F(LogSweepExportTest, WithoutALogSweepShown_HarmonicsAndImpulseAreRefused_AndCsvIsTheDiagrams)
{
    for (const char* name : {"h.klirr.csv", "ir.wav"}) {
        SCOPED_TRACE(name);
        // Emptied for each name, so that the one message expected below belongs to this export.
        session.messages.clear();
        EXPECT_FALSE(form->ExportTo(Path(name)));
        ASSERT_EQ(session.messages.size(), 1U);
        EXPECT_TRUE(session.messages[0].text.contains(QStringLiteral("Keine Gleitsinus-Messung im Diagramm")))
            << session.MessageTexts();
        EXPECT_FALSE(QFile::exists(Path(name)));
    }
    session.messages.clear();
    EXPECT_TRUE(form->ExportTo(Path("d.csv")));
    EXPECT_TRUE(FileText(Path("d.csv")).startsWith(QStringLiteral("frequency_hz,curve1")));
}

} // namespace

TEST(FloatWaveBytes, ReadsBackAsTheSamples_AtTheRate)
{
    // -1.25 lies beyond full scale and 3.0e-7 far below a 16-bit step (1/32768 = 3.1e-5), so
    // clipping or an integer format would show.
    const std::vector<float> samples = {0.0F, 0.5F, -1.25F, 3.0e-7F, 1.0F};
    const QByteArray bytes = FloatWaveBytes(samples, 96000);
    ASSERT_FALSE(bytes.isEmpty());
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t.wav"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes before libsndfile opens the file.
    file.close();
    SF_INFO info{};
    SNDFILE* wave = sf_open(name.toLocal8Bit().constData(), SFM_READ, &info);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(info.samplerate, 96000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // One place more than there are samples: a read that still returns 5 shows that no sixth frame
    // follows. The spare place is dropped before the comparison.
    std::vector<float> back(samples.size() + 1);
    EXPECT_EQ(sf_readf_float(wave, back.data(), static_cast<sf_count_t>(back.size())),
              static_cast<sf_count_t>(samples.size()));
    back.pop_back();
    EXPECT_EQ(back, samples);
    sf_close(wave);
}
