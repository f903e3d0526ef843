/*
 * Passes the command line to runScoresService and exits with its result.
 */
#include "server/service.hpp"

int main(int argc, char** argv) { return gemwood::server::runScoresService(argc, argv); }
