# What each package carries besides its binaries: the copyright file (machine-readable, with the
# bundled faces' licence), the changelog, the manual page of fvn27-host made from its --help, and
# the documents and examples under share/doc/PACKAGE. Included by install.cmake.

# The changelog's newest entry must be of this version: a release that forgets it stops here.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog fvn27_changelog_top LIMIT_COUNT 1)
if(NOT fvn27_changelog_top MATCHES "^fvn27 \\(${FVN27_DEB_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts with \"${fvn27_changelog_top}\", "
                      "not with version ${FVN27_DEB_VERSION}")
endif()

# The copyright file quotes the faces' licence whole, each line indented, blank lines as " .".
set(fvn27_ofl ${PROJECT_SOURCE_DIR}/fonts/vendor/eb-garamond/LICENSE_FONT)
if(NOT EXISTS ${fvn27_ofl})
  message(FATAL_ERROR "${fvn27_ofl} is missing: scripts/setup.sh fetches the faces with it")
endif()
file(STRINGS ${fvn27_ofl} fvn27_ofl_lines)
set(FVN27_OFL_TEXT "")
foreach(line IN LISTS fvn27_ofl_lines)
  string(STRIP "${line}" stripped)
  if(stripped STREQUAL "")
    string(APPEND FVN27_OFL_TEXT " .\n")
  else()
    string(APPEND FVN27_OFL_TEXT " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" FVN27_OFL_TEXT "${FVN27_OFL_TEXT}")
set(fvn27_pkg ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${fvn27_pkg}/copyright @ONLY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fvn27_ofl})

# Debian wants the changelog and the manual page compressed at the highest level, with no name
# or time stamp in the gzip header, so that a rebuild gives the same bytes.
find_program(FVN27_GZIP gzip REQUIRED)
find_program(FVN27_HELP2MAN help2man REQUIRED)
add_custom_command(
  OUTPUT ${fvn27_pkg}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
          ${fvn27_pkg}/changelog.Debian
  COMMAND ${FVN27_GZIP} -9nf ${fvn27_pkg}/changelog.Debian
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
  COMMENT "Compressing the changelog" VERBATIM)
# The manual page is fvn27-host --help and --version as help2man lays them out, with the
# sections of fvn27-host.h2m added, so it says what the program of the same build does. It is
# the English page of man1: help2man runs the program under the locale it is given (C
# otherwise, which makes the program speak Spanish), whatever the build machine's own locale,
# and the program takes English from "en" whether or not that locale is installed.
add_custom_command(
  OUTPUT ${fvn27_pkg}/fvn27-host.1 ${fvn27_pkg}/fvn27-host.1.gz
  COMMAND ${FVN27_HELP2MAN} --no-info --no-discard-stderr --locale=en_US.UTF-8
          "--name=print the sales invoices of a host database through libfvn27"
          --include=${CMAKE_CURRENT_LIST_DIR}/fvn27-host.h2m
          --output=${fvn27_pkg}/fvn27-host.1 $<TARGET_FILE:fvn27-host>
  COMMAND ${FVN27_GZIP} -9nkf ${fvn27_pkg}/fvn27-host.1
  DEPENDS fvn27-host ${CMAKE_CURRENT_LIST_DIR}/fvn27-host.h2m
  COMMENT "Making the manual page of fvn27-host" VERBATIM)
add_custom_target(fvn27_documents ALL DEPENDS ${fvn27_pkg}/changelog.Debian.gz
                                              ${fvn27_pkg}/fvn27-host.1.gz)

# Every package: its copyright and changelog in share/doc/PACKAGE.
foreach(pair procedure:fvn27 dev:fvn27-dev gui:fvn27-gtk refhost:fvn27-host
             procedure_debug:fvn27-dbg gui_debug:fvn27-gtk-dbg refhost_debug:fvn27-host-dbg)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${fvn27_pkg}/copyright ${fvn27_pkg}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# The procedure's documents: how to configure a company, the output, and views over an existing
# database. A host's developer gets the integration notes and the C host.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/configuration.md
              ${PROJECT_SOURCE_DIR}/docs/output.md ${PROJECT_SOURCE_DIR}/docs/run-report.md
              ${PROJECT_SOURCE_DIR}/docs/electronic-invoice.md
              ${PROJECT_SOURCE_DIR}/docs/page-numbers.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fvn27 COMPONENT procedure)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/views
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fvn27/examples COMPONENT procedure)
install(FILES ${PROJECT_SOURCE_DIR}/docs/integration.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fvn27-dev COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/c_host
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fvn27-dev/examples COMPONENT dev)

# The reference host: its manual page, its README, the commented configuration file and the
# scheduled run (systemd service and timer, the cron line).
install(FILES ${fvn27_pkg}/fvn27-host.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT refhost)
install(FILES ${PROJECT_SOURCE_DIR}/refhost/host_main/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fvn27-host COMPONENT refhost)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/host/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fvn27-host/examples COMPONENT refhost)
