# Installing: the programs (cubby, the application cubby-app that it starts, and
# cubby-standin), the application's resources, its desktop entry, icons and AppStream
# metainfo, and the stand-in's sample data with the media the build
# makes from it; CPack packs the same into a Debian package (cpack -G DEB in the build
# folder). The programs find what they read beside themselves: <prefix>/share/cubby
# (the resources) and <prefix>/share/cubby-standin (the sample data and media) from
# <prefix>/bin, so the data folder must stay share/ beside bin/.
include(GNUInstallDirs)
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin" OR NOT CMAKE_INSTALL_DATADIR STREQUAL "share")
  message(FATAL_ERROR "the programs find their data in ../share beside bin: keep CMAKE_INSTALL_BINDIR and DATADIR")
endif()

# What is installed is built first (scripts/build.sh); installing or packing never
# starts a build of the tree of its own (the package test runs beside other tests).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CUBBY_APP_ID org.cubby.Cubby)
# Who answers for the package: its Maintainer field, its changelog's trailer and its
# copyright file's contact, set here only.
set(CUBBY_MAINTAINER "The Cubby developers <developers@cubby.example.org>")
install(TARGETS cubby cubby-app cubby-standin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The build's resources folder as the application reads it (images, strings, fonts
# configuration, sounds, web scripts); the image list is only the build's stamp.
install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/cubby
        PATTERN "images/names.txt" EXCLUDE)
install(DIRECTORY ${CUBBY_ICONS_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${CUBBY_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PROJECT_SOURCE_DIR}/resources/desktop/${CUBBY_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/desktop/${CUBBY_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/desktop/${CUBBY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/standin/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/cubby-standin/data)
foreach(made homework-packages:${CUBBY_HOMEWORK_PACKAGES} camera-movies:${CUBBY_CAMERA_MOVIES}
             library-media:${CUBBY_LIBRARY_MEDIA})
  string(REPLACE ":" ";" made ${made})
  list(GET made 0 name)
  list(GET made 1 folder)
  install(DIRECTORY ${folder}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/cubby-standin/${name}
          PATTERN "made.stamp" EXCLUDE)
endforeach()

# What Debian's checker asks of every package: a manual page for each program, a
# changelog and a machine-readable copyright file; the pages and the changelog
# compressed as it wants them (gzip -9n: best, with no name or time in them).
set(CUBBY_PACKAGE_DOCS ${PROJECT_BINARY_DIR}/package)
set(CUBBY_PACKAGE_MADE)
foreach(page cubby.1 cubby-app.1 cubby-standin.1 changelog)
  if(page STREQUAL "changelog")
    set(from ${PROJECT_SOURCE_DIR}/resources/package/changelog)
  else()
    set(from ${PROJECT_SOURCE_DIR}/resources/man/${page})
  endif()
  configure_file(${from} ${CUBBY_PACKAGE_DOCS}/${page} @ONLY)
  add_custom_command(OUTPUT ${CUBBY_PACKAGE_DOCS}/${page}.gz
                     COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh ${CUBBY_PACKAGE_DOCS}/${page} ${CUBBY_PACKAGE_DOCS}/${page}.gz
                     DEPENDS ${CUBBY_PACKAGE_DOCS}/${page} VERBATIM)
  list(APPEND CUBBY_PACKAGE_MADE ${CUBBY_PACKAGE_DOCS}/${page}.gz)
endforeach()
add_custom_target(cubby_package_docs ALL DEPENDS ${CUBBY_PACKAGE_MADE})
configure_file(${PROJECT_SOURCE_DIR}/resources/package/copyright ${CUBBY_PACKAGE_DOCS}/copyright @ONLY)
install(FILES ${CUBBY_PACKAGE_DOCS}/cubby.1.gz ${CUBBY_PACKAGE_DOCS}/cubby-app.1.gz
              ${CUBBY_PACKAGE_DOCS}/cubby-standin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CUBBY_PACKAGE_DOCS}/changelog.gz ${CUBBY_PACKAGE_DOCS}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/cubby)
install(FILES ${PROJECT_SOURCE_DIR}/resources/package/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME cubby)

# The Debian package: /usr, the libraries' packages found by dpkg-shlibdeps where it
# is installed, and the fonts the application draws with (named by file in
# platform/graphics/CMakeLists.txt).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cubby)
set(CPACK_PACKAGE_VENDOR "The Cubby developers")
set(CPACK_PACKAGE_CONTACT "${CUBBY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Notices, homework and a chat with the teachers for kindergarten parents")
set(CPACK_PACKAGE_DESCRIPTION "The Cubby application and its stand-in servers with sample data.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, fonts-materialdesignicons-webfont, fonts-noto-color-emoji")
find_program(CUBBY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CUBBY_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
