# The same source gives the same bytes, in any build folder, at any time (Debian's
# reproducible-builds practice).  Included by the Linux build and by the Windows cross build.
#
#  - Source and build folders are mapped out of everything the compiler writes: __FILE__ and
#    the file names of source locations (the module's traceback entries keep only the file's
#    name), and debug information.
#  - Windows programs and DLLs carry no link time in their headers.
#  - Archives take their times from SOURCE_DATE_EPOCH (scripts/source_date_epoch.py: the
#    commit's time unless the caller sets it): the zip and the setup program
#    (scripts/make_windows_package.py, make_windows_setup.py), and the Debian package, whose
#    CPack reads the variable (Z47DebianPackage.cmake).
get_filename_component(z47_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
add_compile_options("-ffile-prefix-map=${z47_source_root}/=" "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  add_link_options("LINKER:--no-insert-timestamp")
endif()
