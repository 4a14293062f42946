// The program's two options, answered before any window: the same text and
// exit 0 with a display and without one.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Runs the built program as a child process for each option under each display setting and checks
// its exit code and both output streams. RunProgram gathers these into a Finished, whose code
// stays -1 if the program did not finish. The tests walk Displays, which pairs a trace name with
// the function that builds the child's environment.
struct Finished {
    int code = -1;
    QString out;
    QString err;
};

Finished RunProgram(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KALVOX_PATH), arguments);
    Finished finished;
    // A program that opened its window instead would never end by itself.
    if (!process.waitForFinished(20000)) {
        // The wait after the kill lets the child end before process is destroyed. The result goes
        // back with code -1 and empty texts, so a test that expects 0 fails.
        process.kill();
        process.waitForFinished();
        return finished;
    }
    // Adding 128 keeps a crash apart from a normal end: even a crash reported as 0 comes back as
    // 128.
    if (process.exitStatus() == QProcess::NormalExit)
        finished.code = process.exitCode();
    else
        finished.code = 128 + process.exitCode();
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, because a value inherited from the test run, such as offscreen,
    // would let Qt start without a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    return environment;
}

QProcessEnvironment WithDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform needs no display server, so this case also runs on a machine without
    // a screen.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

struct DisplayCase {
    const char* name;
    QProcessEnvironment (*environment)();
};

const DisplayCase Displays[] = {{"without a display", WithoutDisplay}, {"with a display", WithDisplay}};

TEST(ProgramOptions, Help_PrintsTheUsageAndExits0_WithAndWithoutDisplay)
{
    for (const DisplayCase& c : Displays) {
        SCOPED_TRACE(c.name);
        for (const char* option : {"--help", "-h"}) {
            const Finished help = RunProgram({QLatin1String(option)}, c.environment());
            EXPECT_EQ(help.code, 0) << option << ": " << help.err.toStdString();
            EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: kalvox [--help | --version]\n")))
                << option << ": " << help.out.toStdString();
            EXPECT_TRUE(help.out.contains(QStringLiteral("  --version  "))) << help.out.toStdString();
            EXPECT_TRUE(help.out.contains(QStringLiteral("kalvox-cli --help"))) << help.out.toStdString();
            EXPECT_EQ(help.err, QString()) << option;
        }
    }
}

TEST(ProgramOptions, Version_PrintsOneLineAndExits0_WithAndWithoutDisplay)
{
    for (const DisplayCase& c : Displays) {
        SCOPED_TRACE(c.name);
        const Finished version = RunProgram({QStringLiteral("--version")}, c.environment());
        EXPECT_EQ(version.code, 0) << version.err.toStdString();
        EXPECT_TRUE(version.out.startsWith(QStringLiteral("Kalvox "))) << version.out.toStdString();
        // Exactly one line feed: a second line fails, and so does a missing line end.
        EXPECT_EQ(version.out.count(QLatin1Char('\n')), 1) << version.out.toStdString();
    }
}

} // namespace
