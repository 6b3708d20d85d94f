# One look at the tree that cmake --install makes under PREFIX (= TREE/usr):
#   CHECK=install   install BUILD there afresh
#   CHECK=command   bin/vantrel links to the program, the help file beside it
#   CHECK=icons     the icon in the hicolor theme at 16, 32 and 48 pixels
#   CHECK=desktop   the desktop entry validates and starts the installed command
#   CHECK=metainfo  the AppStream metainfo validates, also with the tree around it
# Every problem found is reported, then the check fails.

cmake_minimum_required(VERSION 3.25)

set(problems "")
macro(problem text)
  list(APPEND problems "${text}")
endmacro()

# Runs a command; a problem when it fails, with what it printed.
function(expect_success what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  message(STATUS "${what}:\n${out}")
  if(NOT rc EQUAL 0)
    set(problems "${problems};${what} failed (${rc})" PARENT_SCOPE)
  endif()
endfunction()

# The value of one key of the desktop entry's [Desktop Entry] group.
function(entry_value file key out)
  file(STRINGS ${file} lines REGEX "^${key}=")
  list(LENGTH lines n)
  if(n EQUAL 1)
    string(REGEX REPLACE "^${key}=" "" value "${lines}")
  else()
    set(value "")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(program ${PREFIX}/${APP_DIR}/vantrel)
set(command ${PREFIX}/${BIN_DIR}/vantrel)
set(entry ${PREFIX}/${DATA_DIR}/applications/${APP_ID}.desktop)
set(metainfo ${PREFIX}/${DATA_DIR}/metainfo/${APP_ID}.metainfo.xml)

if(CHECK STREQUAL "install")
  file(REMOVE_RECURSE ${TREE})
  expect_success("cmake --install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX})

elseif(CHECK STREQUAL "command")
  if(NOT IS_SYMLINK ${command})
    problem("${command} is not a link")
  endif()
  file(REAL_PATH ${command} real)
  file(REAL_PATH ${program} expected)
  if(NOT real STREQUAL expected)
    problem("${command} leads to ${real}, not to ${expected}")
  endif()
  execute_process(COMMAND test -x ${real} RESULT_VARIABLE not_executable)
  if(not_executable)
    problem("${real} cannot be run")
  endif()
  get_filename_component(app_dir ${real} DIRECTORY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${HELP_FILE} ${app_dir}/VANTREL.HLP
                  RESULT_VARIABLE differs)
  if(differs)
    problem("${app_dir}/VANTREL.HLP is missing or not the help file built")
  endif()

elseif(CHECK STREQUAL "icons")
  foreach(size 16 32 48)
    set(icon ${PREFIX}/${DATA_DIR}/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
    if(NOT EXISTS ${icon})
      problem("no icon ${icon}")
      continue()
    endif()
    # A PNG file: its signature, then the header chunk with width and height.
    file(READ ${icon} signature LIMIT 8 HEX)
    file(READ ${icon} width OFFSET 16 LIMIT 4 HEX)
    file(READ ${icon} height OFFSET 20 LIMIT 4 HEX)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
      problem("${icon} is not a ${size} x ${size} PNG picture (${width} x ${height})")
    endif()
  endforeach()

elseif(CHECK STREQUAL "desktop")
  expect_success("desktop-file-validate" desktop-file-validate ${entry})
  entry_value(${entry} Exec exec)
  separate_arguments(exec UNIX_COMMAND "${exec}")
  list(GET exec 0 started)
  if(NOT started STREQUAL command)
    problem("the entry starts '${started}', not the installed command ${command}")
  endif()
  entry_value(${entry} Icon icon)
  if(NOT icon STREQUAL APP_ID)
    problem("the entry's icon is '${icon}', not the installed ${APP_ID}")
  endif()
  entry_value(${entry} Name name)
  if(NOT name STREQUAL "VANTREL")
    problem("the entry's name is '${name}'")
  endif()

elseif(CHECK STREQUAL "metainfo")
  expect_success("appstreamcli validate" appstreamcli validate --no-net ${metainfo})
  # The tree as a whole: the desktop entry that the metainfo launches is there.
  expect_success("appstreamcli validate-tree" appstreamcli validate-tree --no-net ${TREE})

else()
  message(FATAL_ERROR "unknown CHECK '${CHECK}'")
endif()

list(FILTER problems EXCLUDE REGEX "^$")
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "In the installed tree ${PREFIX}:\n  ${text}")
endif()
