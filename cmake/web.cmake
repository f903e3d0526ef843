# The web build: the same engine, value files and game, compiled to WebAssembly for a
# browser's page. Configured with emcmake; the art and audio come from a desktop build tree.
if(NOT GEMWOOD_PREBUILT_ASSETS OR NOT EXISTS "${GEMWOOD_PREBUILT_ASSETS}/help.html")
    message(FATAL_ERROR "the web build packs a desktop tree's assets: pass -DGEMWOOD_PREBUILT_ASSETS=<tree>/assets")
endif()
include(${PROJECT_SOURCE_DIR}/cmake/web-deps.cmake)
set(GEMWOOD_SITE_DIR "${PROJECT_SOURCE_DIR}/build-web" CACHE PATH "Where the page and everything it loads is written")
set(web_sources "${PROJECT_SOURCE_DIR}/web")

# The game throws and catches (a missing asset, a bad option); emscripten's default is not to.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

add_subdirectory(engine)
add_subdirectory(storage)
add_subdirectory(services)
add_subdirectory(scenes)
add_subdirectory(game)
add_subdirectory(app)

# What the page's file system holds at /assets: the "@2x" art (a phone always shows two or
# more pixels a unit, so the plain files would never be used), the sound effects, the
# streams, the help page and the labels' font, Liberation Sans Bold cut to its Latin letters
# by Debian's fonttools (the tool's own comment says why it is renamed).
find_file(GEMWOOD_LABEL_FONT LiberationSans-Bold.ttf PATHS /usr/share/fonts/truetype/liberation2 NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(GEMWOOD_FONTTOOLS_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(GLOB packed_art CONFIGURE_DEPENDS "${GEMWOOD_PREBUILT_ASSETS}/*@2x.png")
file(GLOB packed_effects CONFIGURE_DEPENDS "${GEMWOOD_PREBUILT_ASSETS}/*.wav")
file(GLOB packed_assets CONFIGURE_DEPENDS "${GEMWOOD_PREBUILT_ASSETS}/*.mp3" "${GEMWOOD_PREBUILT_ASSETS}/*.html")
# The art goes through pngquant, which roughly halves it, and the effects are packed as Ogg
# Vorbis, which the engine looks up in a browser (./build.sh installs both tools).
find_program(GEMWOOD_PNGQUANT pngquant NO_CMAKE_FIND_ROOT_PATH)
find_program(GEMWOOD_OGGENC oggenc NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(package_dir "${CMAKE_BINARY_DIR}/package")
set(package_stamp "${CMAKE_BINARY_DIR}/package.stamp")
add_custom_command(OUTPUT "${package_stamp}"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${package_dir}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${package_dir}"
    COMMAND ${CMAKE_COMMAND} -E copy ${packed_assets} "${package_dir}"
    COMMAND "${GEMWOOD_FONTTOOLS_PYTHON}" "${PROJECT_SOURCE_DIR}/tools/web/subset-font.py" "${GEMWOOD_LABEL_FONT}"
            "${package_dir}/GemwoodLabels-Bold.ttf"
    COMMAND ${CMAKE_COMMAND} "-DOUT=${package_dir}" "-DPNGQUANT=${GEMWOOD_PNGQUANT}" "-DFILES=${packed_art}"
            -P "${PROJECT_SOURCE_DIR}/tools/web/pack-art.cmake"
    COMMAND ${CMAKE_COMMAND} "-DOUT=${package_dir}" "-DOGGENC=${GEMWOOD_OGGENC}" "-DFILES=${packed_effects}"
            -P "${PROJECT_SOURCE_DIR}/tools/web/pack-effects.cmake"
    COMMAND ${CMAKE_COMMAND} -E touch "${package_stamp}"
    DEPENDS ${packed_art} ${packed_effects} ${packed_assets} "${GEMWOOD_LABEL_FONT}"
            "${PROJECT_SOURCE_DIR}/tools/web/pack-art.cmake" "${PROJECT_SOURCE_DIR}/tools/web/pack-effects.cmake"
            "${PROJECT_SOURCE_DIR}/tools/web/subset-font.py"
    VERBATIM)
add_custom_target(web-package DEPENDS "${package_stamp}")

add_executable(gemwood ${PROJECT_SOURCE_DIR}/app/web_main.cpp)
set_target_properties(gemwood PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${GEMWOOD_SITE_DIR}"
    LINK_DEPENDS "${package_stamp};${web_sources}/pre.js;${web_sources}/tabs.js;${web_sources}/library.js")
add_dependencies(gemwood web-package)
target_link_libraries(gemwood PRIVATE gemwood_app gemwood_warnings)
target_link_options(gemwood PRIVATE
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -lidbfs.js
    -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency
    "SHELL:--pre-js ${web_sources}/pre.js"
    "SHELL:--pre-js ${web_sources}/tabs.js"
    "SHELL:--js-library ${web_sources}/library.js"
    "SHELL:--js-library ${GEMWOOD_SDL_JS_LIBRARY}"
    "SHELL:--preload-file ${package_dir}@/assets")
add_custom_command(TARGET gemwood POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DJS=$<TARGET_FILE:gemwood> -P ${PROJECT_SOURCE_DIR}/tools/web/check-js.cmake VERBATIM)

# The page around it: the shell, the manifest and its icons, then the offline cache's list
# of every file and the compressed copies a server can send.
set(site_icons icon-180 icon-192 icon-512)
set(site_files)
foreach(icon IN LISTS site_icons)
    list(APPEND site_files "${GEMWOOD_PREBUILT_ASSETS}/icons/${icon}.png")
endforeach()
add_custom_target(web-site ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory "${GEMWOOD_SITE_DIR}/icons"
    COMMAND ${CMAKE_COMMAND} -E copy "${web_sources}/index.html" "${web_sources}/manifest.webmanifest" "${GEMWOOD_SITE_DIR}"
    COMMAND ${CMAKE_COMMAND} -E copy ${site_files} "${GEMWOOD_SITE_DIR}/icons"
    COMMAND ${CMAKE_COMMAND} -DDIR=${GEMWOOD_SITE_DIR} -DTEMPLATE=${web_sources}/sw.js.in
            -P ${PROJECT_SOURCE_DIR}/tools/web/make-sw.cmake
    DEPENDS gemwood VERBATIM)
