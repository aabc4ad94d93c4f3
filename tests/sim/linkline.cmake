# The simulator stands in for the device on its own: its link line names neither the link's
# library nor Qt Serial Port, and the program needs no Qt Serial Port at run time.
#   cmake -DLINK_LINE=<link.txt of tarn57k-sim> -DPROGRAM=<tarn57k-sim> -P linkline.cmake
file(READ "${LINK_LINE}" line)
if(NOT line MATCHES "libsimcore\\.a")
  message(FATAL_ERROR "${LINK_LINE} is not the simulator's link line: ${line}")
endif()
foreach(forbidden "[/ ]liblink\\.a" "SerialPort")
  if(line MATCHES "${forbidden}")
    message(FATAL_ERROR "tarn57k-sim links ${CMAKE_MATCH_0}: ${line}")
  endif()
endforeach()
execute_process(COMMAND readelf -d "${PROGRAM}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed OR NOT dynamic MATCHES "NEEDED")
  message(FATAL_ERROR "cannot read the libraries tarn57k-sim needs: ${failed}")
endif()
if(dynamic MATCHES "SerialPort")
  message(FATAL_ERROR "tarn57k-sim needs Qt Serial Port at run time")
endif()
