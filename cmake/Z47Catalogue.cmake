# The tools as the centre's catalogue (c_src/catalogue.cpp) lists them: each entry's id, the
# tool's folder beside the module and its desktop entry (<id>.desktop), and its title, the
# tool's window title and the entry's Name.  The build lays out the sample tools from them
# (sample_tools/), and the Debian and Windows packages ship those folders.  Included by the
# top-level CMakeLists.txt and, in script mode, by sample_tools/generate_tool.cmake.
#
# The reader is strict, so that what the build makes cannot drift from what the window shows.
# In the table from the line `const Entry entries[] = {` to the line `};` every entry opens
# with a line
#     {.id = "<folder>",
# and holds exactly one line
#      .title = "<title>",
# with nothing else on either.  A folder is lowercase letters, digits and '-', and no two
# entries share one.  A title goes into the tools' Python and bash strings as it is written, so
# it holds none of " \ $ ` @ ; (and so no C escape and no second literal either).  Anything else
# stops the configuration, naming the file and the line.
cmake_path(SET Z47_CATALOGUE NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../c_src/catalogue.cpp")
set(Z47_CATALOGUE_READER "${CMAKE_CURRENT_LIST_FILE}")

# z47_read_catalogue([<file>]): sets Z47_TOOLS (the ids, in the catalogue's order) and
# Z47_TOOL_TITLE_<id> (each one's title) in the caller's scope, from <file>, by default the
# centre's own catalogue.
function(z47_read_catalogue)
  set(file "${Z47_CATALOGUE}")
  if(ARGC GREATER 0)
    set(file "${ARGV0}")
  endif()
  _z47_catalogue_lines("${file}" lines)

  set(ids)
  set(table before)  # before, in, after
  set(id "")         # the entry being read, empty before the first
  set(title_line "") # where that entry's title is, empty while it has none
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    set(at "${file}:${number}")
    _z47_restore("${line}" shown)
    if(table STREQUAL "before")
      if(shown STREQUAL "const Entry entries[] = {")
        set(table in)
      endif()
      continue()
    endif()
    if(shown STREQUAL "};")
      _z47_entry_has_title()
      set(table after)
      break()
    endif()

    if(line MATCHES "[.]id[ \t]*=")
      if(NOT line MATCHES "^[ \t]*{[.]id = \"([^\"]*)\",$")
        message(FATAL_ERROR "${at}: an entry does not open with {.id = \"<folder>\", alone on its line: ${shown}")
      endif()
      _z47_entry_has_title()
      set(id "${CMAKE_MATCH_1}")
      set(title_line "")
      if(NOT id MATCHES "^[a-z0-9-]+$")
        message(FATAL_ERROR "${at}: the id \"${id}\" is not a folder name of lowercase letters, digits and '-'")
      endif()
      if(DEFINED id_line_${id})
        message(FATAL_ERROR "${at}: the id ${id} is repeated (first at line ${id_line_${id}})")
      endif()
      set(id_line_${id} ${number})
      list(APPEND ids "${id}")
    elseif(line MATCHES "[.]title[ \t]*=")
      if(NOT line MATCHES "^[ \t]*[.]title = \"(.*)\",$")
        message(FATAL_ERROR "${at}: a title is not written .title = \"<title>\", alone on its line: ${shown}")
      endif()
      set(title "${CMAKE_MATCH_1}")
      if(id STREQUAL "")
        message(FATAL_ERROR "${at}: a title comes before the first {.id = ...} line")
      endif()
      if(NOT title_line STREQUAL "")
        message(FATAL_ERROR "${at}: ${id} has a second title (the first at line ${title_line})")
      endif()
      string(FIND "${title}" "${_z47_semicolon}" found)
      if(NOT found EQUAL -1)
        _z47_title_cannot_hold(";")
      endif()
      _z47_restore("${title}" title)
      foreach(forbidden "\"" "\\" "$" "`" "@")
        string(FIND "${title}" "${forbidden}" found)
        if(NOT found EQUAL -1)
          _z47_title_cannot_hold("${forbidden}")
        endif()
      endforeach()
      if(title STREQUAL "")
        message(FATAL_ERROR "${at}: the title of ${id} is empty")
      endif()
      set(title_line ${number})
      set(Z47_TOOL_TITLE_${id} "${title}" PARENT_SCOPE)
    endif()
  endforeach()

  if(table STREQUAL "before")
    message(FATAL_ERROR "${file}: no line 'const Entry entries[] = {' opens the table of tools")
  elseif(table STREQUAL "in")
    message(FATAL_ERROR "${file}: the table of tools has no closing line '};'")
  elseif(NOT ids)
    message(FATAL_ERROR "${file}: the table of tools has no entry")
  endif()
  set(Z47_TOOLS "${ids}" PARENT_SCOPE)
endfunction()

# Called by z47_read_catalogue, they see what it holds (at, id, ...).
# The entry being read, if any, must have its title by now.
function(_z47_entry_has_title)
  if(NOT id STREQUAL "" AND title_line STREQUAL "")
    message(FATAL_ERROR "${at}: the entry ${id} (line ${id_line_${id}}) has no line .title = \"<title>\",")
  endif()
endfunction()

function(_z47_title_cannot_hold character)
  message(FATAL_ERROR "${at}: the title of ${id} holds '${character}', "
    "which the tools' Python and bash strings cannot take as it is")
endfunction()

# The file's lines, each whole.  As a CMake list, a line would be split at ';', and joined to
# the next after a '\' or across '[' ... ']': those characters are held as stand-ins while the
# lines are read, and _z47_restore gives them back.
string(ASCII 1 _z47_semicolon)
string(ASCII 2 _z47_backslash)
string(ASCII 3 _z47_open)
string(ASCII 4 _z47_close)

function(_z47_catalogue_lines file out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file}: the catalogue is missing")
  endif()
  file(READ "${file}" text)
  foreach(stand_in IN ITEMS "${_z47_semicolon}" "${_z47_backslash}" "${_z47_open}" "${_z47_close}")
    string(FIND "${text}" "${stand_in}" found)
    if(NOT found EQUAL -1)
      message(FATAL_ERROR "${file}: holds a control character that its reader keeps for itself")
    endif()
  endforeach()
  string(REPLACE "\\" "${_z47_backslash}" text "${text}")
  string(REPLACE ";" "${_z47_semicolon}" text "${text}")
  string(REPLACE "[" "${_z47_open}" text "${text}")
  string(REPLACE "]" "${_z47_close}" text "${text}")
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The text with its stand-ins turned back into '\', ';', '[' and ']'.
function(_z47_restore text out)
  string(REPLACE "${_z47_backslash}" "\\" text "${text}")
  string(REPLACE "${_z47_open}" "[" text "${text}")
  string(REPLACE "${_z47_close}" "]" text "${text}")
  string(REPLACE "${_z47_semicolon}" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
