# Puts the sound effects into the web package as Ogg Vorbis: the build's 16-bit WAV files
# hardly compress, while Vorbis at quality 6 is a seventh of their size and keeps each
# effect's length and first sample (it has no encoder delay), which the game's channels and
# a short effect's attack rely on.
#   cmake -DOUT=<folder> -DOGGENC=<oggenc> -DFILES=<a.wav;b.wav;...> -P tools/web/pack-effects.cmake
# writes OUT/a.ogg and so on.
cmake_minimum_required(VERSION 3.16)

if(NOT OGGENC)
  message(FATAL_ERROR "pack-effects: oggenc is needed (Debian's vorbis-tools; ./build.sh installs it)")
endif()
foreach(file IN LISTS FILES)
  get_filename_component(stem "${file}" NAME_WE)
  # A fixed stream serial number keeps the output the same from build to build.
  execute_process(COMMAND "${OGGENC}" --quiet --quality=6 --serial=1 "--output=${OUT}/${stem}.ogg" "${file}"
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pack-effects: oggenc failed on ${file}: ${error}")
  endif()
endforeach()
