# Windows builds: each program's resources, its version and icon, as Explorer shows them, and its
# application manifest (packaging/windows/tarn57k.manifest), as Windows reads it at start.
enable_language(RC)

# The icon, drawn from the SVG the Linux desktop uses, in the sizes Windows asks for (the small
# ones for title bars and lists, 256 for Explorer's large views). rsvg-convert (librsvg2-bin)
# and icotool (icoutils) make it at build time.
find_program(TARN57K_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(TARN57K_ICOTOOL icotool REQUIRED)
set(TARN57K_ICON ${CMAKE_BINARY_DIR}/windows/tarn57k.ico)
set(tarn57k_icon_pngs)
set(tarn57k_icon_commands)
foreach(size 16 24 32 48 64 256)
  set(png ${CMAKE_BINARY_DIR}/windows/tarn57k-${size}.png)
  if(NOT size EQUAL 256)
    list(APPEND tarn57k_icon_pngs ${png})
  endif()
  list(APPEND tarn57k_icon_commands
    COMMAND ${TARN57K_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
            ${PROJECT_SOURCE_DIR}/packaging/tarn57k.svg)
endforeach()
add_custom_command(OUTPUT ${TARN57K_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows
  ${tarn57k_icon_commands}
  # The 256-pixel image stays PNG inside the icon, as Windows Vista and later read it.
  COMMAND ${TARN57K_ICOTOOL} -c -o ${TARN57K_ICON} --raw=${CMAKE_BINARY_DIR}/windows/tarn57k-256.png
          ${tarn57k_icon_pngs}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/tarn57k.svg
  COMMENT "Drawing the Windows icon"
  VERBATIM)
add_custom_target(tarn57k-windows-icon DEPENDS ${TARN57K_ICON})

# The copyright line of LICENSE, as Properties shows it.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TARN57K_RC_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)

# The manifest, named in the .rc by its full path, so that windres finds it wherever it is run.
set(TARN57K_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/tarn57k.manifest)

# Gives target (named as its .exe) its version resource, described as description, the icon and
# the manifest. Debian's MinGW-w64 links no default manifest of its own, so this is the only one.
function(tarn57k_windows_resources target description)
  set(TARN57K_RC_NAME ${target})
  set(TARN57K_RC_DESCRIPTION ${description})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/tarn57k.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${TARN57K_ICON};${TARN57K_MANIFEST}")
  add_dependencies(${target} tarn57k-windows-icon)
endfunction()
