/*
 * Checks that ShellOptions::parse reads the kiosk, version and autostart options and turns an
 * unknown option or a bad autostart value into an error text. It also checks that the version
 * report has the program version, the Qt, GTK and WebKitGTK versions and the build settings. Each
 * parse case is a table row giving the arguments and the fields expected back.
 */
#include "app/session/shell_options.h"
#include "app/session/version_report.h"

#include <gtest/gtest.h>

using namespace zorvi;

TEST(ShellOptions, ReadsEachOptionAndRefusesWhatItDoesNotKnow)
{
    struct Case {
        QStringList arguments;
        bool kiosk;
        bool version;
        std::optional<bool> autostart;
        QString error;
    };
    const Case cases[] = {
        {{}, false, false, {}, {}},
        {{"--kiosk"}, true, false, {}, {}},
        {{"--version"}, false, true, {}, {}},
        {{"--autostart", "on"}, false, false, true, {}},
        {{"--autostart", "off"}, false, false, false, {}},
        {{"--autostart"}, false, false, {}, "--autostart takes on or off"},
        {{"--autostart", "yes"}, false, false, {}, "--autostart takes on or off"},
        {{"--full-screen"}, false, false, {}, "unknown option: --full-screen"},
    };
    for (const Case &c : cases) {
        // Labels any failure inside this iteration with the case's arguments, e.g. "--autostart
        // yes", so the failing row can be told apart.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The program name is put first, as on a command line, so each case lists only the options
        // after it.
        const ShellOptions options = ShellOptions::parse(QStringList{"zorvi-pos"} + c.arguments);
        EXPECT_EQ(options.kiosk, c.kiosk);
        EXPECT_EQ(options.version, c.version);
        EXPECT_EQ(options.autostart, c.autostart);
        EXPECT_EQ(options.error, c.error);
    }
}

TEST(ShellOptions, VersionReportNamesTheLibrariesAndTheBuildSettings)
{
    const QStringList lines = versionReport().split('\n', Qt::SkipEmptyParts);
    // A hard assert, so the indexes 0 to 5 below stay in range; on failure the whole report is
    // printed.
    ASSERT_EQ(lines.size(), 9) << versionReport().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("zorvi-pos ") + ZORVI_VERSION);
    EXPECT_TRUE(lines[1].startsWith("Qt 6.")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("GTK 4.")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("WebKitGTK 2.")) << lines[3].toStdString();
    EXPECT_EQ(lines[4], QStringLiteral("start address: ") + ZORVI_INITIAL_URL);
    EXPECT_TRUE(lines[5].startsWith("service domain: ")) << lines[5].toStdString();
}
