/*
 * Runs a small text editor on a board over the screen. open() builds the board under one root
 * node, adds the listeners and the blink timer and hands the text to the device; close() takes
 * them down. On-screen keys go through press(), typed characters through type(), a whole text from
 * the platform's field through replaceText(), deletions through erase(). Each change to text_ is
 * filtered by takes() and maxLength where it adds characters, then drawn by showText(). ctx_ is
 * set only while open, and the editing methods do nothing without it.
 */
#include "engine/text_entry.hpp"

#include <algorithm>
#include <array>

#include "engine/device.hpp"
#include "engine/focus.hpp"

namespace engine {
namespace {

constexpr Color kShade{0, 0, 0, 150};
constexpr double kBoardLeft = 20, kBoardTop = 6, kBoardW = 440, kBoardH = 308;
constexpr double kFieldLeft = 70, kFieldTop = 44, kFieldW = 340, kFieldH = 30;
constexpr double kKeyUnit = 40, kKeyGap = 3, kKeyH = 30, kKeysLeft = 40;
// Four rows of characters 35 apart, which leaves 5 between keys 30 high, then the row of wide keys
// set a little lower.
constexpr std::array<double, 5> kRowTops{104, 139, 174, 209, 250};
constexpr double kTitleSize = 28, kFieldTextSize = 30, kMessageSize = 18, kKeySize = 24;  // drawn at half scale
constexpr std::int64_t kBlinkMs = 500;

// Letters stand here in capitals; press() gives them their case when they are typed.
constexpr std::array<std::string_view, 4> kRows{"1234567890", "QWERTYUIOP", "ASDFGHJKL-", "ZXCVBNM_"};

Node halfText(Display& d, Node parent, std::string_view text, double size, Color color) {
    Node t = d.newText(parent, text, size, color);
    t.setScale(0.5, 0.5);
    return t;
}

// A key that takes nothing here: its colours faded towards the board.
Color dimmed(Color c) { return Color{c.r, c.g, c.b, static_cast<std::uint8_t>(c.a * 35 / 100)}; }

// These three know ASCII letters only, so they don't depend on the locale and leave other bytes as
// they are.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The listeners and the timer hold `this`, so they must go before the object does; the context has
// to outlive an open entry.
TextEntry::~TextEntry() { close(); }

void TextEntry::open(Context& ctx, Node parent, const TextEntrySpec& spec, const TextEntryLook& look, Done done,
                     Cancelled cancelled) {
    // An entry still open gives up its listeners, timer and nodes first; its Cancelled callback is
    // not called.
    close();
    ctx_ = &ctx;
    // `allowed` is a view, and the copy still points at the caller's characters, which must live
    // as long as the entry is open.
    spec_ = spec;
    look_ = look;
    done_ = std::move(done);
    cancelled_ = std::move(cancelled);
    text_.clear();
    for (char c : spec.text)
        if (takes(c) && text_.size() < spec.maxLength) text_ += c;
    // A new text begins with a capital, as a phone's keyboard does; the one there is chosen,
    // so that the first key begins a new one.
    upper_ = true;
    chosen_ = !text_.empty();
    root_ = ctx.display().newGroup(parent);
    root_.setName("textEntry");
    // Nodes and keys have to exist before showText() and showCase() can fill them in.
    build(look);
    showText();
    showCase();
    ctx.addTextListener("textEntry", [this](const TextEvent& e) {
        if (e.whole) replaceText(e.text);
        else type(e.text);
    });
    ctx.addKeyListener("textEntry", [this](const KeyEvent& k) {
        if (k.down && k.key == "backspace") erase();
    });
    ctx.device().openTextField(field_.bounds(), text_);
    ctx.trace().emit("text_entry", [&] { return Json{{"op", "open"}, {"title", spec_.title}}; });
}

void TextEntry::close() {
    if (!ctx_) return;
    Context& ctx = *ctx_;
    // Cleared first, so that isOpen() is already false during the rest and a second close()
    // returns at once. text_ is left alone and can still be read afterwards.
    ctx_ = nullptr;
    ctx.removeTextListener("textEntry");
    ctx.removeKeyListener("textEntry");
    ctx.cancelTimer(blink_);
    ctx.device().closeTextField();
    root_.remove();
    keys_.clear();
    ctx.trace().emit("text_entry", Json{{"op", "close"}});
}

void TextEntry::build(const TextEntryLook& look) {
    Display& d = ctx_->display();
    Node shade = d.newRect(root_, 0, 0, Display::kWidth, Display::kHeight, kShade);
    shade.setTouchListener([](const TouchEvent&) { return true; });  // nothing beneath takes a touch
    newFramedBoard(d, root_, kBoardLeft, kBoardTop, kBoardW, kBoardH, 14, look.board);
    Node title = halfText(d, root_, spec_.title, kTitleSize, look.writing);
    title.setPosition(Display::kWidth / 2, 26);
    title.setName("textEntry.title");
    d.newRoundedRect(root_, kFieldLeft - 2, kFieldTop - 2, kFieldW + 4, kFieldH + 4, 8, look.board.outline);
    field_ = d.newRoundedRect(root_, kFieldLeft, kFieldTop, kFieldW, kFieldH, 6, look.field);
    field_.setName("textEntry.field");
    selection_ = d.newRoundedRect(root_, kFieldLeft + 6, kFieldTop + 5, 10, kFieldH - 10, 4, look.keyDown);
    fieldText_ = halfText(d, root_, "", kFieldTextSize, look.fieldText);
    fieldText_.setName("textEntry.text");
    caret_ = d.newRect(root_, 0, kFieldTop + 6, 2, kFieldH - 12, look.fieldText);
    caret_.setName("textEntry.caret");
    // Half a second shown, half a second hidden.
    blink_ = ctx_->every(kBlinkMs, [this] { caret_.setVisible(!caret_.visible()); });
    message_ = halfText(d, root_, "", kMessageSize, look.writing);
    message_.setPosition(Display::kWidth / 2, 88);
    message_.setName("textEntry.message");

    // Keys and a controller stay on the board; Escape or B cancel.
    ctx_->addFocusLayer(root_, [this] {
        if (!isOpen()) return false;
        // Copied because the callback may open this entry again, which assigns cancelled_ while it
        // would still be running.
        auto cancelled = cancelled_;
        close();
        if (cancelled) cancelled();
        return true;
    });
    for (std::size_t r = 0; r < kRows.size(); ++r) {
        for (std::size_t i = 0; i < kRows[r].size(); ++i) {
            const std::string c(1, kRows[r][i]);
            // Ten units of 40 from x = 40 end at 440. The last row has eight characters and ends
            // at 360, where DEL takes the two units left.
            addKey(c, c, Key::Does::Type, kKeysLeft + static_cast<double>(i) * kKeyUnit, kRowTops[r], kKeyUnit);
        }
    }
    addKey("DEL", "", Key::Does::Erase, kKeysLeft + 8 * kKeyUnit, kRowTops[3], 2 * kKeyUnit);
    // The label given here also makes the key's id, which stays the same when showCase() changes
    // the writing.
    addKey(spec_.upperOnly ? "ABC" : "abc", "", Key::Does::Shift, kKeysLeft, kRowTops[4], 2 * kKeyUnit);
    addKey("space", " ", Key::Does::Space, kKeysLeft + 2 * kKeyUnit, kRowTops[4], 4 * kKeyUnit);
    addKey("Cancel", "", Key::Does::Cancel, kKeysLeft + 6 * kKeyUnit, kRowTops[4], 2 * kKeyUnit);
    addKey("OK", "", Key::Does::Ok, kKeysLeft + 8 * kKeyUnit, kRowTops[4], 2 * kKeyUnit);
    // Enter on a keyboard means OK unless the arrows went elsewhere.
    ctx_->focus().focusOn(keys_.back().button.face());
}

void TextEntry::addKey(std::string label, std::string types, Key::Does does, double x, double y, double w) {
    // The callback keeps an index, not a pointer, because keys_ moves its elements as it grows.
    const std::size_t index = keys_.size();
    Key key;
    key.types = std::move(types);
    key.does = does;
    // A letter key counts as allowed if either case is taken: Q stays bright where only "q" is in
    // the allowed characters.
    key.allowed = does == Key::Does::Shift ? !spec_.upperOnly
                  : does == Key::Does::Type || does == Key::Does::Space ? takes(key.types[0]) || takes(lower(key.types[0]))
                                                                         : true;
    const std::string id = "textEntry.key." + (key.types.empty() || key.types == " " ? label : key.types);
    TextButtonLook look{look_.key, look_.keyText, look_.keyDown, kKeySize, 6, look_.keyEdge};
    if (!key.allowed)
        look = TextButtonLook{dimmed(look_.key), dimmed(look_.keyText), dimmed(look_.key), kKeySize, 6, dimmed(look_.keyEdge)};
    // Half the gap comes off each side: a key at 40 with width 40 covers 41.5 to 78.5, 3 short of
    // its neighbour.
    key.button = TextButton(*ctx_, root_, id, label, Bounds{x + kKeyGap / 2, y, x + w - kKeyGap / 2, y + kKeyH}, look,
                            [this, index] {
                                if (index < keys_.size()) press(keys_[index]);
                            });
    keys_.push_back(std::move(key));
}

void TextEntry::press(Key& key) {
    if (!key.allowed || !isOpen()) return;
    switch (key.does) {
        case Key::Does::Type:
        case Key::Does::Space: {
            const char c = key.types[0];
            type(isLetter(c) ? std::string(1, upper_ ? upper(c) : lower(c)) : key.types);
            break;
        }
        case Key::Does::Erase: erase(); break;
        case Key::Does::Shift:
            upper_ = !upper_;
            showCase();
            break;
        case Key::Does::Ok:
            // The text is passed on even when empty, and the board stays until someone calls
            // close().
            if (done_) done_(text_);
            break;
        case Key::Does::Cancel: {
            auto cancelled = cancelled_;
            // This empties keys_, which `key` refers into, so `key` must not be used after it.
            close();
            if (cancelled) cancelled();
            break;
        }
    }
}

bool TextEntry::takes(char c) const {
    // Small letters are refused here even if `allowed` lists them, so type() and replaceText()
    // raise a letter before they ask.
    if (spec_.upperOnly && c >= 'a' && c <= 'z') return false;
    return spec_.allowed.find(c) != std::string_view::npos;
}

void TextEntry::type(std::string_view typed) {
    if (!isOpen()) return;
    bool changed = false;
    if (chosen_ && !typed.empty()) {
        // As a chosen text in a field: what is typed takes its place.
        text_.clear();
        chosen_ = false;
        upper_ = true;
        showCase();
        changed = true;
    }
    for (char c : typed) {
        if (spec_.upperOnly) c = upper(c);
        // A refused character is skipped and the rest still go in: "a-b" gives "ab" where "-" is
        // not taken.
        if (!takes(c) || text_.size() >= spec_.maxLength) continue;
        text_ += c;
        changed = true;
        // As a phone's keyboard: a capital starts the name, small letters follow.
        if (isLetter(c) && upper_ && !spec_.upperOnly) {
            upper_ = false;
            showCase();
        }
    }
    if (!changed) return;
    showText();
    // Sends the new text to the platform's field, so that its next edit starts from the same one.
    ctx_->device().openTextField(field_.bounds(), text_);
}

void TextEntry::replaceText(std::string_view text) {
    if (!isOpen()) return;
    text_.clear();
    for (char c : text) {
        if (spec_.upperOnly) c = upper(c);
        if (takes(c) && text_.size() < spec_.maxLength) text_ += c;
    }
    chosen_ = false;
    showText();
    // The page's own field shows what the game keeps, should it have held more.
    if (text_ != text) ctx_->device().openTextField(field_.bounds(), text_);
}

void TextEntry::erase() {
    if (!isOpen() || text_.empty()) return;
    // A chosen text goes as a whole, otherwise the last character goes.
    if (chosen_) text_.clear();
    else text_.pop_back();
    chosen_ = false;
    if (text_.empty() && !spec_.upperOnly) {
        upper_ = true;
        showCase();
    }
    showText();
    ctx_->device().openTextField(field_.bounds(), text_);
}

void TextEntry::showText() {
    // A text longer than the field shows its end, where the typing is.
    std::size_t from = 0;
    fieldText_.setText(text_);
    // Drops one more character from the front until the drawn width, at half scale, is at most
    // 316; "..." marks the cut. text_ itself stays whole.
    while (from < text_.size() && fieldText_.width() * fieldText_.xScale() > kFieldW - 24) {
        ++from;
        fieldText_.setText("..." + text_.substr(from));
    }
    fieldText_.setRef(RefPoint::LeftCenter);
    fieldText_.setPosition(kFieldLeft + 10, kFieldTop + kFieldH / 2);
    const Bounds b = fieldText_.bounds();
    // With no text there is no right edge to follow, so the caret stands where the first character
    // will begin.
    caret_.setX(text_.empty() ? kFieldLeft + 10 : b.right + 1);
    selection_.setVisible(chosen_);
    if (chosen_) selection_.setSize(b.right - b.left + 8, kFieldH - 10);
    selection_.setX(kFieldLeft + 6);
}

void TextEntry::showCase() {
    for (Key& k : keys_) {
        if (k.does == Key::Does::Shift) k.button.label().setText(upper_ ? "ABC" : "abc");
        // Editing keys type nothing, so a space stands in for the character they lack.
        const char c = k.types.empty() ? ' ' : k.types[0];
        if (k.does == Key::Does::Type && isLetter(c)) k.button.label().setText(std::string(1, upper_ ? upper(c) : lower(c)));
    }
}

void TextEntry::setMessage(std::string_view message) {
    if (!isOpen()) return;
    message_.setText(message);
}

Json TextEntry::state() const { return Json{{"open", isOpen()}, {"text", text_}, {"upper", upper_}}; }

}  // namespace engine
