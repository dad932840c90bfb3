# Writes nimbrapro.pc as the package is installed (cmake --install runs it). Its paths are
# relative to the file itself (${pcfiledir}), so a prefix moved elsewhere afterwards still
# serves a host; a folder given as a whole path outside the prefix stays a whole path.
#
# In: NIMBRA_PC_SOURCE (nimbrapro.pc.in), NIMBRA_PC_OUTPUT (the file written before it is
# installed), NIMBRA_PC_VERSION, NIMBRA_PC_LIBDIR and NIMBRA_PC_INCLUDEDIR (as the build has
# them: relative to the prefix, or whole paths).
set(prefix "${CMAKE_INSTALL_PREFIX}")
foreach(folder LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${NIMBRA_PC_${folder}}")
        set(whole_${folder} "${NIMBRA_PC_${folder}}")
    else()
        set(whole_${folder} "${prefix}/${NIMBRA_PC_${folder}}")
    endif()
endforeach()
set(pc_folder "${whole_LIBDIR}/pkgconfig")
file(RELATIVE_PATH up "${pc_folder}" "${prefix}")
string(REGEX REPLACE "/$" "" up "${up}")
set(NIMBRA_PC_PREFIX "\${pcfiledir}/${up}")
foreach(folder LIBDIR INCLUDEDIR)
    file(RELATIVE_PATH inside "${prefix}" "${whole_${folder}}")
    if(inside MATCHES "^\\.\\./" OR IS_ABSOLUTE "${inside}")
        set(NIMBRA_PC_${folder}_PATH "${whole_${folder}}")
    else()
        set(NIMBRA_PC_${folder}_PATH "\${prefix}/${inside}")
    endif()
endforeach()
configure_file("${NIMBRA_PC_SOURCE}" "${NIMBRA_PC_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${pc_folder}" TYPE FILE FILES "${NIMBRA_PC_OUTPUT}")
