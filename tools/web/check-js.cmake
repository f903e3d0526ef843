# Fails when the linked page script defines SDL, SDL_image, SDL_ttf or SDL_mixer functions of
# its own: emcc links its old SDL 1 JavaScript by default, which quietly stands in for anything
# our libraries failed to provide.  cmake -DJS=gemwood.js -P check-js.cmake
file(READ "${JS}" script)
string(REGEX MATCH "function _(SDL|IMG|TTF|Mix)_[A-Za-z0-9_]+" stand_in "${script}")
if(stand_in)
    message(FATAL_ERROR "${JS}: emscripten's own SDL stands in for `${stand_in}`: a library is missing from the link")
endif()
