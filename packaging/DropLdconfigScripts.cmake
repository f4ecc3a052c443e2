# Run by CPack after it has built the packages (CPACK_POST_BUILD_SCRIPTS):
# takes out of each package the postinst and postrm that CPack wrote only to
# call ldconfig, and builds the package again from the same files. A script
# that does anything else stops the packaging, so that none is lost unseen.
find_program(DPKG_DEB dpkg-deb REQUIRED)

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND ${DPKG_DEB} --raw-extract "${deb}" "${tree}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --raw-extract ${deb}: ${status}")
    endif()
    set(dropped FALSE)
    foreach(name postinst postrm)
        set(script "${tree}/DEBIAN/${name}")
        if(NOT EXISTS "${script}")
            continue()
        endif()
        file(STRINGS "${script}" lines)
        list(FILTER lines EXCLUDE REGEX
             "^(#!/bin/sh|[ \t]*|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|[ \t]*ldconfig|fi)$")
        if(lines)
            message(FATAL_ERROR "${deb}: ${name} does more than call ldconfig: ${lines}")
        endif()
        file(REMOVE "${script}")
        set(dropped TRUE)
    endforeach()
    if(dropped)
        execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build "${tree}" "${deb}"
                        OUTPUT_QUIET RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-deb --build ${deb}: ${status}")
        endif()
        message(STATUS "${deb}: without the ldconfig calls")
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()
