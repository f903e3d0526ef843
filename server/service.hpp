#pragma once

namespace gemwood::server {

// The gemwood-scores program: serves the API (and, with --web, the browser build) by
// default, or runs an operator's command:
//   gemwood-scores [--database FILE|URL] [--port N] [--bind ADDR] [--web DIR] ...
//   gemwood-scores replay --database FILE|URL --run ID [--trace FILE]
//   gemwood-scores rejected --database FILE|URL [--limit N]
// Returns the process's exit status.
int runScoresService(int argc, char** argv);

}  // namespace gemwood::server
