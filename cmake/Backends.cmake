# The real Linux implementations of the seams, and the application.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets DBus)
find_package(CURL REQUIRED)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse libpulse-simple)
pkg_check_modules(SPHINX REQUIRED pocketsphinx sphinxbase)
# WORKAROUND: Debian's sphinxbase.pc names /usr/include/sphinxbase, which does not exist;
# CMake refuses imported targets with missing include paths, so keep only the real ones.
set(SPHINX_EXISTING_INCLUDE_DIRS "")
foreach(dir IN LISTS SPHINX_INCLUDE_DIRS)
  if(EXISTS "${dir}")
    list(APPEND SPHINX_EXISTING_INCLUDE_DIRS "${dir}")
  endif()
endforeach()
pkg_check_modules(X11DEPS REQUIRED IMPORTED_TARGET x11 xtst xcb x11-xcb xext)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# The desktop's task lists: Evolution Data Server's calendar client and source registry.
pkg_check_modules(EDS REQUIRED IMPORTED_TARGET libecal-2.0 libedataserver-1.2)
pkg_get_variable(POCKETSPHINX_MODELDIR pocketsphinx modeldir)

# What works in any Linux session: D-Bus, XDG, AT-SPI, PulseAudio, pocketsphinx, SQLite,
# QSettings, curl, POSIX, the notes folder, Evolution Data Server. No Qt GUI here.
file(GLOB JOTWING_DESKTOP_SOURCES CONFIGURE_DEPENDS src/backends/desktop/*.cpp)
add_library(jotwing_backends_desktop STATIC ${JOTWING_DESKTOP_SOURCES})
# Its Linux services serve the logic and use its types (the reminder places above all).
target_link_libraries(jotwing_backends_desktop PUBLIC jotwing_logic Qt6::Core Qt6::DBus
  PkgConfig::PULSE ${SPHINX_LINK_LIBRARIES} PkgConfig::ATSPI PkgConfig::GIO PkgConfig::EDS SQLite::SQLite3
  ${CMAKE_DL_LIBS})
target_include_directories(jotwing_backends_desktop SYSTEM PUBLIC ${SPHINX_EXISTING_INCLUDE_DIRS})
# libcurl's headers only: the library is loaded when the first HTTP request goes out.
target_include_directories(jotwing_backends_desktop SYSTEM PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(jotwing_backends_desktop PUBLIC
  JOTWING_POCKETSPHINX_MODELDIR="${POCKETSPHINX_MODELDIR}"
  QT_NO_KEYWORDS)
# D-Bus signals reach QObject slots: those classes need the meta-object compiler.
set_target_properties(jotwing_backends_desktop PROPERTIES AUTOMOC ON)
jotwing_warnings(jotwing_backends_desktop)

# An X11 session: key grabs, XRecord, XTest and window hints on Qt's own X connection.
pkg_check_modules(XCBRECORD REQUIRED IMPORTED_TARGET xcb-record)
file(GLOB JOTWING_X11_SOURCES CONFIGURE_DEPENDS src/backends/x11/*.cpp)
add_library(jotwing_backends_x11 STATIC ${JOTWING_X11_SOURCES})
target_link_libraries(jotwing_backends_x11 PUBLIC jotwing_logic Qt6::Core Qt6::Gui
  PkgConfig::X11DEPS PkgConfig::XKBCOMMON PkgConfig::XCBRECORD)
target_compile_definitions(jotwing_backends_x11 PUBLIC QT_NO_KEYWORDS)
set_target_properties(jotwing_backends_x11 PROPERTIES AUTOMOC ON)
jotwing_warnings(jotwing_backends_x11)

# A Wayland session: the compositor's globals, the desktop portals, KGlobalAccel and the
# compositors' own interfaces. Client code for the Wayland protocols comes from their XML
# descriptions: the distribution's (wayland-protocols) and those of wlroots compositors kept in
# src/backends/wayland/protocols/.
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
set(JOTWING_WAYLAND_GENERATED ${PROJECT_BINARY_DIR}/generated/wayland)
file(GLOB JOTWING_WAYLAND_PROTOCOLS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/backends/wayland/protocols/*.xml)
list(APPEND JOTWING_WAYLAND_PROTOCOLS ${WAYLAND_PROTOCOLS_DIR}/staging/xdg-activation/xdg-activation-v1.xml)
set(JOTWING_WAYLAND_PROTOCOL_SOURCES "")
foreach(xml IN LISTS JOTWING_WAYLAND_PROTOCOLS)
  get_filename_component(name ${xml} NAME_WE)
  set(header ${JOTWING_WAYLAND_GENERATED}/${name}-client-protocol.h)
  set(code ${JOTWING_WAYLAND_GENERATED}/${name}-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${JOTWING_WAYLAND_GENERATED}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
    DEPENDS ${xml} VERBATIM)
  list(APPEND JOTWING_WAYLAND_PROTOCOL_SOURCES ${header} ${code})
endforeach()
file(GLOB JOTWING_WAYLAND_SOURCES CONFIGURE_DEPENDS src/backends/wayland/*.cpp)
add_library(jotwing_backends_wayland STATIC ${JOTWING_WAYLAND_SOURCES} ${JOTWING_WAYLAND_PROTOCOL_SOURCES})
target_link_libraries(jotwing_backends_wayland PUBLIC jotwing_logic Qt6::Core Qt6::Gui Qt6::DBus
  PkgConfig::WAYLAND PkgConfig::XKBCOMMON PkgConfig::GIO)
target_include_directories(jotwing_backends_wayland SYSTEM PUBLIC ${JOTWING_WAYLAND_GENERATED})
target_compile_definitions(jotwing_backends_wayland PUBLIC QT_NO_KEYWORDS)
set_target_properties(jotwing_backends_wayland PROPERTIES AUTOMOC ON)
jotwing_warnings(jotwing_backends_wayland)
