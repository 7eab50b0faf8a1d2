# Debian's build flags for the Linux binaries (the module the Debian package ships, and the
# Linux launcher the tests run): the flags dpkg-buildflags gives Debian's own packages on the
# release at hand, with every hardening feature on (DEB_BUILD_MAINT_OPTIONS=hardening=+all):
# checked string and memory functions (_FORTIFY_SOURCE), the stack protector, format checks,
# read-only relocations bound at load (relro, now), and, where the release's dpkg knows them,
# stack-clash and control-flow protection.  PIE is the compiler's default on Debian.
#
# The build type keeps what it decides: the optimisation level and whether there is debug
# information (dpkg-buildflags' -g -O2; the package is stripped and has no debug package), and
# Z47Reproducible.cmake maps the folders out (dpkg-buildflags' -ffile-prefix-map names the
# folder it was run in).
#
# Off Debian (no dpkg-buildflags) the same hardening is set by hand.
#
#   z47_hardening(<target>)
if(COMMAND z47_hardening)
  return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)

function(z47_debian_flag_list variable out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all "${DPKG_BUILDFLAGS}" --get ${variable}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^(-g[0-9]*|-O[0-9sgz]?|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

if(DPKG_BUILDFLAGS AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
  z47_debian_flag_list(CPPFLAGS z47_debian_cppflags)
  z47_debian_flag_list(CXXFLAGS z47_debian_cxxflags)
  z47_debian_flag_list(LDFLAGS z47_debian_ldflags)
  message(STATUS "Debian's build flags: ${z47_debian_cppflags} ${z47_debian_cxxflags} | ${z47_debian_ldflags}")
endif()

function(z47_hardening target)
  # _FORTIFY_SOURCE works only in optimised code (and glibc warns without it).
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  if(NOT DEFINED z47_debian_cxxflags)
    target_compile_options(${target} PRIVATE "$<${optimised}:-D_FORTIFY_SOURCE=2>" -fstack-protector-strong)
    target_link_options(${target} PRIVATE "LINKER:-z,relro" "LINKER:-z,now")
    return()
  endif()
  foreach(flag IN LISTS z47_debian_cppflags z47_debian_cxxflags)
    if(flag MATCHES "^-D_FORTIFY_SOURCE")
      set(flag "$<${optimised}:${flag}>")
    endif()
    target_compile_options(${target} PRIVATE "${flag}")
  endforeach()
  target_link_options(${target} PRIVATE ${z47_debian_ldflags})
endfunction()
