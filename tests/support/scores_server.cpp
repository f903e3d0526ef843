/*
 * Runs the scores service as a child process for tests. The constructor settles database and port
 * once, and start and stop then reuse them, so a restarted service comes back at the same address
 * with the same data. Output of ended runs is collected, so the log spans restarts.
 */
#include "support/scores_server.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace gemwood::testing {

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname then reads back.
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(addr.sin_port);
}

ScoresServer::ScoresServer(std::vector<std::string> extraArgs) : ScoresServer(std::string(), std::move(extraArgs)) {}

// dir_ is declared before database_, so its path exists when the default file name is built from
// it.
ScoresServer::ScoresServer(std::string database, std::vector<std::string> extraArgs)
    : database_(database.empty() ? (dir_.path() / "scores.sqlite").string() : std::move(database)),
      extraArgs_(std::move(extraArgs)), port_(freePort()) {
    start();
}

ScoresServer::~ScoresServer() { stop(); }

void ScoresServer::start() {
    // A second start is harmless, as is a second stop.
    if (process_) return;
    std::vector<std::string> args{"--database", database_, "--port", std::to_string(port_)};
    args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
    process_ = std::make_unique<Running>(GEMWOOD_SCORES_BINARY, args);
    // Ready once its first line says where it listens.
    for (int waited = 0; waited < 10000; waited += 20) {
        if (process_->outputSoFar().find("listening on") != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("gemwood-scores did not start: " + process_->wait(0).err);
}

void ScoresServer::stop() {
    if (!process_) return;
    process_->signal(SIGTERM);
    const Session ended = process_->wait(10000);
    // Saved before the process object goes, because log() can ask only a live one.
    lastLog_ += ended.out;
    process_.reset();
}

std::string ScoresServer::log() const { return lastLog_ + (process_ ? process_->outputSoFar() : std::string()); }

}  // namespace gemwood::testing
