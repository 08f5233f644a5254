# Which source areas (the folders of src/) each area may include from. An area's subfolders belong
# to it (platform/linux, framework/gtk, lib/gtk). The list is the dependency graph of the code:
# it must stay free of cycles, and a file that includes from an area its own does not list fails
# the build (target zelvik_layers), so an upward include is caught where it is written.
#
#   zelvik_layer(<area> [USES <area>...])
set(ZELVIK_LAYERS "")
function(zelvik_layer area)
  cmake_parse_arguments(L "" "" "USES" ${ARGN})
  string(JOIN "," uses ${L_USES})
  set(ZELVIK_LAYERS "${ZELVIK_LAYERS}${area}:${uses}|" PARENT_SCOPE)
endfunction()

zelvik_layer(util)
zelvik_layer(platform USES util)
zelvik_layer(framework USES platform util)
zelvik_layer(proxy USES platform util)
zelvik_layer(net USES framework platform util)
zelvik_layer(core USES net proxy framework platform util)
zelvik_layer(compact USES framework platform util)
zelvik_layer(app_picker USES framework platform util)
zelvik_layer(telegram USES core net proxy framework platform util)
zelvik_layer(zapret USES core net proxy framework platform util)
zelvik_layer(update USES core net proxy framework platform util)
zelvik_layer(health USES update core net proxy framework platform util)
zelvik_layer(presence USES telegram core net proxy framework platform util)
zelvik_layer(lib USES import_windows app_picker compact presence health update zapret telegram
  core net proxy framework platform util)
zelvik_layer(import_windows USES framework platform util)
zelvik_layer(devhost USES lib import_windows app_picker compact presence health update zapret
  telegram core net proxy framework platform util)

# The check runs whenever a source file changes.
file(GLOB_RECURSE zelvik_layer_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
set(zelvik_layer_stamp ${CMAKE_BINARY_DIR}/layers.checked)
add_custom_command(OUTPUT ${zelvik_layer_stamp}
  COMMAND ${CMAKE_COMMAND} "-DLAYERS=${ZELVIK_LAYERS}" -DROOT=${CMAKE_SOURCE_DIR}/src
          -DSTAMP=${zelvik_layer_stamp} -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
  DEPENDS ${zelvik_layer_sources} ${CMAKE_SOURCE_DIR}/cmake/layers.cmake
          ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
  COMMENT "Checking that every include runs down the layer graph"
  VERBATIM)
add_custom_target(zelvik_layers ALL DEPENDS ${zelvik_layer_stamp})
