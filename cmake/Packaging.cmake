# Installing the three programs and building the Debian package:
#   cmake --build build --target package     (or: cd build && cpack -G DEB)
# The package's library dependencies are read from the binaries by
# dpkg-shlibdeps, so they follow whatever Qt the machine builds against.

include(GNUInstallDirs)

install(TARGETS lumotune lumotune-cli lumotune-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package) also drops the compilers' .comment and
# .note sections, as Debian's own packages are stripped.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(prog lumotune lumotune-cli lumotune-sim)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${prog}\")
    endforeach()
  endif()")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lumotune.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lumotune.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The exporter as a system service, as Debian's Prometheus exporters come:
# a system user, the devices file as an owner-only configuration file (set
# to lumotune:lumotune 0600 by postinst), arguments in /etc/default, and the
# unit installed but not enabled until the user has listed devices.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/exporter/lumotune-exporter.service
        DESTINATION /lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/exporter/default
        DESTINATION /etc/default RENAME lumotune-exporter)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/exporter/devices
        DESTINATION /etc/lumotune PERMISSIONS OWNER_READ OWNER_WRITE)
# The automation input's timers: the unit template (a line from
# /etc/lumotune/input/NAME to the input in /etc/default/lumotune-input) and
# an example timer with its line, to copy and enable.
install(FILES "${CMAKE_SOURCE_DIR}/packaging/automation/lumotune-input@.service"
        DESTINATION /lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/automation/default
        DESTINATION /etc/default RENAME lumotune-input)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/automation/lumotune-morning-show.timer
              ${CMAKE_SOURCE_DIR}/packaging/automation/morning-show
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumotune/examples)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/exporter/conffiles
    ${CMAKE_SOURCE_DIR}/packaging/exporter/postinst
    ${CMAKE_SOURCE_DIR}/packaging/exporter/prerm
    ${CMAKE_SOURCE_DIR}/packaging/exporter/postrm)
# --comment (postinst) came with adduser 3.130; Debian 12 has 3.134.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser (>= 3.130)")

# Debian wants compressed manual pages and documentation (gzip -n: no time
# stamp, so the package is reproducible).
set(LUMO_PKG_DIR ${CMAKE_BINARY_DIR}/packaging)
find_program(LUMO_GZIP gzip REQUIRED)
set(_lumo_docs
    ${LUMO_PKG_DIR}/lumotune.1.gz ${LUMO_PKG_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${LUMO_PKG_DIR}/lumotune.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_PKG_DIR}
  COMMAND ${LUMO_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/lumotune.1 > ${LUMO_PKG_DIR}/lumotune.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/lumotune.1 VERBATIM)
add_custom_command(
  OUTPUT ${LUMO_PKG_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_PKG_DIR}
  COMMAND ${LUMO_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${LUMO_PKG_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)

# The command-line programs' manual pages come from their own --help, so
# they cannot drift from it.
find_program(LUMO_HELP2MAN help2man)
set(_lumo_manpages ${LUMO_PKG_DIR}/lumotune.1.gz)
if(LUMO_HELP2MAN)
  foreach(prog lumotune-cli lumotune-sim)
    if(prog STREQUAL "lumotune-cli")
      set(_what "configure and watch the FM audio processor from the command line")
      # The exporter, its relay and its service in sections of their own.
      set(_include --include=${CMAKE_SOURCE_DIR}/packaging/lumotune-cli.h2m)
      set(_extra_dep ${CMAKE_SOURCE_DIR}/packaging/lumotune-cli.h2m)
    else()
      set(_what "simulated FM audio processor for trying and testing Lumotune")
      set(_include)
      set(_extra_dep)
    endif()
    set(_out ${LUMO_PKG_DIR}/${prog}.1.gz)
    add_custom_command(
      OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMO_PKG_DIR}
      COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
              ${LUMO_HELP2MAN} --no-info --section=1
              --version-string=${PROJECT_VERSION} --name=${_what} ${_include}
              --output=${LUMO_PKG_DIR}/${prog}.1 $<TARGET_FILE:${prog}>
      COMMAND ${LUMO_GZIP} -9nf ${LUMO_PKG_DIR}/${prog}.1
      DEPENDS ${prog} ${_extra_dep} VERBATIM)
    list(APPEND _lumo_manpages ${_out})
  endforeach()
else()
  message(STATUS "help2man not found: the package is built without the "
                 "command-line programs' manual pages (scripts/deps installs it)")
endif()
add_custom_target(lumo_package_docs ALL DEPENDS ${_lumo_manpages} ${_lumo_docs})
install(FILES ${_lumo_manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${LUMO_PKG_DIR}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumotune)
# What lintian reports on purpose, each with its reason.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME lumotune)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumotune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumotune developers")
set(CPACK_PACKAGE_CONTACT "Lumotune developers <lumotune@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure and watch an FM broadcast audio processor")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Lumotune configures and watches a rack-mounted FM broadcast audio processor\n"
    "(multiband processor, stereo/MPX generator, RDS encoder) over a serial port,\n"
    "TCP or UDP. The package holds the desktop program lumotune, the command-line\n"
    "front end lumotune-cli (scripts, backups, a Prometheus metrics exporter) and\n"
    "the simulated device lumotune-sim for trying the tool without hardware.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
