/*
 * Shows an HTML page in a popup, laid out by litehtml and painted through the engine's SDL
 * renderer. Opening a page reads it, bounds its size and nesting, and lays it out once for the
 * popup's width. Touches and the wheel then change a scroll offset, which the per-tick update
 * carries on after a flick. Drawing turns that offset into the container's origin and clip, and
 * litehtml calls back into the container for text, boxes and images. The container owns the fonts
 * and textures, so the document has to be destroyed before they are released.
 */
#include "engine/webview.hpp"
#include "engine/sdl_handles.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <litehtml/litehtml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/assets.hpp"
#include "engine/fonts.hpp"
#include "engine/canvas.hpp"
#include "engine/device.hpp"

namespace engine {
namespace {

// litehtml ships no default stylesheet: without one every element is inline. This is the
// small part of a browser's that a help page needs.
constexpr const char* kMasterCss = R"css(
html, body, div, p, h1, h2, h3, h4, h5, h6, ul, ol, dl, dt, dd, li, blockquote, pre, address,
center, hr, header, footer, nav, section, article, aside, main, figure, figcaption { display: block; }
head, title, style, script, link, meta, base { display: none; }
html { font-family: "Liberation Sans"; }
body { margin: 8px; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .83em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4, h5, h6 { margin: 1.33em 0; font-weight: bold; }
p, ul, ol, dl, blockquote, pre { margin: 1em 0; }
ul, ol { padding-left: 40px; }
ul { list-style-type: disc; }
ul ul { list-style-type: circle; }
ol { list-style-type: decimal; }
li { display: list-item; }
dd { margin-left: 40px; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
a { color: #0b57d0; text-decoration: underline; }
center { text-align: center; }
pre { white-space: pre; }
hr { border-top: 1px solid #8a8a8a; margin: .5em 0; }
img { display: inline-block; }
br { display: block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; }
)css";

constexpr const char* kFontFamily = kSansFamily;
constexpr int kDefaultFontSize = 16;
constexpr double kDragSlop = 6;          // logical units a press may wander and still click
constexpr double kWheelStep = 40;        // logical units per wheel notch
constexpr double kFlingMinPerTick = 2;   // slower releases just stop
// A fling of 10 units a tick falls below the stop speed after 36 ticks, having moved the page
// about 119 units.
constexpr double kFlingDecayPerTick = 0.92;
constexpr double kFlingStopPerTick = 0.5;
constexpr std::int64_t kFlingWindowTicks = 3;  // a release this soon after the last move flings

using TexturePtr = sdl::Texture;
using FontPtr = sdl::Font;
using SurfacePtr = sdl::Surface;

// Holds one reference on the font renderer, which counts its users: the popup's fonts are
// closed before the last reference goes, whatever order the engine tears down in.
class TtfUser {
public:
    TtfUser() { ok_ = TTF_Init() == 0; }
    ~TtfUser() {
        // Only a TTF_Init that succeeded is paired with a TTF_Quit; an unpaired one would give
        // back a reference that another user of the renderer still holds.
        if (ok_) TTF_Quit();
    }
    // A copy would give the same reference back twice.
    TtfUser(const TtfUser&) = delete;
    TtfUser& operator=(const TtfUser&) = delete;

private:
    bool ok_ = false;
};

float toFloat(double v) { return static_cast<float>(v); }

// The page's side of litehtml: fonts, text, boxes and images drawn through the engine's
// renderer. Page coordinates are logical units; `originX`/`originY` place the page's top
// left on the screen (the scroll is in them), and every draw is clipped to `clipBase`.
class Container final : public litehtml::document_container {
public:
    Container(Canvas& canvas, const Assets& assets) : canvas_(canvas), assets_(assets) {}

    std::function<void(const std::string&)> onAnchorClick;
    double originX = 0, originY = 0;
    // The page's viewport in whole logical units. It must be set before the document is created,
    // since litehtml asks for it through get_client_rect and get_media_features.
    int clientW = 0, clientH = 0;
    SDL_Rect clipBase{0, 0, 0, 0};

    // Frees what the page drew; called once the document is gone.
    void release() {
        // The rasters must go together with the fonts: their keys hold font handles, which count
        // from 1 again for the next page and would otherwise find the old page's text. The font
        // file paths stay, as they do not depend on the page.
        texts_.clear();
        images_.clear();
        fonts_.clear();
        clips_.clear();
    }

    void beginDraw() {
        // Starts again from clipBase alone, which the caller has set for this frame, so that no
        // clip left on the stack narrows the new drawing.
        clips_.clear();
        applyClip();
    }
    // A null rectangle turns clipping off, so that what is drawn after the popup is not cut to it.
    void endDraw() { SDL_RenderSetClipRect(renderer(), nullptr); }

    // ---- fonts and text ----
    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        const bool bold = weight >= 600;
        const bool slanted = italic == litehtml::fontStyleItalic;
        // Bit 0 is bold and bit 1 is italic, which gives the order of fontFiles_: bold italic is 1
        // + 2 = 3. The path is looked up on first use and kept; an empty one is looked up again
        // for the next font.
        const std::size_t variant = (bold ? 1u : 0u) + (slanted ? 2u : 0u);
        if (fontFiles_[variant].empty()) fontFiles_[variant] = findSansFont(assets_, bold, slanted).path;
        // Rasterised at the output's pixels, measured back in logical units: the page is
        // laid out as on a phone (one CSS pixel a logical unit) and stays crisp.
        const double scale = std::max(1.0, canvas_.scaleY());
        // A 16 unit font on an output scaled by 1.5 is opened at 24, and its metrics are divided
        // by 1.5 again below. The scale is held at 1 or more, so a small window shrinks the
        // finished glyphs instead of opening a tiny font.
        const int px = std::max(1, static_cast<int>(std::lround(size * scale)));
        TTF_Font* f = fontFiles_[variant].empty() ? nullptr : TTF_OpenFont(fontFiles_[variant].c_str(), px);
        if (!f) {
            std::printf("web popup: cannot open a font for %s\n", kFontFamily);
            // Handle 0 makes font() return null, so such text measures 0 wide and draws nothing,
            // while the rest of the page still works.
            return 0;
        }
        auto font = std::make_unique<Font>();
        font->ttf.reset(f);
        font->scale = scale;
        font->ascent = static_cast<int>(std::lround(TTF_FontAscent(f) / scale));
        // SDL_ttf gives the descent as a negative offset from the baseline, while litehtml expects
        // a positive depth.
        font->descent = static_cast<int>(std::lround(-TTF_FontDescent(f) / scale));
        font->underline = (decoration & litehtml::font_decoration_underline) != 0;
        font->lineThrough = (decoration & litehtml::font_decoration_linethrough) != 0;
        if (fm) {
            fm->ascent = font->ascent;
            fm->descent = font->descent;
            fm->height = static_cast<int>(std::lround(TTF_FontHeight(f) / scale));
            int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
            // The top of the letter x above the baseline is the x-height. If the font cannot
            // measure it, half the ascent stands in.
            fm->x_height = TTF_GlyphMetrics32(f, 'x', &minx, &maxx, &miny, &maxy, &advance) == 0
                               ? static_cast<int>(std::lround(maxy / scale))
                               : font->ascent / 2;
            // Decorated text needs its spaces drawn as well, or the line would break between
            // words.
            fm->draw_spaces = font->underline || font->lineThrough;
        }
        fonts_.push_back(std::move(font));
        return fonts_.size();  // handles count from 1: 0 is "no font"
    }

    void delete_font(litehtml::uint_ptr handle) override {
        // The slot is emptied but not erased: a handle is an index plus one, so erasing would
        // shift the handles of the fonts behind it.
        if (handle >= 1 && handle <= fonts_.size()) fonts_[handle - 1].reset();
    }

    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override {
        Font* f = font(handle);
        if (!f || !text || !*text) return 0;
        int w = 0, h = 0;
        TTF_SizeUTF8(f->ttf.get(), text, &w, &h);
        // litehtml lays out in whole units. A space rounded up would widen every gap of the
        // page's small type by a fifth, so spaces round down and words to the nearest unit.
        const double units = w / f->scale;
        // At scale 2 a space 9 pixels wide is 4.5 units and counts as 4, while a word of the same
        // width counts as 5.
        const bool blank = std::all_of(text, text + std::strlen(text), [](char c) { return c == ' '; });
        return static_cast<int>(blank ? std::floor(units) : std::round(units));
    }

    void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr handle, litehtml::web_color color,
                   const litehtml::position& pos) override {
        Font* f = font(handle);
        if (!f || !text || !*text) return;
        // Colour is not part of the key, since the raster is white and tinted at each draw: one
        // raster serves a text in all its colours. The line break separates the handle from text
        // that itself starts with a digit.
        const std::string key = std::to_string(handle) + '\n' + text;
        auto it = texts_.find(key);
        if (it == texts_.end()) {
            SurfacePtr surface(TTF_RenderUTF8_Blended(f->ttf.get(), text, SDL_Color{255, 255, 255, 255}));
            TexturePtr texture(surface ? SDL_CreateTextureFromSurface(renderer(), surface.get()) : nullptr);
            // A failure is not stored, so the text is tried again at the next draw.
            if (!texture) return;
            SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
            it = texts_.emplace(key, Raster{std::move(texture), surface->w, surface->h}).first;
        }
        // The raster keeps the scale its font was opened for. One that is 100 pixels wide at scale
        // 2 is drawn 150 wide when the output has since grown to scale 3, so the text still fits
        // the layout.
        const Raster& r = it->second;
        SDL_SetTextureColorMod(r.texture.get(), color.red, color.green, color.blue);
        SDL_SetTextureAlphaMod(r.texture.get(), color.alpha);
        // Drawn at its own pixel size, so that glyphs land on whole pixels of the output.
        const SDL_FRect dst{toFloat(std::round(px(pos.x))), toFloat(std::round(py(pos.y))),
                            toFloat(r.w * canvas_.scaleX() / f->scale), toFloat(r.h * canvas_.scaleY() / f->scale)};
        SDL_RenderCopyF(renderer(), r.texture.get(), nullptr, &dst);
        const double thickness = std::max(1.0, std::round(canvas_.scaleY()));
        // pos.y is the top of the text, so adding the ascent reaches the baseline and the
        // underline lies one unit below it. Both lines start at dst.x, the rounded position, to
        // stay flush with the glyphs.
        if (f->underline) fillPixels(dst.x, py(pos.y + f->ascent + 1), dst.w, thickness, color);
        if (f->lineThrough) fillPixels(dst.x, py(pos.y + f->ascent * 0.65), dst.w, thickness, color);
    }

    // CSS puts 72 points and 96 pixels to the inch, so 12 points give 16 pixels.
    int pt_to_px(int pt) const override { return static_cast<int>(std::lround(pt * 96.0 / 72.0)); }
    int get_default_font_size() const override { return kDefaultFontSize; }
    const litehtml::tchar_t* get_default_font_name() const override { return kFontFamily; }

    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override {
        if (!marker.image.empty()) {
            drawImage(marker.image, marker.pos);
            return;
        }
        const double cx = px(marker.pos.x + marker.pos.width / 2.0), cy = py(marker.pos.y + marker.pos.height / 2.0);
        const double r = std::min(marker.pos.width, marker.pos.height) * canvas_.scaleY() / 2.0;
        switch (marker.marker_type) {
            case litehtml::list_style_type_none: break;
            case litehtml::list_style_type_square:
                fillPixels(cx - r, cy - r, 2 * r, 2 * r, marker.color);
                break;
            case litehtml::list_style_type_circle:
                // The ring is a third of the radius thick but at least one pixel: radius 6 leaves
                // a hole of 4, radius 2 a hole of 1. At radius 1 or less the hole is 0 and the
                // ring becomes a full disc.
                fillDisc(cx, cy, r, marker.color, std::max(0.0, r - std::max(1.0, r / 3)));
                break;
            default: fillDisc(cx, cy, r, marker.color); break;
        }
    }

    // ---- images: plain asset names only; anything else shows nothing ----
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool) override { image(src); }

    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*, litehtml::size& sz) override {
        if (const Image* img = image(src)) {
            sz.width = static_cast<int>(std::lround(img->w));
            sz.height = static_cast<int>(std::lround(img->h));
        } else {
            // A picture that cannot be loaded takes no room in the layout.
            sz.width = sz.height = 0;
        }
    }

    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override {
        // The popup is transparent: only what the page itself paints shows.
        if (bg.color.alpha > 0) {
            pushClip(bg.clip_box);
            fillPixels(px(bg.clip_box.x), py(bg.clip_box.y), bg.clip_box.width * canvas_.scaleX(),
                       bg.clip_box.height * canvas_.scaleY(), bg.color);
            popClip();
        }
        if (!bg.image.empty()) {
            // The picture is drawn once at its position, stretched to image_size; the clip hides
            // what hangs over the box.
            pushClip(bg.clip_box);
            drawImage(bg.image, litehtml::position(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height));
            popClip();
        }
    }

    void draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& p, bool) override {
        auto visible = [](const litehtml::border& side) {
            // The styles none and hidden come first in litehtml's enum, so a greater value is one
            // that shows. The style is not looked at again: dotted or dashed sides are filled like
            // solid ones.
            return side.width > 0 && side.style > litehtml::border_style_hidden && side.color.alpha > 0;
        };
        const double sx = canvas_.scaleX(), sy = canvas_.scaleY();
        if (visible(b.top)) fillPixels(px(p.x), py(p.y), p.width * sx, b.top.width * sy, b.top.color);
        if (visible(b.bottom))
            fillPixels(px(p.x), py(p.bottom() - b.bottom.width), p.width * sx, b.bottom.width * sy, b.bottom.color);
        // The sides run the full height and are painted after the top and bottom, so the corners
        // take the colour of the sides.
        if (visible(b.left)) fillPixels(px(p.x), py(p.y), b.left.width * sx, p.height * sy, b.left.color);
        if (visible(b.right))
            fillPixels(px(p.right() - b.right.width), py(p.y), b.right.width * sx, p.height * sy, b.right.color);
    }

    // ---- page and links ----
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override {
        if (onAnchorClick) onAnchorClick(url ? url : "");
    }
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        // The cast matters for UTF-8 text: its bytes above 127 may be negative as char, and
        // toupper is undefined for those.
        auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
        auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
        switch (tt) {
            case litehtml::text_transform_uppercase: std::transform(text.begin(), text.end(), text.begin(), upper); break;
            case litehtml::text_transform_lowercase: std::transform(text.begin(), text.end(), text.begin(), lower); break;
            case litehtml::text_transform_capitalize:
                if (!text.empty()) text[0] = upper(text[0]);
                break;
            case litehtml::text_transform_none: break;
        }
    }
    // Pages are self-contained: an external stylesheet is not fetched.
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool validX, bool validY) override {
        litehtml::position p = pos;
        // An axis that litehtml marks as not valid is not to be clipped. It gets a range far wider
        // than a page, which pushClip then cuts back to the clip around it.
        if (!validX) {
            p.x = -1000000;
            p.width = 2000000;
        }
        if (!validY) {
            p.y = -1000000;
            p.height = 2000000;
        }
        pushClip(p);
    }
    void del_clip() override { popClip(); }
    void get_client_rect(litehtml::position& client) const override { client = litehtml::position(0, 0, clientW, clientH); }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        return nullptr;  // litehtml's own elements
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = clientW;
        media.height = clientH;
        // The device is the game's whole picture in logical units, not the window, so a page's
        // media queries give the same answer at each window size.
        media.device_width = static_cast<int>(Display::kWidth);
        media.device_height = static_cast<int>(Display::kHeight);
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture = "";
    }

private:
    struct Font {
        FontPtr ttf;
        double scale = 1;  // output pixels per logical unit the font was opened for
        int ascent = 0, descent = 0;
        bool underline = false, lineThrough = false;
    };
    // White text in output pixels at its font's scale, not in logical units.
    struct Raster {
        TexturePtr texture;
        int w = 0, h = 0;
    };
    // An entry without a texture records a picture that failed to load.
    struct Image {
        TexturePtr texture;
        double w = 0, h = 0;  // logical units
    };

    SDL_Renderer* renderer() const { return canvas_.renderer(); }
    // From page units to output pixels: with originX 100 and scale 2, page x 20 lands on pixel
    // 240. The results go to fillPixels and fillDisc, which take pixels and do not scale again.
    double px(double x) const { return (originX + x) * canvas_.scaleX(); }
    double py(double y) const { return (originY + y) * canvas_.scaleY(); }

    Font* font(litehtml::uint_ptr handle) const {
        return handle >= 1 && handle <= fonts_.size() ? fonts_[handle - 1].get() : nullptr;
    }

    const Image* image(const char* src) {
        if (!src || !*src) return nullptr;
        auto it = images_.find(src);
        // Failures are found here too, so a missing picture is looked for and reported once a
        // page, not at each layout and draw. Closing the page clears the entries.
        if (it != images_.end()) return it->second.texture ? &it->second : nullptr;
        Image img;
        try {
            // The "@2x" file where the screen has the pixels for it, as for the game's art.
            bool doubled = canvas_.doubleResolution();
            std::string path;
            try {
                path = assets_.resolveImage(src, doubled).string();
            } catch (const AssetError&) {
                // Without the double-size variant there is no other name to try; the outer catch
                // then leaves the texture empty. Otherwise the plain file is the fallback, and
                // `doubled` must be cleared so that its size is not halved.
                if (!doubled) throw;
                doubled = false;
                path = assets_.resolve(src).string();
            }
            img.texture.reset(IMG_LoadTexture(renderer(), path.c_str()));
            if (img.texture) {
                int w = 0, h = 0;
                SDL_QueryTexture(img.texture.get(), nullptr, nullptr, &w, &h);
                // A double-size file 200 pixels wide counts as 100 units, so the layout is the
                // same with either file.
                img.w = doubled ? w / 2.0 : w;
                img.h = doubled ? h / 2.0 : h;
                SDL_SetTextureBlendMode(img.texture.get(), SDL_BLENDMODE_BLEND);
            }
        } catch (const AssetError&) {
        }
        if (!img.texture) std::printf("web popup: no image %s\n", src);
        // Stored even when loading failed, to remember the failure. Elements of an unordered_map
        // stay in place when it grows, so the pointer returned holds until release().
        auto& stored = images_.emplace(src, std::move(img)).first->second;
        return stored.texture ? &stored : nullptr;
    }

    void drawImage(const std::string& src, const litehtml::position& p) {
        const Image* img = image(src.c_str());
        if (!img) return;
        const SDL_FRect dst{toFloat(px(p.x)), toFloat(py(p.y)), toFloat(p.width * canvas_.scaleX()),
                            toFloat(p.height * canvas_.scaleY())};
        SDL_RenderCopyF(renderer(), img->texture.get(), nullptr, &dst);
    }

    void fillPixels(double x, double y, double w, double h, const litehtml::web_color& c) {
        SDL_SetRenderDrawBlendMode(renderer(), SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer(), c.red, c.green, c.blue, c.alpha);
        const SDL_FRect r{toFloat(x), toFloat(y), toFloat(w), toFloat(h)};
        SDL_RenderFillRectF(renderer(), &r);
    }

    // A filled circle, or a ring when `inner` > 0, one pixel row at a time.
    void fillDisc(double cx, double cy, double r, const litehtml::web_color& c, double inner = 0) {
        if (r <= 0) return;
        SDL_SetRenderDrawBlendMode(renderer(), SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer(), c.red, c.green, c.blue, c.alpha);
        // With r = 3 there are 6 rows. Row 0 has its centre at dy = -2.5 and reaches 1.66 pixels
        // to either side; row 2, at dy = -0.5, reaches 2.96. With inner = 2, row 0 misses the hole
        // and stays one line, while row 2 is split by a hole reaching 1.94 to either side.
        const int rows = static_cast<int>(std::ceil(2 * r));
        for (int row = 0; row < rows; ++row) {
            const double dy = row + 0.5 - r;
            // Rounding the row count up can put the last centre outside the circle: r = 2.1 gives
            // 5 rows and a last dy of 2.4. The maximum keeps the root real, and that row gets no
            // width.
            const double half = std::sqrt(std::max(0.0, r * r - dy * dy));
            const double hole = std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0.0;
            const float y = toFloat(cy - r + row);
            if (hole <= 0) {
                const SDL_FRect line{toFloat(cx - half), y, toFloat(2 * half), 1.0f};
                SDL_RenderFillRectF(renderer(), &line);
                continue;
            }
            const SDL_FRect left{toFloat(cx - half), y, toFloat(half - hole), 1.0f};
            const SDL_FRect right{toFloat(cx + hole), y, toFloat(half - hole), 1.0f};
            SDL_RenderFillRectF(renderer(), &left);
            SDL_RenderFillRectF(renderer(), &right);
        }
    }

    void pushClip(const litehtml::position& p) {
        // Rounded outwards, so that a pixel the box covers only in part is kept.
        const double x0 = std::floor(px(p.x)), y0 = std::floor(py(p.y));
        const double x1 = std::ceil(px(p.right())), y1 = std::ceil(py(p.bottom()));
        // A clip only narrows the one around it: inside x 100 to 150, a box from 140 to 200 leaves
        // 140 to 150. Where the two do not meet, the size is held at 0 instead of going negative.
        const SDL_Rect outer = clips_.empty() ? clipBase : clips_.back();
        const double l = std::max<double>(x0, outer.x), t = std::max<double>(y0, outer.y);
        const double r = std::min<double>(x1, outer.x + outer.w), b = std::min<double>(y1, outer.y + outer.h);
        clips_.push_back(SDL_Rect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(std::max(0.0, r - l)),
                                  static_cast<int>(std::max(0.0, b - t))});
        applyClip();
    }
    void popClip() {
        // Going back to the clip below needs no arithmetic, since each entry already holds the
        // intersection. With the stack empty, clipBase applies again.
        if (!clips_.empty()) clips_.pop_back();
        applyClip();
    }
    void applyClip() {
        const SDL_Rect r = clips_.empty() ? clipBase : clips_.back();
        SDL_RenderSetClipRect(renderer(), &r);
    }

    Canvas& canvas_;
    const Assets& assets_;
    std::array<std::string, 4> fontFiles_;  // regular, bold, italic, bold italic
    std::vector<std::unique_ptr<Font>> fonts_;
    std::unordered_map<std::string, Raster> texts_;
    std::unordered_map<std::string, Image> images_;
    std::vector<SDL_Rect> clips_;
};

}  // namespace

struct WebView::Impl {
    // Declared first, destroyed last: the fonts below close while the renderer still runs.
    TtfUser ttf;
    Canvas& canvas;
    const Assets& assets;
    Trace& trace;
    OpenUrl openUrl;
    litehtml::context html;
    // The container outlives the document, whose destructor hands its fonts back.
    Container container;
    litehtml::document::ptr document;
    std::string file;
    Bounds rect;
    double scroll = 0, contentHeight = 0;
    // The touch the popup holds.
    bool tracking = false, dragging = false;
    double startX = 0, startY = 0, startScroll = 0, lastY = 0;
    std::int64_t lastMoveTick = 0;
    double velocity = 0;  // logical units a tick, towards the page's end
    // The speed left after a flick, in units a tick with the sign of `velocity`; 0 while the page
    // rests.
    double fling = 0;
    // Filled by the container's callback during on_lbutton_up and taken by touch() straight after
    // it.
    std::optional<std::string> clickedUrl;
    // While set, touches are refused and nothing is drawn, but the document and its scroll
    // position are kept.
    bool held = false;
    Node cover;  // the object laid over the page

    Impl(Canvas& c, const Assets& a, Trace& t, OpenUrl open)
        : canvas(c), assets(a), trace(t), openUrl(std::move(open)), container(c, a) {
        html.load_master_stylesheet(kMasterCss);
        // Acted on once litehtml has returned: what a link does may close the page.
        container.onAnchorClick = [this](const std::string& url) { clickedUrl = url; };
    }
    ~Impl() { dropDocument(); }

    void dropDocument() {
        // The order matters: the document's destructor calls delete_font on the container, and its
        // elements use the handles until then. Resetting the scroll and the touch state lets the
        // next page start at its top, with no finger on it.
        document.reset();
        container.release();
        tracking = dragging = false;
        scroll = contentHeight = fling = velocity = 0;
    }

    // A page 900 units high in a popup of 400 scrolls by up to 500; one that fits gives 0, which
    // pins scrollTo to the top.
    double maxScroll() const { return document ? std::max(0.0, contentHeight - (rect.bottom - rect.top)) : 0.0; }
    void scrollTo(double y) { scroll = std::clamp(y, 0.0, maxScroll()); }

    void anchorClicked(const std::string& url) {
        // A link that opensInBrowser turns down is still traced, with "opened" false, but goes no
        // further.
        const bool opened = opensInBrowser(url);
        trace.emit("webview", [&] { return Json{{"op", "link"}, {"url", url}, {"opened", opened}}; });
        if (opened && openUrl) openUrl(url);
    }

    // Page coordinates of a screen point.
    int pageX(double x) const { return static_cast<int>(std::floor(x - rect.left)); }
    // With the popup's top at 50 and the page scrolled by 120, a touch at y 80 is at page y 150.
    int pageY(double y) const { return static_cast<int>(std::floor(y - rect.top + scroll)); }
};

namespace {

// litehtml lays out recursively: a page nested some thousands of elements deep overflows the
// stack. No page of ours comes near these; a page past them is shown cut short.
constexpr int kMaxNestingDepth = 256;
constexpr std::size_t kMaxPageBytes = 256 * 1024;

// Elements that never hold others, so that they open no level.
constexpr std::array<std::string_view, 14> kVoidElements{"area", "base", "br", "col", "embed", "hr", "img",
                                                          "input", "link", "meta", "param", "source", "track", "wbr"};

// The table is in lower case, so lowering the page's own letters is enough for "BR" to match "br".
bool isVoidElement(std::string_view name) {
    for (const std::string_view known : kVoidElements)
        if (name.size() == known.size() &&
            std::equal(name.begin(), name.end(), known.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return true;
    return false;
}

// The page up to the first tag that would nest deeper than kMaxNestingDepth, and at most
// kMaxPageBytes long; the whole page when it stays inside both. Counting open and close tags
// is enough here: an element closed implicitly only makes the count err on the safe side.
std::string_view boundedPage(std::string_view html, bool& cut) {
    cut = html.size() > kMaxPageBytes;
    if (cut) html = html.substr(0, kMaxPageBytes);
    // In "<div><br><p>x</p>" the depth goes 1, 1, 2, 1: the void br opens no level.
    int depth = 0;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (html.substr(at, 4) == "<!--") {
            // Tags inside a comment do not nest, so the scan resumes at its end. A comment that
            // never ends also ends the count, and the text is returned as it stands.
            at = html.find("-->", at);
            if (at == std::string_view::npos) break;
            continue;
        }
        const std::size_t end = html.find('>', at);
        if (end == std::string_view::npos) break;
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        const std::size_t nameStart = at + (closing ? 2 : 1);
        std::size_t nameEnd = nameStart;
        while (nameEnd < end && std::isalnum(static_cast<unsigned char>(html[nameEnd]))) ++nameEnd;
        if (nameEnd == nameStart) continue;  // "<!DOCTYPE", "<?", a stray '<'
        if (closing) {
            // Held at 0, because surplus closing tags could otherwise push the count below zero
            // and let later elements nest deeper than the limit.
            depth = std::max(0, depth - 1);
        } else if (html[end - 1] != '/' && !isVoidElement(html.substr(nameStart, nameEnd - nameStart))) {
            // The 257th open level is the first one refused, and the page ends just before its
            // tag.
            if (++depth > kMaxNestingDepth) {
                cut = true;
                return html.substr(0, at);
            }
        }
        // Going on from the end of the tag skips a '<' inside its attributes.
        at = end;
    }
    return html;
}

}  // namespace

WebView::WebView(Canvas& canvas, const Assets& assets, Trace& trace, OpenUrl openUrl)
    : impl_(std::make_unique<Impl>(canvas, assets, trace, std::move(openUrl))) {}

// Defined here, where Impl is a complete type, as the unique_ptr needs in order to delete it.
WebView::~WebView() = default;

void WebView::open(std::string_view file, const Bounds& rect) {
    // The old page goes first, even if the new file turns out to be missing. Closing a page also
    // clears its cover, so the cover for a new page has to be set after open().
    close();
    Impl& m = *impl_;
    const std::optional<std::string> text = m.assets.readIfThere(file, "web popup");
    if (!text) return;
    m.rect = rect;
    m.file = file;
    m.container.clientW = static_cast<int>(std::lround(rect.right - rect.left));
    m.container.clientH = static_cast<int>(std::lround(rect.bottom - rect.top));
    bool cut = false;
    // Copied because a view that was cut short has no terminating zero, and litehtml takes a C
    // string.
    const std::string page(boundedPage(*text, cut));
    if (cut) std::printf("web popup: %s is too large or too deeply nested; it is shown cut short\n", m.file.c_str());
    m.document = litehtml::document::createFromUTF8(page.c_str(), &m.container, &m.html);
    if (!m.document) {
        std::printf("web popup: cannot lay out %s\n", m.file.c_str());
        m.dropDocument();
        return;
    }
    // The height is known only after this layout, and the scroll range depends on it.
    m.document->render(m.container.clientW);
    m.contentHeight = m.document->height();
    m.trace.emit("webview", Json{{"op", "open"},
                                 {"file", m.file},
                                 {"rect", {rect.left, rect.top, rect.right, rect.bottom}},
                                 {"height", m.contentHeight}});
}

void WebView::close() {
    Impl& m = *impl_;
    // Without a page there is nothing to trace, so closing twice leaves one "close" line.
    if (!m.document) return;
    m.dropDocument();
    m.cover = Node();
    m.trace.emit("webview", [&] { return Json{{"op", "close"}, {"file", m.file}}; });
}

bool WebView::isOpen() const { return impl_->document != nullptr; }
Bounds WebView::rect() const { return isOpen() ? impl_->rect : Bounds{}; }
double WebView::scrollY() const { return impl_->scroll; }
double WebView::maxScrollY() const { return impl_->maxScroll(); }

void WebView::hold(bool held) { impl_->held = held; }
void WebView::setCover(Node cover) { impl_->cover = cover; }
Node WebView::cover() const { return isOpen() && !impl_->held ? impl_->cover : Node(); }

bool WebView::touch(const TouchEvent& touch, Time now) {
    Impl& m = *impl_;
    if (!m.document || m.held) return false;
    const std::int64_t tick = now.units() / Time::kUnitsPerTick;
    // litehtml lists the areas to repaint here. They are not used, since draw() paints the visible
    // page anew.
    litehtml::position::vector redraw;
    switch (touch.phase) {
        case TouchPhase::Began:
            // Only the press has to land in the popup; after that `tracking` keeps the touch, even
            // when the finger leaves the rectangle.
            if (!m.rect.contains(touch.x, touch.y)) return false;
            m.tracking = true;
            m.dragging = false;
            // A press stops a page that is still gliding.
            m.fling = m.velocity = 0;
            m.startX = touch.x;
            m.startY = m.lastY = touch.y;
            m.startScroll = m.scroll;
            m.lastMoveTick = tick;
            m.document->on_lbutton_down(m.pageX(touch.x), m.pageY(touch.y), m.pageX(touch.x), m.pageY(touch.y), redraw);
            return true;
        case TouchPhase::Moved: {
            if (!m.tracking) return false;
            // 4 units across and 4 down are 5.7 away and still a click; 4 across and 5 down are
            // 6.4 and start a drag. Once begun, a drag stays one, even if the finger returns to
            // its start.
            if (!m.dragging && std::hypot(touch.x - m.startX, touch.y - m.startY) > kDragSlop) {
                // A drag, not a click: the press lets go of what it was over.
                m.dragging = true;
                m.document->on_mouse_leave(redraw);
            }
            if (m.dragging) {
                // Measured from where the press began, not from the last move: pressed at y 200
                // with scroll 100, a finger at 170 gives 130. Overshooting an end of the page
                // therefore does not shift the page under the finger when it comes back.
                m.scrollTo(m.startScroll - (touch.y - m.startY));
                // Two moves in the same tick count as one tick apart, which avoids a division by
                // zero. A finger going from y 200 to 182 in 2 ticks gives a velocity of 9.
                const double ticks = static_cast<double>(std::max<std::int64_t>(1, tick - m.lastMoveTick));
                m.velocity = (m.lastY - touch.y) / ticks;
            }
            m.lastY = touch.y;
            m.lastMoveTick = tick;
            return true;
        }
        case TouchPhase::Ended:
            if (!m.tracking) return false;
            m.tracking = false;
            // The distance is checked again because a release can be farther away than the last
            // move reported.
            if (!m.dragging && std::hypot(touch.x - m.startX, touch.y - m.startY) <= kDragSlop) {
                m.clickedUrl.reset();
                // Released where the press landed, not where the finger ended, so that a small
                // drift cannot slide off the link that was pressed.
                m.document->on_lbutton_up(m.pageX(m.startX), m.pageY(m.startY), m.pageX(m.startX), m.pageY(m.startY),
                                          redraw);
                if (m.clickedUrl) {
                    // Moved out and cleared before the link is followed, because that may close or
                    // replace the page. The document is not touched after it.
                    const std::string url = std::move(*m.clickedUrl);
                    m.clickedUrl.reset();
                    m.anchorClicked(url);
                }
                return true;
            }
            // A release beyond the slop with no drag before it is neither click nor fling: the
            // press is simply let go.
            if (!m.dragging) m.document->on_mouse_leave(redraw);
            // After a last move at tick 100, a release at tick 103 still flings and one at 104
            // does not: a finger that rested before lifting leaves the page where it is.
            if (m.dragging && tick - m.lastMoveTick <= kFlingWindowTicks && std::abs(m.velocity) >= kFlingMinPerTick)
                m.fling = m.velocity;
            m.dragging = false;
            return true;
    }
    return false;
}

bool WebView::wheel(double x, double y, double notches) {
    Impl& m = *impl_;
    // False tells the caller that the notch was not used, which includes a page too short to
    // scroll.
    if (!m.document || !m.rect.contains(x, y) || m.maxScroll() <= 0) return false;
    m.fling = 0;
    // Positive notches go towards the top: two of them take a scroll of 100 to 20.
    m.scrollTo(m.scroll - notches * kWheelStep);
    return true;
}

void WebView::update() {
    Impl& m = *impl_;
    if (!m.document || m.fling == 0 || m.tracking) return;
    // At either end scrollTo clamps to the same value, so an unchanged scroll shows that the page
    // has run into it.
    const double before = m.scroll;
    m.scrollTo(m.scroll + m.fling);
    m.fling *= kFlingDecayPerTick;
    // It stops when it slows down or runs into either end of the page.
    if (std::abs(m.fling) < kFlingStopPerTick || m.scroll == before) m.fling = 0;
}

void WebView::draw() {
    Impl& m = *impl_;
    m.canvas.settle();  // the page draws on the renderer itself, over the frame's clear
    if (!m.document || m.held) return;
    const double sx = m.canvas.scaleX(), sy = m.canvas.scaleY();
    const Bounds screen{0, 0, Display::kWidth, Display::kHeight};
    // Only the clip is cut to the game's picture. The origin below stays at the popup's own
    // corner, so a popup partly outside loses its edge but its text does not shift.
    const double l = std::max(m.rect.left, screen.left), t = std::max(m.rect.top, screen.top);
    const double r = std::min(m.rect.right, screen.right), b = std::min(m.rect.bottom, screen.bottom);
    if (r <= l || b <= t) return;
    m.container.clipBase = SDL_Rect{static_cast<int>(std::lround(l * sx)), static_cast<int>(std::lround(t * sy)),
                                    static_cast<int>(std::lround((r - l) * sx)), static_cast<int>(std::lround((b - t) * sy))};
    m.container.originX = m.rect.left;
    // With the popup's top at 50 and a scroll of 30 the origin is 20, so page y 30 appears at the
    // popup's top edge.
    m.container.originY = m.rect.top - m.scroll;
    // In page units, which litehtml uses to skip elements out of sight. The extra unit makes up
    // for rounding the scroll down: at scroll 10.6 and height 400 the page shows 10.6 to 410.6,
    // and 10 to 411 covers it.
    const litehtml::position visible(0, static_cast<int>(std::floor(m.scroll)), m.container.clientW,
                                     m.container.clientH + 1);
    m.container.beginDraw();
    m.document->draw(0, 0, 0, &visible);
    m.container.endDraw();
}

}  // namespace engine
