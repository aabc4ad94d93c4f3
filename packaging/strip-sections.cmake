# CPack runs this after installing into its staging folder, where CPACK_STRIP_FILES has already
# stripped the programs: it also drops the sections that Debian's own stripping (dh_strip)
# drops, .comment (the compilers' version strings) and .note.
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
if(NOT programs)
  message(FATAL_ERROR "strip-sections.cmake: no programs under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_TARN57K_STRIP}" --remove-section=.comment --remove-section=.note
                          "${program}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip-sections.cmake: ${CPACK_TARN57K_STRIP} failed on ${program}")
  endif()
endforeach()
