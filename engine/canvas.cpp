#include "engine/canvas.hpp"
#include "engine/fonts.hpp"
#include "engine/sdl_handles.hpp"
#include "engine/string_hash.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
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

Uint8 alphaByte(double alpha) {
    return static_cast<Uint8>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0));
}

}  // namespace

struct Canvas::Impl {
    SDL_Renderer* renderer;
    const Assets& assets;
    int outW = 960, outH = 640;
    bool doubleRes = true;
    std::vector<TexturePtr> textures;
    std::vector<bool> opaque;  // by texture: no transparent pixel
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

    void copy(SDL_Texture* t, const SDL_FRect& dst, Uint8 alpha) {
        SDL_SetTextureAlphaMod(t, alpha);
        SDL_RenderCopyF(renderer, t, nullptr, &dst);
        if (drawList) {
            Uint8 r = 255, g = 255, b = 255;
            SDL_GetTextureColorMod(t, &r, &g, &b);
            drawList->push_back(DrawOp{t, dst.x, dst.y, dst.w, dst.h, r, g, b, alpha});
        }
    }
    void fill(const SDL_FRect& dst, Color c, Uint8 alpha) {
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, alpha);
        SDL_RenderFillRectF(renderer, &dst);
        if (drawList) drawList->push_back(DrawOp{nullptr, dst.x, dst.y, dst.w, dst.h, c.r, c.g, c.b, alpha});
    }

    Impl(SDL_Renderer* r, const Assets& a) : renderer(r), assets(a) {}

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
    if (impl_->fontFile.empty()) throw AssetError("no bold sans font found (install fonts-liberation2)");
    if (impl_->fontFamily != kSansFamily)
        std::printf("Liberation Sans Bold not found; labels use %s\n", impl_->fontFamily.c_str());
    updateOutputSize();
}

Canvas::~Canvas() {
    impl_.reset();  // fonts and textures first
    IMG_Quit();
    TTF_Quit();
}

void Canvas::updateOutputSize() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(impl_->renderer, &w, &h) == 0 && w > 0 && h > 0) {
        impl_->outW = w;
        impl_->outH = h;
    }
    impl_->doubleRes = std::min(scaleX(), scaleY()) >= 2.0;
}

double Canvas::scaleX() const { return impl_->outW / Display::kWidth; }
double Canvas::scaleY() const { return impl_->outH / Display::kHeight; }
bool Canvas::doubleResolution() const { return impl_->doubleRes; }
const std::string& Canvas::fontFamily() const { return impl_->fontFamily; }
SDL_Renderer* Canvas::renderer() const { return impl_->renderer; }

int Canvas::texture(std::string_view file) {
    auto& byName = impl_->textureByName[impl_->doubleRes ? 1 : 0];
    if (auto it = byName.find(file); it != byName.end()) return it->second;
    const int id = loadTexture(impl_->assets.resolveImage(file, impl_->doubleRes).string());
    byName.emplace(file, id);
    return id;
}

int Canvas::loadTexture(const std::string& path) {
    if (auto it = impl_->textureByFile.find(path); it != impl_->textureByFile.end()) return it->second;
    SurfacePtr loaded(IMG_Load(path.c_str()));
    if (!loaded) throw AssetError("cannot load image " + path + ": " + IMG_GetError());
    SurfacePtr surface(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!surface) throw AssetError("cannot convert image " + path + ": " + SDL_GetError());
    // A picture without a single transparent pixel is copied rather than blended when drawn
    // at full alpha: on the software renderer that is the difference for the full-screen art.
    bool opaque = true;
    for (int y = 0; y < surface->h && opaque; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
            if ((row[x] >> 24) != 0xFF) {
                opaque = false;
                break;
            }
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(impl_->renderer, surface.get());
    if (!t) throw AssetError("cannot load image " + path + ": " + SDL_GetError());
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    impl_->textures.emplace_back(t);
    impl_->opaque.push_back(opaque);
    const int id = static_cast<int>(impl_->textures.size()) - 1;
    impl_->textureByFile.emplace(path, id);
    return id;
}

void Canvas::measureText(std::string_view text, double fontSize, double& w, double& h) {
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
    SDL_SetRenderDrawBlendMode(impl_->renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(impl_->renderer, c.r, c.g, c.b, c.a);
    SDL_RenderClear(impl_->renderer);
}

void Canvas::drawTexture(int texture, const Bounds& rect, double alpha) {
    if (texture < 0 || texture >= static_cast<int>(impl_->textures.size())) return;
    SDL_Texture* t = impl_->textures[static_cast<std::size_t>(texture)].get();
    const Uint8 a = alphaByte(alpha);
    SDL_SetTextureBlendMode(t, a == 255 && impl_->opaque[static_cast<std::size_t>(texture)] ? SDL_BLENDMODE_NONE
                                                                                             : SDL_BLENDMODE_BLEND);
    impl_->copy(t, toPixels(rect, scaleX(), scaleY()), a);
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
        impl_->copy(raster.outline.get(), ring, alphaByte(alpha * outline.color.a / 255.0));
    }
    SDL_SetTextureColorMod(raster.texture.get(), color.r, color.g, color.b);
    impl_->copy(raster.texture.get(), toPixels(rect, scaleX(), scaleY()), alphaByte(alpha * color.a / 255.0));
}

void Canvas::setDrawList(std::vector<DrawOp>* list) { impl_->drawList = list; }

void Canvas::flush() { SDL_RenderFlush(impl_->renderer); }

void Canvas::forgetText(std::uint32_t key) { impl_->texts.erase(key); }

bool Canvas::renderPng(int pixelW, int pixelH, double pixelsPerUnit, const std::function<void()>& draw,
                       const std::string& file) {
    SDL_Renderer* r = impl_->renderer;
    TexturePtr target(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pixelW, pixelH));
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, pixelW, pixelH, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_Texture* screen = SDL_GetRenderTarget(r);
    if (!target || !surface || SDL_SetRenderTarget(r, target.get()) != 0) {
        std::printf("cannot draw the picture %s: %s\n", file.c_str(), SDL_GetError());
        return false;
    }
    // The drawing scale comes from the output size: for the picture, the one of its scale.
    const int outW = impl_->outW, outH = impl_->outH;
    impl_->outW = static_cast<int>(std::lround(Display::kWidth * pixelsPerUnit));
    impl_->outH = static_cast<int>(std::lround(Display::kHeight * pixelsPerUnit));
    std::vector<DrawOp>* list = std::exchange(impl_->drawList, nullptr);
    clear(Color{0, 0, 0, 255});
    draw();
    const bool read = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0;
    impl_->drawList = list;
    impl_->outW = outW;
    impl_->outH = outH;
    SDL_SetRenderTarget(r, screen);
    if (!read || IMG_SavePNG(surface.get(), file.c_str()) != 0) {
        std::printf("cannot write the picture %s: %s\n", file.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

bool Canvas::savePng(const std::string& file) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, impl_->outW, impl_->outH, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) return false;
    if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) != 0 ||
        IMG_SavePNG(surface.get(), file.c_str()) != 0) {
        std::printf("cannot write screenshot %s: %s\n", file.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace engine
