// The scores board, the shared score card, the lifetime stats and the second options panel's
// settings, as a player meets them.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// A run left alone ends quickly; by 22 s its results have slid in.
constexpr std::string_view kAtResults = "22000";
constexpr std::string_view kTapScores = " tap 150 174\n";
constexpr std::string_view kTapShare = " tap 330 174\n";

Session runToResults(const TempDir& data, std::string_view more = "", std::int64_t untilMs = 24000) {
    return play(data, std::string(kTapPlayNow) + std::string(more) + std::to_string(untilMs) + " quit\n");
}

int writesOf(const Session& s, std::string_view file) {
    int n = 0;
    for (const auto& w : s.events("write")) n += w["file"] == file ? 1 : 0;
    return n;
}

// The board row that counts the hazard a trace names.
std::string endRowOf(const std::string& by) {
    if (by.rfind("bunny", 0) == 0) return "endedByBunny";
    if (by == "bomb") return "endedByBomb";
    if (by == "bigEnemy") return "endedByBigEnemy";
    return "endedByPond";
}

std::string cell(const Json& dump, std::string_view row, std::string_view column) {
    return object(dump, "scoresBoard." + std::string(row) + "." + std::string(column))["text"];
}

TEST(ScoresBoard, ShowsBothGroupsRecordsAndLifetimeStatsAfterGameOvers) {
    TempDir data;
    struct Run {
        const char* difficulty = "";
        std::int64_t score = 0, gems = 0, combo = 0;
        std::string endedBy;
    };
    std::vector<Run> runs(3);
    runs[0].difficulty = "1";
    runs[1].difficulty = "2";
    runs[2].difficulty = "0";  // easy, then hard and medium sharing one group
    std::vector<Json> dumps;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        data.write("difficulty.data", runs[i].difficulty);
        Session s;
        // The last session opens the board on its results.
        const std::string script = std::string(kTapPlayNow) + (i + 1 == runs.size() ? std::string(kAtResults) + std::string(kTapScores) : "") +
                                   "24000 quit\n";
        const auto d = playWithDumps(data, script, {700}, {}, &s);
        ASSERT_EQ(s.count("game_over"), 1) << s.err;
        EXPECT_EQ(writesOf(s, "stats.data"), 1);  // once per game over, with the records
        const Json over = s.find("game_over");
        runs[i].score = over["score"];
        runs[i].gems = over["gems"];
        runs[i].combo = over["bestCombo"];
        runs[i].endedBy = s.find("hit", {{"effect", "end"}})["by"];
        dumps = d;
    }
    const Json& board = dumps[0];
    EXPECT_EQ(object(board, "scoresBoard")["visible"], true);
    EXPECT_EQ(cell(board, "bestScore", "easy"), std::to_string(runs[0].score));
    EXPECT_EQ(cell(board, "lifeGems", "easy"), std::to_string(runs[0].gems));
    EXPECT_EQ(cell(board, "bestCombo", "easy"), std::to_string(runs[0].combo));
    EXPECT_EQ(cell(board, "runs", "easy"), "1");
    EXPECT_EQ(cell(board, "totalScore", "easy"), std::to_string(runs[0].score));
    EXPECT_EQ(cell(board, endRowOf(runs[0].endedBy), "easy"), "1");
    EXPECT_EQ(cell(board, "bestScore", "shared"), std::to_string(std::max(runs[1].score, runs[2].score)));
    EXPECT_EQ(cell(board, "lifeGems", "shared"), std::to_string(runs[1].gems + runs[2].gems));
    EXPECT_EQ(cell(board, "runs", "shared"), "2");
    EXPECT_EQ(cell(board, "totalScore", "shared"), std::to_string(runs[1].score + runs[2].score));
    int ended = 0;
    for (const char* row : {"endedByBunny", "endedByBomb", "endedByBigEnemy", "endedByPond"})
        ended += std::stoi(cell(board, row, "shared"));
    EXPECT_EQ(ended, 2);
    EXPECT_NE(cell(board, "timePlayed", "shared"), "0:00");
    // The file holds the same, one line for both groups.
    const std::string stats = data.read("stats.data");
    EXPECT_NE(stats.find("easy runs=1 "), std::string::npos) << stats;
    EXPECT_NE(stats.find("shared runs=2 "), std::string::npos) << stats;
}

TEST(ScoresBoard, OpensOverTheMenuAndClosesByItsButtonEscapeOrASecondScoresPress) {
    TempDir data;
    Session s;
    // Open, close with the cross; open, Escape; open, SCORES again; every press taps.
    const auto d = playWithDumps(data,
                                 "2700 tap 150 174\n3000 tap 452 26\n3300 tap 150 174\n3600 key escape\n"
                                 "3900 tap 150 174\n4200 tap 150 174\n4500 quit\n",
                                 {85, 95, 104, 113, 122, 131}, {}, &s);
    const bool expected[] = {true, false, true, false, true, false};
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(object(d[i], "scoresBoard")["visible"], expected[i]) << i;
    EXPECT_EQ(cell(d[0], "bestScore", "easy"), "0");
    EXPECT_EQ(s.count("scores_board"), 6);
    EXPECT_GE(s.count("ad_request"), 1);  // the press hides the advertisement as before
    // Nothing beneath the board takes the touch: play now under the shade starts no run.
    const Session under = play(data, "2700 tap 150 174\n3000 tap 240 248\n4000 quit\n");
    EXPECT_EQ(under.count("run"), 0);
    // Reading the other group's records for the board creates none of its files.
    EXPECT_FALSE(data.exists("TpjixLATIZ.data"));
    EXPECT_FALSE(data.exists("stats.data"));
}

TEST(ScoresBoard, KeysAndAControllerCloseItAndStayOnItWhileItShows) {
    TempDir data;
    // Open by touch, then: a key shows the mark on the board's only button and Enter presses
    // it; Escape, then a controller's B close it as well.
    const Session s = play(data, "2700 tap 150 174\n3000 key down\n3100 key return\n3300 tap 150 174\n"
                                 "3500 key escape\n3700 tap 150 174\n3900 key pad_b\n4100 quit\n");
    EXPECT_EQ(s.find("focus")["id"], "scoresBoardClose");
    int opened = 0, closed = 0;
    for (const auto& e : s.events("scores_board")) (e["op"] == "open" ? opened : closed) += 1;
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(built(s, "optionsScreen"), 0);  // Escape closed the board, it did not leave the menu
}

// The width and height in a PNG's header.
std::pair<int, int> pngSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    auto be = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
    return {be(16), be(20)};
}

TEST(ShareCard, IsSavedInThePicturesFolderTracedAndNeverOverwritten) {
    TempDir data, pictures;
    Session s;
    {
        ScopedEnv env("XDG_PICTURES_DIR", pictures.path().string());
        s = runToResults(data, std::string(kAtResults) + std::string(kTapShare) + "23000" + std::string(kTapShare));
    }
    const auto shares = s.events("share");
    ASSERT_EQ(shares.size(), 2u) << s.err;
    const std::string score = std::to_string(s.find("game_over")["score"].get<std::int64_t>());
    EXPECT_EQ(shares[0]["file"], (pictures.path() / ("gemwood-score-" + score + ".png")).string());
    EXPECT_EQ(shares[1]["file"], (pictures.path() / ("gemwood-score-" + score + "-2.png")).string());
    for (const auto& e : shares) {
        EXPECT_EQ(e["ok"], true);
        EXPECT_EQ(pngSize(e["file"].get<std::string>()), (std::pair{1200, 630}));
    }
    EXPECT_NE(shares[0]["text"].get<std::string>().find("I scored " + score), std::string::npos);
    // It hides nothing: no advertisement request beyond the results' own.
    EXPECT_EQ(s.count("ad_request"), 3);

    // No pictures folder: the data folder keeps the card.
    TempDir plain;
    ScopedEnv noPictures("XDG_PICTURES_DIR", std::nullopt);
    const Session p = runToResults(plain, std::string(kAtResults) + std::string(kTapShare));
    ASSERT_EQ(p.count("share"), 1);
    EXPECT_EQ(std::filesystem::path(p.find("share")["file"].get<std::string>()).parent_path(), plain.path());
}

// The score of the run a session left alone makes with the test's seed, from a run of its own.
std::string scoreOfTheRunLeftAlone() {
    TempDir data;
    const Session s = runToResults(data);
    return std::to_string(s.find("game_over")["score"].get<std::int64_t>());
}

std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShareCard, NeverFollowsALinkNorReplacesAnEarlierCard) {
    const std::string score = scoreOfTheRunLeftAlone();
    TempDir data, pictures, outside;
    const auto card = [&](const std::string& suffix) { return pictures.path() / ("gemwood-score-" + score + suffix + ".png"); };
    // Links planted where the first two cards go: one to nothing, one to a file of the player's
    // elsewhere; then 97 earlier cards.
    std::filesystem::create_symlink(outside.path() / "created-through-a-link", card(""));
    outside.write("precious", "the player's own file");
    std::filesystem::create_symlink(outside.path() / "precious", card("-2"));
    for (int n = 3; n <= 99; ++n) std::ofstream(card("-" + std::to_string(n))) << "earlier card " << n;
    Session s;
    {
        ScopedEnv env("XDG_PICTURES_DIR", pictures.path().string());
        s = runToResults(data, std::string(kAtResults) + std::string(kTapShare));
    }
    const Json share = s.find("share");
    ASSERT_EQ(share["ok"], true) << s.err;
    EXPECT_EQ(share["file"], card("-100").string());
    EXPECT_EQ(pngSize(card("-100")), (std::pair{1200, 630}));
    EXPECT_FALSE(s.find("notice", {{"text", "Score card saved: " + card("-100").filename().string()}}).is_null());
    EXPECT_EQ(outside.files(), std::vector<std::string>{"precious"});
    EXPECT_EQ(outside.read("precious"), "the player's own file");
    EXPECT_TRUE(std::filesystem::is_symlink(card("")));
    EXPECT_TRUE(std::filesystem::is_symlink(card("-2")));
    for (int n = 3; n <= 99; ++n) EXPECT_EQ(slurp(card("-" + std::to_string(n))), "earlier card " + std::to_string(n)) << n;
    EXPECT_EQ(pictures.files().size(), 100u);  // and nothing else: no temporary file left
}

// Plays `script` as play() does, with every file the game writes limited to `limitBytes`, as
// on a disk that fills up: a write past it fails (EFBIG). The trace comes back on a pipe, which
// the limit does not touch.
Session playOnAFullDisk(const TempDir& data, std::string_view script, rlim_t limitBytes) {
    TempDir io;
    io.write("script.txt", script);
    const std::string scriptFile = (io.path() / "script.txt").string(), errFile = (io.path() / "stderr").string();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_IGN);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, STDERR_FILENO);
        ::close(pipeFds[0]);
        const std::string dir = data.path().string();
        ::execl(GEMWOOD_BINARY, GEMWOOD_BINARY, "--headless", "--no-ads", "--seed", "1", "--data-dir", dir.c_str(),
                "--script", scriptFile.c_str(), "--trace", "-", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(pipeFds[1]);
    std::string out;
    char chunk[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Session s;
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    s.err = slurp(errFile);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("{")) s.trace.push_back(Json::parse(line));
        else s.out += line + "\n";
    }
    return s;
}

TEST(ShareCard, OnAFullDiskLeavesNothingAndTellsThePlayer) {
    TempDir data, pictures;
    ScopedEnv env("XDG_PICTURES_DIR", pictures.path().string());
    // Room for every value file, not for a picture.
    const Session s = playOnAFullDisk(
        data, std::string(kTapPlayNow) + std::string(kAtResults) + std::string(kTapShare) + "24000 quit\n", 16 * 1024);
    ASSERT_EQ(s.status, 0) << s.err;
    const Json share = s.find("share");
    ASSERT_FALSE(share.is_null()) << s.out;
    EXPECT_EQ(share["ok"], false);
    EXPECT_TRUE(pictures.files().empty());  // no cut card, no temporary file
    EXPECT_FALSE(s.find("notice", {{"text", "The score card could not be saved: the disk is full"}}).is_null()) << s.out;
    EXPECT_TRUE(s.find("notice", {{"text", "Score card saved: gemwood-score-" + std::to_string(s.find("game_over")["score"].get<std::int64_t>()) + ".png"}}).is_null());
    EXPECT_NE(s.err.find("score card"), std::string::npos) << s.err;
    EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;  // its one console line
}

TEST(ShareCard, AReplayOfARunThatSharedWritesNoCard) {
    TempDir data, io, recorded, replayed;
    const std::string recording = (io.path() / "shared.rec").string();
    {
        ScopedEnv env("XDG_PICTURES_DIR", recorded.path().string());
        const Session s = play(data, std::string(kTapPlayNow) + std::string(kAtResults) + std::string(kTapShare) + "24000 quit\n",
                               {"--record", recording});
        ASSERT_EQ(s.count("share"), 1) << s.err;
    }
    ASSERT_EQ(recorded.files().size(), 1u);  // the player's own session saved its card
    // Where a card would go: the pictures folder, else the folder the replay is given.
    for (const bool picturesFolder : {true, false}) {
        SCOPED_TRACE(picturesFolder ? "a pictures folder" : "--data-dir alone");
        ScopedEnv env("XDG_PICTURES_DIR", picturesFolder ? std::optional(replayed.path().string()) : std::nullopt);
        TempDir replayData;
        const Session s = runBinary({"--replay", recording, "--data-dir", replayData.path().string()});
        EXPECT_EQ(s.status, 0) << s.err;  // and it still replays exactly
        EXPECT_TRUE(replayed.files().empty());
        for (const std::string& file : replayData.files()) EXPECT_EQ(file.find("gemwood-score"), std::string::npos) << file;
    }
}

// The options screen's second panel: themes at 2700, MORE at 4500, then `taps`, then back
// to the game through the menu button.
Session onMoreOptions(const TempDir& data, std::string_view lines) {
    return play(data, "2700 tap 330 174\n4500 tap 404 250\n" + std::string(lines) + "9000 quit\n");
}

double playerXAfterTilt(const TempDir& data, double g) {
    const auto d = playWithDumps(data, std::string(kTapPlayNow) + "2000 tilt " + std::to_string(g) + "\n8000 quit\n",
                                 {100, 105});
    return d[1]["objects"].is_null() ? 0 : object(d[1], "player")["x"].get<double>() - object(d[0], "player")["x"].get<double>();
}

TEST(MoreOptions, CalibrationMakesTheHeldReadingNeutralAndResetGoesBackToFlat) {
    TempDir data;
    data.write("rating.data", "10");
    const double uncalibrated = playerXAfterTilt(data, -0.15);
    EXPECT_NEAR(uncalibrated, 12 * 25 * 0.15, 1e-9);

    const Session s = onMoreOptions(data, "4600 tilt -0.15\n5000 tap 240 66\n");
    const Json calibrate = s.find("calibrate");
    ASSERT_FALSE(calibrate.is_null()) << s.err;
    EXPECT_DOUBLE_EQ(calibrate["neutral"].get<double>(), -0.15);
    EXPECT_EQ(data.read("calibration.data"), "-0.150");
    EXPECT_NEAR(playerXAfterTilt(data, -0.15), 0, 1e-9);          // held as calibrated: straight on
    EXPECT_NEAR(playerXAfterTilt(data, 0), -12 * 25 * 0.15, 1e-9);  // flat now leans the other way

    const Session reset = onMoreOptions(data, "5000 tap 324 100\n");
    EXPECT_DOUBLE_EQ(reset.find("calibrate")["neutral"].get<double>(), 0);
    EXPECT_EQ(data.read("calibration.data"), "0.000");
    EXPECT_NEAR(playerXAfterTilt(data, -0.15), uncalibrated, 1e-9);
}

TEST(MoreOptions, KeysAndAControllerWorkThePanel) {
    TempDir data;
    // The mark starts on the panel's cross; Tab to calibrate, A presses it; Tab on to the
    // music volume's track, where left steps the volume down; Escape closes the panel, a
    // second Escape leaves the screen.
    const Session s = onMoreOptions(data, "4800 tilt -0.2\n5000 key down\n5100 key tab\n5200 key pad_a\n"
                                          "5300 key tab\n5400 key tab\n5500 key tab\n5600 key tab\n"
                                          "5700 key left\n5800 key left\n5900 key escape\n6300 key escape\n");
    auto trail = focusTrail(s);
    trail.resize(std::min<std::size_t>(trail.size(), 7));  // then the menu's own focus
    EXPECT_EQ(trail, (std::vector<std::string>{"moreOptionsClose", "calibrateButton", "resetTiltButton",
                                                       "deadZoneButton", "musicVolumeDown", "musicVolumeTrack",
                                                       "menuButton"}));
    EXPECT_EQ(data.read("calibration.data"), "-0.200");
    EXPECT_EQ(data.read("musicvolume.data"), "80%");
    EXPECT_EQ(built(s, "gotomainmenu"), 1);
}

TEST(MoreOptions, EachSettingIsItsOwnFileCreatedOnlyWhenChanged) {
    TempDir data;
    play(data, "100 quit\n");
    data.write("rating.data", "10");  // never asks for a rating: no alert over the panel
    const auto before = data.files();
    // Open the panel, look, close it with its cross and leave: nothing is written.
    const Session looked = onMoreOptions(data, "5000 tap 428 34\n5500 tap 40 300\n");
    EXPECT_EQ(looked.count("write"), 0);
    EXPECT_EQ(data.files(), before);

    struct Case {
        const char* taps;
        const char* file;
        const char* text;
    };
    const Case cases[] = {
        {"5000 tap 324 136\n5300 tap 324 136\n", "deadzone.data", "large"},
        {"5000 tap 240 170\n5300 tap 240 170\n", "musicvolume.data", "80%"},   // the - button, twice
        {"5000 touch began 262 204\n5100 touch moved 300 204\n5200 touch ended 312 204\n", "effectsvolume.data", "50%"},
        {"5000 tap 324 240\n", "reduceflashes.data", "yes"},
        {"5000 tap 324 274\n5300 tap 324 274\n", "countdown.data", "no"},
    };
    for (const auto& c : cases) {
        const Session s = onMoreOptions(data, c.taps);
        EXPECT_EQ(data.read(c.file), c.text) << c.file << s.err;
    }
}

TEST(MoreOptions, TheComfortSettingsChangeThePlayAndTheirDefaultsDoNot) {
    // Dead zone: a slight lean steers only without it.
    for (const auto& [zone, moved] : {std::pair{"", 12 * 25 * 0.05}, std::pair{"large", 0.0}}) {
        TempDir data;
        if (*zone) data.write("deadzone.data", zone);
        EXPECT_NEAR(playerXAfterTilt(data, -0.05), moved, 1e-9) << zone;
    }
    // Volumes: the music channel at the game's half level times the player's, the effects at
    // theirs; with no file no level is set beyond the game's own.
    for (const bool set : {false, true}) {
        TempDir data;
        data.write("music.data", "yes");
        if (set) {
            data.write("musicvolume.data", "40%");
            data.write("effectsvolume.data", "30%");
        }
        const Session s = play(data, std::string(kTapPlayNow) + "4000 quit\n");
        EXPECT_EQ(s.find("volume", {{"value", 0.2}}).is_null(), !set);
        EXPECT_EQ(s.find("volume", {{"value", 0.3}}).is_null(), !set);
    }
    // Reduced flashes: the first hit's flash is an edge glow at a third of the alpha.
    TempDir first;
    const Session probe = runToResults(first);
    const Json flash = probe.find("flash", {{"kind", "damage"}});
    ASSERT_FALSE(flash.is_null());
    for (const bool soft : {false, true}) {
        TempDir data;
        if (soft) data.write("reduceflashes.data", "yes");
        const auto d = playWithDumps(data, std::string(kTapPlayNow) + "24000 quit\n", {flash["f"].get<std::int64_t>()});
        const Json o = object(d[0], "damageFlash");
        EXPECT_EQ(o.contains("color"), !soft);  // a rectangle of colour, or the glow's image
        if (soft) EXPECT_LE(o["alpha"].get<double>(), 1.0 / 3 + 1e-9);
        else EXPECT_GT(o["alpha"].get<double>(), 0.5);
    }
}

TEST(MoreOptions, TheResumeCountdownCountsThreeTwoOneBeforeThePausedRunGoesOn) {
    for (const bool on : {false, true}) {
        TempDir data;
        if (on) data.write("countdown.data", "yes");
        Session s;
        const auto d = playWithDumps(data, std::string(kTapPlayNow) + "3600 tap 240 160\n4600 tap 240 160\n4700 tap 240 160\n9000 quit\n",
                                     {170, 235}, {}, &s);
        const Json resume = s.find("resume");
        ASSERT_FALSE(resume.is_null());
        // Without it the touch at 4600 resumes at once; with it three seconds later, and the
        // touch that came during the count changed nothing.
        EXPECT_EQ(resume["t"].get<int>(), on ? 7600 : 4600);
        EXPECT_EQ(s.count("pause"), on ? 1 : 2);
        EXPECT_EQ(hasObject(d[0], "resumeCountdown"), on);
        if (on) {
            EXPECT_EQ(object(d[0], "resumeCountdown")["text"], "2");
            EXPECT_EQ(object(d[0], "pauseOverlay")["visible"], false);
            EXPECT_EQ(d[0]["state"]["isPlaying"], false);
            EXPECT_EQ(d[1]["state"]["isPlaying"], true);
        }
    }
}

}  // namespace
}  // namespace gemwood::testing
