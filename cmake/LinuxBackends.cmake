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

file(GLOB JOTWING_LINUX_SOURCES CONFIGURE_DEPENDS src/platform/linux/*.cpp)
# The program's entry belongs to the application target (cmake/Application.cmake).
list(FILTER JOTWING_LINUX_SOURCES EXCLUDE REGEX "/main\\.cpp$")
add_library(jotwing_linux STATIC ${JOTWING_LINUX_SOURCES})
target_link_libraries(jotwing_linux PUBLIC jotwing_logic Qt6::Core Qt6::Gui Qt6::Widgets Qt6::DBus
  PkgConfig::PULSE ${SPHINX_LINK_LIBRARIES} PkgConfig::X11DEPS PkgConfig::ATSPI
  PkgConfig::XKBCOMMON PkgConfig::GIO PkgConfig::EDS)
target_include_directories(jotwing_linux SYSTEM PUBLIC ${SPHINX_EXISTING_INCLUDE_DIRS})
# libcurl's headers only: the library is loaded when the first HTTP request goes out.
target_include_directories(jotwing_linux SYSTEM PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(jotwing_linux PUBLIC ${CMAKE_DL_LIBS})
target_compile_definitions(jotwing_linux PUBLIC
  JOTWING_POCKETSPHINX_MODELDIR="${POCKETSPHINX_MODELDIR}"
  QT_NO_KEYWORDS)
# The system-wide key monitor records through xcb's RECORD extension.
pkg_check_modules(XCBRECORD REQUIRED IMPORTED_TARGET xcb-record)
target_link_libraries(jotwing_linux PUBLIC PkgConfig::XCBRECORD)
# D-Bus signals reach QObject slots: those classes need the meta-object compiler.
set_target_properties(jotwing_linux PROPERTIES AUTOMOC ON)
jotwing_warnings(jotwing_linux)

include(${CMAKE_CURRENT_LIST_DIR}/Ui.cmake)
