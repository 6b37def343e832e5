/*
 * Drives the preview command in-process through runPreviewCommand, with its output and error
 * streams captured into strings, and checks its exit codes: 2 with a usage message for malformed
 * arguments, 1 when the job cannot be read or the picture cannot be written, and 0 otherwise.
 * Before each test the fixture writes the short test page to a job file in a temporary directory.
 * One test overwrites that file with a job holding a command the preview cannot draw and one left
 * unfinished.
 */
#include "preview/preview_command.h"
#include "preview_test_support.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// The exit code of one run, and everything the command wrote to each stream.
struct ToolRun {
    int code;
    QString out;
    QString err;
};

ToolRun preview(const QStringList &arguments)
{
    ToolRun run;
    // Both streams write into the ToolRun strings, so what the command printed can be compared
    // after it returns.
    QTextStream out(&run.out), err(&run.err);
    run.code = runPreviewCommand(arguments, out, err);
    return run;
}

class PreviewCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before it can run against a missing job file.
        ASSERT_TRUE(dir.isValid());
        jobPath = dir.filePath(QStringLiteral("job.bin"));
        QFile file(jobPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(shortTestPage());
    }
    QTemporaryDir dir;
    QString jobPath;
};

TEST_F(PreviewCommand, BadArgumentsGiveUsageAndExitCode2)
{
    // Each row breaks one rule: no job, a job with no output chosen, --png with no path or an
    // empty one, an unknown option, or two jobs.
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("--text")},
        {jobPath},
        {jobPath, QStringLiteral("--png")},
        {jobPath, QStringLiteral("--png=")},
        {jobPath, QStringLiteral("--text"), QStringLiteral("--colour")},
        {jobPath, jobPath, QStringLiteral("--text")},
    };
    for (const QStringList &arguments : cases) {
        const ToolRun run = preview(arguments);
        EXPECT_EQ(run.code, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("usage: zorvi-preview"))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST_F(PreviewCommand, UnreadableJobOrUnwritablePictureExitCode1)
{
    ToolRun run = preview({dir.filePath(QStringLiteral("absent.bin")), QStringLiteral("--text")});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot read")));

    // A directory that does not exist makes the picture unwritable even though the job itself
    // reads fine.
    run = preview({jobPath, QStringLiteral("--png"), dir.filePath(QStringLiteral("no/such/dir/out.png"))});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot write")));
}

TEST_F(PreviewCommand, WritesTextAndPicture)
{
    const QString png = dir.filePath(QStringLiteral("out.png"));
    const ToolRun run = preview({jobPath, QStringLiteral("--text"), QStringLiteral("--png"), png});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // Lines are centred on 48 columns, rounding down: the spaced title has 17 characters, so (48 -
    // 17) / 2 gives 15 spaces, and the 21-character line gets (48 - 21) / 2 = 13.
    EXPECT_TRUE(run.out.startsWith(spaces(15) + "Z O R V I   P O S\n" + spaces(13) + "Test Print Successful\n"));
    EXPECT_TRUE(run.out.endsWith(kFullCut + "\n"));
    EXPECT_EQ(QImage(png).width(), 576);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST_F(PreviewCommand, ReportsCommandsItCouldNotDraw)
{
    QFile file(jobPath);
    // Truncate replaces the fixture's page, and close() flushes the new bytes before the command
    // opens the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(job({0x1B, 't', 2, "A\n", 0x1B}));
    file.close();
    const ToolRun run = preview({jobPath, QStringLiteral("--text")});
    EXPECT_EQ(run.code, 0);
    // The three-byte command it cannot draw appears in hex in brackets, the text still prints, and
    // the lone trailing byte shows as incomplete; neither changes the exit code of 0.
    EXPECT_EQ(run.out, QStringLiteral("[?1B 74 02]A\n[incomplete 1B]\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("1 command(s) not drawn")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("job ends inside a command")));
}

} // namespace
