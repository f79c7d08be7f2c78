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
# One look for every window, following the desktop's.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/ui/qml/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
list(TRANSFORM JOTWING_UI_QML PREPEND ${PROJECT_SOURCE_DIR}/src/ui/)
list(TRANSFORM JOTWING_UI_ICONS PREPEND ${PROJECT_SOURCE_DIR}/src/ui/)
qt_add_qml_module(jotwing_ui
  URI Jotwing.Ui
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/qml/Jotwing/Ui
  NO_PLUGIN
  # The browsers' row models are QAbstractItemModels.
  DEPENDENCIES QtQml.Models
  QML_FILES ${JOTWING_UI_QML}
  RESOURCES ${JOTWING_UI_ICONS}
  SOURCES ${JOTWING_UI_SOURCES})
target_include_directories(jotwing_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
# The Qt GUI layer: windows, tray and menus, alerts, clipboard, screens and the desktop's look.
# The tray's colour follows an XEmbed tray's hint, read on Qt's X connection.
target_link_libraries(jotwing_ui PUBLIC jotwing_logic Qt6::Gui Qt6::Widgets Qt6::Qml Qt6::Quick Qt6::DBus Qt6::Svg
  PkgConfig::X11DEPS)
target_compile_definitions(jotwing_ui PUBLIC QT_NO_KEYWORDS)
# The generated type registrations name the bindings' headers by their file names.
target_include_directories(jotwing_ui PRIVATE ${PROJECT_SOURCE_DIR}/src/ui)
# Our own sources only: the code that Qt generates from the QML files does not build cleanly
# with these warnings.
set(JOTWING_UI_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(JOTWING_WERROR)
  list(APPEND JOTWING_UI_WARNINGS -Werror)
endif()
set_source_files_properties(${JOTWING_UI_SOURCES} PROPERTIES COMPILE_OPTIONS "${JOTWING_UI_WARNINGS}")

# A test that checks the module's QML against the types it uses, the module's own as the build
# registered them (its qmldir and qmltypes) and Qt's: an unqualified or unknown name, an unknown
# property, a type mismatch, a required property left unset, a bad alias or signal handler, an
# unused import or a deprecated use fails it. Qt 6.4's qmllint cannot resolve StandardKey (a value
# type's enumeration): the shortcuts that name one are left out of the unqualified check line by
# line. Nor does it follow the module's own qmldir, which points to the resources ("prefer"),
# when a file of the module imports it, as the engine needs to reach the module's C++ types:
# failed imports are only reported. Called where testing is enabled.
function(jotwing_add_qmllint_test name)
  get_target_property(output_dir jotwing_ui QT_QML_MODULE_OUTPUT_DIRECTORY)
  get_filename_component(import_dir "${output_dir}/../.." ABSOLUTE)
  add_test(NAME ${name}
    COMMAND Qt6::qmllint --ignore-settings -I ${import_dir}
      "--resource$<SEMICOLON>$<JOIN:$<TARGET_PROPERTY:jotwing_ui,_qt_generated_qrc_files>,$<SEMICOLON>--resource$<SEMICOLON>>"
      --unqualified warning --property warning --type warning --required warning --alias warning
      --signal warning --deprecated warning --inheritance-cycle warning --import info
      --unused-imports warning
      ${JOTWING_UI_QML}
    COMMAND_EXPAND_LISTS
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/src/ui)
endfunction()
