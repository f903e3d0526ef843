#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/context.hpp"
#include "engine/display.hpp"
#include "engine/text_button.hpp"
#include "engine/widgets.hpp"

namespace engine {

// The colours of a text entry's board, field and keys.
struct TextEntryLook {
    BoardColors board;
    Color writing;               // the title and the message
    Color field, fieldText;      // the box the text stands in
    Color key, keyText, keyDown; // the on-screen keys, and a key while it is held
    Color keyEdge{0, 0, 0, 0};   // a rim round each key, where the board wants one
};

// What is typed, and how.
struct TextEntrySpec {
    std::string title;
    std::string text;         // what the field starts with
    std::size_t maxLength = 16;
    std::string_view allowed; // the characters it takes; the keys of others are dimmed
    bool upperOnly = false;   // letters in upper case only (a code)
};

// A short text typed in a board over the screen: a field, an on-screen keyboard for touch and
// a controller (its keys take part in the focus), and the platform's own keyboard (a
// desktop's keys, a phone's, through the page's own field in a browser), with OK and Cancel.
// Built when opened and removed when closed; one open at a time per object.
class TextEntry {
public:
    using Done = std::function<void(const std::string& text)>;
    using Cancelled = std::function<void()>;

    TextEntry() = default;
    TextEntry(const TextEntry&) = delete;
    TextEntry& operator=(const TextEntry&) = delete;
    ~TextEntry();

    // Opens in `parent` (drawn above what it holds), for `ctx`'s owner. OK calls `done` with the
    // text, which stays open until close(); Cancel, Escape or B call `cancelled` and close it.
    void open(Context& ctx, Node parent, const TextEntrySpec& spec, const TextEntryLook& look, Done done,
              Cancelled cancelled);
    void close();
    bool isOpen() const { return ctx_ != nullptr; }
    const std::string& text() const { return text_; }
    // A line under the field: an answer, a refusal, "Saving...".
    void setMessage(std::string_view message);
    Json state() const;

private:
    struct Key {
        std::string types;   // what it types ("" for the keys that edit)
        enum class Does { Type, Erase, Shift, Space, Ok, Cancel } does = Does::Type;
        TextButton button;
        bool allowed = true;
    };
    void build(const TextEntryLook& look);
    void addKey(std::string label, std::string types, Key::Does does, double x, double y, double w);
    void press(Key& key);
    void type(std::string_view typed);
    void replaceText(std::string_view text);
    void erase();
    void showText();
    void showCase();
    bool takes(char c) const;

    Context* ctx_ = nullptr;
    TextEntrySpec spec_;
    TextEntryLook look_;
    Done done_;
    Cancelled cancelled_;
    std::string text_;
    bool upper_ = true;  // the next letter's case
    bool chosen_ = false;  // the text it started with is chosen: the first key replaces it
    Node root_, field_, fieldText_, caret_, message_, selection_;
    std::vector<Key> keys_;
    Timers::Id blink_ = 0;
};

}  // namespace engine
