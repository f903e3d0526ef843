# Finishes a web build folder for serving:
#   cmake -DDIR=<build folder> -DTEMPLATE=<web/sw.js.in> -P tools/web/make-sw.cmake
# writes DIR/sw.js, which keeps a copy of every file in DIR for offline play,
# then a gzip -9 sibling of each text-like or large file for the server.
# DIR should hold only what is served: every file in it is listed.

cmake_minimum_required(VERSION 3.16)

if(NOT DIR OR NOT IS_DIRECTORY "${DIR}")
  message(FATAL_ERROR "make-sw: DIR must name the build folder (got '${DIR}')")
endif()
if(NOT TEMPLATE OR NOT EXISTS "${TEMPLATE}")
  message(FATAL_ERROR "make-sw: TEMPLATE must name sw.js.in (got '${TEMPLATE}')")
endif()
get_filename_component(DIR "${DIR}" ABSOLUTE)

# Percent-encodes what would change a relative URL's meaning, then escapes
# for a JSON string.
function(url_for_json path out)
  set(s "${path}")
  string(REPLACE "%" "%25" s "${s}")
  string(REPLACE " " "%20" s "${s}")
  string(REPLACE "#" "%23" s "${s}")
  string(REPLACE "?" "%3F" s "${s}")
  string(REPLACE "\\" "%5C" s "${s}")
  string(REPLACE "\"" "%22" s "${s}")
  set(${out} "${s}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE all_files LIST_DIRECTORIES false RELATIVE "${DIR}" "${DIR}/*")
list(SORT all_files)

# The page itself is fetched as "./" (with query parameters) as well as by name.
set(urls "\"./\"")
set(fingerprint "")
foreach(rel IN LISTS all_files)
  if(rel STREQUAL "sw.js" OR rel MATCHES "\\.gz$")
    continue()
  endif()
  file(SHA256 "${DIR}/${rel}" digest)
  string(APPEND fingerprint "${rel}\n${digest}\n")
  url_for_json("${rel}" url)
  string(APPEND urls ",\n  \"${url}\"")
endforeach()
# A change to the worker itself gets a fresh copy too.
file(SHA256 "${TEMPLATE}" template_digest)
string(APPEND fingerprint "sw.js.in\n${template_digest}\n")
string(SHA256 version "${fingerprint}")
string(SUBSTRING "${version}" 0 16 GEMWOOD_CACHE_VERSION)
set(GEMWOOD_FILES "[\n  ${urls}\n]")

configure_file("${TEMPLATE}" "${DIR}/sw.js" @ONLY)
message(STATUS "make-sw: ${DIR}/sw.js, cache version ${GEMWOOD_CACHE_VERSION}")

find_program(GZIP_PROGRAM gzip)
if(NOT GZIP_PROGRAM)
  message(FATAL_ERROR "make-sw: gzip is needed")
endif()

file(GLOB_RECURSE gzip_candidates LIST_DIRECTORIES false "${DIR}/*")
foreach(src IN LISTS gzip_candidates)
  if(NOT src MATCHES "\\.(html|js|wasm|data|webmanifest|css|svg|json)$")
    continue()
  endif()
  set(gz "${src}.gz")
  # IS_NEWER_THAN is also true for equal times: this skips only when the
  # .gz is strictly newer than its source.
  if(EXISTS "${gz}" AND NOT "${src}" IS_NEWER_THAN "${gz}")
    continue()
  endif()
  # Through a temporary file so a failed run never leaves a cut-off .gz (its
  # name ends in .gz so a leftover one is never listed); -n keeps the output
  # the same from run to run.
  set(part "${src}.part.gz")
  execute_process(
    COMMAND "${GZIP_PROGRAM}" -9 -n -c "${src}"
    OUTPUT_FILE "${part}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE "${part}")
    message(FATAL_ERROR "make-sw: gzip failed on ${src}")
  endif()
  file(RENAME "${part}" "${gz}")
endforeach()
