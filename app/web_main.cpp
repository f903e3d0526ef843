#include "app/startup.hpp"

// The page keeps running the game after main returns.
int main(int argc, char** argv) { return gemwood::app::startGameInBrowser(argc, argv); }
