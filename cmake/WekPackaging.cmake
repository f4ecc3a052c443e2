# Debian packages from the install rules: "wek" (the client, component
# client) and "wek-demo-server" (component server). The runtime dependencies
# are derived from the installed binaries by dpkg-shlibdeps, so they follow
# the Qt 6, libcurl and zlib the build was linked with. `./wek.sh package`
# builds them and holds them to lintian and appstreamcli.

# Who answers for the packages, and the AppStream id that names the client
# (its desktop entry stays wek.desktop, the name the client gives Qt). The
# Maintainer field and the changelog's trailer both come from here.
set(WEK_PACKAGE_MAINTAINER "WEK developers <wek@example.org>"
    CACHE STRING "Maintainer of the Debian packages (name <address>)")
set(WEK_APPSTREAM_ID org.example.wek CACHE STRING "AppStream component id of the client")

set(WEK_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(WEK_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# The changelog and the AppStream release list name the version of the
# packages; one left behind by a version change stops the configure.
file(STRINGS ${WEK_PACKAGING_DIR}/changelog.in _wek_changelog_top LIMIT_COUNT 1)
if(NOT _wek_changelog_top MATCHES "^wek \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog.in: the first entry is not version "
                        "${PROJECT_VERSION}: ${_wek_changelog_top}")
endif()
file(READ ${WEK_PACKAGING_DIR}/wek.metainfo.xml.in _wek_metainfo)
if(NOT _wek_metainfo MATCHES "<releases>[ \n]*<release version=\"${PROJECT_VERSION}\"")
    message(FATAL_ERROR "packaging/wek.metainfo.xml.in: the first release is not "
                        "${PROJECT_VERSION}")
endif()

configure_file(${WEK_PACKAGING_DIR}/changelog.in ${WEK_PACKAGING_OUT}/changelog @ONLY)
configure_file(${WEK_PACKAGING_DIR}/wek.metainfo.xml.in
               ${WEK_PACKAGING_OUT}/${WEK_APPSTREAM_ID}.metainfo.xml @ONLY)

# Debian wants manual pages and changelogs compressed with gzip -9n: the
# highest level, and neither name nor time in the header, so that the same
# sources give the same bytes. Made at configure time, so that installing
# needs no build step; a changed source configures again.
find_program(WEK_GZIP gzip REQUIRED)
function(wek_gzip source output)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    execute_process(COMMAND ${WEK_GZIP} -9n -c ${source} OUTPUT_FILE ${output}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip ${source}: ${status}")
    endif()
endfunction()
wek_gzip(${WEK_PACKAGING_DIR}/wek.1 ${WEK_PACKAGING_OUT}/wek.1.gz)
wek_gzip(${WEK_PACKAGING_DIR}/wek-demo-server.1 ${WEK_PACKAGING_OUT}/wek-demo-server.1.gz)
wek_gzip(${WEK_PACKAGING_OUT}/changelog ${WEK_PACKAGING_OUT}/changelog.gz)

# What every Debian package carries in its documentation folder, and the
# manual page of each program in PATH. A version without a Debian revision
# makes the packages native: their changelog is changelog.gz.
set(_wek_components client server)
set(_wek_packages wek wek-demo-server)
foreach(component package IN ZIP_LISTS _wek_components _wek_packages)
    install(FILES ${WEK_PACKAGING_DIR}/copyright ${WEK_PACKAGING_OUT}/changelog.gz
            DESTINATION share/doc/${package} COMPONENT ${component})
    install(FILES ${WEK_PACKAGING_OUT}/${package}.1.gz DESTINATION share/man/man1
            COMPONENT ${component})
endforeach()
install(FILES ${WEK_PACKAGING_OUT}/${WEK_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo
        COMPONENT client)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wek)
set(CPACK_PACKAGE_VENDOR "WEK")
set(CPACK_PACKAGE_CONTACT "${WEK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Both packages are built from the one source "wek", whose changelog they carry.
set(CPACK_DEBIAN_PACKAGE_SOURCE wek)
# CPack calls ldconfig from postinst and postrm for any shared object under
# /usr/lib, the private locale libraries in /usr/lib/wek too; ldconfig has
# nothing to do for them, and public libraries are served by libc's trigger.
set(CPACK_POST_BUILD_SCRIPTS ${WEK_PACKAGING_DIR}/DropLdconfigScripts.cmake)

# The descriptions: a synopsis line, then the extended description, whose
# lines CPack indents by one space (a line indented here would be shown
# verbatim).
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME wek)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION x11)
# Answers come gzip- or deflate-encoded and libcurl unpacks them with zlib:
# the client needs it although it does not link it itself, so dpkg-shlibdeps
# cannot see it. Qt loads its platform plugins (xcb, wayland) at run time,
# and libqt6gui6 only recommends the package that holds them: without it an
# installation without recommends cannot open a window. dpkg-shlibdeps' list
# is appended to this one.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "zlib1g, qt6-qpa-plugins")
# Qt's own dialogs and buttons in the client's language; English without it.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
    "Desktop thin client for WEK application servers\nThe server defines the forms, menus and data; the client shows them as\nwindows and sends the user's actions back as XML over HTTP.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME wek-demo-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "Demo application server for the WEK client\nA small server with a demo module and its data in SQLite, for trying out\nthe client.")

include(CPack)
