# Installs the program for a freedesktop desktop and describes its Debian package.
# Included at the end of the top-level CMakeLists.txt, after the tester target exists.

include(GNUInstallDirs)

install(TARGETS tester RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tester.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../about/images/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
        RENAME tester.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tester)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Multiple-choice tests with grades and a results list")
set(CPACK_PACKAGE_CONTACT "Tester developers <tester@merovan.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# The program needs Qt's widgets and its SQLite driver at run time, nothing else of Qt, and
# the X client library for the main window's border hints.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4.2), libqt6gui6 (>= 6.4.2), libqt6widgets6 (>= 6.4.2), libqt6sql6 (>= 6.4.2), libqt6sql6-sqlite (>= 6.4.2), libxcb1")

include(CPack)
