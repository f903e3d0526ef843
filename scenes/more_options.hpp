#pragma once
#include <array>
#include <string>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/context.hpp"
#include "engine/text_button.hpp"
#include "engine/text_entry.hpp"
#include "services/scores.hpp"
#include "storage/comfort.hpp"
#include "storage/value_files.hpp"

namespace gemwood::scenes {

// The options screen's second panel, "moreOptions": tilt calibration, the dead zone, the music
// and effects volumes, gentler flashes and the resume countdown. Each setting is written to
// its own value file the moment it changes, so a file exists only once its setting was
// changed. Built hidden with the screen; every control is an image button of the engine's
// (the sliders step with their - and + buttons, or follow a drag on their track). Where a
// scores service is set, a second page, "World scores", shows the player's name there (and
// changes it), the recovery code (shown, and taken from another device) and deletes the
// player's name and scores; it says what is sent. Where the records live in no plain files (a
// browser), a "Records" page saves them to a file and reads one back; it is built the first
// time it opens.
class MoreOptions {
public:
    // `playTap` plays the screen's tap sound (when its sounds are on).
    MoreOptions(engine::Context& ctx, storage::ValueFiles& values, services::Scores& scores, std::function<void()> playTap);

    // Opens the panel in the look of `theme` (the theme chosen on the screen).
    void open(std::string_view theme);
    // Hides the panel; what was changed is written already.
    void close();
    // While open, the panel takes every touch and the screen's switches rest.
    bool isOpen() const { return open_; }
    // The newest tilt reading, in g: what calibration takes as neutral.
    void onTilt(double readingG) { lastReadingG_ = readingG; }
    engine::Json state() const;

private:
    enum class Page { Comfort, World, Records };
    enum class Volume { Music, Effects };
    struct Slider {
        engine::Node track, fill, knob, valueText;
        engine::ImageButton minus, plus;
    };
    engine::ImageButton button(std::string_view image, std::string_view pressed, double w, double h, std::string_view id,
                               double x, double y, std::string_view label, void (MoreOptions::*onRelease)());
    // A panel button at the right of a row, at `y`, labelled `text`.
    engine::ImageButton rowButton(std::string_view id, double y, std::string_view text, void (MoreOptions::*onRelease)());
    engine::Node label(std::string_view text, double x, double y, std::string_view name);
    void buildSlider(Volume v, double y, std::string_view name);
    void calibrate();
    void resetCalibration();
    void cycleDeadZone();
    void toggleReduceFlashes();
    void toggleCountdown();
    void stepVolume(Volume v, int steps);
    void setVolume(Volume v, double volume, bool store);
    bool onTrackTouch(Volume v, const engine::TouchEvent& t);
    void showValues();
    void write(std::string_view file, std::string_view text);
    void buildWorldPage();
    void showPage(Page page);
    void showWorld();
    // Opens the entry for `send`, which the typed text goes to once OK is pressed; the entry
    // shows `note` until then and `waiting` until the service answers.
    void openEntry(const engine::TextEntrySpec& spec, std::string_view note, std::string_view waiting,
                   void (services::Scores::*send)(std::string));
    void changeName();
    void toggleCode();
    void enterCode();
    void askToDelete();
    engine::TextEntryLook entryLook() const;
    void buildRecordsPage();
    void saveBackup();
    void pickBackup();
    // A file came from the picker: refused with one line, or replaces the records once the
    // player agrees.
    void readPickedBackup(const std::string& bytes);
    void showRecordsAnswer(std::string_view text, std::string_view op);

    engine::Context& ctx_;
    storage::ValueFiles& values_;
    services::Scores& scores_;
    Page page_ = Page::Comfort;
    std::string theme_;
    engine::Node comfortPage_, worldPage_, title_, nameText_, codeLabel_, codeText_, deleteLabel_, answerText_;
    std::array<engine::TextButton, 2> pageTabs_;
    engine::TextButton recordsTab_;
    engine::Node recordsPage_, recordsAnswer_;
    engine::ImageButton nameButton_, showCodeButton_, useCodeButton_, deleteButton_;
    bool codeShown_ = false;
    std::uint64_t shownVersion_ = 0;
    engine::TextEntry entry_;
    bool entryWaits_ = false;  // the entry's text went to the service; its answer closes it
    std::function<void()> playTap_;
    storage::Comfort comfort_;
    double lastReadingG_ = 0;
    bool open_ = false;
    engine::Node root_, neutralText_, face_;
    engine::Node parent_;  // where button() and label() put what they make: the page being built
    std::vector<engine::Node> writing_;  // the texts on the board's face, in its look's colour
    engine::ImageButton closeButton_, calibrateButton_, resetButton_, deadZoneButton_, flashesButton_, countdownButton_;
    std::array<Slider, 2> sliders_;  // by Volume
};

}  // namespace gemwood::scenes
