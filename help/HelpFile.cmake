# Builds the help file VANTREL.HLP from the topics in this folder, beside the
# program, and installs it there. The file is a Qt compressed help file under
# the name the program looks for.
set(VANTREL_HELP_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VANTREL_HELP_FILE ${PROJECT_BINARY_DIR}/src/VANTREL.HLP)

find_package(Qt6 QUIET COMPONENTS ToolsTools)
if(TARGET Qt6::qhelpgenerator)
  set(VANTREL_QHELPGENERATOR Qt6::qhelpgenerator)
else()
  find_program(VANTREL_QHELPGENERATOR qhelpgenerator
               HINTS /usr/lib/qt6/libexec /usr/lib/qt6/bin REQUIRED)
endif()

file(GLOB VANTREL_HELP_TOPICS CONFIGURE_DEPENDS ${VANTREL_HELP_SOURCE_DIR}/topics/*)
add_custom_command(
  OUTPUT ${VANTREL_HELP_FILE}
  COMMAND ${VANTREL_QHELPGENERATOR} -s ${VANTREL_HELP_SOURCE_DIR}/vantrel.qhp
          -o ${VANTREL_HELP_FILE}
  DEPENDS ${VANTREL_HELP_SOURCE_DIR}/vantrel.qhp ${VANTREL_HELP_TOPICS}
  COMMENT "Building the help file VANTREL.HLP"
  VERBATIM)
add_custom_target(vantrel_help ALL DEPENDS ${VANTREL_HELP_FILE})
set_target_properties(vantrel_help PROPERTIES HELP_FILE ${VANTREL_HELP_FILE})

install(FILES ${VANTREL_HELP_FILE} DESTINATION ${VANTREL_INSTALL_APPDIR})
