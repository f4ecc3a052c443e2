# Debian packages from the install rules: "wek" (the client, component
# client) and "wek-demo-server" (component server). The runtime dependencies
# are derived from the installed binaries by dpkg-shlibdeps, so they follow
# the Qt 6, libcurl and zlib the build was linked with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wek)
set(CPACK_PACKAGE_VENDOR "WEK")
set(CPACK_PACKAGE_CONTACT "WEK developers <wek@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME wek)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION x11)
# Answers come gzip- or deflate-encoded and libcurl unpacks them with zlib:
# the client needs it although it does not link it itself, so dpkg-shlibdeps
# cannot see it. Qt loads its platform plugins (xcb, wayland) at run time,
# and libqt6gui6 only recommends the package that holds them: without it an
# installation without recommends cannot open a window. dpkg-shlibdeps' list
# is appended to this one.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "zlib1g, qt6-qpa-plugins")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
    "Desktop thin client for WEK application servers\n The server defines the forms, menus and data; the client shows them as\n windows and sends the user's actions back as XML over HTTP.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME wek-demo-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "Demo application server for the WEK client\n A small server with a demo module and its data in SQLite, for trying out\n the client.")

include(CPack)
