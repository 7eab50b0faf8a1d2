# Reads a catalogue as the build does (cmake/Z47Catalogue.cmake) and writes what it found, a
# line "<id><TAB><title>" for each tool in its order:
#   cmake -DCATALOGUE=<catalogue.cpp> -DOUT=<file> -P read_catalogue.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/Z47Catalogue.cmake")
z47_read_catalogue("${CATALOGUE}")
file(WRITE "${OUT}" "")
foreach(id IN LISTS Z47_TOOLS)
  file(APPEND "${OUT}" "${id}\t${Z47_TOOL_TITLE_${id}}\n")
endforeach()
