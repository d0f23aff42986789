# Which layer's headers each layer may include: its own and those below it (board/, the
# board's files and layouts, lies below all). Every header is
# reachable from src/, so target_link_libraries alone would not stop an include running back
# up; configuring refuses one. Tests, test support and the two mains may include anything.
set(TRUVO_LAYERS
    "board/="
    "platform/dos/=platform/dos/"
    "platform/sys/=platform/sys/,platform/dos/,platform/users.h"
    "platform/terminal/=platform/terminal/,platform/terminal.h,platform/sys/,platform/dos/"
    "platform/host.h=platform/terminal.h"
    "platform/terminal.h="
    "platform/users.h="
    "platform/posix/=board/,platform/users.h,platform/posix/,platform/sys/,platform/terminal/,platform/dos/,platform/host.h,platform/terminal.h"
    "platform/win/=board/,platform/win/,platform/dos/,platform/host.h,platform/terminal.h"
    "fileio/=board/,fileio/,platform/dos/,platform/host.h,platform/terminal.h"
    "export/=board/,export/,fileio/,platform/dos/,platform/host.h,platform/terminal.h"
    "check/=board/,platform/users.h,check/,export/,fileio/,platform/dos/,platform/host.h,platform/terminal.h,platform/posix/,platform/sys/"
)

# The layer (a prefix of TRUVO_LAYERS) of the file `path` under src/, or "" for none.
function(truvo_layer_of path out)
  set(found "")
  foreach(rule ${TRUVO_LAYERS})
    string(REGEX REPLACE "=.*" "" layer "${rule}")
    string(FIND "${path}" "${layer}" at)
    if(at EQUAL 0)
      set(found "${layer}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(truvo_check_layers)
  # The check's report code builds for any host: of the check it uses only itself.
  set(report_files "")
  foreach(source ${TRUVO_CHECK_REPORT_SOURCES})
    string(REGEX REPLACE "^src/|\\.cc$" "" stem "${source}")
    list(APPEND report_files "${stem}.cc" "${stem}.h")
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/src
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cc)
  set(faults "")
  foreach(file ${files})
    if(file MATCHES "_test\\.cc$|^testing/")
      continue()
    endif()
    truvo_layer_of("${file}" layer)
    if(layer STREQUAL "")
      continue()
    endif()
    foreach(rule ${TRUVO_LAYERS})
      if(rule MATCHES "^${layer}=")
        string(REGEX REPLACE "^[^=]*=" "" allowed "${rule}")
        string(REPLACE "," ";" allowed "${allowed}")
      endif()
    endforeach()
    list(FIND report_files "${file}" is_report)
    if(NOT is_report EQUAL -1)
      list(REMOVE_ITEM allowed check/ platform/posix/ platform/sys/)
      list(APPEND allowed ${report_files})
    endif()
    file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/src/${file} includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
      set(ok FALSE)
      foreach(prefix ${allowed})
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        list(APPEND faults "${file} includes ${header}")
      endif()
    endforeach()
  endforeach()
  if(faults)
    string(REPLACE ";" "\n  " faults "${faults}")
    message(FATAL_ERROR "an include runs against the layers (cmake/layers.cmake):\n  ${faults}")
  endif()
endfunction()
