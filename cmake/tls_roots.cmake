# Generates the relay's built-in root set from Debian's copy of the Mozilla CA list
# (ca-certificates): every /usr/share/ca-certificates/mozilla/*.crt, sorted by file name, as PEM
# text in one C++ source. Run as a script: cmake -DROOTS_DIR=... -DOUT=... -P tls_roots.cmake
file(GLOB certs "${ROOTS_DIR}/*.crt")
list(SORT certs)
list(LENGTH certs count)
if(count EQUAL 0)
  message(FATAL_ERROR "no root certificates in ${ROOTS_DIR} (install ca-certificates)")
endif()
set(body "")
foreach(c IN LISTS certs)
  file(READ ${c} pem)
  get_filename_component(name ${c} NAME_WE)
  string(APPEND body "    {\"${name}\", R\"PEM(${pem})PEM\"},\n")
endforeach()
file(WRITE ${OUT}.tmp "// Generated at build time from the Mozilla CA list; do not edit.\n#include \"telegram/tls_roots.h\"\n\nnamespace zelvik::telegram {\n\nconst std::vector<BuiltInRoot>& built_in_root_pems() {\n  static const std::vector<BuiltInRoot> roots{\n${body}  };\n  return roots;\n}\n\n} // namespace zelvik::telegram\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
