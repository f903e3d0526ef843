# Copies the "@2x" art into the web package, each picture reduced to a palette of at most
# 256 colours by pngquant where that keeps it at quality 80 or more and makes it smaller
# (the browser's download is most of all art); otherwise the file as it is.
#   cmake -DOUT=<folder> -DPNGQUANT=<pngquant or empty> -DFILES=<a;b;...> -P tools/web/pack-art.cmake
cmake_minimum_required(VERSION 3.16)

foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  set(result 1)
  if(PNGQUANT)
    execute_process(COMMAND "${PNGQUANT}" --quality=80-100 --speed 1 --strip --skip-if-larger --force
                            --output "${OUT}/${name}" "${file}"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(NOT result EQUAL 0)
    file(COPY_FILE "${file}" "${OUT}/${name}")
  endif()
endforeach()
