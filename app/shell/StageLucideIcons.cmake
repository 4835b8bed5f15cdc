# Copies the icon files listed in MANIFEST from PACKAGE into DESTINATION, after checking each
# against its SHA-256 digest there; a file that differs stops the build.
# Usage: cmake -DPACKAGE=... -DMANIFEST=... -DDESTINATION=... -P StageLucideIcons.cmake
file(STRINGS ${MANIFEST} lines)
file(MAKE_DIRECTORY ${DESTINATION})
foreach(line ${lines})
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
        message(FATAL_ERROR "malformed line in ${MANIFEST}: ${line}")
    endif()
    set(expected ${CMAKE_MATCH_1})
    set(relative ${CMAKE_MATCH_2})
    file(SHA256 ${PACKAGE}/${relative} actual)
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${PACKAGE}/${relative} does not match its digest in ${MANIFEST}")
    endif()
    get_filename_component(name ${relative} NAME)
    file(COPY_FILE ${PACKAGE}/${relative} ${DESTINATION}/${name} ONLY_IF_DIFFERENT)
endforeach()
