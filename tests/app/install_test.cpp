// The installed program: `cmake --install` into a fresh prefix gives the two
// programs, the help, the desktop entry, the icon and the man page; the
// installed programs answer --version without a display; and with the bin
// folder read-only, the settings written at the first close are read at the
// next start from the user's config folder.
#include "platform/Profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <pwd.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Finished {
    int code = -1; // -1: did not start, crashed or ran past its time
    QString out;
    QString err;
};

// Runs program to its end within timeoutMs; a program still running then
// is killed and reported as code -1.
Finished RunTool(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                 int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished result;
    if (!process.waitForStarted(10000)) {
        result.err = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.code = process.exitCode();
    }
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err += QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An environment without any display, as on a server or in CI.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

class InstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // Another user must reach the prefix (see RunAsUser).
        ASSERT_EQ(::chmod(root.path().toLocal8Bit().constData(), 0755), 0);
        prefix = root.filePath(QStringLiteral("P"));
        const Finished install =
            RunTool(QStringLiteral(KALVOX_CMAKE),
                    {QStringLiteral("--install"), QStringLiteral(KALVOX_BUILD_DIR), QStringLiteral("--prefix"), prefix});
        ASSERT_EQ(install.code, 0) << install.out.toStdString() << install.err.toStdString();
    }

    QString Installed(const char* relative) const { return prefix + QLatin1Char('/') + QLatin1String(relative); }

    QTemporaryDir root;
    QString prefix;
};

TEST_F(InstallTest, Install_GivesProgramsHelpDesktopEntryIconAndManPage)
{
    for (const char* program : {"bin/kalvox", "bin/kalvox-cli"}) {
        const QFileInfo info(Installed(program));
        EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
    }
    // The help is the program's own, in the data folder, not beside the programs.
    EXPECT_TRUE(ReadText(Installed("share/kalvox/kalvox11.hlp")).contains(QStringLiteral("name=\"ctx2\"")));
    EXPECT_FALSE(QFileInfo::exists(Installed("bin/kalvox11.hlp")));

    const QString entry = Installed("share/applications/kalvox.desktop");
    const QString text = ReadText(entry);
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Kalvox\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nComment[de]="))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nCategories=AudioVideo;Audio;Engineering;\n"))) << text.toStdString();
    // Started from the menu, it runs the program of this prefix.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") + Installed("bin/kalvox") + QLatin1Char('\n')))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=kalvox\n"))) << text.toStdString();
    const Finished validate = RunTool(QStringLiteral("desktop-file-validate"), {entry});
    EXPECT_EQ(validate.code, 0) << "desktop-file-validate (package desktop-file-utils, installed by scripts/setup): "
                                << validate.err.toStdString();
    EXPECT_EQ(validate.out + validate.err, QString()) << "warnings and hints count too";

    // The icon the entry names, as a well-formed SVG.
    QFile icon(Installed("share/icons/hicolor/scalable/apps/kalvox.svg"));
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    QXmlStreamReader svg(&icon);
    ASSERT_TRUE(svg.readNextStartElement());
    EXPECT_EQ(svg.name(), QStringLiteral("svg"));
    while (!svg.atEnd())
        svg.readNext();
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();

    // The man page names every command and the two options.
    const QString page = ReadText(Installed("share/man/man1/kalvox-cli.1"));
    EXPECT_TRUE(page.startsWith(QStringLiteral(".TH KALVOX-CLI 1 "))) << page.left(80).toStdString();
    for (const char* word : {"spectrum", "record", "sweep", "scope", "distortion", "devices", "\\-\\-help",
                             "\\-\\-version"})
        EXPECT_TRUE(page.contains(QLatin1String(word))) << word;
}

// The uninstall target's script on the manifest of this test's install
// (copied at once: the other install tests write the same build's manifest
// for their own prefixes).
TEST_F(InstallTest, Uninstall_RemovesEveryInstalledFile_AndTheProgramsDataFolder)
{
    const QString manifest = root.filePath(QStringLiteral("install_manifest.txt"));
    QStringList files;
    for (int attempt = 0; attempt < 5; ++attempt) {
        QFile::remove(manifest);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KALVOX_BUILD_DIR "/install_manifest.txt"), manifest));
        files = ReadText(manifest).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!files.isEmpty() && std::all_of(files.begin(), files.end(), [this](const QString& f) {
                return f.startsWith(prefix + QLatin1Char('/'));
            }))
            break;
        files.clear();
        const Finished again = RunTool(QStringLiteral(KALVOX_CMAKE), {QStringLiteral("--install"),
                                                                       QStringLiteral(KALVOX_BUILD_DIR),
                                                                       QStringLiteral("--prefix"), prefix});
        ASSERT_EQ(again.code, 0) << again.err.toStdString();
    }
    ASSERT_FALSE(files.isEmpty()) << "the manifest never held this test's prefix alone";
    for (const char* expected : {"bin/kalvox", "bin/kalvox-cli", "share/kalvox/kalvox11.hlp",
                                 "share/applications/kalvox.desktop", "share/man/man1/kalvox-cli.1",
                                 "share/icons/hicolor/scalable/apps/kalvox.svg"})
        EXPECT_TRUE(files.contains(Installed(expected))) << expected;

    const QStringList arguments = {QStringLiteral("-DMANIFEST=") + manifest, QStringLiteral("-P"),
                                   QStringLiteral(KALVOX_UNINSTALL_SCRIPT)};
    const Finished uninstall = RunTool(QStringLiteral(KALVOX_CMAKE), arguments);
    ASSERT_EQ(uninstall.code, 0) << uninstall.out.toStdString() << uninstall.err.toStdString();
    for (const QString& file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Installed("share/kalvox")));
    // Folders others share stay, empty or not.
    EXPECT_TRUE(QFileInfo(Installed("share/man/man1")).isDir());

    // A second run finds everything gone and still succeeds; no manifest fails.
    EXPECT_EQ(RunTool(QStringLiteral(KALVOX_CMAKE), arguments).code, 0);
    const Finished none = RunTool(QStringLiteral(KALVOX_CMAKE),
                                  {QStringLiteral("-DMANIFEST=") + root.filePath(QStringLiteral("missing.txt")),
                                   QStringLiteral("-P"), QStringLiteral(KALVOX_UNINSTALL_SCRIPT)});
    EXPECT_NE(none.code, 0);
    EXPECT_TRUE(none.err.contains(QStringLiteral("Nothing to uninstall"))) << none.err.toStdString();
}

TEST_F(InstallTest, InstalledPrograms_PrintVersion_WithoutDisplay)
{
    const Finished gui = RunTool(Installed("bin/kalvox"), {QStringLiteral("--version")}, WithoutDisplay());
    const Finished cli = RunTool(Installed("bin/kalvox-cli"), {QStringLiteral("--version")}, WithoutDisplay());
    EXPECT_EQ(gui.code, 0) << gui.err.toStdString();
    EXPECT_EQ(cli.code, 0) << cli.err.toStdString();
    EXPECT_TRUE(gui.out.startsWith(QStringLiteral("Kalvox 1.2d (git "))) << gui.out.toStdString();
    EXPECT_TRUE(gui.out.endsWith(QStringLiteral(")\n"))) << gui.out.toStdString();
    EXPECT_EQ(gui.out.count(QLatin1Char('\n')), 1) << gui.out.toStdString();
    EXPECT_EQ(cli.out, gui.out);
    EXPECT_EQ(gui.err, QString());
}

// The installed program on a private X server, run by a user who cannot
// write its bin folder, closed through its menu "Datei" / "Beenden" as a
// user closes it.
class InstalledProgramTest : public InstallTest {
protected:
    void SetUp() override
    {
        InstallTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* tool : {"Xvfb", "xdotool"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                << tool << " is missing: scripts/setup installs it";
        ASSERT_EQ(::chmod(Installed("bin").toLocal8Bit().constData(), 0555), 0);
        config = root.filePath(QStringLiteral("config"));
        home = root.filePath(QStringLiteral("home"));
        runtime = root.filePath(QStringLiteral("runtime"));
        for (const QString& folder : {config, home, runtime}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(folder.toLocal8Bit().constData(), 0700), 0);
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(folder.toLocal8Bit().constData(), OtherUser().pw_uid, OtherUser().pw_gid), 0);
            }
        }
        StartDisplay();
    }

    void TearDown() override
    {
        if (xserver.state() != QProcess::NotRunning) {
            xserver.terminate();
            if (!xserver.waitForFinished(5000)) {
                xserver.kill();
                xserver.waitForFinished(5000);
            }
        }
        ::chmod(Installed("bin").toLocal8Bit().constData(), 0755);
    }

    // Root may write anywhere, so as root the program runs as "nobody",
    // for whom the read-only bin folder is what it is for any user.
    static const passwd& OtherUser()
    {
        static const passwd nobody = [] {
            const passwd* entry = ::getpwnam("nobody");
            passwd copy{};
            copy.pw_uid = entry != nullptr ? entry->pw_uid : 65534;
            copy.pw_gid = entry != nullptr ? entry->pw_gid : 65534;
            return copy;
        }();
        return nobody;
    }

    // Xvfb's own search (-displayfd alone) starts at :0, the desktop's
    // display where there is one and the first a desktop takes where there
    // is none. So the test asks for numbers of its own, far from the
    // desktop's, spread by the process id so that parallel runs rarely try
    // the same; a taken number makes Xvfb end at once, a free one makes it
    // name the number on stdout once it listens. -noreset: by default the
    // server resets when its last client leaves, and a client connecting
    // meanwhile is turned away ("could not connect to display"); the
    // xdotool searches come and go while the program is still starting.
    void StartDisplay()
    {
        const int first = 300 + static_cast<int>(::getpid() % 500) * 8;
        for (int number = first; number < first + 64; ++number) {
            xserver.start(QStringLiteral("Xvfb"),
                          {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                           QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            ASSERT_TRUE(xserver.waitForStarted(10000)) << xserver.errorString().toStdString();
            QByteArray named;
            // Up to 30 s for the server to listen: a loaded machine is slow.
            for (int i = 0; i < 300 && !named.contains('\n') && xserver.state() == QProcess::Running; ++i) {
                xserver.waitForReadyRead(100);
                named += xserver.readAllStandardOutput();
            }
            named += xserver.readAllStandardOutput();
            if (named.contains('\n')) {
                ASSERT_EQ(named.trimmed().toInt(), number);
                display = QStringLiteral(":%1").arg(number);
                return;
            }
            if (xserver.state() != QProcess::NotRunning) {
                xserver.kill();
                xserver.waitForFinished(5000);
            }
        }
        FAIL() << "Xvfb found no free display from :" << first << " on";
    }

    QProcessEnvironment ProgramEnvironment() const
    {
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // No sound server: device 0 is the loopback card, and nothing of the
        // machine's own sound settings is touched.
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + root.filePath(QStringLiteral("none")));
        return environment;
    }

    QProcessEnvironment ToolEnvironment() const
    {
        QProcessEnvironment environment = WithoutDisplay();
        environment.insert(QStringLiteral("DISPLAY"), display);
        return environment;
    }

    // The id of the main window, empty when it is not shown within 20 s.
    QString WaitForMainWindow() const
    {
        for (int i = 0; i < 200; ++i) {
            const Finished search = RunTool(QStringLiteral("xdotool"),
                                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("^Kalvox V 1.2d$")},
                                            ToolEnvironment(), 5000);
            if (search.code == 0 && !search.out.trimmed().isEmpty())
                return search.out.trimmed().section(QLatin1Char('\n'), 0, 0);
            QThread::msleep(100);
        }
        return QString();
    }

    // Starts the installed program, waits for its main window and closes it
    // through "&Datei" / "&Beenden"; the program's exit code, -1 when it did
    // not start or end in time.
    int RunAndClose()
    {
        QProcess program;
        program.setProcessEnvironment(ProgramEnvironment());
        if (::geteuid() == 0) {
            program.start(QStringLiteral("setpriv"),
                          {QStringLiteral("--reuid=%1").arg(OtherUser().pw_uid),
                           QStringLiteral("--regid=%1").arg(OtherUser().pw_gid), QStringLiteral("--clear-groups"),
                           QStringLiteral("--"), Installed("bin/kalvox")});
        } else {
            program.start(Installed("bin/kalvox"), {});
        }
        if (!program.waitForStarted(10000))
            return -1;
        const QString window = WaitForMainWindow();
        // A window manager would give the focus; here the keys need it set.
        for (int attempt = 0; !window.isEmpty() && attempt < 5; ++attempt) {
            RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window},
                    ToolEnvironment(), 5000);
            RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+d")}, ToolEnvironment(), 5000);
            QThread::msleep(300);
            RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("b")}, ToolEnvironment(), 5000);
            if (program.waitForFinished(4000))
                break;
        }
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
            ADD_FAILURE() << "the program did not close through its menu; stderr: "
                          << program.readAllStandardError().toStdString();
            return -1;
        }
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    std::string Setting(const char* section, const char* key) const
    {
        return GetPrivateProfileString(section, key, "<missing>", 300, SettingsPath());
    }
    std::string SettingsPath() const { return (config + QStringLiteral("/kalvox/kalvox1.cfg")).toStdString(); }

    QProcess xserver;
    QString display;
    QString config;
    QString home;
    QString runtime;
};

TEST_F(InstalledProgramTest, Settings_SurviveRestart_InConfigFolder_WhenBinFolderReadOnly)
{
    ASSERT_EQ(RunAndClose(), 0);
    // Every section's owner wrote there: the main window, the sound layer,
    // the generator and the diagram. (A read waits for the writer the close
    // leaves behind.)
    for (const auto& [section, key] : {std::pair{"MAIN", "LEFT"}, std::pair{"SDSOUND", "Kalvox_Loopback_Indb"},
                                       std::pair{"GEN", "FGEN"}, std::pair{"DIAGPRIV", "XLOG"}})
        EXPECT_NE(Setting(section, key), "<missing>") << "the first close writes [" << section << "] " << key
                                                      << " into the config folder";
    EXPECT_FALSE(QFileInfo::exists(Installed("bin/kalvox1.cfg")));

    // What the user changed in the first run, as the file holds it.
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "LEFT", "321", SettingsPath()));
    ASSERT_TRUE(WritePrivateProfileString("MAIN", "TOP", "234", SettingsPath()));
    ASSERT_TRUE(WritePrivateProfileString("GEN", "FGEN", "1234", SettingsPath()));
    ASSERT_TRUE(WritePrivateProfileString("SDSOUND", "Kalvox_Loopback_Indb", "8", SettingsPath()));

    // The second run reads them and, closing, writes them back unchanged;
    // had it not found the file, it would write its defaults.
    ASSERT_EQ(RunAndClose(), 0);
    EXPECT_EQ(Setting("MAIN", "LEFT"), "321");
    EXPECT_EQ(Setting("MAIN", "TOP"), "234");
    EXPECT_EQ(Setting("GEN", "FGEN"), "1234");
    EXPECT_EQ(Setting("SDSOUND", "Kalvox_Loopback_Indb"), "8");
    EXPECT_FALSE(QFileInfo::exists(Installed("bin/kalvox1.cfg")));
}

// A portable copy on read-only media: the settings beside it are read while
// the config folder holds none, and the first close writes them, with what
// the run changed and what it does not know, into the config folder.
TEST_F(InstalledProgramTest, Settings_BesideAReadOnlyCopy_AreRead_AndWrittenToTheConfigFolder)
{
    const QString beside = Installed("bin/kalvox1.cfg");
    const QByteArray portable = "[MAIN]\nLEFT=321\nTOP=234\n\n[GEN]\nFGEN=1234\n\n"
                                "[SDSOUND]\nKalvox_Loopback_Outdb=32\n\n[NOTES]\nmine=kept\n";
    ASSERT_EQ(::chmod(Installed("bin").toLocal8Bit().constData(), 0755), 0);
    {
        QFile file(beside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(portable);
    }
    ASSERT_EQ(::chmod(Installed("bin").toLocal8Bit().constData(), 0555), 0);

    ASSERT_EQ(RunAndClose(), 0);
    EXPECT_EQ(Setting("MAIN", "LEFT"), "321");
    EXPECT_EQ(Setting("MAIN", "TOP"), "234");
    EXPECT_EQ(Setting("GEN", "FGEN"), "1234");
    EXPECT_EQ(Setting("SDSOUND", "Kalvox_Loopback_Outdb"), "32");
    EXPECT_EQ(Setting("NOTES", "mine"), "kept");
    EXPECT_NE(Setting("DIAGPRIV", "XLOG"), "<missing>");
    QFile file(beside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), portable) << "the copy's own file is left as it was";
}

// A first start without any settings file plays 16 bits, and the first close
// says so in the file.
TEST_F(InstalledProgramTest, FirstStart_WithoutSettingsFile_Plays16Bits)
{
    ASSERT_EQ(RunAndClose(), 0);
    EXPECT_EQ(Setting("SDSOUND", "Kalvox_Loopback_Outdb"), "16");
    EXPECT_EQ(Setting("SDSOUND", "Kalvox_Loopback_Indb"), "16");
}

} // namespace
