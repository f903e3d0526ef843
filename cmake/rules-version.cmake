# Writes the rules version: a hash of every source that decides how a run plays (the engine's
# and the game's, and the steering comfort settings) and of the physics library's version.
# Two builds of the same sources, on the desktop or for the web, get the same version.
#   cmake -DROOT=<source dir> -DPHYSICS=<Box2D version> -DOUT=<header> -P rules-version.cmake
file(GLOB sources RELATIVE "${ROOT}" "${ROOT}/engine/*.hpp" "${ROOT}/engine/*.cpp" "${ROOT}/game/*.hpp"
     "${ROOT}/game/*.cpp" "${ROOT}/storage/comfort.hpp" "${ROOT}/storage/comfort.cpp")
list(SORT sources)
set(listing "box2d ${PHYSICS}\n")
foreach(source IN LISTS sources)
    file(SHA256 "${ROOT}/${source}" digest)
    string(APPEND listing "${source} ${digest}\n")
endforeach()
string(SHA256 version "${listing}")
string(SUBSTRING "${version}" 0 16 version)
set(header "#pragma once\n// Made by cmake/rules-version.cmake from the sources that decide a run.\n#include <string_view>\nnamespace gemwood::game {\ninline constexpr std::string_view kRulesVersion = \"${version}\";\n}\n")
file(WRITE "${OUT}" "${header}")
