#include "core/config/platform_registration.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorvi;

TEST(PlatformRegistration, AFailingComponentIsReportedAndTheOthersStillRegister)
{
    MemoryLogSink log;
    QStringList registered;
    const int succeeded = registerPlatformComponents(
        {
            {"embedded web view", [&] { registered << "web"; }},
            {"preferences store", [] { throw std::runtime_error("no data directory"); }},
            {"odd thing", [] { throw 42; }},
            {"network information", [&] { registered << "net"; }},
        },
        log);
    EXPECT_EQ(succeeded, 2);
    EXPECT_EQ(registered, (QStringList{"web", "net"}));
    EXPECT_EQ(log.lines(), (QStringList{"Failed to register preferences store: no data directory",
                                        "Failed to register odd thing: unknown error"}));
}
