#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/assets.hpp"
#include "engine/display.hpp"
#include "engine/profile.hpp"

struct SDL_Renderer;

namespace engine {

// The drawing seam over an SDL renderer, window or software: textures by asset name,
// text in the game's bold sans, filled rectangles, all given in logical units and drawn
// at the output's own resolution.
class Canvas {
public:
    // `renderer` belongs to the backend and outlives the canvas.
    Canvas(SDL_Renderer* renderer, const Assets& assets);
    // A canvas that draws nothing, for a run played for its rules alone: no renderer, fonts or
    // files, pictures that are names only, and texts measured by an estimate of the font.
    // Nothing of SDL is touched, so such canvases may live on several threads at once.
    explicit Canvas(const Assets& assets);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Picture pixels per logical unit on each axis; the "@2x" art is used from 2 on the
    // smaller axis.
    double scaleX() const;
    double scaleY() const;
    bool doubleResolution() const;
    // Re-reads the output size (after a window resize). An output that is not 3:2 shows the
    // picture as large as fits, centred, between bars of the backdrop's colour.
    void updateOutputSize();
    void setBackdrop(Color color);

    // The texture for an image asset, loaded once and kept for good, or while the picture
    // user of now (see setPictureUser) counts it; throws AssetError when there is no such
    // file. The pictures asked for are decoded together by the next finishLoads (or the
    // next drawing), on several threads.
    int texture(std::string_view file);
    // The same texture held for one object until releaseTexture, for a picture shown once in
    // a while: loaded again when it is asked for after its last hold went. A texture keeps
    // its id for good, so an id never shows another file's picture.
    int holdTexture(std::string_view file);
    // Gives back one hold; with none left, and nothing else keeping it (see texture()), the
    // picture is freed (a draw of it then draws nothing). Harmless for an id with no hold.
    void releaseTexture(int texture);
    // The pictures in textures now, for checking what is held.
    int loadedTextures() const;
    // Pictures asked for by texture() from now on count as `user`'s (a scene, by its name) as
    // well; before the first call they are kept for the canvas's lifetime.
    void setPictureUser(std::string_view user);
    // `user` counts no picture any more (its scene is being built again).
    void forgetPictureUser(std::string_view user);
    // Frees every picture that no user counts, no hold keeps and that is not in `shown` (what
    // the display's objects draw).
    void releaseUnused(std::span<const int> shown);
    // Decodes every picture asked for since the last call; throws AssetError for the first
    // one that cannot be read.
    void finishLoads();

    // Logical width and height of a one-line text at `fontSize`.
    void measureText(std::string_view text, double fontSize, double& w, double& h);

    // Starts a frame on `color`; the clear itself waits for the first drawing, which makes it
    // needless when that is an opaque picture over the whole output.
    void clear(Color color);
    // Makes a clear still waiting happen now, before anything draws on the renderer directly.
    void settle();
    void drawTexture(int texture, const Bounds& rect, double alpha);
    void fillRect(const Bounds& rect, Color color, double alpha);
    void fillRoundedRect(const Bounds& rect, double radius, Color color, double alpha);
    // The band `thickness` logical units wide just inside a rounded rectangle's edge.
    void strokeRoundedRect(const Bounds& rect, double radius, double thickness, Color color, double alpha);
    // Draws a text, shown at `scale`, into `rect`, over its outline (which reaches past
    // `rect` by its width); the rasters are kept under `key` until the text, its pixel
    // size or the outline's width changes.
    void drawText(std::uint32_t key, std::string_view text, double fontSize, double scale, Color color,
                  const TextOutline& outline, const Bounds& rect, double alpha);
    void forgetText(std::uint32_t key);

    // False for a canvas that draws nothing.
    bool draws() const;

    // Writes what the output shows as a PNG; false (and a console line) on failure.
    bool savePng(const std::string& file);
    // Runs `draw` into a picture of `pixelW` x `pixelH` of its own, at `pixelsPerUnit` on both
    // axes from the logical origin, and gives it as the bytes of a PNG file; the screen's output
    // is untouched. Nothing (and a console line) on failure.
    std::optional<std::string> renderPng(int pixelW, int pixelH, double pixelsPerUnit, const std::function<void()>& draw);

    const std::string& fontFamily() const;

    // Records every drawing call into `list` (null stops it), for a benchmark's floor.
    void setDrawList(std::vector<DrawOp>* list);
    // Waits until the renderer has finished the frame's drawing.
    void flush();
    // The renderer everything is drawn with, for engine parts that draw for themselves.
    SDL_Renderer* renderer() const;

private:
    // The texture of an image asset, one per file, put up for finishLoads if it holds none.
    int lookUp(std::string_view file);
    // Frees the picture of `texture` now.
    void unload(int texture);
    // The texture of the file at `path`, one per path; decoded by finishLoads.
    int loadTexture(const std::string& path);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
