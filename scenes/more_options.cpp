/*
 * Builds a settings panel that covers the screen beneath it and edits the player's comfort
 * settings, the world scores player and record backups. The constructor lays out the widgets
 * hidden, with parent_ naming the group that the next button or label goes into, and open()
 * colours them for the theme and shows the comfort page. A comfort change updates comfort_, is
 * written to its value file and is drawn again by showValues(). The other two pages start work
 * whose outcome comes later, so frame listeners look for the service's answer and for a picked
 * file. The handlers test open_, because the widgets outlive each showing.
 */
#include "scenes/more_options.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/printable.hpp"
#include "engine/widgets.hpp"
#include "storage/catalog.hpp"
#include "storage/records_backup.hpp"

namespace gemwood::scenes {
namespace {

using engine::Color;
using engine::ImageButton;
using engine::Node;
using engine::RefPoint;

// The options screen's own style: a cream board in a wooden rim, dark brown writing.
constexpr Color kShade{0, 0, 0, 140};
constexpr Color kOutline{46, 33, 24, 255};
constexpr Color kWood{185, 120, 63, 255};
constexpr Color kInk{46, 33, 24, 255};  // on the cream buttons, in either look

// The board's face and writing by the theme chosen on the screen: the cream board of the
// options screen by day, the night-blue of the game's boards for the spook theme.
struct PanelLook {
    std::string_view theme;
    Color face, writing, knob;
};
constexpr std::array kPanelLooks{
    PanelLook{"classic", Color{246, 231, 193, 255}, Color{46, 33, 24, 255}, Color{46, 33, 24, 255}},
    PanelLook{"spook", Color{42, 47, 92, 255}, Color{246, 231, 193, 255}, Color{246, 231, 193, 255}},
};
// The theme must match a row's text exactly. Any other text gets the first row, the classic look,
// so the order of kPanelLooks matters.
const PanelLook& panelLook(std::string_view theme) {
    for (const auto& look : kPanelLooks)
        if (look.theme == theme) return look;
    return kPanelLooks.front();
}
constexpr Color kTrack{185, 120, 63, 255};
constexpr Color kTrackFill{242, 140, 40, 255};

constexpr double kPanelLeft = 30, kPanelTop = 12, kPanelW = 420, kPanelH = 296;
constexpr double kLabelLeft = 52, kControlX = 324;
constexpr double kTextSize = 22, kTitleSize = 34;  // drawn at half scale
constexpr double kCalibrateY = 66, kNeutralY = 100, kDeadZoneY = 136, kMusicY = 170, kEffectsY = 204,
                 kFlashesY = 240, kCountdownY = 274;
// A slider: its - button, a track, its + button; the value steps in tenths.
constexpr double kTrackLeft = 262, kTrackW = 100, kTrackH = 8, kKnobSize = 16, kStepButton = 26;
constexpr int kVolumeSteps = 10;

constexpr std::string_view kCalibrateText = "Hold your device the way you like to play and tap here";

// The size passed is twice what shows: 22 is drawn as 11. The ink colour is a starting value;
// open() recolours the texts listed in writing_, while those on buttons keep it.
Node halfText(engine::Context& ctx, Node parent, std::string_view text, double size) {
    Node t = ctx.display().newText(parent, text, size, kInk);
    t.setScale(0.5, 0.5);
    return t;
}

std::string onOff(bool on) { return on ? "On" : "Off"; }

engine::TextButtonLook pageTabLook(bool chosen) {
    return chosen ? engine::TextButtonLook{kTrackFill, kInk, kTrackFill, kTextSize, 8}
                  : engine::TextButtonLook{kWood, Color{255, 248, 228, 255}, Color{160, 100, 50, 255}, kTextSize, 8};
}

}  // namespace

// The comfort values are loaded before any widget is made, and the widgets are made before
// showValues() runs, because it finds the button texts by name. parent_ has to be set ahead of
// each group of button() and label() calls.
MoreOptions::MoreOptions(engine::Context& ctx, storage::ValueFiles& values, services::Scores& scores,
                         std::function<void()> playTap)
    : ctx_(ctx), values_(values), scores_(scores), playTap_(std::move(playTap)), comfort_(storage::loadComfort(values)) {
    auto& d = ctx.display();
    root_ = d.newGroup(ctx.group());
    root_.setName("moreOptions");
    Node shade = d.newRect(root_, 0, 0, 480, 320, kShade);
    shade.setTouchListener([](const engine::TouchEvent&) { return true; });  // the screen beneath rests
    face_ = engine::newFramedBoard(d, root_, kPanelLeft, kPanelTop, kPanelW, kPanelH, 16, {kOutline, kWood, kInk});
    title_ = halfText(ctx, root_, "MORE OPTIONS", kTitleSize);
    // The title is not made through label(), so it is listed here by hand to follow the theme's
    // writing colour.
    writing_.push_back(title_);
    title_.setName("moreOptionsTitle");
    title_.setPosition(240, 34);
    // The close button goes straight into the root, not into a page, so it stays when showPage()
    // changes pages.
    parent_ = root_;
    closeButton_ = button("closebtn.png", "closebtn-over.png", 28, 28, "moreOptionsClose", 428, 34, "", &MoreOptions::close);
    comfortPage_ = d.newGroup(root_);
    comfortPage_.setName("moreOptions.comfort");
    parent_ = comfortPage_;
    calibrateButton_ = button("widebtn.png", "widebtn-over.png", 300, 30, "calibrateButton", 240, kCalibrateY,
                              kCalibrateText, &MoreOptions::calibrate);
    // Left empty here: showValues() writes the text, since it includes the current tilt.
    neutralText_ = label("", kLabelLeft, kNeutralY, "neutralTilt");
    resetButton_ = rowButton("resetTiltButton", kNeutralY, "Reset to flat", &MoreOptions::resetCalibration);
    label("Dead zone", kLabelLeft, kDeadZoneY, "deadZoneLabel");
    deadZoneButton_ = rowButton("deadZoneButton", kDeadZoneY, "Off", &MoreOptions::cycleDeadZone);
    label("Music volume", kLabelLeft, kMusicY, "musicVolumeLabel");
    buildSlider(Volume::Music, kMusicY, "musicVolume");
    label("Effects volume", kLabelLeft, kEffectsY, "effectsVolumeLabel");
    buildSlider(Volume::Effects, kEffectsY, "effectsVolume");
    label("Reduce flashes", kLabelLeft, kFlashesY, "reduceFlashesLabel");
    flashesButton_ = rowButton("reduceFlashesButton", kFlashesY, "Off", &MoreOptions::toggleReduceFlashes);
    label("Resume countdown", kLabelLeft, kCountdownY, "countdownLabel");
    countdownButton_ = rowButton("countdownButton", kCountdownY, "Off", &MoreOptions::toggleCountdown);
    // The "Off" texts and full slider fills above are placeholders until this call puts in the
    // loaded values.
    showValues();
    // Asked once, at construction. Without the service worldPage_ stays invalid, the title stays
    // in place of the two tabs, and showPage() turns a request for the world page into the comfort
    // page.
    if (scores_.available()) buildWorldPage();
    if (ctx.device().offersBackups()) {
        // A small tab in the board's free corner, left of the others; its page is built when
        // it first opens.
        recordsTab_ = engine::TextButton(ctx_, root_, "moreOptions.tab.records", "RECORDS",
                                         engine::Bounds{48, 22, 112, 46}, pageTabLook(false), [this] {
                                             if (!open_) return;
                                             playTap_();
                                             // A second press leads back to the comfort page.
                                             // Without the world page there is no COMFORT tab, so
                                             // this is then the tab that leads back.
                                             showPage(page_ == Page::Records ? Page::Comfort : Page::Records);
                                         });
        // The picker hands its file over some frames after pickBackup(), so it is asked for here.
        // The check does not depend on open_: a file that arrives after the panel was closed is
        // still read.
        ctx.addFrameListener("moreOptionsRecords", [this] {
            std::string picked;
            if (ctx_.device().takePickedBackup(picked)) readPickedBackup(picked);
        });
    }
    // Keys and a controller stay on the panel while it shows; Escape or B close it.
    ctx.addFocusLayer(root_, [this] {
        // While closed the handler returns false, so a hidden panel does not claim the key.
        if (!open_) return false;
        close();
        return true;
    });
    root_.hide();
}

// Makes a button in parent_ whose release plays the tap and then calls the given member function
// on this panel. A closed panel ignores the release. An empty text makes no text node, as for the
// close button.
ImageButton MoreOptions::button(std::string_view image, std::string_view pressed, double w, double h, std::string_view id,
                                double x, double y, std::string_view text, void (MoreOptions::*onRelease)()) {
    ImageButton b = ctx_.newImageButton(parent_, {image, pressed, w, h, id}, [this, onRelease](ImageButton) {
        if (!open_) return;
        playTap_();
        (this->*onRelease)();
    });
    b.node().setPosition(x, y);
    b.node().setName(id);
    if (!text.empty()) {
        Node t = halfText(ctx_, b.node(), text, kTextSize);
        t.setPosition(0, -2);  // on the button's face, above its shade edge
        // showValues() and showWorld() look the text up as the button's id plus "Text", so the
        // suffix must stay the same in all three places.
        t.setName(std::string(id) + "Text");
    }
    return b;
}

ImageButton MoreOptions::rowButton(std::string_view id, double y, std::string_view text, void (MoreOptions::*onRelease)()) {
    return button("panelbtn.png", "panelbtn-over.png", 120, 28, id, kControlX, y, text, onRelease);
}

// Adds the text to writing_, which is how it gets the theme's colour on the next open(). The
// left-centre reference makes x the text's left edge, so labels of different lengths line up.
Node MoreOptions::label(std::string_view text, double x, double y, std::string_view name) {
    Node t = halfText(ctx_, parent_, text, kTextSize);
    writing_.push_back(t);
    t.setRef(RefPoint::LeftCenter);
    t.setPosition(x, y);
    t.setName(name);
    return t;
}

// Lays out one slider around the track: the minus button is centred at 262 - 13 - 8 = 241 and the
// plus button at 262 + 100 + 13 + 8 = 383, which leaves 8 units between button and track. The
// order of creation puts the fill over the track and the knob over the fill.
void MoreOptions::buildSlider(Volume v, double y, std::string_view name) {
    auto& d = ctx_.display();
    Slider& s = sliders_[static_cast<std::size_t>(v)];
    const std::string n(name);
    s.minus = ctx_.newImageButton(parent_, {"smallbtn.png", "smallbtn-over.png", kStepButton, kStepButton, n + "Down"},
                                  [this, v](ImageButton) {
                                      if (open_) stepVolume(v, -1);
                                  });
    s.minus.node().setPosition(kTrackLeft - kStepButton / 2 - 8, y);
    s.minus.node().setName(n + "Down");
    halfText(ctx_, s.minus.node(), "-", 32).setPosition(0, -3);
    s.track = d.newRoundedRect(parent_, kTrackLeft, y - kTrackH / 2, kTrackW, kTrackH, kTrackH / 2, kTrack);
    s.track.setName(n + "Track");
    // Between its buttons in the focus order; focused, the track takes left and right as its
    // - and + buttons.
    ctx_.addFocusable(n + "Track", s.track, {}, [this, v](int step) {
        if (open_) stepVolume(v, step);
    });
    // Made at the track's full width; showValues() scales it down to the volume.
    s.fill = d.newRoundedRect(parent_, kTrackLeft, y - kTrackH / 2, kTrackW, kTrackH, kTrackH / 2, kTrackFill);
    s.knob = d.newRoundedRect(parent_, kTrackLeft, y - kKnobSize / 2, kKnobSize, kKnobSize, kKnobSize / 2, kInk);
    s.knob.setName(n + "Knob");
    s.plus = ctx_.newImageButton(parent_, {"smallbtn.png", "smallbtn-over.png", kStepButton, kStepButton, n + "Up"},
                                 [this, v](ImageButton) {
                                     if (open_) stepVolume(v, 1);
                                 });
    s.plus.node().setPosition(kTrackLeft + kTrackW + kStepButton / 2 + 8, y);
    s.plus.node().setName(n + "Up");
    halfText(ctx_, s.plus.node(), "+", 32).setPosition(0, -3);
    s.valueText = label("", kTrackLeft + kTrackW + kStepButton + 20, y, n);
    // Only the track listens for drags; the fill and the knob are moved by showValues() as a
    // result.
    s.track.setTouchListener([this, v](const engine::TouchEvent& t) { return onTrackTouch(v, t); });
}

// Opens on the comfort page whichever page was showing at the last close. The colours are set
// again on each opening, since the theme may have changed in between.
void MoreOptions::open(std::string_view theme) {
    // Kept for what takes its colours later: the records page, built on first use, and the text
    // entry.
    theme_ = theme;
    const PanelLook& look = panelLook(theme);
    face_.setColor(look.face);
    for (Node t : writing_) t.setColor(look.writing);
    for (Slider& s : sliders_) s.knob.setColor(look.knob);
    open_ = true;
    root_.toFront();
    root_.show();
    showPage(Page::Comfort);
}

// The text entry is closed too, as it was opened inside root_ and would otherwise still count as
// open behind a hidden panel. Clearing open_ makes the button handlers ignore releases.
void MoreOptions::close() {
    entry_.close();
    open_ = false;
    root_.hide();
}

// --- the world scores page ------------------------------------------------------------------

namespace {

constexpr double kNameY = 64, kCodeLabelY = 96, kCodeY = 124, kUseCodeY = 156, kDeleteY = 190, kAnswerY = 224,
                 kSentY = 256, kSentStep = 14;
constexpr double kTabsTop = 22, kTabsBottom = 46, kTabW = 124;
constexpr std::string_view kCodeHidden = "Keep it to yourself: it is your player";
constexpr std::string_view kNoPlayer = "Your name comes with your first run sent";
// What the scores service gets, said where the player changes what it has (and on the help page).
constexpr std::array<std::string_view, 2> kWhatIsSent{"Sent to the scores service: your name and each run's",
                                                      "inputs (seed, steering, result). Nothing personal."};
// Letters in either case, the digits 2 to 7 without 0, 1, 8 and 9, and the blank and dash that can
// part groups of letters.
constexpr std::string_view kCodeCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz234567 -";
constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_";
// Room for the 52 letters of a code and 12 separators: 52 + 12 = 64.
constexpr std::size_t kMaxCodeTyped = 64;
constexpr double kCodeScale = 0.4;

}  // namespace

// Runs from the constructor when the scores service is available. The two page tabs take the
// title's place at the top of the board, so the title is hidden for good.
void MoreOptions::buildWorldPage() {
    auto& d = ctx_.display();
    title_.hide();
    // Two pages: the comfort settings, and what the scores service has of the player.
    constexpr std::array<std::string_view, 2> kPageLabels{"COMFORT", "WORLD SCORES"};
    for (std::size_t i = 0; i < pageTabs_.size(); ++i) {
        // The pair is centred on x 240 with a gap of 4: the first tab spans 114 to 238, the second
        // 242 to 366. The records tab ends at 112, just left of them.
        const double left = 240 - kTabW - 2 + static_cast<double>(i) * (kTabW + 4);
        const Page page = i == 0 ? Page::Comfort : Page::World;
        pageTabs_[i] = engine::TextButton(ctx_, root_, i == 0 ? "moreOptions.tab.comfort" : "moreOptions.tab.world",
                                          kPageLabels[i], engine::Bounds{left, kTabsTop, left + kTabW, kTabsBottom},
                                          pageTabLook(i == 0), [this, page] {
                                              if (!open_) return;
                                              playTap_();
                                              showPage(page);
                                          });
    }
    worldPage_ = d.newGroup(root_);
    worldPage_.setName("moreOptions.world");
    parent_ = worldPage_;
    nameText_ = label("", kLabelLeft, kNameY, "playerName");
    nameButton_ = rowButton("changeNameButton", kNameY, "Change name", &MoreOptions::changeName);
    codeLabel_ = label("Recovery code", kLabelLeft, kCodeLabelY, "recoveryCodeLabel");
    showCodeButton_ = rowButton("showCodeButton", kCodeLabelY, "Show", &MoreOptions::toggleCode);
    codeText_ = label("", kLabelLeft, kCodeY, "recoveryCode");
    codeText_.setScale(kCodeScale, kCodeScale);  // 52 letters and their gaps across the board
    label("Your player on another device", kLabelLeft, kUseCodeY, "useCodeLabel");
    useCodeButton_ = rowButton("useCodeButton", kUseCodeY, "Enter code", &MoreOptions::enterCode);
    deleteLabel_ = label("Your name and scores", kLabelLeft, kDeleteY, "deletePlayerLabel");
    deleteButton_ = rowButton("deletePlayerButton", kDeleteY, "Delete", &MoreOptions::askToDelete);
    answerText_ = label("", kLabelLeft, kAnswerY, "playerAnswer");
    for (std::size_t i = 0; i < kWhatIsSent.size(); ++i)
        label(kWhatIsSent[i], kLabelLeft, kSentY + static_cast<double>(i) * kSentStep, "whatIsSent" + std::to_string(i + 1));
    // Later button() and label() calls would otherwise land on this page and be hidden with it.
    parent_ = root_;
    worldPage_.hide();
    // What the service answers comes onto the page while it shows.
    ctx_.addFrameListener("moreOptionsWorld", [this] {
        // The answer is looked at only after an entry was sent, so one left over from an earlier
        // request cannot close an entry that was just opened. While the state is Waiting nothing
        // changes and the next frame looks again.
        if (entryWaits_ && entry_.isOpen()) {
            const services::PlayerAnswer& answer = scores_.playerAnswer();
            if (answer.state == services::PlayerAnswer::State::Done) {
                entryWaits_ = false;
                // Closing comes before the showWorld() check below, which leaves the answer's
                // message off the page while the entry is open.
                entry_.close();
            } else if (answer.state == services::PlayerAnswer::State::Refused) {
                // The entry stays open with the refusal in it, so the player can correct the text
                // and send it again. Clearing the flag keeps the message from being set anew each
                // frame.
                entryWaits_ = false;
                entry_.setMessage(answer.message);
            }
        }
        // Redraws only when the service's version differs from the one last drawn; showWorld()
        // stores the new one.
        if (open_ && page_ == Page::World && shownVersion_ != scores_.version()) showWorld();
    });
}

namespace {
// Indexed by the numeric value of Page in showPage() and state(), so a new page needs its name at
// the matching place.
constexpr std::array<std::string_view, 3> kPageNames{"comfort", "world", "records"};  // by Page
}  // namespace

// A page that cannot be shown becomes the comfort page before anything changes. The records page
// is built here on its first showing, ahead of the visibility calls that need it. The trace
// reports the page really shown, not the one asked for.
void MoreOptions::showPage(Page page) {
    if (page == Page::World && !worldPage_.valid()) page = Page::Comfort;
    if (page == Page::Records && !recordsTab_.valid()) page = Page::Comfort;
    if (page == Page::Records && !recordsPage_.valid()) buildRecordsPage();
    page_ = page;
    comfortPage_.setVisible(page == Page::Comfort);
    if (worldPage_.valid()) worldPage_.setVisible(page == Page::World);
    if (recordsPage_.valid()) recordsPage_.setVisible(page == Page::Records);
    // On the records page both comparisons are false, so neither of these tabs is lit and the
    // records tab below is lit instead.
    for (std::size_t i = 0; i < pageTabs_.size(); ++i)
        pageTabs_[i].setLook(pageTabLook(page == (i == 0 ? Page::Comfort : Page::World)));
    if (recordsTab_.valid()) recordsTab_.setLook(pageTabLook(page == Page::Records));
    // Drawn on each showing without comparing versions, since changes that came while the page was
    // hidden were not drawn.
    if (page == Page::World) showWorld();
    ctx_.trace().emit("more_options", engine::Json{{"page", kPageNames[static_cast<std::size_t>(page)]}});
}

// --- the records page -----------------------------------------------------------------------

namespace {

constexpr double kSaveY = 70, kRestoreY = 106, kRecordsAnswerY = 142, kRecordsNoteY = 244, kRecordsNoteStep = 14;
// What the file holds and what it does not.
constexpr std::array<std::string_view, 3> kRecordsNotes{
    "The file holds your records and settings. Your player for",
    "world scores is not in it: the recovery code under World",
    "scores moves that. Restoring replaces what is here."};

}  // namespace

void MoreOptions::buildRecordsPage() {
    recordsPage_ = ctx_.display().newGroup(root_);
    recordsPage_.setName("moreOptions.records");
    parent_ = recordsPage_;
    // Marks where this page's texts begin in writing_. open() has already coloured the earlier
    // ones, so the loop at the end starts here.
    const std::size_t firstWriting = writing_.size();
    label("Save your records to a file", kLabelLeft, kSaveY, "saveBackupLabel");
    rowButton("saveBackupButton", kSaveY, "Save", &MoreOptions::saveBackup);
    label("Read them back from a file", kLabelLeft, kRestoreY, "restoreBackupLabel");
    rowButton("restoreBackupButton", kRestoreY, "Restore", &MoreOptions::pickBackup);
    recordsAnswer_ = label("", kLabelLeft, kRecordsAnswerY, "backupAnswer");
    for (std::size_t i = 0; i < kRecordsNotes.size(); ++i)
        label(kRecordsNotes[i], kLabelLeft, kRecordsNoteY + static_cast<double>(i) * kRecordsNoteStep,
              "backupNote" + std::to_string(i + 1));
    parent_ = root_;
    // Built while the panel shows: its writing takes the look at once.
    const PanelLook& look = panelLook(theme_);
    for (std::size_t i = firstWriting; i < writing_.size(); ++i) writing_[i].setColor(look.writing);
}

// Puts the outcome on the page and into the trace; the trace is written even if the page has not
// been built. The reference and x are set again after the text so that the left edge stays at
// kLabelLeft whatever the length.
void MoreOptions::showRecordsAnswer(std::string_view text, std::string_view op) {
    if (recordsAnswer_.valid()) {
        recordsAnswer_.setText(text);
        recordsAnswer_.setRef(RefPoint::LeftCenter);
        recordsAnswer_.setX(kLabelLeft);
    }
    ctx_.trace().emit("records_backup", engine::Json{{"op", op}, {"text", text}});
}

void MoreOptions::saveBackup() {
    ctx_.device().saveBackup(storage::makeBackup(values_));
    showRecordsAnswer("Your records went to your downloads", "saved");
}

// Clears the previous answer and asks for a file of at most kMaxBackupBytes. The file itself comes
// through the constructor's frame listener, which calls readPickedBackup().
void MoreOptions::pickBackup() {
    showRecordsAnswer("", "picking");
    ctx_.device().pickBackup(storage::kMaxBackupBytes);
}

// The bytes are parsed first, and a file that is refused ends here without a question. Nothing is
// written until the player confirms. The exact reason goes to stderr in printable form, while the
// page shows a fixed sentence.
void MoreOptions::readPickedBackup(const std::string& bytes) {
    storage::BackupContents backup = storage::readBackup(bytes);
    if (!backup.refusal.empty()) {
        std::fprintf(stderr, "gemwood: the file picked is not a backup: %s\n", engine::printable(backup.refusal).c_str());
        showRecordsAnswer(storage::kNotABackup, "refused");
        return;
    }
    // The parsed contents move into the callback, so they last until the player answers, after the
    // picked bytes are gone.
    ctx_.widgets().showAlert("Replace your records?", "Those on this device give way to the file's.",
                             {"Replace", "Keep mine"},
                             [this, backup = std::move(backup)](const engine::AlertEvent& answer) {
                                 // Alert buttons count from 1 in the order given, so index 1 is
                                 // "Replace". Any other button, or an alert that ends without a
                                 // click, keeps the records.
                                 if (answer.action != "clicked" || answer.index != 1) {
                                     showRecordsAnswer("", "kept");
                                     return;
                                 }
                                 if (storage::restoreBackup(values_, backup) != storage::WriteFailure::None) {
                                     showRecordsAnswer("Your records could not be replaced", "failed");
                                     return;
                                 }
                                 showRecordsAnswer("Records restored. Starting again...", "restored");
                                 // comfort_ still holds the values read in the constructor, so the
                                 // game starts again from the restored files instead of patching
                                 // what is in memory.
                                 ctx_.device().restartFromRecords();
                             });
}

// An empty name means there is no player yet: the name, code and delete controls are hidden, while
// "Enter code" stays, since that is how a player from another device is brought in.
void MoreOptions::showWorld() {
    shownVersion_ = scores_.version();
    const std::string name = scores_.playerName();
    nameText_.setText(name.empty() ? std::string(kNoPlayer) : "Your name: " + name);
    const std::string code = scores_.recoveryCode();
    // Three cases: no code leaves the line empty, a code shown on request appears in full, and
    // otherwise a sentence stands in for it.
    codeText_.setText(code.empty() ? std::string() : codeShown_ ? code : std::string(kCodeHidden));
    Node showText = ctx_.display().findNamed("showCodeButtonText");
    showText.setText(codeShown_ ? "Hide" : "Show");
    for (ImageButton b : {nameButton_, showCodeButton_, deleteButton_}) b.node().setVisible(!name.empty());
    for (Node n : {codeLabel_, deleteLabel_}) n.setVisible(!name.empty());
    const services::PlayerAnswer& answer = scores_.playerAnswer();
    // A request under way takes precedence. With the entry open the line is blank, because the
    // entry shows its own messages; otherwise the last answer's message stands here.
    answerText_.setText(answer.state == services::PlayerAnswer::State::Waiting ? std::string("Asking the scores service...")
                        : entry_.isOpen()                                     ? std::string()
                                                                              : answer.message);
    for (Node t : {nameText_, codeText_, answerText_}) {
        t.setRef(RefPoint::LeftCenter);
        t.setX(kLabelLeft);
    }
}

// The board's face and the writing follow the theme kept by open(); the remaining colours are the
// same in both looks.
engine::TextEntryLook MoreOptions::entryLook() const {
    const PanelLook& look = panelLook(theme_);
    return engine::TextEntryLook{{kOutline, kWood, look.face}, look.writing, Color{255, 248, 228, 255}, kInk,
                                 Color{255, 248, 228, 255}, kInk, Color{226, 205, 156, 255}, kWood};
}

void MoreOptions::toggleCode() {
    codeShown_ = !codeShown_;
    showWorld();
}

// Shared by the name and the recovery code, which differ in their texts and in the service method
// called with what was typed. The answer is not handled here: the world page's frame listener
// closes the entry or shows the refusal.
void MoreOptions::openEntry(const engine::TextEntrySpec& spec, std::string_view note, std::string_view waiting,
                            void (services::Scores::*send)(std::string)) {
    // The waiting text is copied into the callback because a string_view might not last until the
    // player sends. The flag is raised before the request goes out, and the last callback drops
    // it, so a late answer is not applied to an entry that has gone.
    entry_.open(ctx_, root_, spec, entryLook(),
                [this, waiting = std::string(waiting), send](const std::string& text) {
                    entryWaits_ = true;
                    entry_.setMessage(waiting);
                    (scores_.*send)(text);
                },
                [this] { entryWaits_ = false; });
    entry_.setMessage(note);
}

void MoreOptions::changeName() {
    openEntry({"Your name on the world's boards", scores_.playerName(), services::kMaxPlayerName, kNameCharacters, false},
              "", "Saving...", &services::Scores::rename);
}

void MoreOptions::enterCode() {
    openEntry({"The recovery code of your player", "", kMaxCodeTyped, kCodeCharacters, true},
              "As another device shows it under World scores", "Asking the scores service...",
              &services::Scores::useRecoveryCode);
}

void MoreOptions::askToDelete() {
    ctx_.widgets().showAlert("Delete your name and scores?", "They go from the scores service for good.",
                             {"Delete", "Keep them"}, [this](const engine::AlertEvent& answer) {
                                 // Index 1 is "Delete", as buttons count from 1; other outcomes
                                 // send nothing. The result reaches the page through showWorld().
                                 if (answer.action == "clicked" && answer.index == 1) scores_.deletePlayer();
                             });
}

void MoreOptions::write(std::string_view file, std::string_view text) { values_.write(file, text); }

void MoreOptions::calibrate() {
    // The reading goes through the file's text form and back, so the tilt used from now on is
    // exactly what the stored text parses to, with any rounding already in it.
    comfort_.neutralTiltG = storage::parseNeutralTilt(storage::formatNeutralTilt(lastReadingG_));
    write(storage::kCalibrationFile, storage::formatNeutralTilt(comfort_.neutralTiltG));
    ctx_.trace().emit("calibrate", engine::Json{{"neutral", comfort_.neutralTiltG}});
    showValues();
}

void MoreOptions::resetCalibration() {
    comfort_.neutralTiltG = 0;
    write(storage::kCalibrationFile, storage::formatNeutralTilt(0));
    ctx_.trace().emit("calibrate", engine::Json{{"neutral", 0.0}});
    showValues();
}

void MoreOptions::cycleDeadZone() {
    // Steps through the table and wraps: from the last index, size - 1, the remainder gives 0
    // again. The file gets the row's stored text and the button its label, so a label can change
    // without touching saved files.
    comfort_.deadZone = (comfort_.deadZone + 1) % storage::kDeadZones.size();
    write(storage::kDeadZoneFile, storage::kDeadZones[comfort_.deadZone].stored);
    showValues();
}

void MoreOptions::toggleReduceFlashes() {
    comfort_.reduceFlashes = !comfort_.reduceFlashes;
    // The file holds "yes" or "no", while the button shows "On" or "Off" through onOff().
    write(storage::kReduceFlashesFile, comfort_.reduceFlashes ? "yes" : "no");
    showValues();
}

void MoreOptions::toggleCountdown() {
    comfort_.resumeCountdown = !comfort_.resumeCountdown;
    write(storage::kCountdownFile, comfort_.resumeCountdown ? "yes" : "no");
    showValues();
}

// Rounding to whole steps brings a volume between tenths onto the grid: 0.7 and one step up give
// round(7 + 1) / 10 = 0.8, and 0.25 gives round(3.5) / 10 = 0.4. A step past either end is cut
// back by setVolume().
void MoreOptions::stepVolume(Volume v, int steps) {
    playTap_();
    const double now = v == Volume::Music ? comfort_.musicVolume : comfort_.effectsVolume;
    setVolume(v, std::round(now * kVolumeSteps + steps) / kVolumeSteps, true);
}

// The common path of the step buttons and the drag. The value in memory and the slider change at
// once; the file is written only when store is true, which spares a write for each movement of a
// drag.
void MoreOptions::setVolume(Volume v, double volume, bool store) {
    // A finger beyond the track's ends gives values outside 0 to 1, as does a step down from 0 or
    // up from 1.
    volume = std::clamp(volume, 0.0, 1.0);
    const bool music = v == Volume::Music;
    (music ? comfort_.musicVolume : comfort_.effectsVolume) = volume;
    (music ? comfort_.musicVolumeSet : comfort_.effectsVolumeSet) = true;
    if (store) write(music ? storage::kMusicVolumeFile : storage::kEffectsVolumeFile, storage::formatVolume(volume));
    showValues();
}

// A drag along the track sets the level in tenths; the file is written when the finger lifts.
bool MoreOptions::onTrackTouch(Volume v, const engine::TouchEvent& t) {
    if (!open_) return false;
    // Holding the touch focus keeps the drag on this track when the finger strays off its 8 units
    // of height; it is given back when the touch ends.
    if (t.phase == engine::TouchPhase::Began) ctx_.display().setFocus(sliders_[static_cast<std::size_t>(v)].track);
    // The position becomes a share of the track, rounded to tenths: x 299 is 37 of 100 units, 3.7
    // steps, so 0.4. Left of the track x 250 gives -0.1, which setVolume() raises to 0.
    const double volume = std::round((t.x - kTrackLeft) / kTrackW * kVolumeSteps) / kVolumeSteps;
    setVolume(v, volume, t.phase == engine::TouchPhase::Ended);
    if (t.phase == engine::TouchPhase::Ended) ctx_.display().setFocus({});
    return true;
}

// Draws the whole comfort page from comfort_, whichever value changed, so a method that alters a
// setting just calls this afterwards.
void MoreOptions::showValues() {
    char neutral[48];
    // The fixed words take 16 characters, which leaves 31 for the number in the 48-byte buffer
    // with its terminator; snprintf would cut a longer one.
    std::snprintf(neutral, sizeof neutral, "Neutral tilt: %s g", storage::formatNeutralTilt(comfort_.neutralTiltG).c_str());
    neutralText_.setText(neutral);
    neutralText_.setRef(RefPoint::LeftCenter);
    neutralText_.setX(kLabelLeft);
    auto setLabel = [this](ImageButton b, std::string_view text) {
        Node t = ctx_.display().findNamed(std::string(b.id()) + "Text");
        t.setText(text);
    };
    setLabel(deadZoneButton_, storage::kDeadZones[comfort_.deadZone].label);
    setLabel(flashesButton_, onOff(comfort_.reduceFlashes));
    setLabel(countdownButton_, onOff(comfort_.resumeCountdown));
    for (Volume v : {Volume::Music, Volume::Effects}) {
        Slider& s = sliders_[static_cast<std::size_t>(v)];
        const double volume = v == Volume::Music ? comfort_.musicVolume : comfort_.effectsVolume;
        // The scale below has a floor of 0.01 so that it does not reach zero. At volume 0 that
        // would leave a sliver 1 unit wide, so the fill is hidden instead.
        s.fill.setVisible(volume > 0);
        s.fill.setScale(std::max(volume, 0.01), 1);
        s.fill.setX(kTrackLeft);
        // Half the knob's size is taken off so that its centre marks the volume: at 0.7 the left
        // edge is 262 + 70 - 8 = 324 and the centre 332.
        s.knob.setX(kTrackLeft + volume * kTrackW - kKnobSize / 2);
        s.valueText.setText(storage::formatVolume(volume));
        s.valueText.setRef(RefPoint::LeftCenter);
        s.valueText.setX(kTrackLeft + kTrackW + kStepButton + 14);
    }
}

// A snapshot of the panel and its settings. The page is the last one shown, even while the panel
// is closed, and the dead zone is given as its stored text, not the button's label.
engine::Json MoreOptions::state() const {
    return engine::Json{{"open", open_},
                        {"page", kPageNames[static_cast<std::size_t>(page_)]},
                        {"entry", entry_.state()},
                        {"neutralTilt", comfort_.neutralTiltG},
                        {"deadZone", storage::kDeadZones[comfort_.deadZone].stored},
                        {"musicVolume", comfort_.musicVolume},
                        {"effectsVolume", comfort_.effectsVolume},
                        {"reduceFlashes", comfort_.reduceFlashes},
                        {"resumeCountdown", comfort_.resumeCountdown}};
}

}  // namespace gemwood::scenes
