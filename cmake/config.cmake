# zelvik_config_library(<name> <json file>): the build-time configuration compiled into a library
# that answers it as text; the application context parses it when it is created.
function(zelvik_config_library name json)
  file(READ ${json} text)
  set(out ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Generated from ${json}; do not edit.
#include \"framework/generated_context.h\"
namespace zelvik::generated {
std::string_view app_config_json() {
  return R\"zelvikcfg(${text})zelvikcfg\";
}
} // namespace zelvik::generated
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${json})
  add_library(${name} STATIC ${out})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
endfunction()
