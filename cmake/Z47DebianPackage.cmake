# The Debian package of the Linux centre (make deb: CPack's DEB generator, `cmake --build build
# --target package`, writes build/z47-kurulum-merkezi_<version>_<arch>.deb):
#
#   /opt/z47-kurulum-merkezi/       the module and the six tool folders, as in the stage folder:
#                                   the module finds its tools beside itself
#   /usr/bin/z47-kurulum-merkezi    the start command: Debian's python3 imports the module from
#                                   there and calls main
#   /usr/share/applications/z47-kurulum-merkezi.desktop, the icon in the hicolor theme (PNGs
#   rendered from launcher/resources/z47_centre.svg, and the SVG), the software centres' entry
#   (/usr/share/metainfo), the man page, copyright, changelog and lintian's overrides.
#
# The package holds only the install component "centre"; the files it needs besides the stage
# are made in ${CMAKE_BINARY_DIR}/debian by the target debian_files (part of the build).
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(Z47_DEB_NAME z47-kurulum-merkezi)
set(Z47_DEB_APP_DIR "/opt/${Z47_DEB_NAME}")
set(Z47_DEB_MAINTAINER "Z47 Yazılım Ekibi <z47@example.org>")
set(deb_src "${CMAKE_CURRENT_LIST_DIR}/debian")
set(deb_out "${CMAKE_BINARY_DIR}/debian")
set(deb_doc "usr/share/doc/${Z47_DEB_NAME}")
set(deb_icon_sizes 16 22 24 32 48 64 128 256)
set(centre_svg "${CMAKE_SOURCE_DIR}/launcher/resources/z47_centre.svg")

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

# The package's version is the project's; its changelog must say what this version brings.
file(STRINGS "${deb_src}/changelog" changelog_top LIMIT_COUNT 1 ENCODING UTF-8)
if(NOT changelog_top MATCHES "^${Z47_DEB_NAME} \\(([^)]+)\\) ")
  message(FATAL_ERROR "${deb_src}/changelog: the first line is not a '${Z47_DEB_NAME} (<version>) ...' entry")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL CMAKE_PROJECT_VERSION)
  message(FATAL_ERROR "${deb_src}/changelog: the newest entry is ${CMAKE_MATCH_1}, the project is "
    "${CMAKE_PROJECT_VERSION}: add an entry for ${CMAKE_PROJECT_VERSION} at the top")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${deb_src}/changelog")

# ---- files made for the package -------------------------------------------------------------

configure_file("${deb_src}/${Z47_DEB_NAME}.in" "${deb_out}/${Z47_DEB_NAME}" @ONLY NEWLINE_STYLE UNIX)
configure_file("${deb_src}/${Z47_DEB_NAME}.1.in" "${deb_out}/${Z47_DEB_NAME}.1" @ONLY NEWLINE_STYLE UNIX)

# gzip -n: no name or time in the header, so the same input gives the same package.
set(deb_outputs)
foreach(pair "${deb_out}/${Z47_DEB_NAME}.1|${Z47_DEB_NAME}.1" "${deb_src}/changelog|changelog")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 input)
  list(GET pair 1 name)
  add_custom_command(OUTPUT "${deb_out}/${name}.gz"
    COMMAND ${CMAKE_COMMAND} -E copy "${input}" "${deb_out}/gz/${name}"
    COMMAND ${GZIP} -9nf "${deb_out}/gz/${name}"
    COMMAND ${CMAKE_COMMAND} -E rename "${deb_out}/gz/${name}.gz" "${deb_out}/${name}.gz"
    DEPENDS "${input}" VERBATIM)
  list(APPEND deb_outputs "${deb_out}/${name}.gz")
endforeach()

foreach(size IN LISTS deb_icon_sizes)
  set(png "${deb_out}/icons/${size}x${size}/${Z47_DEB_NAME}.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${deb_out}/icons/${size}x${size}"
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o "${png}" "${centre_svg}"
    DEPENDS "${centre_svg}" VERBATIM)
  list(APPEND deb_outputs "${png}")
endforeach()
# The software centres' entry (AppStream metainfo), its releases from the changelog.
set(Z47_APPSTREAM_ID "org.example.z47.kurulum_merkezi")
set(metainfo "${deb_out}/${Z47_APPSTREAM_ID}.metainfo.xml")
add_custom_command(OUTPUT "${metainfo}"
  COMMAND "${Z47_PYTHON}" "${CMAKE_SOURCE_DIR}/scripts/write_metainfo.py" "${deb_src}/metainfo.xml.in"
          "${deb_src}/changelog" "${metainfo}" "ID=${Z47_APPSTREAM_ID}" "DESKTOP_ID=${Z47_DEB_NAME}.desktop"
          "BINARY=${Z47_DEB_NAME}"
  DEPENDS "${deb_src}/metainfo.xml.in" "${deb_src}/changelog" "${CMAKE_SOURCE_DIR}/scripts/write_metainfo.py"
  VERBATIM)
list(APPEND deb_outputs "${metainfo}")

add_custom_target(debian_files ALL DEPENDS ${deb_outputs})

# ---- what the package installs --------------------------------------------------------------

# Directories the install makes get these whatever the umask of the person building.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(app_dir "opt/${Z47_DEB_NAME}")

install(TARGETS Z47_Kurulum_Merkezi
  LIBRARY DESTINATION "${app_dir}" COMPONENT centre
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Stripped for the package (CPACK_STRIP_FILES) as Debian's dh_strip does it: without the
# compilers' version strings (.comment) and the .note section either.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${app_dir}/$<TARGET_FILE_NAME:Z47_Kurulum_Merkezi>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT centre)
# The tool folders of the catalogue (Z47_TOOLS) as the build lays them out in the stage; their
# scripts start with #! and are executable, the centre runs them with bash and python3.
foreach(tool IN LISTS Z47_TOOLS)
  install(DIRECTORY "${Z47_STAGE_DIR}/${tool}" DESTINATION "${app_dir}" COMPONENT centre
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    PATTERN "__pycache__" EXCLUDE
    PATTERN "*.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                               WORLD_READ WORLD_EXECUTE
    PATTERN "*.py" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                               WORLD_READ WORLD_EXECUTE)
endforeach()

install(PROGRAMS "${deb_out}/${Z47_DEB_NAME}" DESTINATION usr/bin COMPONENT centre)
install(FILES "${deb_src}/${Z47_DEB_NAME}.desktop" DESTINATION usr/share/applications COMPONENT centre)
install(FILES "${metainfo}" DESTINATION usr/share/metainfo COMPONENT centre)
foreach(size IN LISTS deb_icon_sizes)
  install(FILES "${deb_out}/icons/${size}x${size}/${Z47_DEB_NAME}.png"
    DESTINATION "usr/share/icons/hicolor/${size}x${size}/apps" COMPONENT centre)
endforeach()
install(FILES "${centre_svg}" RENAME "${Z47_DEB_NAME}.svg"
  DESTINATION usr/share/icons/hicolor/scalable/apps COMPONENT centre)
install(FILES "${deb_out}/${Z47_DEB_NAME}.1.gz" DESTINATION usr/share/man/man1 COMPONENT centre)
# The version has no Debian revision (the packaging lives with the sources), so Debian's
# changelog of the package is changelog.gz, not changelog.Debian.gz.
install(FILES "${deb_src}/copyright" "${deb_out}/changelog.gz" DESTINATION "${deb_doc}" COMPONENT centre)
install(FILES "${deb_src}/lintian-overrides" RENAME "${Z47_DEB_NAME}"
  DESTINATION usr/share/lintian/overrides COMPONENT centre)

# ---- the package ----------------------------------------------------------------------------

# The module is built for one Python's ABI (its file name says cpython-3XY): the package wants
# Debian's python3 of that minor version, its pre-releases included, the next one's not.
math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
set(python_depends "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), python3 (<< ${Python_VERSION_MAJOR}.${next_minor}~)")

# cpack stamps the package's archives (ar members, control and data tars) with
# SOURCE_DATE_EPOCH when it is set: the commit's time, unless the caller gave one.
set(deb_cpack_config "${deb_out}/cpack-project-config.cmake")
file(CONFIGURE OUTPUT "${deb_cpack_config}" @ONLY CONTENT [=[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND "@Z47_PYTHON@" "@CMAKE_SOURCE_DIR@/scripts/source_date_epoch.py"
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
]=])
set(CPACK_PROJECT_CONFIG_FILE "${deb_cpack_config}")
# SHA256SUMS beside the package, as `sha256sum -c` reads it (cpack runs this with the package
# still in its own folder, before it copies it to the build folder).
set(deb_checksums "${deb_out}/write-sha256sums.cmake")
file(WRITE "${deb_checksums}" [=[
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 "${package}" digest)
  get_filename_component(name "${package}" NAME)
  string(APPEND sums "${digest}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
]=])
set(CPACK_POST_BUILD_SCRIPTS "${deb_checksums}")

# One package per Debian release, as Debian's own stable updates and backports tell theirs
# apart: the project's version (its changelog's) with "+deb<release>", so that the Debian 12
# and the Debian 13 builds differ, and an upgrade of the system from 12 to 13 replaces the one
# with the other (2.0.0+deb12 sorts before 2.0.0+deb13).  A system that names no release
# number (unstable) gets the plain version.
file(STRINGS /etc/os-release os_release_version REGEX "^VERSION_ID=")
string(REGEX REPLACE "^VERSION_ID=\"?([0-9]+).*" "\\1" debian_release "${os_release_version}")
if(debian_release MATCHES "^[0-9]+$")
  set(Z47_DEB_VERSION "${CMAKE_PROJECT_VERSION}+deb${debian_release}")
else()
  set(Z47_DEB_VERSION "${CMAKE_PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${Z47_DEB_NAME}")
set(CPACK_PACKAGE_VERSION "${CMAKE_PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${Z47_DEB_VERSION}")
set(CPACK_PACKAGE_CONTACT "${Z47_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installation and management centre for the Z47 desktop tools")
# Lines of at most 80 characters, as Debian's tools show them; an empty line parts paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Z47 Kurulum Merkezi is one window with a card for each of the six Z47"
  "desktop tools. It installs a tool with the tool's own kur.sh, starts it,"
  "and removes it again with its kaldir.sh, or installs every tool in one go."
  "Scripts run in the background and report to the window."
  ""
  "The tools' scripts are shipped with the centre in ${Z47_DEB_APP_DIR}.")
# Only the package's files, laid out from the file system's root.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${CMAKE_PROJECT_NAME};centre;/")
set(CPACK_PACKAGING_INSTALL_PREFIX "/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${Z47_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# bash is essential, so it is named with a version: every supported Debian release has 5.x.
# qttranslations5-l10n: Qt's own Turkish texts for the message boxes' buttons.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${python_depends}, python3-pyqt5, qttranslations5-l10n, bash (>= 5.0)")
# The shared libraries the module links, from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts the window is designed with; Qt falls back to others without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-roboto, fonts-noto-color-emoji")
include(CPack)
