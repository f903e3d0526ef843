#pragma once
// What the game's page (web/library.js) offers the engine; web builds only.

extern "C" {
// Makes the data folder's files last: copies them to the browser's IndexedDB. Calls while
// one copy is under way are gathered into one more.
void gemwood_storage_sync(void);
// How the last of those copies went: 0 kept, 1 under way, 2 refused for want of room, 3
// refused for another reason; a refused copy is tried again a few seconds later.
int gemwood_storage_state(void);
// Asks the browser, once in a visit, to keep the data folder's copy for good rather than clear
// it when it runs short of room.
void gemwood_storage_persist(void);
// Shows the whole HTML page `html` in a frame of the page over the game, at a rectangle in
// logical units; replaces a page already shown.
void gemwood_popup_open(const char* html, double left, double top, double width, double height);
void gemwood_popup_close(void);
// 0 hides the shown page for a while, 1 shows it again.
void gemwood_popup_show(int shown);
// Cuts the rectangle (logical units, relative to the page's frame) out of the frame, for the
// eye and the touch; an empty one cuts nothing.
void gemwood_popup_hole(double left, double top, double right, double bottom);
// The colour of the bars around the game's picture.
void gemwood_set_backdrop(int r, int g, int b);
// How far the screen is turned from the device's natural orientation: 0, 90, 180 or 270.
int gemwood_screen_angle(void);
// 1 where the browser signs its motion readings as gravity's pull (the iPhone family).
int gemwood_motion_inverted(void);
// 1 while the page asks for the phone to be turned to landscape.
int gemwood_portrait_card_shown(void);
// 1 keeps the screen from dimming and locking (while a run plays), 0 lets it.
void gemwood_keep_awake(int awake);
// Offers the PNG at `file` (in the memory file system, which the page then drops) and the line
// `text` to the browser's share sheet where it can share files, else downloads the picture
// and copies the line to the clipboard.
void gemwood_share(const char* file, const char* text);
// Offers the backup `text` to the player as a download, "gemwood-records-YYYY-MM-DD.json".
void gemwood_backup_save(const char* text);
// Opens the page's file picker; the first `maxBytes` + 1 bytes of the file picked wait for
// gemwood_backup_take. Only the tab that plays takes a file.
void gemwood_backup_pick(double maxBytes);
// The picked file's bytes, for the caller to free, with their count; null when none waits.
char* gemwood_backup_take(int* length);
// The records were replaced: once IndexedDB holds them, the page reloads and the game starts
// from them.
void gemwood_records_restored(void);
// A frame's ticks and their drawing took `workMs`; the first call marks the first drawn frame
// ("gemwood-first-frame" in the page's performance timeline). Kept for whoever measures the
// page, in Module.gemwoodFrameMs.
void gemwood_frame_drawn(double workMs);
// Tells the page the game has quit with `status`.
void gemwood_exit(int status);
// Opens (or moves, with the text it holds) the page's own text field at a rectangle in logical
// units, focused, for the phone's own keyboard; keys typed into it reach the game only as
// what gemwood_field_take hands over.
void gemwood_field_open(double left, double top, double width, double height, const char* text);
void gemwood_field_close(void);
// What changed since the last call, one piece at a time, for the caller to free: the field's
// whole text after an edit, or, with `isKey` set, the name of a key ("return", "escape").
// Null when nothing waits.
char* gemwood_field_take(int* isKey);
// Sends a request with the page's fetch: `headers` is "name\nvalue\n" pairs, the body
// `bodyLength` bytes. An answer over `maxBytes`, a failure or no answer in `timeoutMs` is
// kept as status 0.
void gemwood_net_send(int id, const char* method, const char* url, const char* headers, const char* body, int bodyLength,
                      int timeoutMs, int maxBytes);
// The next answer kept, as a body the caller frees, with its request's number, status,
// Retry-After seconds (0: none) and length; null when none is waiting.
char* gemwood_net_take(int* id, int* status, int* retryAfter, int* length);
}
