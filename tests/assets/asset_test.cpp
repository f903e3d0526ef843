// Checks the rendered asset folder against what the game expects of it: each image at its
// logical size with a "@2x" twin at twice that, each PNG's pixels in its QOI copy, the icons
// at their platform sizes, every asset named by the game's code present, and a help page that
// loads nothing from the network.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where the build put the rendered assets, and the root of the game's sources.
constexpr std::string_view kAssetDir = GEMWOOD_ASSET_DIR;
constexpr std::string_view kSourceDir = GEMWOOD_SOURCE_DIR;

struct ImageSize {
    std::string_view name;  // file name without ".png"
    int width;              // logical units, which are the plain PNG's pixels
    int height;
};

// Every image the game draws, at its logical size.
constexpr std::array kImages{
    // World
    ImageSize{"background-standard", 480, 320}, ImageSize{"background_spook", 480, 320},
    ImageSize{"trees-left", 64, 256}, ImageSize{"trees-right", 64, 256},
    ImageSize{"trees-left_spook", 64, 256}, ImageSize{"trees-right_spook", 64, 256},
    ImageSize{"grass-f1", 22, 20}, ImageSize{"grass-f2", 22, 20}, ImageSize{"grass-f3", 22, 20},
    ImageSize{"grass-f1_spook", 22, 20}, ImageSize{"grass-f2_spook", 22, 20},
    ImageSize{"grass-f3_spook", 22, 20},
    ImageSize{"checkpoint", 480, 28}, ImageSize{"bomb", 38, 38},
    ImageSize{"bigenemy", 94, 94}, ImageSize{"bigenemy_spook", 94, 94},
    ImageSize{"pond", 82, 50}, ImageSize{"pond_spook", 82, 50},
    ImageSize{"bunny1", 52, 52}, ImageSize{"bunny1-2", 52, 52}, ImageSize{"bunny2", 52, 52},
    ImageSize{"bunny2-2", 52, 52}, ImageSize{"bunny3", 52, 52}, ImageSize{"bunny3-2", 52, 52},
    ImageSize{"bunny1_spook", 52, 52}, ImageSize{"bunny1-2_spook", 52, 52},
    ImageSize{"poof-f1", 64, 64}, ImageSize{"poof-f2", 64, 64}, ImageSize{"poof-f3", 64, 64},
    ImageSize{"poof-f4", 64, 64}, ImageSize{"poof-f5", 64, 64},
    // Player
    ImageSize{"dash-left", 46, 46}, ImageSize{"dash-right", 46, 46},
    ImageSize{"girldash-left", 46, 46}, ImageSize{"girldash-right", 46, 46},
    ImageSize{"purplemoe-left", 52, 52}, ImageSize{"purplemoe-right", 52, 52},
    ImageSize{"greenhorn-left", 52, 52}, ImageSize{"greenhorn-right", 52, 52},
    ImageSize{"dash-left_spook", 46, 46}, ImageSize{"dash-right_spook", 46, 46},
    ImageSize{"girldash-left_spook", 52, 52}, ImageSize{"girldash-right_spook", 52, 52},
    ImageSize{"purplemoe-left_spook", 52, 52}, ImageSize{"purplemoe-right_spook", 52, 52},
    ImageSize{"greenhorn-left_spook", 52, 52}, ImageSize{"greenhorn-right_spook", 52, 52},
    ImageSize{"electrobubble", 60, 60},
    // Collectibles
    ImageSize{"bluegem", 28, 28}, ImageSize{"greengem", 28, 28}, ImageSize{"orangegem", 28, 28},
    ImageSize{"pinkgem", 28, 28}, ImageSize{"gem_spook", 28, 28},
    ImageSize{"star", 30, 30}, ImageSize{"star_spook", 30, 30},
    ImageSize{"fire-pickup", 30, 30}, ImageSize{"invisible-pickup", 30, 30},
    ImageSize{"electro-pickup", 30, 30}, ImageSize{"heart-pickup", 30, 30},
    ImageSize{"locked-pickup", 30, 30},
    // HUD
    ImageSize{"0", 22, 32}, ImageSize{"1", 22, 32}, ImageSize{"2", 22, 32}, ImageSize{"3", 22, 32},
    ImageSize{"4", 22, 32}, ImageSize{"5", 22, 32}, ImageSize{"6", 22, 32}, ImageSize{"7", 22, 32},
    ImageSize{"8", 22, 32}, ImageSize{"9", 22, 32}, ImageSize{"space", 22, 32},
    ImageSize{"scorebg", 200, 42}, ImageSize{"comboicon", 18, 16},
    ImageSize{"notification-banner", 480, 30}, ImageSize{"round-border", 480, 320},
    ImageSize{"heartbg", 88, 42}, ImageSize{"heart", 28, 28},
    // Menu and results; each button has a pressed "-over" twin of its size
    ImageSize{"quickstartbanner", 480, 84},
    ImageSize{"playnow-btn", 155, 59}, ImageSize{"playnow-btn-over", 155, 59},
    ImageSize{"openfeint", 155, 59}, ImageSize{"openfeint-over", 155, 59},
    ImageSize{"helpbtn", 106, 36}, ImageSize{"helpbtn-over", 106, 36},
    ImageSize{"themes-btn", 155, 59}, ImageSize{"themes-btn-over", 155, 59},
    ImageSize{"tryagain", 155, 59}, ImageSize{"tryagain-over", 155, 59},
    ImageSize{"facebook", 155, 59}, ImageSize{"facebook-over", 155, 59},
    ImageSize{"menubtn", 125, 42}, ImageSize{"menubtn-over", 125, 42},
    ImageSize{"creditsbtn", 125, 42}, ImageSize{"creditsbtn-over", 125, 42},
    ImageSize{"gameovershade", 480, 320}, ImageSize{"gemscorebg", 284, 48},
    ImageSize{"highscorebanner", 480, 84}, ImageSize{"highscoremarker", 50, 50},
    ImageSize{"unlocked-fire", 480, 320}, ImageSize{"unlocked-invisible", 480, 320},
    ImageSize{"unlocked-electro", 480, 320}, ImageSize{"unlocked-heart", 480, 320},
    // Pause
    ImageSize{"pauseoverlay", 440, 277},
    // Screens
    ImageSize{"helpScreen", 480, 320}, ImageSize{"creditsbg", 480, 320},
    ImageSize{"optionsBackground", 480, 320},
    ImageSize{"classic-theme", 60, 60}, ImageSize{"spook-theme", 60, 60},
    ImageSize{"charselect-d", 52, 52}, ImageSize{"charselect-msd", 52, 52},
    ImageSize{"charselect-purplemoe", 52, 52}, ImageSize{"charselect-greenhorn", 52, 52},
    ImageSize{"tilt-option-1", 78, 34}, ImageSize{"tilt-option-2", 78, 34},
    ImageSize{"tilt-option-3", 78, 34}, ImageSize{"tilt-option-4", 78, 34},
    ImageSize{"tilt-option-5", 78, 34},
    ImageSize{"difficulty-easy", 162, 30}, ImageSize{"difficulty-medium", 162, 30},
    ImageSize{"difficulty-hard", 162, 30},
    ImageSize{"red-mute", 48, 48},
};

struct IconSize {
    std::string_view name;  // file name in icons/ without ".png"
    int sizePx;             // square; icons have no "@2x" twins, the "@2x" ones are sizes of their own
};

constexpr std::array kIcons{
    IconSize{"Icon", 57}, IconSize{"Icon@2x", 114},
    IconSize{"Icon-Small-40", 40}, IconSize{"Icon-Small-40@2x", 80},
    IconSize{"Icon-60", 60}, IconSize{"Icon-60@2x", 120},
    IconSize{"Icon-72", 72}, IconSize{"Icon-72@2x", 144},
    IconSize{"Icon-76", 76}, IconSize{"Icon-76@2x", 152},
    IconSize{"Icon-Small-50", 50}, IconSize{"Icon-Small-50@2x", 100},
    IconSize{"Icon-Small", 29}, IconSize{"Icon-Small@2x", 58},
    IconSize{"icon-180", 180}, IconSize{"icon-192", 192}, IconSize{"icon-512", 512},
};

// The game's code lives in these folders of the source tree; any may not exist yet.
constexpr std::array<std::string_view, 5> kSourceFolders{"app", "engine", "game", "scenes", "storage"};
// Compared exactly with path::extension(), which keeps the leading dot, so the entries need their
// dots and a file ending in ".CPP" is not scanned.
constexpr std::array<std::string_view, 9> kSourceExtensions{".cpp", ".cc", ".cxx", ".h",  ".hpp",
                                                            ".hh",  ".inl", ".ipp", ".mm"};

// The defaulted equality lets EXPECT_EQ compare both dimensions at once, and the stream operator
// below makes a mismatch print as "28 x 28" instead of raw bytes.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PixelSize& size) {
    return out << size.width << " x " << size.height;
}

// Lets unique_ptr release SDL surfaces on every return path. unique_ptr does not call its deleter
// on a null pointer, so a failed load needs no special handling.
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const noexcept { SDL_FreeSurface(surface); }
};

// The decoded size of a PNG file, or nothing when it is missing or not a readable PNG.
std::optional<PixelSize> pngSize(const fs::path& file) {
    // The 1 hands the opened stream to SDL_image, which closes it whether or not decoding
    // succeeds, so nothing here may close it again. A file that cannot be opened ends as a null
    // image.
    const std::unique_ptr<SDL_Surface, SurfaceDeleter> image{
        IMG_LoadTyped_RW(SDL_RWFromFile(file.string().c_str(), "rb"), 1, "PNG")};
    if (!image) {
        return std::nullopt;
    }
    return PixelSize{image->w, image->h};
}

// Reports through non-fatal failures, so a loop over many images carries on after a bad one and a
// single run lists them all.
void expectPngOfSize(const fs::path& file, PixelSize expected) {
    const std::optional<PixelSize> actual = pngSize(file);
    // Handled apart from a wrong size, because an empty optional must not be dereferenced in the
    // comparison below.
    if (!actual) {
        ADD_FAILURE() << file.filename().string() << " is missing or not a readable PNG";
        return;
    }
    EXPECT_EQ(*actual, expected) << file.filename().string();
}

struct Literal {
    std::string text;  // the contents, escapes resolved to the escaped character
    int line = 0;      // where the literal starts, counting from 1
};

// The cast matters: isalnum is undefined for negative values, which a plain char can hold when the
// source contains non-ASCII bytes.
bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The string literals of C++ code, leaving out comments and character literals (so neither a
// commented-out name nor a '"' is taken for a string). Raw strings are read whole.
std::vector<Literal> stringLiterals(std::string_view code) {
    std::vector<Literal> literals;
    int line = 1;
    // Returns the new position after adding the newlines in [from, to) to the line count. Moving i
    // without it is correct only over characters that cannot be a newline; otherwise the line
    // numbers of later literals drift. It needs to <= code.size(), which is why the callers clamp.
    const auto skipTo = [&](std::size_t from, std::size_t to) {
        line += static_cast<int>(std::count(code.begin() + static_cast<std::ptrdiff_t>(from),
                                            code.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
        return to;
    };
    std::size_t i = 0;
    while (i < code.size()) {
        const std::string_view rest = code.substr(i);
        // The order of these branches matters. Comments come first so that quotes inside them are
        // skipped, and raw strings come before ordinary quotes, since their contents may hold
        // unescaped quotes and backslashes.
        if (rest.starts_with("//")) {
            // find gives npos, the largest size_t, when the comment ends the code, and min turns
            // that into the end. The newline itself is left for the next pass, which counts it.
            i = skipTo(i, std::min(code.size(), code.find('\n', i)));
        } else if (rest.starts_with("/*")) {
            const std::size_t end = code.find("*/", i + 2);
            i = skipTo(i, end == std::string_view::npos ? code.size() : end + 2);
        } else if (rest.starts_with("R\"")) {
            // Whatever stands between the quote and this parenthesis is the raw string's
            // delimiter, which may be empty.
            const std::size_t open = code.find('(', i + 2);
            // Without a parenthesis the end of the literal cannot be found, so scanning stops and
            // the literals collected so far are returned.
            if (open == std::string_view::npos) {
                break;
            }
            // For R"x(gamemusic1.mp3)x" the delimiter is x, so the search is for )x" and a lone )"
            // inside the text would not end the literal.
            const std::string closing = ")" + std::string{code.substr(i + 2, open - i - 2)} + "\"";
            const std::size_t close = code.find(closing, open + 1);
            const std::size_t end = close == std::string_view::npos ? code.size() : close;
            // Stored before skipTo runs, while line still refers to the start of the literal; a
            // raw string can span many lines.
            literals.push_back(Literal{std::string{code.substr(open + 1, end - open - 1)}, line});
            // When the closing sequence was missing, end is already code.size(), so adding its
            // length must be clamped.
            i = skipTo(i, std::min(code.size(), end + closing.size()));
        } else if (rest.front() == '"' || rest.front() == '\'') {
            const char quote = rest.front();
            std::size_t token = i;
            // Walks back to the start of the word or number that touches the quote, which is what
            // tells a digit separator from a character literal with a prefix.
            while (token > 0 && isIdentifierChar(code[token - 1])) {
                --token;
            }
            // In 1'000 the token starts at 1, a digit, so the quote belongs to the number. In
            // u8'a' it starts at u, and the quote opens a character literal. Taking a separator
            // for an opening quote would swallow the code after it.
            if (quote == '\'' && token < i && std::isdigit(static_cast<unsigned char>(code[token])) != 0) {
                ++i;  // a digit separator, as in 1'000
                continue;
            }
            std::string text;
            std::size_t j = i + 1;
            // A newline also ends the literal, so an unmatched quote, such as an apostrophe in an
            // #error message, costs at most the rest of its line.
            for (; j < code.size() && code[j] != quote && code[j] != '\n'; ++j) {
                // Steps over the backslash and keeps the character after it, so \" adds a quote
                // without ending the literal. Other escapes are not translated: \n adds the letter
                // n.
                if (code[j] == '\\' && j + 1 < code.size()) {
                    ++j;
                }
                text += code[j];
            }
            // Character literals go through the same loop, so that the quote in '"' is consumed
            // and does not open a string, but they are not stored.
            if (quote == '"') {
                literals.push_back(Literal{std::move(text), line});
            }
            // Moves past the closing quote, or past the newline that ended the loop, which skipTo
            // then counts. The clamp covers a literal that is cut off by the end of the code.
            i = skipTo(i, std::min(code.size(), j + 1));
        } else {
            i = skipTo(i, i + 1);
        }
    }
    return literals;
}

// The asset a literal names, if it is a whole asset file name. Fragments joined at run time
// ("-over.png", "_spook.png", "@2x.png") and patterns ("poof-f%d.png", "bunny{}.png") name no
// single file and are left out.
std::optional<std::string> assetNameIn(const std::string& literal) {
    // Static, so the pattern is compiled once and not for each literal. The first character must
    // be a letter or digit, which rejects "-over.png" and "@2x.png"; percent signs, braces and
    // spaces are outside the class, which rejects "poof-f%d.png".
    static const std::regex kAssetName{R"(^[A-Za-z0-9][A-Za-z0-9_@./-]*\.(png|caf|mp3|html)$)"};
    if (!std::regex_match(literal, kAssetName)) {
        return std::nullopt;
    }
    return literal;
}

// The name must end with `from`; only lengths are used and nothing is checked. For "gem.caf" with
// ".caf" to ".wav" it keeps 7 - 4 = 3 characters and gives "gem.wav". A name shorter than `from`
// would make the subtraction wrap.
std::string withExtension(std::string_view name, std::string_view from, std::string_view to) {
    return std::string{name.substr(0, name.size() - from.size())} + std::string{to};
}

// The files of the asset folder that a name in the code needs: sound effects are named "*.caf"
// and looked up as the ".wav" the build makes; an image also needs its "@2x" twin (icons and
// names that already are a "@2x" file have none).
std::vector<std::string> filesNeededFor(std::string_view name) {
    if (name.ends_with(".caf")) {
        return {withExtension(name, ".caf", ".wav")};
    }
    if (name.ends_with(".png") && name.find("@2x") == std::string_view::npos &&
        !name.starts_with("icons/")) {
        return {std::string{name}, withExtension(name, ".png", "@2x.png")};
    }
    return {std::string{name}};
}

// Binary mode keeps the bytes as stored, with no newline translation. A file that cannot be opened
// gives an empty string and no error, so callers that care must check for the file first.
std::string readFile(const fs::path& file) {
    std::ifstream in{file, std::ios::binary};
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// What in an HTML page would load code or content from elsewhere: any script, and any
// src/srcset/href, CSS url() or @import aimed at http:, https: or a scheme-relative "//" URL.
std::vector<std::string> remoteLoadsIn(const std::string& html) {
    // The first pattern flags a script tag whatever its source, inline or local. The others need
    // an attribute, url() or @import in front of the address, so an address in running text is not
    // reported. Case is ignored and spaces around the equals sign are allowed, as HTML permits
    // both.
    static const std::array<std::regex, 4> kRemoteLoads{
        std::regex{R"(<\s*script\b)", std::regex::icase},
        std::regex{R"(\b(src|srcset|href)\s*=\s*["']?\s*(https?:|//))", std::regex::icase},
        std::regex{R"(\burl\(\s*["']?\s*(https?:|//))", std::regex::icase},
        std::regex{R"(@import\s+["']?\s*(https?:|//))", std::regex::icase},
    };
    std::vector<std::string> found;
    for (const std::regex& pattern : kRemoteLoads) {
        // A default-constructed iterator marks the end of the matches. The patterns run
        // independently, so a script tag with a remote src is listed twice, once as a script and
        // once for its src.
        for (auto match = std::sregex_iterator(html.begin(), html.end(), pattern);
             match != std::sregex_iterator(); ++match) {
            found.push_back(match->str());
        }
    }
    return found;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

TEST(RenderedImages, EachIsAtItsLogicalSizeWithATwinAtTwice) {
    const fs::path assetDir{kAssetDir};
    // Fatal, so an asset folder that was not built gives one clear message instead of two failures
    // for every image in the table.
    ASSERT_TRUE(fs::is_directory(assetDir)) << assetDir << " does not exist: build the assets";
    for (const ImageSize& image : kImages) {
        const std::string name{image.name};
        expectPngOfSize(assetDir / (name + ".png"), PixelSize{image.width, image.height});
        expectPngOfSize(assetDir / (name + "@2x.png"), PixelSize{2 * image.width, 2 * image.height});
    }
}

// The desktop reads the QOI twin of each picture: it must hold the PNG's pixels exactly.
TEST(RenderedImages, EachQoiTwinHoldsThePngsPixels) {
    // Brings both files to one four-byte pixel format, since the PNG and QOI decoders may deliver
    // different layouts and the rows are compared as raw bytes. The result is null when the file
    // does not decode.
    const auto argb = [](const fs::path& file) {
        const std::unique_ptr<SDL_Surface, SurfaceDeleter> decoded{IMG_Load(file.string().c_str())};
        return std::unique_ptr<SDL_Surface, SurfaceDeleter>{
            decoded ? SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0) : nullptr};
    };
    int compared = 0;
    // The iterator does not descend into subfolders, so icons/ is left out. It does visit the
    // "@2x" files, which therefore need a QOI copy of their own.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path{kAssetDir})) {
        if (entry.path().extension() != ".png") continue;
        fs::path twin = entry.path();
        twin.replace_extension(".qoi");
        // The assertions below do not name a file themselves; this adds the name to any failure in
        // this iteration.
        SCOPED_TRACE(twin.filename().string());
        const auto png = argb(entry.path()), qoi = argb(twin);
        // Must be fatal, because the lines below dereference both surfaces.
        ASSERT_TRUE(png && qoi) << "missing or unreadable";
        ASSERT_EQ(png->w, qoi->w);
        // Equal sizes have to be established before the pixel loop, which takes its bounds from
        // the PNG and would otherwise read outside a smaller QOI image.
        ASSERT_EQ(png->h, qoi->h);
        for (int y = 0; y < png->h; ++y) {
            // Rows are found through the pitch, as SDL may pad them. The comparison then covers
            // just the 4 * w bytes of real pixels, because padding bytes may differ between equal
            // images.
            const auto row = [y](const SDL_Surface& s) { return static_cast<const std::byte*>(s.pixels) + y * s.pitch; };
            ASSERT_TRUE(std::equal(row(*png), row(*png) + 4 * png->w, row(*qoi))) << "row " << y;
        }
        ++compared;
    }
    // Keeps the test from passing on an empty or partly built folder: each image in the table has
    // a plain and a "@2x" PNG, so at least twice the table's size must have been compared.
    EXPECT_GE(compared, 2 * static_cast<int>(kImages.size()));
}

TEST(RenderedImages, IconsAreAtTheirPlatformSizes) {
    const fs::path assetDir{kAssetDir};
    for (const IconSize& icon : kIcons) {
        expectPngOfSize(assetDir / "icons" / (std::string{icon.name} + ".png"),
                        PixelSize{icon.sizePx, icon.sizePx});
    }
}

TEST(AssetNames, ScannerTakesWholeNamesFromCodeOnly) {
    constexpr std::string_view kCode = R"cpp(
// "commented.png" is not a reference
/* nor "blocked.png",
   nor "second-line.png" */
const char* gem = "bluegem.png"; auto tap = "tapsound.caf";
auto hop = base + "-2.png"; auto night = name + "_spook.png";
auto poof = format("poof-f%d.png", frame);
char quote = '"'; int big = 1'000; auto tricky = "say \"x.png\"";
auto music = R"x(gamemusic1.mp3)x";
auto help = u8"help.html"; auto icon = "icons/Icon-60.png";
)cpp";
    std::vector<std::string> names;
    std::vector<int> lines;
    for (const Literal& literal : stringLiterals(kCode)) {
        if (const auto name = assetNameIn(literal.text)) {
            names.push_back(*name);
            lines.push_back(literal.line);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"bluegem.png", "tapsound.caf", "gamemusic1.mp3",
                                               "help.html", "icons/Icon-60.png"}));
    // The bluegem line is the fifth, after the empty line, the line comment and the two-line block
    // comment, so this also checks that newlines inside comments are counted.
    EXPECT_EQ(lines, (std::vector<int>{5, 5, 9, 10, 10}));
}

TEST(AssetNames, FilesNeededFollowTheGamesLookup) {
    struct Case {
        std::string_view name;
        std::vector<std::string> files;
    };
    const std::array cases{
        Case{"bluegem.png", {"bluegem.png", "bluegem@2x.png"}},
        Case{"bluegem@2x.png", {"bluegem@2x.png"}},
        Case{"icons/Icon-60.png", {"icons/Icon-60.png"}},
        Case{"gem.caf", {"gem.wav"}},
        Case{"gamemusic2.mp3", {"gamemusic2.mp3"}},
        Case{"help.html", {"help.html"}},
    };
    for (const Case& c : cases) {
        // The vectors are compared in order, so the plain image has to come before its twin.
        EXPECT_EQ(filesNeededFor(c.name), c.files) << c.name;
    }
}

TEST(SourceReferences, EveryAssetTheGameNamesIsRendered) {
    const fs::path assetDir{kAssetDir};
    const fs::path sourceDir{kSourceDir};
    // Tells "nothing to scan" apart from "scanned without failures" at the end of the test.
    bool anyFolder = false;
    for (const std::string_view folder : kSourceFolders) {
        const fs::path root = sourceDir / folder;
        if (!fs::is_directory(root)) {
            continue;
        }
        anyFolder = true;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() ||
                std::ranges::find(kSourceExtensions, extension) == kSourceExtensions.end()) {
                continue;
            }
            // The string from readFile is a temporary that may be gone before the loop body runs.
            // That is fine because each Literal owns a copy of its text; if Literal held
            // string_views, they would dangle here.
            for (const Literal& literal : stringLiterals(readFile(entry.path()))) {
                const auto name = assetNameIn(literal.text);
                if (!name) {
                    continue;
                }
                for (const std::string& file : filesNeededFor(*name)) {
                    // Non-fatal, so one run lists every missing file, each with the source path
                    // and line of the literal that names it.
                    EXPECT_TRUE(fs::is_regular_file(assetDir / file))
                        << fs::relative(entry.path(), sourceDir).string() << ":" << literal.line
                        << " names \"" << *name << "\", but " << file << " is not in " << assetDir;
                }
            }
        }
    }
    // Reports the test as skipped, since a pass would suggest that references had been checked.
    if (!anyFolder) {
        GTEST_SKIP() << "no game source folders under " << sourceDir;
    }
}

TEST(HelpPage, DetectorSeesScriptsAndRemoteContent) {
    struct Case {
        std::string html;
        bool remote;
    };
    // The cases that expect false matter as much as the others: a local image, links within the
    // page or to a local file, and an address in plain text must not be flagged.
    const std::array cases{
        Case{R"html(<p>Tilt to steer.</p><img src="helpScreen.png" alt="">)html", false},
        Case{R"html(<a href="#scoring">Scoring</a> <a href='credits.html'>Credits</a>)html", false},
        Case{R"html(<p>Made with care; see http://example.com in your browser.</p>)html", false},
        Case{R"html(<SCRIPT>alert(1)</SCRIPT>)html", true},
        Case{R"html(<script src="local.js"></script>)html", true},
        Case{R"html(<img src='https://example.com/a.png'>)html", true},
        Case{R"html(<link rel=stylesheet HREF = http://example.com/s.css>)html", true},
        Case{R"html(<div style="background: url( '//cdn.example.com/bg.png')">)html", true},
        Case{R"html(<style>@import "https://example.com/s.css";</style>)html", true},
    };
    for (const Case& c : cases) {
        // Only whether anything was found is compared, not how many matches there were, since
        // overlapping patterns may report one tag more than once.
        EXPECT_EQ(!remoteLoadsIn(c.html).empty(), c.remote) << c.html;
    }
}

TEST(HelpPage, IsThereAndLoadsNothingFromTheNetwork) {
    const fs::path page = fs::path{kAssetDir} / "help.html";
    // Checked first and fatally, because readFile returns an empty string for a missing file and
    // the remote-content check would then pass.
    ASSERT_TRUE(fs::is_regular_file(page)) << page << " is missing";
    const std::string html = readFile(page);
    // An empty page holds no remote loads either, so it has to be ruled out separately.
    EXPECT_FALSE(html.empty()) << page << " is empty";
    const std::vector<std::string> remote = remoteLoadsIn(html);
    EXPECT_TRUE(remote.empty()) << page << " loads outside content: " << joined(remote);
}

}  // namespace
