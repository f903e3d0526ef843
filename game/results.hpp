#pragma once
#include <array>
#include <string>
#include <string_view>

#include "engine/display.hpp"
#include "engine/widgets.hpp"
#include "storage/value_files.hpp"

namespace gemwood::game {

struct Game;

inline constexpr std::int64_t kAnnouncementMs = 4000;

// The results panel, built at the first game over of the scene and reused after.
struct Results {
    bool built = false;
    engine::Node resultsShade, gemScoreBg, highScoreBanner, highScoreMarker, highComboText, finalScoreText;
    engine::ImageButton tryAgainButton, facebookButton, menuButton;
    bool recordsWritten = false;  // this run's records are in the value files
    bool newBest = false;
    // The line under the score that says the records could not be kept, and what it says
    // (empty while it is hidden).
    engine::Node unsavedPlate, unsavedText;
    std::string unsavedShown;
    bool followsKept = false;  // the line follows a browser's later copy while the results show
    // What kept this run's records off the disk (None: the writes went through), and whether
    // the best score was among them.
    storage::WriteFailure unsaved = storage::WriteFailure::None;
    bool bestUnsaved = false;
};

// Decodes the results' art with the scene, so that a game over decodes no more than the
// one unlock announcement it may show.
void preloadResultsArt(Game& game);

// The end of a run: freeze, stop the run's sounds, hide the HUD, announce, then the results.
void gameOver(Game& game);
// Writes the run's records of the difficulty, once per run.
void writeRecords(Game& game);

}  // namespace gemwood::game
