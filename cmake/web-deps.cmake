# Third-party libraries of the web build, taken from the prefix that tools/web/build-deps.sh
# builds and prints (GEMWOOD_WEB_DEPS). Gives the targets Debian's packages give the desktop
# build: SDL2::SDL2, SDL2_image::SDL2_image, SDL2_ttf::SDL2_ttf, SDL2_mixer::SDL2_mixer,
# box2d::box2d, nlohmann_json::nlohmann_json and CLI11::CLI11. Every program linking SDL2 also
# needs `--js-library ${GEMWOOD_SDL_JS_LIBRARY}` among its link options.
include_guard(GLOBAL)

if(NOT EMSCRIPTEN)
    message(FATAL_ERROR "web-deps.cmake is for Emscripten builds only")
endif()
set(GEMWOOD_WEB_DEPS "" CACHE PATH "Prefix of the web build's libraries, as printed by tools/web/build-deps.sh")
if(NOT EXISTS "${GEMWOOD_WEB_DEPS}/lib/cmake/SDL2/SDL2Config.cmake")
    message(FATAL_ERROR "GEMWOOD_WEB_DEPS (\"${GEMWOOD_WEB_DEPS}\") is not a prefix made by tools/web/build-deps.sh")
endif()

set(GEMWOOD_SDL_JS_LIBRARY "${CMAKE_CURRENT_LIST_DIR}/sdl-web-deps.js")

# A new prefix (new versions, a changed build script) must not find the old one's libraries:
# find_package keeps each package's folder in the cache (and looks no further while it is
# there), and SDL2_ttf's package looks FreeType up through cached paths.
if(NOT "${_GEMWOOD_WEB_DEPS_FOUND}" STREQUAL "${GEMWOOD_WEB_DEPS}")
    foreach(_gemwood_var SDL2_DIR SDL2_image_DIR SDL2_ttf_DIR SDL2_mixer_DIR box2d_DIR FREETYPE_INCLUDE_DIR_freetype2
                         FREETYPE_INCLUDE_DIR_ft2build FREETYPE_LIBRARY_RELEASE FREETYPE_LIBRARY_DEBUG)
        unset(${_gemwood_var} CACHE)
    endforeach()
endif()
set(_GEMWOOD_WEB_DEPS_FOUND "${GEMWOOD_WEB_DEPS}" CACHE INTERNAL "The prefix the cached library paths come from")

# Emscripten's toolchain looks for packages only below its root paths; the prefix comes first so
# that nothing of the same name elsewhere is taken instead.
list(PREPEND CMAKE_FIND_ROOT_PATH "${GEMWOOD_WEB_DEPS}")
list(PREPEND CMAKE_PREFIX_PATH "${GEMWOOD_WEB_DEPS}")

# SDL2_image's package asks for libjpeg and libpng even though its stb_image backend needs
# neither: empty targets stand in for them.
foreach(_gemwood_dep JPEG::JPEG PNG::PNG)
    if(NOT TARGET ${_gemwood_dep})
        add_library(${_gemwood_dep} INTERFACE IMPORTED)
    endif()
endforeach()

set(_gemwood_only_prefix PATHS "${GEMWOOD_WEB_DEPS}" NO_DEFAULT_PATH)
find_package(SDL2 CONFIG REQUIRED ${_gemwood_only_prefix})
find_package(SDL2_image CONFIG REQUIRED ${_gemwood_only_prefix})
find_package(SDL2_ttf CONFIG REQUIRED ${_gemwood_only_prefix})   # brings Freetype::Freetype along
find_package(SDL2_mixer CONFIG REQUIRED ${_gemwood_only_prefix})
find_package(box2d 2.4 CONFIG REQUIRED ${_gemwood_only_prefix})

# Left to itself emcc puts its own SDL 1 headers (SDL.h, SDL_mixer.h, ...) on the include path.
set_property(TARGET SDL2::SDL2-static APPEND PROPERTY INTERFACE_COMPILE_OPTIONS -sUSE_SDL=0)

# The static builds name their targets NAME::NAME-static only.
foreach(_gemwood_lib SDL2_image SDL2_ttf SDL2_mixer)
    if(NOT TARGET ${_gemwood_lib}::${_gemwood_lib})
        add_library(${_gemwood_lib}::${_gemwood_lib} ALIAS ${_gemwood_lib}::${_gemwood_lib}-static)
    endif()
endforeach()

# nlohmann/json and CLI11 are header-only and Debian's headers serve as they are, but adding
# /usr/include itself would put the machine's C library headers before Emscripten's: the
# include folder holds links to just these two.
set(_gemwood_headers "${CMAKE_BINARY_DIR}/web-deps/include")
file(MAKE_DIRECTORY "${_gemwood_headers}")
foreach(_gemwood_dir nlohmann CLI)
    if(NOT IS_DIRECTORY "/usr/include/${_gemwood_dir}")
        message(FATAL_ERROR "/usr/include/${_gemwood_dir} is missing: ./build.sh installs it")
    endif()
    file(CREATE_LINK "/usr/include/${_gemwood_dir}" "${_gemwood_headers}/${_gemwood_dir}" SYMBOLIC)
endforeach()

foreach(_gemwood_pkg nlohmann_json CLI11)
    if(NOT TARGET ${_gemwood_pkg}::${_gemwood_pkg})
        add_library(${_gemwood_pkg}::${_gemwood_pkg} INTERFACE IMPORTED GLOBAL)
        set_target_properties(${_gemwood_pkg}::${_gemwood_pkg} PROPERTIES
            INTERFACE_INCLUDE_DIRECTORIES "${_gemwood_headers}")
    endif()
endforeach()

unset(_gemwood_dep)
unset(_gemwood_var)
unset(_gemwood_dir)
unset(_gemwood_headers)
unset(_gemwood_lib)
unset(_gemwood_only_prefix)
unset(_gemwood_pkg)
