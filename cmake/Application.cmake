# The two programs, their desktop entry, icon and autostart template, and where they install:
#   jotwing      the command: captures, requests to the running application, starting at login;
#                it loads no GUI library, and runs the application by becoming jotwing-app;
#   jotwing-app  the tray application, in a private folder (the build tree: beside jotwing);
#   jotwing-eds.so  the desktop's task lists (Evolution Data Server), loaded by either program when it
#                first needs them, beside the application.
include(GNUInstallDirs)

# The autostart entry's text, compiled into the program (it writes the entry itself).
file(READ ${PROJECT_SOURCE_DIR}/data/${JOTWING_BUNDLE_ID}-autostart.desktop.in JOTWING_AUTOSTART_TEMPLATE)
set(JOTWING_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/cmake/autostart_template.h.in
  ${JOTWING_GENERATED_DIR}/backends/desktop/autostart_template.h @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/data/${JOTWING_BUNDLE_ID}-autostart.desktop.in)
target_include_directories(jotwing_backends_desktop PUBLIC ${JOTWING_GENERATED_DIR})

set(JOTWING_APP_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/jotwing)
# Each program finds the other from its own place: relative paths, so that the package can be
# installed under any prefix.
file(RELATIVE_PATH JOTWING_APP_FROM_COMMAND ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_LIBEXECDIR}/jotwing/jotwing-app)
file(RELATIVE_PATH JOTWING_COMMAND_FROM_APP ${CMAKE_INSTALL_FULL_LIBEXECDIR}/jotwing
  ${CMAKE_INSTALL_FULL_BINDIR}/jotwing)

# The command's own code: what needs no GUI.
add_library(jotwing_commands STATIC
  src/main/command_line_capture.cpp src/main/commands.cpp src/main/program_locations.cpp)
target_link_libraries(jotwing_commands PUBLIC jotwing_logic jotwing_backends_desktop jotwing_backends_null)
target_compile_definitions(jotwing_commands PUBLIC
  JOTWING_APP_FROM_COMMAND="${JOTWING_APP_FROM_COMMAND}"
  JOTWING_COMMAND_FROM_APP="${JOTWING_COMMAND_FROM_APP}")
jotwing_warnings(jotwing_commands)

# The application's assembly: the composition roots and the chooser of the session's backends.
add_library(jotwing_app STATIC
  src/main/application_root.cpp src/main/composition_root.cpp src/main/screen_capture_choice.cpp
  src/main/session_backends.cpp)
target_link_libraries(jotwing_app PUBLIC jotwing_commands jotwing_ui jotwing_backends_x11 jotwing_backends_wayland)
jotwing_warnings(jotwing_app)

add_executable(jotwing-app src/main/application_main.cpp)
target_link_libraries(jotwing-app PRIVATE jotwing_app)
# Each program loads the desktop's task lists module when it first needs them.
add_dependencies(jotwing-app jotwing-eds)
jotwing_warnings(jotwing-app)

add_executable(jotwing src/main/main.cpp)
target_link_libraries(jotwing PRIVATE jotwing_commands)
# The command becomes the application when it starts it: building the one builds the other.
add_dependencies(jotwing jotwing-eds jotwing-app)
# Only the libraries that the command's code calls (the backends library names many more), so
# that a capture starts fast.
target_link_options(jotwing PRIVATE LINKER:--as-needed)
jotwing_warnings(jotwing)
# In the build tree both programs sit at the top, where the desktop tests look for the command.
set_target_properties(jotwing jotwing-app PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# The installed template starts the program found on PATH.
set(JOTWING_EXEC jotwing)
configure_file(${PROJECT_SOURCE_DIR}/data/${JOTWING_BUNDLE_ID}-autostart.desktop.in
  ${PROJECT_BINARY_DIR}/data/${JOTWING_BUNDLE_ID}.desktop @ONLY)

install(TARGETS jotwing RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS jotwing-app RUNTIME DESTINATION ${JOTWING_APP_INSTALL_DIR})
# The desktop entry starts the application's own program by its installed path: KWin lends its
# screenshot interface (X-KDE-DBUS-Restricted-Interfaces) only to a process whose /proc/PID/exe is
# the Exec of such an entry, and `jotwing` becomes jotwing-app. The prefix is known at install time
# only (CPack installs under /usr).
if(IS_ABSOLUTE "${JOTWING_APP_INSTALL_DIR}")
  set(JOTWING_APP_INSTALLED "${JOTWING_APP_INSTALL_DIR}/jotwing-app")
else()
  set(JOTWING_APP_INSTALLED "\${CMAKE_INSTALL_PREFIX}/${JOTWING_APP_INSTALL_DIR}/jotwing-app")
endif()
install(CODE "
  set(JOTWING_APP_PATH \"${JOTWING_APP_INSTALLED}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/data/${JOTWING_BUNDLE_ID}.desktop.in\"
    \"${PROJECT_BINARY_DIR}/data/applications/${JOTWING_BUNDLE_ID}.desktop\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/data/applications/${JOTWING_BUNDLE_ID}.desktop\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
")
install(TARGETS jotwing-eds LIBRARY DESTINATION ${JOTWING_APP_INSTALL_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES data/jotwing.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_BINARY_DIR}/data/${JOTWING_BUNDLE_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/jotwing/autostart)
