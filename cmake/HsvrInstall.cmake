# What `cmake --install` puts where, and the Debian package CPack makes of it
# (scripts/package.sh). The server, the password tool, the schema, the README
# and the sample configuration go below the prefix; the configuration (as the
# package's conffiles), the systemd unit and the tmpfiles entry go where the
# system looks for them. Those places are chosen when the install runs, so one
# build tree serves `cmake --install --prefix DIR` and CPack's install, whose
# prefix is /usr. The simulators are never installed.
include(GNUInstallDirs)
set(HSVR_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/hsvr)
# `cmake --install` and CPack install what is built; they never build (the
# package script builds the installed targets first, not the tests).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(HSVR_CONFIG_FILES
  run-template/character.config.txt
  run-template/CharacterConfig.lua
  run-template/startmap.lua
  run-template/AccessibleMaplist.lua
  run-template/SecondpwConfig.lua
  run-template/character.preventName.txt
  run-template/character.preventAscii.txt
  run-template/character.RestrictedMapNameList.txt
  run-template/character.PermissionIpList.txt
  packaging/dsn/global.dsn
  packaging/dsn/ipinfo.dsn
  packaging/dsn/characterlog.dsn
  packaging/dsn/character.dsn
)
list(TRANSFORM HSVR_CONFIG_FILES PREPEND "${PROJECT_SOURCE_DIR}/" OUTPUT_VARIABLE HSVR_CONFIG_PATHS)

install(TARGETS CharacterServer dbpwcrypt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY sql/ DESTINATION ${CMAKE_INSTALL_DATADIR}/hsvr/sql)
install(FILES ${HSVR_CONFIG_PATHS} DESTINATION ${CMAKE_INSTALL_DATADIR}/hsvr/sample)

# The Debian changelog is shipped compressed, reproducibly (no name, no time).
set(HSVR_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${HSVR_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${HSVR_CHANGELOG_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
add_custom_target(hsvr_changelog ALL DEPENDS ${HSVR_CHANGELOG_GZ})
install(FILES README.md packaging/debian/copyright ${HSVR_CHANGELOG_GZ}
  DESTINATION ${HSVR_DOCDIR})

# The system places, decided at install time from the prefix in force then.
install(CODE "
  set(HSVR_CONFIG_PATHS \"${HSVR_CONFIG_PATHS}\")
  set(HSVR_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(HSVR_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(HSVR_DOCDIR \"${HSVR_DOCDIR}\")
")
install(CODE [[
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(HSVR_ETC_DIR "/etc/hsvr")
    set(HSVR_UNIT_DIR "/lib/systemd/system")
    set(HSVR_TMPFILES_DIR "/usr/lib/tmpfiles.d")
  else()
    set(HSVR_ETC_DIR "${CMAKE_INSTALL_PREFIX}/etc/hsvr")
    set(HSVR_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
    set(HSVR_TMPFILES_DIR "${CMAKE_INSTALL_PREFIX}/lib/tmpfiles.d")
  endif()
  set(HSVR_BIN_DIR "${CMAKE_INSTALL_PREFIX}/${HSVR_BINDIR}")
  set(HSVR_DOC_DIR "${CMAKE_INSTALL_PREFIX}/${HSVR_DOCDIR}")
  # file(INSTALL) puts DESTDIR (CPack's staging folder) in front by itself.
  # An existing configuration is the operator's: never overwritten.
  foreach(file IN LISTS HSVR_CONFIG_PATHS)
    get_filename_component(name "${file}" NAME)
    if(EXISTS "$ENV{DESTDIR}${HSVR_ETC_DIR}/${name}")
      message(STATUS "Kept: $ENV{DESTDIR}${HSVR_ETC_DIR}/${name}")
    else()
      file(INSTALL DESTINATION "${HSVR_ETC_DIR}" TYPE FILE
           PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${file}")
    endif()
  endforeach()
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${HSVR_UNIT_DIR}")
  configure_file("${HSVR_SOURCE_DIR}/packaging/hsvr.service.in"
                 "$ENV{DESTDIR}${HSVR_UNIT_DIR}/hsvr.service" @ONLY)
  message(STATUS "Installing: $ENV{DESTDIR}${HSVR_UNIT_DIR}/hsvr.service")
  file(INSTALL DESTINATION "${HSVR_TMPFILES_DIR}" TYPE FILE
       RENAME hsvr.conf FILES "${HSVR_SOURCE_DIR}/packaging/hsvr.tmpfiles")
]])

# The Debian package: scripts/package.sh runs cpack in a build tree.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hsvr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "CharacterServer maintainers <maintainers@users.noreply.c-seed-2c257979.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "character server of an online game's lobby")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"The character server confirms logins with the account server, lists,
makes, deletes and renames an account's characters and hands the chosen
character to its zone server. Its data lives in PostgreSQL, reached through
ODBC. This package holds the server, the password tool, the schema, the
sample configuration in /etc/hsvr and a systemd unit.")
# The package installs below /usr into CPack's staging folder (DESTDIR), so
# the install-time choice above sends the configuration to /etc.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries found by dpkg-shlibdeps (the ODBC driver manager, Lua
# 5.1, Xlib): the PostgreSQL ODBC driver the .dsn files name, and adduser for
# the maintainer scripts. The X view wants the core fonts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "odbc-postgresql, unixodbc, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xfonts-base")
set(HSVR_CONFFILES "")
foreach(file IN LISTS HSVR_CONFIG_FILES)
  get_filename_component(name "${file}" NAME)
  string(APPEND HSVR_CONFFILES "/etc/hsvr/${name}\n")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/packaging/conffiles "${HSVR_CONFFILES}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_BINARY_DIR}/packaging/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
