/*
 * Exercises ProviderContainer. Providers are built lazily on first read and then cached, and root
 * overrides replace a provider's value or its factory. A derived provider recomputes when a source
 * it watches changes, and listeners hear only when the derived value itself changes. The global
 * build counters, reset by the fixture before each test, show how often each factory runs.
 */
#include "core/providers/provider_container.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace zorvi;

namespace {

// The counters live outside the providers because the factories are plain lambdas; ProviderFixture
// zeroes them in SetUp.
int sourceBuilds = 0;
int parityBuilds = 0;

const Provider<int> sourceProvider(QStringLiteral("source"), [](ProviderRef<int> &) {
    ++sourceBuilds;
    return 1;
});
// Changes only when the source's parity changes.
const Provider<bool> parityProvider(QStringLiteral("parity"), [](ProviderRef<bool> &ref) {
    ++parityBuilds;
    return ref.watch(sourceProvider) % 2 == 0;
});
// Reading this provider throws unless an override supplies a value, and the test shows that the
// error comes back on each read, not only on the first.
const Provider<int> failingProvider(QStringLiteral("failing"), [](ProviderRef<int> &) -> int {
    throw std::logic_error("failing must be overridden");
});

struct ProviderFixture : ::testing::Test {
    void SetUp() override { sourceBuilds = parityBuilds = 0; }
};

} // namespace

TEST_F(ProviderFixture, CreatedOnFirstUseAndKept)
{
    ProviderContainer container;
    EXPECT_EQ(sourceBuilds, 0);
    EXPECT_EQ(container.read(sourceProvider), 1);
    EXPECT_EQ(container.read(sourceProvider), 1);
    // The source is 1 and 1 % 2 is 1, so parity is false.
    EXPECT_FALSE(container.read(parityProvider));
    EXPECT_FALSE(container.read(parityProvider));
    EXPECT_EQ(sourceBuilds, 1);
    EXPECT_EQ(parityBuilds, 1);
}

TEST_F(ProviderFixture, RootOverrideReplacesValueAndFactoryErrorIsRaisedOnEveryRead)
{
    ProviderContainer plain;
    EXPECT_THROW(plain.read(failingProvider), std::logic_error);
    EXPECT_THROW(plain.read(failingProvider), std::logic_error);

    ProviderContainer overridden({failingProvider.overrideWithValue(42), sourceProvider.overrideWithValue(4)});
    EXPECT_EQ(overridden.read(failingProvider), 42);
    EXPECT_TRUE(overridden.read(parityProvider)) << "a derived provider sees the override";
    EXPECT_EQ(sourceBuilds, 0) << "the own factory of an overridden provider never runs";
}

TEST_F(ProviderFixture, WatchersHearOnlyOfChangedValues)
{
    std::function<void(int)> setSource;
    ProviderContainer container({sourceProvider.overrideWith([&setSource](ProviderRef<int> &ref) {
        setSource = ref.setter();
        return 1;
    })});
    std::vector<bool> heard;
    auto subscription = container.listen(parityProvider, [&heard](const bool &even) { heard.push_back(even); });

    // The source starts at 1, so parity is false. The values 3 and 5 rebuild parity, but it stays
    // false and nothing is heard. 6 flips it to true, which is heard. 8 rebuilds it and it stays
    // true. The repeated 8 does not rebuild. 7 flips it back to false. That makes five rebuilds
    // and two notifications.
    for (int value : {3, 5, 6, 8, 8, 7})
        setSource(value);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(parityBuilds, 1 + 5) << "the derived value is recomputed on each change of the source, not on a repeat";

    // Resetting the subscription ends the listening; a read afterwards still recomputes from the
    // source value 10 and gives true.
    subscription.reset();
    setSource(10);
    EXPECT_EQ(heard.size(), 2u) << "an ended subscription hears nothing";
    EXPECT_TRUE(container.read(parityProvider));
}

TEST_F(ProviderFixture, ValueSetWhileBuildingWins)
{
    // A source that answers at once, from inside the factory, must not be overwritten by the
    // factory's initial value.
    ProviderContainer container({sourceProvider.overrideWith([](ProviderRef<int> &ref) {
        ref.setter()(7);
        return 0;
    })});
    EXPECT_EQ(container.read(sourceProvider), 7);
}
