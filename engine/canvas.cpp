#include "engine/canvas.hpp"
#include "engine/coverage.hpp"
#include "engine/fonts.hpp"
#include "engine/letterbox.hpp"
#include "engine/platform.hpp"
#include "engine/printable.hpp"
#include "engine/sdl_handles.hpp"
#include "engine/string_hash.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <span>
#include <system_error>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

using TexturePtr = sdl::Texture;
using FontPtr = sdl::Font;
using SurfacePtr = sdl::Surface;

SDL_FRect toPixels(const Bounds& r, double sx, double sy) {
    return SDL_FRect{static_cast<float>(r.left * sx), static_cast<float>(r.top * sy),
                     static_cast<float>((r.right - r.left) * sx), static_cast<float>((r.bottom - r.top) * sy)};
}

// The renderer's current target, `w` x `h` pixels, as a surface; null on failure.
SurfacePtr readTarget(SDL_Renderer* renderer, int w, int h) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (surface && SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) != 0)
        surface.reset();
    return surface;
}

// Reads the renderer's current target, `w` x `h` pixels, and writes it as a PNG file.
bool saveTargetAsPng(SDL_Renderer* renderer, int w, int h, const std::string& file) {
    const SurfacePtr surface = readTarget(renderer, w, h);
    return surface && IMG_SavePNG(surface.get(), file.c_str()) == 0;
}

// The same as the bytes of a PNG file, made in memory; nothing on failure.
std::optional<std::string> targetAsPng(SDL_Renderer* renderer, int w, int h) {
    const SurfacePtr surface = readTarget(renderer, w, h);
    if (!surface) return std::nullopt;
    std::string png;
    // A stream that only appends: all the encoder does with it.
    sdl::Stream out(SDL_AllocRW());
    if (!out) return std::nullopt;
    out->hidden.unknown.data1 = &png;
    out->size = [](SDL_RWops* rw) { return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size()); };
    out->seek = [](SDL_RWops* rw, Sint64 offset, int whence) -> Sint64 {
        const auto end = static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
        return offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END) ? end : -1;
    };
    out->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    out->write = [](SDL_RWops* rw, const void* data, size_t size, size_t count) {
        static_cast<std::string*>(rw->hidden.unknown.data1)->append(static_cast<const char*>(data), size * count);
        return count;
    };
    out->close = [](SDL_RWops*) { return 0; };
    if (IMG_SavePNG_RW(surface.get(), out.get(), 0) != 0) return std::nullopt;
    return png;
}

// QOI carries no checksum, and its decoder fills what a cut file lacks with the last pixel:
// the marker that closes every whole file tells a damaged one.
bool endsAsWholeQoi(const std::string& path) {
    constexpr std::array<char, 8> kEnd{0, 0, 0, 0, 0, 0, 0, 1};
    std::ifstream in(path, std::ios::binary);
    std::array<char, 8> last{};
    return in.seekg(-static_cast<std::streamoff>(last.size()), std::ios::end) && in.read(last.data(), last.size()) &&
           last == kEnd;
}

// ABGR8888 to ARGB8888 in place, four pixels a step so that the compiler's vector code
// covers the whole run.
void swapRedAndBlue(std::span<std::uint32_t> pixels) {
    constexpr auto swap = [](std::uint32_t p) { return (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16); };
    std::size_t i = 0;
    for (; i + 4 <= pixels.size(); i += 4)
        for (std::size_t k = 0; k < 4; ++k) pixels[i + k] = swap(pixels[i + k]);
    for (; i < pixels.size(); ++i) pixels[i] = swap(pixels[i]);
}

Uint8 alphaByte(double alpha) {
    return static_cast<Uint8>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0));
}

// Pictures of at least this many pixels are drawn in pieces by coverage; smaller ones whole.
constexpr int kPiecesFromPixels = 128 * 128;
// The side of the tiles a large picture is classed in, in its pixels.
constexpr int kCoverageTilePx = 16;
// Room for any text the game shows, so that measuring one in play allocates nothing.
constexpr std::size_t kTextBytes = 256;
// Threads that decode the pictures a scene asked for at once (a browser has the page's one).
constexpr unsigned kMaxDecodeThreads = 4;

}  // namespace

struct Canvas::Impl {
    SDL_Renderer* renderer;
    const Assets& assets;
    bool draws = true;
    int outW = 960, outH = 640;
    bool doubleRes = true;
    bool software = false;  // SDL's software renderer, which stretches in whole blits
    Color backdrop{0, 0, 0, 255};  // the bars around the picture
    bool viewportSet = false;       // drawing goes into the picture between bars

    PictureRect picture() const { return fitPicture(outW, outH); }
    std::vector<TexturePtr> textures;
    struct Shape {
        int w = 0, h = 0;
        std::vector<Piece> pieces;  // what is worth drawing, by coverage
    };
    std::vector<Shape> shapes;  // by texture
    // A picture asked for and not yet decoded: its texture is made by the next finishLoads.
    struct Load {
        std::string path;
        int id = 0;
        SurfacePtr pixels;   // the decoder's picture, where `surface` reads it in place
        SurfacePtr surface;  // the picture as ARGB8888
        Shape shape;
        std::string error;
    };
    std::vector<Load> loads;
    // What keeps each texture's picture: a texture() for the canvas's lifetime, the users
    // (scenes) that asked for it, or holds.
    struct Keep {
        std::string path;
        int holds = 0;
        bool always = false;
        bool present = false;  // decoded, or waiting in `loads`
        std::uint64_t users = 0;  // a bit per name in `userNames`
    };
    std::vector<Keep> keeps;  // by texture
    std::vector<std::string> userNames;
    std::uint64_t user = 0;  // the bit of the current user; none: texture() keeps for good
    // The bit of a user's name, added when new; none once every bit is taken.
    std::uint64_t userBit(std::string_view name) {
        auto it = std::find(userNames.begin(), userNames.end(), name);
        if (it == userNames.end()) {
            if (userNames.size() == 64) return 0;
            it = userNames.insert(userNames.end(), std::string(name));
        }
        return std::uint64_t{1} << (it - userNames.begin());
    }
    // A clear waits for the first drawing: a full-screen opaque picture makes it needless.
    bool clearPending = false;
    Color clearColor;
    std::unordered_map<std::string, int> textureByFile;
    // The same textures by the name asked for, at 1x and 2x: a look-up without a path.
    std::array<std::unordered_map<std::string, int, StringHash, std::equal_to<>>, 2> textureByName;
    std::string cString;  // a text handed to SDL_ttf, which wants it terminated
    std::string fontFile, fontFamily;
    std::map<std::pair<int, int>, FontPtr> fonts;  // by pixel size and outline width in pixels
    struct TextRaster {
        TexturePtr texture;
        TexturePtr outline;  // the ring alone, 2 x outlinePx wider and taller than the text
        std::string text;
        int px = 0;
        int outlinePx = 0;
    };
    std::unordered_map<std::uint32_t, TextRaster> texts;
    std::vector<DrawOp>* drawList = nullptr;
    // The pieces of one picture of one class, sent to the renderer as a single list of
    // triangles: one draw call where a copy each would be one per piece.
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;

    // The picture's size: drawing is placed in it (between bars where the output is not 3:2).
    float width() const { return static_cast<float>(picture().w); }
    float height() const { return static_cast<float>(picture().h); }
    bool offScreen(const SDL_FRect& r) const { return r.x >= width() || r.y >= height() || r.x + r.w <= 0 || r.y + r.h <= 0; }
    void settleClear(const SDL_FRect* cover) {
        if (!clearPending) return;
        clearPending = false;
        const PictureRect pic = picture();
        const bool bars = pic.w != outW || pic.h != outH;
        if (bars || viewportSet) SDL_RenderSetViewport(renderer, nullptr);
        viewportSet = false;
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        if (bars) {
            // The bars in the backdrop's colour, then everything is drawn inside the picture.
            SDL_SetRenderDrawColor(renderer, backdrop.r, backdrop.g, backdrop.b, 255);
            SDL_RenderClear(renderer);
            const SDL_Rect viewport{pic.x, pic.y, pic.w, pic.h};
            SDL_RenderSetViewport(renderer, &viewport);
            viewportSet = true;
        }
        if (!(cover && cover->x <= 0 && cover->y <= 0 && cover->x + cover->w >= width() && cover->y + cover->h >= height())) {
            SDL_SetRenderDrawColor(renderer, clearColor.r, clearColor.g, clearColor.b, clearColor.a);
            const SDL_Rect whole{0, 0, pic.w, pic.h};
            if (bars) SDL_RenderFillRect(renderer, &whole);
            else SDL_RenderClear(renderer);
            if (drawList)
                drawList->push_back(DrawOp{nullptr, 0, 0, width(), height(), clearColor.r, clearColor.g, clearColor.b,
                                           clearColor.a, false, {}});
        }
        // The fill that asked for the clear blends.
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    }
    // Pixel for pixel at a whole-pixel place, filtering finds every pixel's centre on a
    // texel's: the nearest texel is the same picture for a quarter of the reads.
    static void filter(SDL_Texture* t, float x, float y, float kx, float ky) {
        const bool exact = kx == 1.0f && ky == 1.0f && x == std::floor(x) && y == std::floor(y);
        const SDL_ScaleMode mode = exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
        SDL_ScaleMode current = SDL_ScaleModeLinear;
        if (SDL_GetTextureScaleMode(t, &current) != 0 || current != mode) SDL_SetTextureScaleMode(t, mode);
    }
    // Copies `src` of `t` (null: all of it) into `dst`, blended unless `blend` is false; a
    // `filtered` texture is read through linear filtering wherever that differs from the
    // nearest texel.
    void copy(SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& dst, Uint8 alpha, bool blend, bool filtered) {
        if (offScreen(dst)) return;
        settleClear(blend ? nullptr : &dst);
        SDL_SetTextureBlendMode(t, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        if (filtered) {
            int w = src ? src->w : 0, h = src ? src->h : 0;
            if (!src) SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
            filter(t, dst.x, dst.y, dst.w / static_cast<float>(w), dst.h / static_cast<float>(h));
        }
        SDL_SetTextureAlphaMod(t, alpha);
        SDL_RenderCopyF(renderer, t, src, &dst);
        if (drawList) {
            Uint8 r = 255, g = 255, b = 255;
            SDL_GetTextureColorMod(t, &r, &g, &b);
            DrawOp op{t, dst.x, dst.y, dst.w, dst.h, r, g, b, alpha, blend, {}};
            if (src) op.src = {src->x, src->y, src->w, src->h};
            drawList->push_back(op);
        }
    }
    // Copies the pieces of `shape` (the picture of `t`) that need blending, or those that
    // do not, as one list of triangles: the picture's corner at `x`, `y` and `kx`, `ky`
    // output pixels to one of its own.
    void copyPieces(SDL_Texture* t, const Shape& shape, float x, float y, float kx, float ky, Uint8 alpha, bool blend) {
        vertices.clear();
        indices.clear();
        Uint8 r = 255, g = 255, b = 255;
        SDL_GetTextureColorMod(t, &r, &g, &b);
        const SDL_Color color{r, g, b, alpha};
        const float u = 1.0f / static_cast<float>(shape.w), v = 1.0f / static_cast<float>(shape.h);
        for (const Piece& p : shape.pieces) {
            if ((alpha == 255 && p.coverage == Coverage::Opaque) == blend) continue;
            const SDL_FRect to{x + static_cast<float>(p.x) * kx, y + static_cast<float>(p.y) * ky, static_cast<float>(p.w) * kx,
                               static_cast<float>(p.h) * ky};
            if (offScreen(to)) continue;
            const int first = static_cast<int>(vertices.size());
            const float u0 = static_cast<float>(p.x) * u, u1 = static_cast<float>(p.x + p.w) * u;
            const float v0 = static_cast<float>(p.y) * v, v1 = static_cast<float>(p.y + p.h) * v;
            vertices.push_back(SDL_Vertex{{to.x, to.y}, color, {u0, v0}});
            vertices.push_back(SDL_Vertex{{to.x + to.w, to.y}, color, {u1, v0}});
            vertices.push_back(SDL_Vertex{{to.x + to.w, to.y + to.h}, color, {u1, v1}});
            vertices.push_back(SDL_Vertex{{to.x, to.y + to.h}, color, {u0, v1}});
            for (const int i : {0, 1, 2, 0, 2, 3}) indices.push_back(first + i);
            if (drawList) drawList->push_back(DrawOp{t, to.x, to.y, to.w, to.h, r, g, b, alpha, blend, {p.x, p.y, p.w, p.h}});
        }
        if (vertices.empty()) return;
        settleClear(nullptr);
        SDL_SetTextureBlendMode(t, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        filter(t, x, y, kx, ky);
        SDL_RenderGeometry(renderer, t, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
    }
    void fill(const SDL_FRect& dst, Color c, Uint8 alpha) {
        if (offScreen(dst)) return;
        settleClear(nullptr);
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, alpha);
        SDL_RenderFillRectF(renderer, &dst);
        if (drawList) drawList->push_back(DrawOp{nullptr, dst.x, dst.y, dst.w, dst.h, c.r, c.g, c.b, alpha, true, {}});
    }

    Impl(SDL_Renderer* r, const Assets& a) : renderer(r), assets(a) {
        vertices.reserve(4 * 512);
        indices.reserve(6 * 512);
        cString.reserve(kTextBytes);
    }

    // An outlined face is a font of its own: switching one font's outline on and off
    // would drop its glyph cache every time.
    TTF_Font* font(int px, int outlinePx = 0) {
        px = std::max(px, 1);
        auto it = fonts.find({px, outlinePx});
        if (it != fonts.end()) return it->second.get();
        TTF_Font* f = TTF_OpenFont(fontFile.c_str(), px);
        if (!f) throw AssetError("cannot open font " + fontFile + ": " + TTF_GetError());
        TTF_SetFontOutline(f, outlinePx);
        fonts.emplace(std::pair{px, outlinePx}, FontPtr(f));
        return f;
    }
    // Reads, converts and classes one picture; safe on any thread.
    static void decode(Load& load) {
        if (load.path.ends_with(".qoi") && !endsAsWholeQoi(load.path)) {
            load.error = "cannot load image " + load.path + ": the file is cut short";
            return;
        }
        load.pixels.reset(IMG_Load(load.path.c_str()));
        if (!load.pixels) {
            load.error = "cannot load image " + load.path + ": " + IMG_GetError();
            return;
        }
        SDL_Surface& decoded = *load.pixels;
        if (decoded.format->format == SDL_PIXELFORMAT_ABGR8888 && decoded.pitch % 4 == 0) {
            // What the QOI and PNG decoders give with alpha: red and blue change places where
            // they are, with no second picture to fill.
            const std::span<std::uint32_t> all(static_cast<std::uint32_t*>(decoded.pixels),
                                               static_cast<std::size_t>(decoded.h) * static_cast<std::size_t>(decoded.pitch / 4));
            swapRedAndBlue(all);
            load.surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(decoded.pixels, decoded.w, decoded.h, 32, decoded.pitch,
                                                                  SDL_PIXELFORMAT_ARGB8888));
        } else {
            load.surface.reset(SDL_ConvertSurfaceFormat(&decoded, SDL_PIXELFORMAT_ARGB8888, 0));
            load.pixels.reset();
        }
        if (!load.surface) {
            load.error = "cannot convert image " + load.path + ": " + SDL_GetError();
            return;
        }
        // What is opaque is copied rather than blended when drawn at full alpha, and what is
        // transparent not drawn at all: for the full-screen art that is most of a frame's cost.
        const SDL_Surface& s = *load.surface;
        const std::span<const std::uint32_t> pixels(static_cast<const std::uint32_t*>(s.pixels),
                                                    static_cast<std::size_t>(s.h) * static_cast<std::size_t>(s.pitch / 4));
        const int tile = s.w * s.h >= kPiecesFromPixels ? kCoverageTilePx : std::max(s.w, s.h);
        load.shape = Shape{s.w, s.h, splitByCoverage(pixels, s.w, s.h, s.pitch / 4, tile)};
    }

    void finishLoads() {
        if (loads.empty()) return;
        std::vector<Load> batch = std::move(loads);
        loads.clear();
        // The decoding on several threads; the textures belong to the renderer's thread, which
        // makes each as soon as its picture is decoded, in whatever order they come (the order
        // changes nothing drawn), and lets the decoded picture go at once. A look-ahead would
        // not lower the peak: every decoded picture becomes a texture of its size.
        const unsigned threads = kInBrowser ? 0u : std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDecodeThreads);
        std::mutex m;
        std::condition_variable decodedOne;
        std::vector<std::size_t> ready;  // decoded, waiting for their textures
        ready.reserve(batch.size());
        std::size_t next = 0;
        auto work = [&] {
            for (;;) {
                std::size_t i = 0;
                {
                    std::lock_guard lock(m);
                    if (next >= batch.size()) return;
                    i = next++;
                }
                decode(batch[i]);
                {
                    std::lock_guard lock(m);
                    ready.push_back(i);
                }
                decodedOne.notify_one();
            }
        };
        std::vector<std::thread> helpers;
        // Whatever happens to a picture, the helpers are let finish before `batch` goes.
        struct Release {
            std::mutex& m;
            std::size_t& next;
            std::size_t total;
            std::vector<std::thread>& helpers;
            ~Release() {
                {
                    std::lock_guard lock(m);
                    next = total;  // nothing more is started
                }
                for (std::thread& t : helpers) t.join();
            }
        } release{m, next, batch.size(), helpers};
        try {
            for (unsigned k = 0; k < threads && k < batch.size(); ++k) helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer helpers than asked for (none: the decoding is all done here).
        }
        for (std::size_t made = 0; made < batch.size(); ++made) {
            std::size_t i = made;
            if (helpers.empty()) decode(batch[i]);
            else {
                std::unique_lock lock(m);
                decodedOne.wait(lock, [&] { return !ready.empty(); });
                i = ready.back();
                ready.pop_back();
            }
            Load& load = batch[i];
            if (!load.error.empty()) throw AssetError(load.error);
            SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, load.surface.get());
            if (!t) throw AssetError("cannot load image " + load.path + ": " + SDL_GetError());
            load.surface.reset();
            load.pixels.reset();
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            textures[static_cast<std::size_t>(load.id)].reset(t);
            shapes[static_cast<std::size_t>(load.id)] = std::move(load.shape);
        }
    }

    TexturePtr rasterise(TTF_Font* f, std::string_view text) {
        cString.assign(text);
        SurfacePtr surface(TTF_RenderUTF8_Blended(f, cString.c_str(), SDL_Color{255, 255, 255, 255}));
        if (!surface) return TexturePtr{};
        TexturePtr t(SDL_CreateTextureFromSurface(renderer, surface.get()));
        if (t) SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
        return t;
    }
};

Canvas::Canvas(SDL_Renderer* renderer, const Assets& assets) : impl_(std::make_unique<Impl>(renderer, assets)) {
    // Both libraries count their users, so every canvas can hold one reference.
    if (TTF_Init() != 0) throw AssetError(std::string("cannot start the font renderer: ") + TTF_GetError());
    IMG_Init(IMG_INIT_PNG);
    const FontFile font = findSansFont(assets, true, false);
    impl_->fontFile = font.path;
    impl_->fontFamily = font.family;
    SDL_RendererInfo info{};
    impl_->software = SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr && std::string_view(info.name) == "software";
    if (impl_->fontFile.empty()) throw AssetError("no bold sans font found (install fonts-liberation2)");
    if (impl_->fontFamily != kSansFamily)
        std::printf("Liberation Sans Bold not found; labels use %s\n", impl_->fontFamily.c_str());
    updateOutputSize();
}

Canvas::Canvas(const Assets& assets) : impl_(std::make_unique<Impl>(nullptr, assets)) { impl_->draws = false; }

Canvas::~Canvas() {
    const bool draws = impl_->draws;
    impl_.reset();  // fonts and textures first
    if (!draws) return;
    IMG_Quit();
    TTF_Quit();
}

bool Canvas::draws() const { return impl_->draws; }

void Canvas::updateOutputSize() {
    int w = 0, h = 0;
    if (impl_->draws && SDL_GetRendererOutputSize(impl_->renderer, &w, &h) == 0 && w > 0 && h > 0) {
        impl_->outW = w;
        impl_->outH = h;
    }
    impl_->doubleRes = std::min(scaleX(), scaleY()) >= 2.0;
}

double Canvas::scaleX() const { return impl_->picture().w / Display::kWidth; }
double Canvas::scaleY() const { return impl_->picture().h / Display::kHeight; }
void Canvas::setBackdrop(Color color) { impl_->backdrop = color; }
bool Canvas::doubleResolution() const { return impl_->doubleRes; }
const std::string& Canvas::fontFamily() const { return impl_->fontFamily; }
SDL_Renderer* Canvas::renderer() const { return impl_->renderer; }

int Canvas::texture(std::string_view file) {
    const int id = lookUp(file);
    Impl::Keep& keep = impl_->keeps[static_cast<std::size_t>(id)];
    if (impl_->user != 0) keep.users |= impl_->user;
    else keep.always = true;
    return id;
}

void Canvas::setPictureUser(std::string_view user) { impl_->user = impl_->userBit(user); }

void Canvas::forgetPictureUser(std::string_view user) {
    const std::uint64_t bit = impl_->userBit(user);
    for (Impl::Keep& keep : impl_->keeps) keep.users &= ~bit;
}

void Canvas::releaseUnused(std::span<const int> shown) {
    for (std::size_t i = 0; i < impl_->keeps.size(); ++i) {
        const Impl::Keep& keep = impl_->keeps[i];
        const int id = static_cast<int>(i);
        if (!keep.present || keep.always || keep.users != 0 || keep.holds > 0) continue;
        if (std::find(shown.begin(), shown.end(), id) == shown.end()) unload(id);
    }
}

void Canvas::unload(int texture) {
    const auto i = static_cast<std::size_t>(texture);
    impl_->keeps[i].present = false;
    impl_->textures[i].reset();
    impl_->shapes[i] = Impl::Shape{};
    std::erase_if(impl_->loads, [texture](const Impl::Load& load) { return load.id == texture; });
}

int Canvas::holdTexture(std::string_view file) {
    const int id = lookUp(file);
    ++impl_->keeps[static_cast<std::size_t>(id)].holds;
    return id;
}

void Canvas::releaseTexture(int texture) {
    if (texture < 0 || texture >= static_cast<int>(impl_->keeps.size())) return;
    const auto i = static_cast<std::size_t>(texture);
    Impl::Keep& keep = impl_->keeps[i];
    if (keep.holds == 0) return;
    if (--keep.holds > 0 || keep.always || keep.users != 0 || !keep.present) return;
    unload(texture);
}

int Canvas::loadedTextures() const {
    return static_cast<int>(std::count_if(impl_->textures.begin(), impl_->textures.end(),
                                          [](const TexturePtr& t) { return t != nullptr; }));
}

int Canvas::lookUp(std::string_view file) {
    auto& byName = impl_->textureByName[impl_->doubleRes ? 1 : 0];
    int id = 0;
    if (auto it = byName.find(file); it != byName.end()) id = it->second;
    else {
        id = loadTexture(impl_->draws ? impl_->assets.resolveImage(file, impl_->doubleRes).string() : std::string(file));
        byName.emplace(file, id);
    }
    Impl::Keep& keep = impl_->keeps[static_cast<std::size_t>(id)];
    if (!keep.present && impl_->draws) {
        impl_->loads.push_back(Impl::Load{keep.path, id, {}, {}, {}, {}});
        keep.present = true;
    }
    return id;
}

int Canvas::loadTexture(const std::string& path) {
    if (auto it = impl_->textureByFile.find(path); it != impl_->textureByFile.end()) return it->second;
    const int id = static_cast<int>(impl_->textures.size());
    impl_->textures.emplace_back();
    impl_->shapes.emplace_back();
    impl_->keeps.push_back(Impl::Keep{path});
    impl_->textureByFile.emplace(path, id);
    return id;
}

void Canvas::finishLoads() { impl_->finishLoads(); }

void Canvas::measureText(std::string_view text, double fontSize, double& w, double& h) {
    if (!impl_->draws) {
        // About the bold sans's average advance and line height: nothing is drawn to show.
        w = 0.6 * fontSize * static_cast<double>(text.size());
        h = 1.15 * fontSize;
        return;
    }
    // Measured at the logical size, so that layout is the same at every window size.
    TTF_Font* f = impl_->font(static_cast<int>(std::lround(fontSize)));
    int pw = 0, ph = 0;
    impl_->cString.assign(text);
    TTF_SizeUTF8(f, impl_->cString.c_str(), &pw, &ph);
    const double k = fontSize / std::max(1.0, std::round(fontSize));
    w = pw * k;
    h = TTF_FontHeight(f) * k;
}

void Canvas::clear(Color c) {
    impl_->finishLoads();
    impl_->clearPending = true;
    impl_->clearColor = c;
}

void Canvas::settle() { impl_->settleClear(nullptr); }

void Canvas::drawTexture(int texture, const Bounds& rect, double alpha) {
    if (texture < 0 || texture >= static_cast<int>(impl_->textures.size())) return;
    impl_->finishLoads();
    SDL_Texture* t = impl_->textures[static_cast<std::size_t>(texture)].get();
    if (!t) return;
    const Impl::Shape& shape = impl_->shapes[static_cast<std::size_t>(texture)];
    const Uint8 a = alphaByte(alpha);
    const SDL_FRect dst = toPixels(rect, scaleX(), scaleY());
    if (shape.pieces.empty()) return;  // all transparent
    const bool whole = shape.pieces.size() == 1 && shape.pieces[0].w == shape.w && shape.pieces[0].h == shape.h;
    // The software renderer stretches each copy on its own, so pieces of a stretched picture
    // would round apart: there they are used only where a pixel is a pixel.
    const bool oneToOne = dst.w == static_cast<float>(shape.w) && dst.h == static_cast<float>(shape.h);
    if (whole || (impl_->software && !oneToOne)) {
        impl_->copy(t, nullptr, dst, a, !(whole && a == 255 && shape.pieces[0].coverage == Coverage::Opaque), true);
        return;
    }
    // The software renderer places a copy at the whole pixel its corner truncates to.
    const float x0 = impl_->software ? std::trunc(dst.x) : dst.x, y0 = impl_->software ? std::trunc(dst.y) : dst.y;
    const float kx = dst.w / static_cast<float>(shape.w), ky = dst.h / static_cast<float>(shape.h);
    if (impl_->software) {
        // Its triangles are filled by rules of their own: copies keep the picture.
        for (const Piece& p : shape.pieces) {
            const SDL_Rect src{p.x, p.y, p.w, p.h};
            const SDL_FRect to{x0 + static_cast<float>(p.x), y0 + static_cast<float>(p.y), static_cast<float>(p.w),
                               static_cast<float>(p.h)};
            impl_->copy(t, &src, to, a, !(a == 255 && p.coverage == Coverage::Opaque), true);
        }
        return;
    }
    for (const bool blend : {false, true}) impl_->copyPieces(t, shape, x0, y0, kx, ky, a, blend);
}

void Canvas::fillRect(const Bounds& rect, Color c, double alpha) {
    SDL_SetRenderDrawBlendMode(impl_->renderer, SDL_BLENDMODE_BLEND);
    impl_->fill(toPixels(rect, scaleX(), scaleY()), c, alphaByte(alpha * c.a / 255.0));
}

namespace {

// How far a row whose centre lies `yc` pixels down a rounded rectangle `h` high starts inside
// its left and right edges, for a corner radius `r`.
double cornerInset(double yc, double h, double r) {
    const double fromEdge = std::min(yc, h - yc);
    if (fromEdge >= r) return 0;
    const double dy = r - fromEdge;
    return r - std::sqrt(std::max(0.0, r * r - dy * dy));
}

}  // namespace

void Canvas::fillRoundedRect(const Bounds& rect, double radius, Color c, double alpha) {
    strokeRoundedRect(rect, radius, Display::kHeight, c, alpha);
}

void Canvas::strokeRoundedRect(const Bounds& rect, double radius, double thickness, Color c, double alpha) {
    // One pixel row at a time: each row is inset by the circle of the corner it crosses, and a
    // frame's rows leave out what lies inside the inner rounded rectangle.
    SDL_SetRenderDrawBlendMode(impl_->renderer, SDL_BLENDMODE_BLEND);
    const Uint8 a = alphaByte(alpha * c.a / 255.0);
    const SDL_FRect px = toPixels(rect, scaleX(), scaleY());
    const double r = std::min({radius * scaleY(), px.w / 2.0, px.h / 2.0});
    const double t = std::max(1.0, thickness * scaleY());
    const double innerW = px.w - 2 * t, innerH = px.h - 2 * t, innerR = std::max(0.0, r - t);
    const int rows = static_cast<int>(std::lround(px.h));
    for (int row = 0; row < rows; ++row) {
        const double yc = row + 0.5;
        const double inset = cornerInset(yc, px.h, r);
        const float y = px.y + static_cast<float>(row);
        const double left = px.x + inset, right = px.x + px.w - inset;
        if (innerW <= 0 || innerH <= 0 || yc <= t || yc >= px.h - t) {
            impl_->fill(SDL_FRect{static_cast<float>(left), y, static_cast<float>(right - left), 1.0f}, c, a);
            continue;
        }
        const double innerInset = cornerInset(yc - t, innerH, innerR);
        const double innerLeft = px.x + t + innerInset, innerRight = px.x + px.w - t - innerInset;
        impl_->fill(SDL_FRect{static_cast<float>(left), y, static_cast<float>(innerLeft - left), 1.0f}, c, a);
        impl_->fill(SDL_FRect{static_cast<float>(innerRight), y, static_cast<float>(right - innerRight), 1.0f}, c, a);
    }
}

void Canvas::drawText(std::uint32_t key, std::string_view text, double fontSize, double scale, Color color,
                      const TextOutline& outline, const Bounds& rect, double alpha) {
    if (text.empty()) return;
    // Rasterise at the pixel size the text covers on the output, so it stays crisp.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(fontSize * scale * scaleY())));
    const int outlinePx = outline.width > 0 ? std::max(1, static_cast<int>(std::lround(outline.width * scaleY()))) : 0;
    auto& raster = impl_->texts[key];
    if (!raster.texture || raster.text != text || raster.px != pixelSize || raster.outlinePx != outlinePx) {
        raster.texture = impl_->rasterise(impl_->font(pixelSize), text);
        if (!raster.texture) return;
        raster.outline = outlinePx > 0 ? impl_->rasterise(impl_->font(pixelSize, outlinePx), text) : TexturePtr{};
        raster.text.assign(text);
        raster.px = pixelSize;
        raster.outlinePx = outlinePx;
    }
    if (raster.outline) {
        SDL_FRect ring = toPixels(rect, scaleX(), scaleY());
        const auto grow = static_cast<float>(outlinePx);
        ring = SDL_FRect{ring.x - grow, ring.y - grow, ring.w + 2 * grow, ring.h + 2 * grow};
        SDL_SetTextureColorMod(raster.outline.get(), outline.color.r, outline.color.g, outline.color.b);
        impl_->copy(raster.outline.get(), nullptr, ring, alphaByte(alpha * outline.color.a / 255.0), true, false);
    }
    SDL_SetTextureColorMod(raster.texture.get(), color.r, color.g, color.b);
    impl_->copy(raster.texture.get(), nullptr, toPixels(rect, scaleX(), scaleY()), alphaByte(alpha * color.a / 255.0), true, false);
}

void Canvas::setDrawList(std::vector<DrawOp>* list) { impl_->drawList = list; }

void Canvas::flush() {
    settle();
    SDL_RenderFlush(impl_->renderer);
}

void Canvas::forgetText(std::uint32_t key) { impl_->texts.erase(key); }

std::optional<std::string> Canvas::renderPng(int pixelW, int pixelH, double pixelsPerUnit,
                                             const std::function<void()>& draw) {
    if (!impl_->draws) return std::nullopt;
    SDL_Renderer* r = impl_->renderer;
    TexturePtr target(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pixelW, pixelH));
    SDL_Texture* screen = SDL_GetRenderTarget(r);
    if (!target || SDL_SetRenderTarget(r, target.get()) != 0) {
        std::printf("cannot draw a picture: %s\n", SDL_GetError());
        return std::nullopt;
    }
    // The drawing scale comes from the output size: for the picture, the one of its scale.
    const int outW = impl_->outW, outH = impl_->outH;
    impl_->outW = static_cast<int>(std::lround(Display::kWidth * pixelsPerUnit));
    impl_->outH = static_cast<int>(std::lround(Display::kHeight * pixelsPerUnit));
    std::vector<DrawOp>* list = std::exchange(impl_->drawList, nullptr);
    clear(Color{0, 0, 0, 255});
    draw();
    settle();
    std::optional<std::string> png = targetAsPng(r, pixelW, pixelH);
    impl_->drawList = list;
    impl_->outW = outW;
    impl_->outH = outH;
    SDL_SetRenderTarget(r, screen);
    if (!png) std::printf("cannot make a picture: %s\n", SDL_GetError());
    return png;
}

bool Canvas::savePng(const std::string& file) {
    if (!impl_->draws) return false;
    settle();
    SDL_RenderSetViewport(impl_->renderer, nullptr);  // the whole output, bars and all
    impl_->viewportSet = false;
    if (!saveTargetAsPng(impl_->renderer, impl_->outW, impl_->outH, file)) {
        std::printf("cannot write screenshot %s: %s\n", printable(file).c_str(), SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace engine
