#pragma once

namespace gemwood::game {

// The state of one run, shared by the units of the game scene.
struct RunState {
    bool isPlaying = false;
    bool isAttract = false;
    bool highScoreNoticed = false;
    int hearts = 2;
    int combo = 0;
    int runGems = 0;
    int runBestCombo = 0;
    int treeCycles = 1;         // the score level: one more at each wrap of the strip left1
    int pickupCounter = 1;      // spawn counters, one more per world-clock tick
    int checkpointCounter = 1;
    int starCounter = 1;
    int bigEnemyCounter = 1;
    int pondCounter = 1;
    int checkpointsReached = 0;
};

}  // namespace gemwood::game
