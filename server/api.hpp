#pragma once
#include <cstdint>
#include <string>

#include "server/daily.hpp"
#include "server/http.hpp"
#include "server/static_files.hpp"
#include "server/store.hpp"
#include "server/verifier.hpp"

namespace gemwood::server {

// The scores service's endpoints (docs/scores-api.md): every request checked, counted
// against its player's and its address's limits, and answered with a status and a JSON
// body; every refusal with its code and a plain sentence.

struct ApiOptions {
    std::int64_t requestsPerMinute = 60;  // per player and per address; 0 counts nothing
    std::int64_t busyRetrySeconds = 2;    // what a full verification queue asks a client to wait
    // The address of a reverse proxy whose X-Forwarded-For names the client; empty: none is
    // trusted, and the connection's own address is the client's.
    std::string trustedProxy;
};

class ScoresApi {
public:
    // `addressSecret` keys the digests that request counts keep in place of addresses;
    // `web`, when given, answers every path outside /api/.
    ScoresApi(ScoreStore& store, Verifier& verifier, DailySeeds seeds, std::string addressSecret, ApiOptions options,
              const StaticFiles* web);

    HttpReply handle(const HttpRequest& request);

private:
    struct Call;
    using Handler = HttpReply (ScoresApi::*)(Call&);
    struct Route;

    HttpReply health(Call& call);
    HttpReply daily(Call& call);
    HttpReply startDaily(Call& call);
    HttpReply submitRun(Call& call);
    HttpReply showPlayer(Call& call);
    HttpReply renamePlayer(Call& call);
    HttpReply deletePlayer(Call& call);
    HttpReply board(Call& call);
    HttpReply aroundMe(Call& call);

    Player knownPlayer(Call& call);
    Player playerOrNew(Call& call);
    void countRequest(Call& call);
    BoardId boardOf(Call& call);

    ScoreStore& store_;
    Verifier& verifier_;
    DailySeeds seeds_;
    std::string addressSecret_;
    ApiOptions options_;
    const StaticFiles* web_;
};

}  // namespace gemwood::server
