# Tests that run in a QEMU guest with Debian's kernel: for what the host's
# kernel cannot show (a real vfat, whose module these machines cannot load).
# The guest (kernel and initramfs) is made by the build into guest/ of the
# build folder; tests/guest/ holds its scripts.
#
#   vantrel_add_guest_test(NAME name TARGET program | SCRIPT file
#                          [DISKS n] [TIMEOUT s]
#                          [LABELS label...] [ARGS arg...] [GUEST_OPTIONS opt...])
#
# adds a CTest test that boots the guest once with n blank 1.44 MB disks
# (/dev/vda, /dev/vdb, ...; named in VANTREL_GUEST_DISKS) and runs the
# program there as root, a GoogleTest program writing its XML report to
# <name>.guest/results.xml; or a bash script. GUEST_OPTIONS go to
# run-in-guest.sh (--append, --qemu, --udisks and its options: see there).
# Where the guest cannot be made or QEMU is missing, the test fails and says
# why.

set(VANTREL_GUEST_SCRIPTS ${PROJECT_SOURCE_DIR}/tests/guest)
# Kernel modules the guest loads besides its own (disks, host files, FAT).
set(VANTREL_GUEST_MODULES "" CACHE STRING "More kernel modules for the test guest's initramfs")
set(VANTREL_GUEST_DIR ${CMAKE_BINARY_DIR}/guest)

if(NOT TARGET vantrel_guest)
  # The script leaves the stamp only when the guest is made, so a build
  # after a failed download tries again.
  add_custom_command(
    OUTPUT ${VANTREL_GUEST_DIR}/guest.stamp
    COMMAND bash ${VANTREL_GUEST_SCRIPTS}/build-guest.sh ${VANTREL_GUEST_DIR} ${VANTREL_GUEST_MODULES}
    DEPENDS ${VANTREL_GUEST_SCRIPTS}/build-guest.sh ${VANTREL_GUEST_SCRIPTS}/guest-init.sh
    COMMENT "Making the test guest (Debian kernel and initramfs)"
    VERBATIM)
  add_custom_target(vantrel_guest ALL DEPENDS ${VANTREL_GUEST_DIR}/guest.stamp)
endif()

function(vantrel_add_guest_test)
  cmake_parse_arguments(PARSE_ARGV 0 GUEST "" "NAME;TARGET;SCRIPT;DISKS;TIMEOUT" "LABELS;ARGS;GUEST_OPTIONS")
  if(NOT GUEST_DISKS)
    set(GUEST_DISKS 0)
  endif()
  if(NOT GUEST_TIMEOUT)
    set(GUEST_TIMEOUT 600)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${GUEST_NAME}.guest)
  if(GUEST_SCRIPT)
    set(command bash ${GUEST_SCRIPT})
  else()
    set(command $<TARGET_FILE:${GUEST_TARGET}> --gtest_output=xml:/vantrel-guest/results.xml)
  endif()
  add_test(NAME ${GUEST_NAME}
           COMMAND bash ${VANTREL_GUEST_SCRIPTS}/run-in-guest.sh --guest ${VANTREL_GUEST_DIR}
                   --work ${work} --disks ${GUEST_DISKS} --timeout ${GUEST_TIMEOUT}
                   ${GUEST_GUEST_OPTIONS}
                   -- ${command} ${GUEST_ARGS}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  math(EXPR outer "${GUEST_TIMEOUT} + 30")
  set_tests_properties(${GUEST_NAME} PROPERTIES LABELS "guest;${GUEST_LABELS}" TIMEOUT ${outer})
  if(GUEST_TARGET)
    add_dependencies(${GUEST_TARGET} vantrel_guest)
  endif()
endfunction()
