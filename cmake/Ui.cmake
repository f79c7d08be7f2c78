# The Qt Quick views: thin QObject bindings over the logic and the QML module Jotwing.Ui.
# Later windows add their .cpp files to src/ui/, their .qml files to src/ui/qml/ and their
# icons to src/ui/qml/icons/.
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets Qml Quick DBus Svg)

file(GLOB JOTWING_UI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/*.cpp ${PROJECT_SOURCE_DIR}/src/ui/*.h)
file(GLOB JOTWING_UI_QML RELATIVE ${PROJECT_SOURCE_DIR}/src/ui CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/qml/*.qml)
file(GLOB JOTWING_UI_ICONS RELATIVE ${PROJECT_SOURCE_DIR}/src/ui CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/qml/icons/*.svg)

qt_add_library(jotwing_ui STATIC)
set_target_properties(jotwing_ui PROPERTIES AUTOMOC ON)
# Files listed relative to src/ui, so that they land under the module's own resource prefix.
foreach(file IN LISTS JOTWING_UI_QML JOTWING_UI_ICONS)
  get_filename_component(alias ${file} NAME)
  if(file MATCHES "/icons/")
    set(alias "icons/${alias}")
  endif()
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/ui/${file} PROPERTIES QT_RESOURCE_ALIAS ${alias})
endforeach()
list(TRANSFORM JOTWING_UI_QML PREPEND ${PROJECT_SOURCE_DIR}/src/ui/)
list(TRANSFORM JOTWING_UI_ICONS PREPEND ${PROJECT_SOURCE_DIR}/src/ui/)
qt_add_qml_module(jotwing_ui
  URI Jotwing.Ui
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/Jotwing/Ui
  NO_PLUGIN
  QML_FILES ${JOTWING_UI_QML}
  RESOURCES ${JOTWING_UI_ICONS}
  SOURCES ${JOTWING_UI_SOURCES})
target_include_directories(jotwing_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
# The Qt GUI layer: windows, tray and menus, alerts, clipboard, screens and the desktop's look.
# The tray's colour follows an XEmbed tray's hint, read on Qt's X connection.
target_link_libraries(jotwing_ui PUBLIC jotwing_logic Qt6::Gui Qt6::Widgets Qt6::Qml Qt6::Quick Qt6::DBus Qt6::Svg
  PkgConfig::X11DEPS)
target_compile_definitions(jotwing_ui PUBLIC QT_NO_KEYWORDS)
# Our own sources only: the code that Qt generates from the QML files does not build cleanly
# with these warnings.
set(JOTWING_UI_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(JOTWING_WERROR)
  list(APPEND JOTWING_UI_WARNINGS -Werror)
endif()
set_source_files_properties(${JOTWING_UI_SOURCES} PROPERTIES COMPILE_OPTIONS "${JOTWING_UI_WARNINGS}")
