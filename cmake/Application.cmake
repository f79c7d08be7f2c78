# The `jotwing` program, its desktop entry, icon and autostart template, and where they install.
include(GNUInstallDirs)

# The autostart entry's text, compiled into the program (it writes the entry itself).
file(READ ${PROJECT_SOURCE_DIR}/data/${JOTWING_BUNDLE_ID}-autostart.desktop.in JOTWING_AUTOSTART_TEMPLATE)
set(JOTWING_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/autostart_template.h.in
  ${JOTWING_GENERATED_DIR}/backends/desktop/autostart_template.h @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/data/${JOTWING_BUNDLE_ID}-autostart.desktop.in)
target_include_directories(jotwing_backends_desktop PUBLIC ${JOTWING_GENERATED_DIR})

# The top: the composition roots, the commands and the chooser of the session's backends.
file(GLOB JOTWING_MAIN_SOURCES CONFIGURE_DEPENDS src/main/*.cpp)
list(FILTER JOTWING_MAIN_SOURCES EXCLUDE REGEX "/main\\.cpp$")
add_library(jotwing_app STATIC ${JOTWING_MAIN_SOURCES})
target_link_libraries(jotwing_app PUBLIC jotwing_ui jotwing_backends_desktop jotwing_backends_x11 jotwing_backends_null)
jotwing_warnings(jotwing_app)

add_executable(jotwing src/main/main.cpp)
target_link_libraries(jotwing PRIVATE jotwing_app)
jotwing_warnings(jotwing)
# In the build tree the program sits at the top, where the desktop tests look for it.
set_target_properties(jotwing PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# The installed template starts the program found on PATH.
set(JOTWING_EXEC jotwing)
configure_file(${PROJECT_SOURCE_DIR}/data/${JOTWING_BUNDLE_ID}-autostart.desktop.in
  ${PROJECT_BINARY_DIR}/data/${JOTWING_BUNDLE_ID}.desktop @ONLY)

install(TARGETS jotwing RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${JOTWING_BUNDLE_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/jotwing.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_BINARY_DIR}/data/${JOTWING_BUNDLE_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/jotwing/autostart)
