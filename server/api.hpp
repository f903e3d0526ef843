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

    // Answers one request, whatever it holds: a refusal for anything not as the API has it.
    HttpReply handle(const HttpRequest& request);

private:
    struct Call;
    using Handler = HttpReply (ScoresApi::*)(Call&);
    struct Route;

    // The endpoints, one each, as docs/scores-api.md describes them.
    HttpReply health(Call& call);
    HttpReply daily(Call& call);
    HttpReply startDaily(Call& call);
    HttpReply submitRun(Call& call);
    HttpReply showPlayer(Call& call);
    HttpReply renamePlayer(Call& call);
    HttpReply deletePlayer(Call& call);
    HttpReply board(Call& call);
    HttpReply aroundMe(Call& call);

    // The hash of the call's player key; a refusal when it has none that is well formed.
    static const std::string& keyHash(const Call& call);
    // The call's player, or a refusal for a key of no player or of a deleted one.
    Player knownPlayer(Call& call);
    // The same, registering a key not seen before.
    Player playerOrNew(Call& call);
    // Counts the call against its address's and its player's limits; a refusal over them.
    void countRequest(Call& call);
    // The board the call's path and query name, or a refusal.
    BoardId boardOf(Call& call);

    ScoreStore& store_;
    Verifier& verifier_;
    DailySeeds seeds_;
    std::string addressSecret_;
    ApiOptions options_;
    const StaticFiles* web_;
};

}  // namespace gemwood::server
