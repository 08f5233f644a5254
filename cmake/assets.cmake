# The embedded page, one assets library per profile (link exactly one into a program):
#   zelvik_assets_default  frontend/dist       (npm run build,      config/default.json)
#   zelvik_assets_test     frontend/dist-test  (npm run build:test, config/test.json)
# Each page build runs only when a page source, the lock file or its configuration changed; its
# output is packed by zelvik-pack-assets into a generated source of gzip-compressed byte arrays.
# Without a page project (frontend/package.json) a small placeholder page is packed instead.

add_executable(zelvik-pack-assets ${CMAKE_SOURCE_DIR}/src/framework/pack_assets_main.cpp)
target_link_libraries(zelvik-pack-assets PRIVATE ZLIB::ZLIB)

set(ZELVIK_PAGE_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(zelvik_generated ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${zelvik_generated})

find_program(ZELVIK_NPM npm)
set(zelvik_have_page OFF)
if(EXISTS ${ZELVIK_PAGE_DIR}/package.json AND ZELVIK_NPM)
  set(zelvik_have_page ON)
elseif(EXISTS ${ZELVIK_PAGE_DIR}/package.json)
  message(WARNING "npm not found: the page is replaced by a placeholder (run scripts/bootstrap)")
endif()

if(zelvik_have_page)
  # What a page build reads. Test files do not reach the bundle, so they do not trigger a build.
  file(GLOB_RECURSE zelvik_page_sources CONFIGURE_DEPENDS
    ${ZELVIK_PAGE_DIR}/src/*
    ${ZELVIK_PAGE_DIR}/public/*)
  list(FILTER zelvik_page_sources EXCLUDE REGEX "\\.test\\.[cm]?[jt]sx?$")
  set(zelvik_page_inputs ${zelvik_page_sources})
  foreach(f index.html package.json package-lock.json vite.config.ts tsconfig.json)
    if(EXISTS ${ZELVIK_PAGE_DIR}/${f})
      list(APPEND zelvik_page_inputs ${ZELVIK_PAGE_DIR}/${f})
    endif()
  endforeach()
  # Both builds run in one folder; one at a time keeps their tool caches apart.
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS zelvik_npm=1)
else()
  set(zelvik_placeholder ${zelvik_generated}/placeholder-page)
  file(MAKE_DIRECTORY ${zelvik_placeholder})
  file(WRITE ${zelvik_placeholder}/index.html.in
"<!doctype html>
<html lang=\"ru\"><head><meta charset=\"UTF-8\"><title>Zelvik VPN</title>
<style>body{margin:0;background:#0b1020;color:#e8ecf8;font:16px sans-serif;display:flex;
align-items:center;justify-content:center;height:100vh}</style></head>
<body><div id=\"root\">Zelvik VPN</div></body></html>
")
  configure_file(${zelvik_placeholder}/index.html.in ${zelvik_placeholder}/dist/index.html COPYONLY)
endif()

# zelvik_assets_library(<name> <npm script> <dist folder name> <config json>)
function(zelvik_assets_library name script dist config)
  set(out ${zelvik_generated}/${name}.cpp)
  if(zelvik_have_page)
    set(stamp ${zelvik_generated}/${name}.page-stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${ZELVIK_NPM} run -s ${script}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      WORKING_DIRECTORY ${ZELVIK_PAGE_DIR}
      DEPENDS ${zelvik_page_inputs} ${config}
      JOB_POOL zelvik_npm
      COMMENT "Building the page (${script})"
      VERBATIM)
    set(page_dir ${ZELVIK_PAGE_DIR}/${dist})
    set(page_dep ${stamp})
  else()
    set(page_dir ${zelvik_placeholder}/dist)
    set(page_dep ${zelvik_placeholder}/dist/index.html)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND zelvik-pack-assets ${page_dir} ${out}
    DEPENDS zelvik-pack-assets ${page_dep}
    COMMENT "Packing ${page_dir}"
    VERBATIM)
  # An object library: its objects join every program that links it, whatever the link order, so
  # the framework's find_asset always finds embedded_assets().
  add_library(${name} OBJECT ${out})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()

zelvik_assets_library(zelvik_assets_default build dist ${CMAKE_SOURCE_DIR}/config/default.json)
zelvik_assets_library(zelvik_assets_test build:test dist-test ${CMAKE_SOURCE_DIR}/config/test.json)
