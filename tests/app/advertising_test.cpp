// The placements' own rules, over recording networks: what is created, shown and hidden,
// in which order, and what the settings file gives them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ads.hpp"
#include "support/session.hpp"

namespace gemwood::testing {
namespace {

using app::AppConfig;
using app::FullscreenAd;
using app::FullscreenAdListener;
using app::InterstitialIdentity;
using app::PlatformTable;

using Log = std::vector<std::string>;

// Each ad writes its name into the shared log when shown, hidden and destroyed, so one list holds
// the order of calls across both networks and their ads.
class RecordingAd final : public FullscreenAd {
public:
    RecordingAd(Log& log, int n) : log_(log), name_("ad" + std::to_string(n)) {}
    // Ads are held by shared_ptr, so "gone" appears only once the last owner lets go. A reference
    // kept anywhere would delay or drop this line and fail the exact log comparisons below.
    ~RecordingAd() override { log_.push_back(name_ + " gone"); }
    void show() override { log_.push_back(name_ + " show"); }
    void hide() override { log_.push_back(name_ + " hide"); }

private:
    Log& log_;
    std::string name_;
};

class RecordingFullscreen final : public app::FullscreenNetwork {
public:
    explicit RecordingFullscreen(Log& log) : log_(log) {}
    void startSession(const PlatformTable& appIds) override { log_.push_back("B session " + appIds.at("Android")); }
    std::shared_ptr<FullscreenAd> createFullscreenAd(FullscreenAdListener, const PlatformTable& placements) override {
        log_.push_back("B create " + placements.at("Android"));
        // The counter goes up before use and is shared by both kinds: showing "main" and then
        // "game" yields ad1 and ad2.
        return std::make_shared<RecordingAd>(log_, ++created_);
    }

private:
    Log& log_;
    int created_ = 0;
};

class RecordingInterstitials final : public app::InterstitialNetwork {
public:
    RecordingInterstitials(Log& log, InterstitialIdentity& identity) : log_(log), identity_(identity) {}
    void setIdentity(InterstitialIdentity identity) override {
        log_.push_back("A identity");
        // The identity is stored outside the network because the network itself is handed over by
        // unique_ptr, leaving the test no handle to ask.
        identity_ = std::move(identity);
    }
    void startSession() override { log_.push_back("A session"); }
    void showInterstitial() override { log_.push_back("A show"); }

private:
    Log& log_;
    InterstitialIdentity& identity_;
};

// The recording networks keep references to log and identity, so a Fixture must outlive the
// Advertising it makes. Tests declare f before ads; ads is then destroyed first, and an ad still
// held can write its "gone" line.
struct Fixture {
    Fixture() {
        // The two kinds get different ids so that the log shows which table a placement was
        // created from.
        config.mainPlacementIds = {{"Android", "main-id"}};
        config.gamePlacementIds = {{"Android", "game-id"}};
        config.fullscreenAppIds = {{"Android", "app-id"}};
        config.interstitialAppSignature = "sig";
    }
    app::Advertising make() {
        return app::Advertising(trace, config, std::make_unique<RecordingInterstitials>(log, identity),
                                std::make_unique<RecordingFullscreen>(log));
    }
    engine::Trace trace;  // closed: the lines go nowhere
    AppConfig config;
    Log log;
    InterstitialIdentity identity;
};

TEST(Advertising, OpensNetworkAWithItsIdentityThenNetworkB) {
    Fixture f;
    app::Advertising ads = f.make();
    ads.openSessions();
    // Comparing the whole vector checks the order and also rejects any extra call, such as an ad
    // created while the sessions open.
    EXPECT_EQ(f.log, (Log{"A identity", "A session", "B session app-id"}));
    EXPECT_EQ(f.identity.appId, app::kDefaultInterstitialAppId);
    EXPECT_EQ(f.identity.signature, "sig");
    EXPECT_EQ(f.identity.version, "1.0");
    EXPECT_EQ(f.identity.bundle, app::kDefaultInterstitialAppBundle);
    ASSERT_NE(f.identity.delegate, nullptr);
    using Q = app::InterstitialQuestion;
    // The delegate must answer yes to each of these six questions; the number printed on failure
    // is the enum value of the one refused.
    for (Q q : {Q::RequestInterstitial, Q::DisplayInterstitial, Q::RequestInFirstSession, Q::DisplayMoreAppsLoadingView,
                Q::RequestMoreApps, Q::DisplayMoreApps})
        EXPECT_TRUE(f.identity.delegate->ask(q, "Default")) << static_cast<int>(q);
    EXPECT_EQ(ads.currentFullscreenAd(), nullptr);
}

TEST(Advertising, TwoShowsInARowHideAndForgetTheFirstBeforeTheSecondIsCreated) {
    Fixture f;
    app::Advertising ads = f.make();
    ads.showFullscreenAd("main");
    ads.showFullscreenAd("game");
    // "ad1 gone" has to come before "B create game-id". Assigning the new ad straight over the old
    // pointer would create ad2 first and release ad1 afterwards, swapping those lines.
    EXPECT_EQ(f.log, (Log{"B create main-id", "A show", "ad1 show",  //
                          "ad1 hide", "ad1 gone", "B create game-id", "A show", "ad2 show"}));
    EXPECT_NE(ads.currentFullscreenAd(), nullptr);  // the second; the first is gone
}

TEST(Advertising, AHideWithNothingHeldDoesNothingAndTwiceIsHarmless) {
    Fixture f;
    app::Advertising ads = f.make();
    ads.hideFullscreenAd();
    ads.hideFullscreenAd();
    EXPECT_TRUE(f.log.empty());
    ads.showFullscreenAd("main");
    ads.hideFullscreenAd();
    ads.hideFullscreenAd();
    // One "ad1 hide" for two calls shows that the first hide also drops the ad, leaving the second
    // nothing to act on.
    EXPECT_EQ(f.log, (Log{"B create main-id", "A show", "ad1 show", "ad1 hide", "ad1 gone"}));
    EXPECT_EQ(ads.currentFullscreenAd(), nullptr);
}

TEST(Advertising, AnUnknownKindOnlyHides) {
    Fixture f;
    app::Advertising ads = f.make();
    ads.showFullscreenAd("game");
    // Clearing the log discards the first show's lines but leaves ad1 held, so what follows comes
    // from the unknown kind alone.
    f.log.clear();
    ads.showFullscreenAd("options");
    // Neither "B create" nor "A show" may appear: an unknown kind reaches neither network, yet
    // still takes down the ad on screen.
    EXPECT_EQ(f.log, (Log{"ad1 hide", "ad1 gone"}));
    EXPECT_EQ(ads.currentFullscreenAd(), nullptr);
}

// The settings file, with a fresh directory and no signature in the environment.
struct ConfigFile {
    // A signature left in the environment would replace the one from the file and upset the tests
    // of defaults and keys.
    ConfigFile() { unsetenv(app::kSignatureEnvVar); }
    AppConfig load(const std::string& text) const {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the load reads it. Opening also truncates, so a second load on the same object replaces
        // the earlier settings.
        std::ofstream(dir.path() / "settings.conf") << text;
        return app::loadAppConfig(dir.path());
    }
    TempDir dir;
};

TEST(Settings, DefaultsCarryNoSignatureAndTheNotedTables) {
    const AppConfig c = ConfigFile().load("");
    EXPECT_TRUE(c.adsOn);
    EXPECT_TRUE(c.interstitialAppSignature.empty());
    EXPECT_EQ(c.fullscreenAppIds.size(), 2u);
    EXPECT_EQ(c.fullscreenAppIds.count("iPhone OS"), 1u);
    EXPECT_EQ(c.mainPlacementIds.size(), 1u);
    EXPECT_EQ(c.gamePlacementIds.count("Android"), 1u);
    EXPECT_EQ(c.gamePlacementIds.count("iPhone OS"), 0u);
}

TEST(Settings, AdvertisingKeysAreReadAndBadValuesKeepTheDefaults) {
    ConfigFile file;
    const AppConfig c = file.load(
        "ads = off\n"
        "interstitial_app_signature = 0123456789abcdef0123456789abcdef01234567\n"
        "fullscreen_app_ids = Android: aaa, iPhone OS: bbb\n"
        "main_placement_ids = iPhone OS: ccc\n"
        "game_placement_ids =\n"
        "fullscreen_load_ms = 250\n"
        "interstitial_every = 0\n"    // not a rate: ignored
        "interstitial_load_ms = soon\n"  // not a number: ignored
        "interstitial_app_bundle = org.example.other\n");
    EXPECT_FALSE(c.adsOn);
    EXPECT_EQ(c.interstitialAppSignature, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(c.fullscreenAppIds, (PlatformTable{{"Android", "aaa"}, {"iPhone OS", "bbb"}}));
    EXPECT_EQ(c.mainPlacementIds, (PlatformTable{{"iPhone OS", "ccc"}}));
    // An empty value is a valid, empty table: it replaces the default Android entry, unlike the
    // two bad numbers below, which leave their defaults in place.
    EXPECT_TRUE(c.gamePlacementIds.empty());
    EXPECT_EQ(c.fullscreenLoadMs, 250);
    EXPECT_EQ(c.interstitialEvery, app::kDefaultInterstitialEvery);
    EXPECT_EQ(c.interstitialLoadMs, app::kDefaultInterstitialLoadMs);
    EXPECT_EQ(c.interstitialAppBundle, "org.example.other");

    // With a signature in both places, the environment's is the one returned.
    setenv(app::kSignatureEnvVar, "ffffffffffffffffffffffffffffffffffffffff", 1);
    EXPECT_EQ(file.load("interstitial_app_signature = 1234\n").interstitialAppSignature,
              "ffffffffffffffffffffffffffffffffffffffff");
    // The variable belongs to the whole process, and the linked-file test calls loadAppConfig
    // without a ConfigFile to unset it first. The check above is non-fatal, so this line is
    // reached even if it fails.
    unsetenv(app::kSignatureEnvVar);
}

// Settings kept in a folder of dotfiles and linked into place are the player's own: read.
TEST(Settings, ALinkedSettingsFileIsRead) {
    TempDir dir, dotfiles;
    std::ofstream(dotfiles.path() / "gemwood.conf") << "ads = off\n";
    std::filesystem::create_symlink(dotfiles.path() / "gemwood.conf", dir.path() / "settings.conf");
    // Ads are on by default, so a false here can only come from the file behind the link.
    EXPECT_FALSE(app::loadAppConfig(dir.path()).adsOn);
    // A link to nothing is no settings file: the defaults, without a word.
    std::filesystem::remove(dotfiles.path() / "gemwood.conf");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(app::loadAppConfig(dir.path()).adsOn);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(Settings, PlatformTables) {
    struct Case {
        const char* text;
        bool ok;
        PlatformTable table;
    };
    const Case cases[] = {
        {"Android: a1", true, {{"Android", "a1"}}},
        {" iPhone OS : b2 ,Android:a1, ", true, {{"Android", "a1"}, {"iPhone OS", "b2"}}},
        {"", true, {}},
        {"Android a1", false, {{"kept", "x"}}},
        {"Android:", false, {{"kept", "x"}}},
    };
    for (const auto& c : cases) {
        // The table starts with an entry of its own to tell the two outcomes apart: a successful
        // parse replaces the contents, so "" leaves it empty, while a failed one such as
        // "Android:" leaves "kept" untouched.
        PlatformTable table{{"kept", "x"}};
        EXPECT_EQ(app::parsePlatformTable(c.text, table), c.ok) << c.text;
        EXPECT_EQ(table, c.table) << c.text;
    }
}

}  // namespace
}  // namespace gemwood::testing
