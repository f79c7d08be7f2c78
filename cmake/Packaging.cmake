# The Debian package: `cpack -G DEB` in the build directory (scripts/package.sh builds and checks it).
include(GNUInstallDirs)

set(JOTWING_PACKAGE_MAINTAINER "Jotwing maintainers <maintainers@users.noreply.c-seed-592ffa42.example>"
  CACHE STRING "Maintainer named in the Debian package")
# What the program needs at run time beyond the shared libraries it links (those are computed by
# dpkg-shlibdeps): the QML modules its windows import, the English speech model, the screen
# capture tools (scrot on X11, grim on wlroots compositors), the accessibility bus (hotkeys, Flow Mode) and the D-Bus session bus.
set(JOTWING_PACKAGE_RUNTIME_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-window, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtqml-workerscript, libqt6svg6, pocketsphinx-en-us, scrot, grim, at-spi2-core, dbus-user-session | dbus-x11"
)

# Documentation that Debian asks of every package, compressed the way it asks (no name, no time).
set(JOTWING_PACKAGE_DOCS ${PROJECT_BINARY_DIR}/package-docs)
# The day of the build (SOURCE_DATE_EPOCH, when set, makes it reproducible).
string(TIMESTAMP JOTWING_PACKAGE_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
string(CONCAT JOTWING_PACKAGE_CHANGELOG
  "jotwing (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Version ${PROJECT_VERSION} (build ${JOTWING_BUILD_NUMBER}), packaged from the Jotwing sources.\n\n"
  " -- ${JOTWING_PACKAGE_MAINTAINER}  ${JOTWING_PACKAGE_DATE}\n")
# Rewritten only when it changes, so that a new configure does not rebuild the package's docs.
file(CONFIGURE OUTPUT ${JOTWING_PACKAGE_DOCS}/changelog CONTENT "${JOTWING_PACKAGE_CHANGELOG}")
find_program(JOTWING_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${JOTWING_PACKAGE_DOCS}/changelog.gz ${JOTWING_PACKAGE_DOCS}/jotwing.1.gz
  COMMAND ${JOTWING_GZIP} -9nc ${JOTWING_PACKAGE_DOCS}/changelog > ${JOTWING_PACKAGE_DOCS}/changelog.gz
  COMMAND ${JOTWING_GZIP} -9nc ${PROJECT_SOURCE_DIR}/data/jotwing.1 > ${JOTWING_PACKAGE_DOCS}/jotwing.1.gz
  DEPENDS ${JOTWING_PACKAGE_DOCS}/changelog ${PROJECT_SOURCE_DIR}/data/jotwing.1
  VERBATIM)
add_custom_target(jotwing_package_docs ALL
  DEPENDS ${JOTWING_PACKAGE_DOCS}/changelog.gz ${JOTWING_PACKAGE_DOCS}/jotwing.1.gz)
install(FILES ${JOTWING_PACKAGE_DOCS}/jotwing.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/copyright ${JOTWING_PACKAGE_DOCS}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/jotwing)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jotwing)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${JOTWING_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quick capture of notes and reminders from anywhere on the desktop")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${JOTWING_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${JOTWING_PACKAGE_RUNTIME_DEPENDS})
# The lines below the summary; CPack indents them as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Jotwing lives in the tray. One key press from any application opens a small
capture window: speak (offline English speech recognition) or type, and the
text becomes a note or, when it names a time, a reminder that pops up when it
falls due. Notes are kept in a local store, a daily log and a folder of
Markdown files. A second hotkey types live dictation into the focused text
field of any application. The jotwing capture command saves a text the same
way from a shell or a script.")
include(CPack)
