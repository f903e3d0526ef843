#pragma once
#include <memory>
#include <string>
#include <vector>

#include "support/session.hpp"

namespace gemwood::testing {

// A real gemwood-scores on a SQLite file of its own (or on `database`, a file or a
// postgresql:// address), on a port of its own; stopped when destroyed. It can be stopped and
// started again on the same port and database, as a service that goes away for a while.
class ScoresServer {
public:
    explicit ScoresServer(std::vector<std::string> extraArgs = {});
    ScoresServer(std::string database, std::vector<std::string> extraArgs);
    ~ScoresServer();
    ScoresServer(const ScoresServer&) = delete;
    ScoresServer& operator=(const ScoresServer&) = delete;

    // "http://127.0.0.1:PORT"
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    void stop();
    void start();
    bool running() const { return process_ != nullptr; }
    // Its log so far: one JSON line per request.
    std::string log() const;

private:
    TempDir dir_;
    std::string database_;
    std::vector<std::string> extraArgs_;
    int port_ = 0;
    std::unique_ptr<Running> process_;
    std::string lastLog_;
};

// A port no process listens on now, for an address that refuses or a server to start there.
int freePort();

}  // namespace gemwood::testing
