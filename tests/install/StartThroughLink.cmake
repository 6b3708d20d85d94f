# Starts PROGRAM, the platform tests, through a link of another name in
# LINK_DIR, running only its test that finds its own file in its application
# directory. Through the link, that directory must still be PROGRAM's own
# folder, not the link's.
file(REMOVE_RECURSE ${LINK_DIR})
file(MAKE_DIRECTORY ${LINK_DIR})
file(CREATE_LINK ${PROGRAM} ${LINK_DIR}/started_through_link SYMBOLIC)
execute_process(
  COMMAND ${LINK_DIR}/started_through_link --gtest_filter=SystemPlatformTest.AppDirectory_HoldsThisProgram
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
message(STATUS "${out}")
if(NOT rc EQUAL 0 OR NOT out MATCHES "\\[  PASSED  \\] 1 test")
  message(FATAL_ERROR "started through ${LINK_DIR}/started_through_link, the program did not "
                      "find itself in its application directory")
endif()
