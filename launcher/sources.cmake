# The launcher's start-up code, the same on every platform.  Each build of it adds only its own
# side of the platform layer behind src/platform.hpp: launcher/CMakeLists.txt the POSIX
# stand-in, launcher/windows/CMakeLists.txt the Win32 calls.
set(Z47_LAUNCHER_SOURCES
  "${CMAKE_CURRENT_LIST_DIR}/src/launcher.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/src/bootstrap_script.cpp")
