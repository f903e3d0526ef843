// The game's side of the world's boards, against a real gemwood-scores: sessions paced by the
// wall clock, as a player's are, whose runs are sent, queued while the service is away, and
// ranked; the name and the recovery code. (The daily run, whose world changes with the day,
// is played in the browser's test, which waits for what comes.)
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "app/scores_client.hpp"
#include "engine/script.hpp"
#include "support/scores_server.hpp"
#include "support/session.hpp"

namespace gemwood::testing {
namespace {

// Seed 5's first run ends by itself 2.2 s after PLAY NOW when nobody steers.
constexpr std::string_view kDyingRun = "2700 tap 240 248\n";

std::vector<std::string> onlineArgs(const std::string& url) {
    return {"--seed", "5", "--realtime", "--scores-url", url};
}

std::string hex(std::string_view text) { return engine::toHex(text); }

std::vector<std::string> ops(const Session& s) {
    std::vector<std::string> out;
    for (const auto& e : s.events("scores")) out.push_back(e["op"]);
    return out;
}

TEST(WorldScores, ARunIsSentRankedAndItsPlayerNamedOnce) {
    ScoresServer server;
    TempDir data;
    // The run, the results with its place, then the name asked for: typed, and Enter.
    const Session first = play(data, std::string(kDyingRun) + "11500 text " + hex("Ann Gem") + "\n11700 key return\n13000 quit\n",
                               onlineArgs(server.url()));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(ops(first), (std::vector<std::string>{"queued", "sent", "ranked"}));
    EXPECT_EQ(first.find("scores", {{"op", "ranked"}})["rank"], 1);
    EXPECT_FALSE(first.find("world_rank", {{"text", "World: #1 of 1 today"}}).is_null());
    EXPECT_EQ(first.count("text_entry"), 2) << "asked once, and closed by the service's answer";
    EXPECT_EQ(data.read("playername.data"), "Ann Gem");
    EXPECT_EQ(data.read("runqueue.data"), "0") << "nothing waits once the run is ranked";

    // The next session's run is not asked about, and the world tab shows the player's row.
    TempDir io;
    const std::string dump = (io.path() / "board.json").string();
    const Session second = play(data, std::string(kDyingRun) + "9000 tap 150 174\n9300 tap 355 46\n11000 dump " + dump + "\n11100 quit\n",
                                onlineArgs(server.url()));
    EXPECT_EQ(second.count("text_entry"), 0);
    const Json board = readJson(dump);
    EXPECT_EQ(object(board, "scoresBoard.line.1.name")["text"], "Ann Gem");
    EXPECT_EQ(object(board, "scoresBoard.footer")["text"], "You are #1 of 1 player");
}

TEST(WorldScores, ARunWaitsWhileTheServiceIsAwayAndGoesOutWhenItIsBack) {
    ScoresServer server;
    server.stop();
    TempDir data;
    const Session away = play(data, std::string(kDyingRun) + "9000 quit\n", onlineArgs(server.url()));
    ASSERT_EQ(away.status, 0) << away.err;
    EXPECT_EQ(ops(away), (std::vector<std::string>{"queued", "sent"}));
    EXPECT_FALSE(away.find("world_rank", {{"text", "Scores will be sent when you are online"}}).is_null());
    EXPECT_NE(data.read("runqueue.data").find("\"record\""), std::string::npos) << "kept across the quit";

    server.start();
    const Session back = play(data, "2500 quit\n", onlineArgs(server.url()));
    EXPECT_EQ(ops(back), (std::vector<std::string>{"sent", "ranked"}));
    EXPECT_EQ(data.read("runqueue.data"), "0");
}

// Takes connections and answers none of them for as long as it lives: a service ten seconds
// away, or more.
class SilentServer {
public:
    SilentServer() : port_(freePort()) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
            throw std::runtime_error("cannot listen");
    }
    ~SilentServer() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int port_;
    int fd_ = -1;
};

TEST(WorldScores, AServiceThatHoldsItsAnswerHoldsNoTick) {
    SilentServer silent;
    TempDir data;
    // As fast as the machine goes: the run ends, is sent, and the session plays a thousand
    // ticks more and quits while the request still waits; a game that waited for the network
    // would have had to wait here.
    const Session s = play(data, std::string(kDyingRun) + "40000 quit\n", {"--seed", "5", "--scores-url", silent.url()});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(ops(s), (std::vector<std::string>{"queued", "sent"}));
    ASSERT_FALSE(s.trace.empty());
    EXPECT_EQ(s.trace.back()["f"], 1200) << "every tick to the end ran";
    EXPECT_NE(data.read("runqueue.data").find("\"record\""), std::string::npos) << "the run still waits, for later";
}

TEST(WorldScores, ARecoveryCodeMovesThePlayerToAnotherDevice) {
    ScoresServer server;
    TempDir phone, tablet;
    ASSERT_EQ(play(phone, std::string(kDyingRun) + "6000 quit\n", onlineArgs(server.url())).status, 0);
    const std::string key = phone.read("player.data");
    const std::string code = app::recoveryCodeOf(key);
    ASSERT_FALSE(code.empty());

    // On the other device: options, MORE, the World scores page, Enter code, the code, Enter.
    TempDir io;
    const std::string dump = (io.path() / "more.json").string();
    const Session s = play(tablet,
                           "2800 tap 330 174\n5500 tap 404 250\n6000 tap 304 34\n6400 tap 324 156\n6800 text " + hex(code) +
                               "\n7000 key return\n9000 dump " + dump + "\n9100 quit\n",
                           onlineArgs(server.url()));
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(tablet.read("player.data"), key);
    const Json more = readJson(dump);
    EXPECT_EQ(object(more, "playerName")["text"], "Your name: " + phone.read("playername.data"));
}

}  // namespace
}  // namespace gemwood::testing
