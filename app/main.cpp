/*
 * Passes the command line to runGame, whose result becomes the exit status.
 */
#include "app/startup.hpp"

int main(int argc, char** argv) { return gemwood::app::runGame(argc, argv); }
