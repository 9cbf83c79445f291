# Installation and packaging. cmake --install puts libfvn27.so.1, the reference host (fvn27-host
# and its libraries in a folder of their own), the host's C header with a pkg-config file, the
# run-time data (share/fvn27: the font configuration, the EB Garamond faces, db/schema.sql), the
# manual page, and each package's copyright, changelog, documents and examples in the GNU places.
# Installed binaries carry their code optimised with debug information (RelWithDebInfo); the
# debug information goes into a file of its own, installed by a component of its own.
# cpack -G DEB makes one package per component: fvn27 (the procedure), fvn27-dev (the header, the
# pkg-config file and the link libfvn27.so), fvn27-gtk (its desktop back end), fvn27-host (the
# reference host), and the debug packages of the three that hold binaries.

# Libraries go into the multiarch folder (lib/x86_64-linux-gnu on Debian) unless told otherwise;
# a build folder configured before keeps GNUInstallDirs' plain "lib" only when that was asked for.
if(CMAKE_LIBRARY_ARCHITECTURE)
  get_property(fvn27_libdir_help CACHE CMAKE_INSTALL_LIBDIR PROPERTY HELPSTRING)
  if(NOT DEFINED CMAKE_INSTALL_LIBDIR OR (CMAKE_INSTALL_LIBDIR STREQUAL "lib" AND
                                         fvn27_libdir_help STREQUAL "Object code libraries (lib)"))
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH
        "Object code libraries (lib/<multiarch triplet> by default)" FORCE)
  endif()
endif()
include(GNUInstallDirs)

# The Debian revision: the packages' version is VERSION-1, as the changelog's newest entry.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(FVN27_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

# The library's soname carries the version of its interface to the host: a host built for
# libfvn27.so.1 loads that name, and a change the host has to follow makes it libfvn27.so.2.
set(FVN27_ABI_VERSION 1)
set_target_properties(fvn27 PROPERTIES VERSION ${FVN27_ABI_VERSION} SOVERSION ${FVN27_ABI_VERSION})

# The reference host's own libraries live in a folder of their own, so that the libkel55.so,
# librtkw.so and libdq55.so of a company's host never meet them in the loader's search path.
# The program finds them there, and libfvn27.so finds them already loaded by the program.
set(FVN27_HOST_LIBDIR ${CMAKE_INSTALL_LIBDIR}/fvn27)
file(RELATIVE_PATH fvn27_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(fvn27-host PROPERTIES INSTALL_RPATH "$ORIGIN/${fvn27_bin_to_lib}/fvn27")
set_target_properties(kel55 rtkw dq55 refhost_common PROPERTIES INSTALL_RPATH "$ORIGIN")
target_compile_definitions(fvn27_host_main PRIVATE
  FVN27_LIBDIR_FROM_BINDIR="${fvn27_bin_to_lib}"
  FVN27_LIBRARY_SONAME="libfvn27.so.${FVN27_ABI_VERSION}")

# COMPONENT's part of installing TARGET into DESTINATION: the binary stripped of its debug
# information and symbol table, with a link to the debug information; COMPONENT_debug's part:
# the debug information, taken from the build tree's binary the same way each time, so that the
# link's checksum matches. gdb looks for it beside the binary in .debug/, and under
# /usr/lib/debug/ followed by the binary's folder: the second is where a /usr prefix (the Debian
# packages) puts it, the first where any other prefix does.
function(fvn27_install_binary target destination component)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    install(TARGETS ${target} RUNTIME DESTINATION ${destination} COMPONENT ${component})
    set(strip --strip-all)
  else()
    install(TARGETS ${target} LIBRARY DESTINATION ${destination} COMPONENT ${component}
            NAMELINK_COMPONENT dev)
    set(strip --strip-unneeded)
  endif()
  set(name "$<TARGET_FILE_NAME:${target}>")
  set(debug "${CMAKE_BINARY_DIR}/debug/${name}.debug")
  set(keep_debug "file(MAKE_DIRECTORY \"${CMAKE_BINARY_DIR}/debug\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"$<TARGET_FILE:${target}>\"
                    \"${debug}\" COMMAND_ERROR_IS_FATAL ANY)")
  install(CODE "${keep_debug}
    set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" ${strip}
                    \"--add-gnu-debuglink=${debug}\" \"\${installed}\" COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT ${component})
  # (file(INSTALL) puts DESTDIR in front of the folder itself.)
  install(CODE "${keep_debug}
    set(folder \"\${CMAKE_INSTALL_PREFIX}/${destination}/.debug\")
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(folder \"/usr/lib/debug/usr/${destination}\")
    endif()
    file(INSTALL \"${debug}\" DESTINATION \"\${folder}\")"
          COMPONENT ${component}_debug)
endfunction()

# The procedure: the library and its font data.
fvn27_install_binary(fvn27 ${CMAKE_INSTALL_LIBDIR} procedure)
# The modules the library loads from fvn27/ beside itself when a run first needs them.
fvn27_install_binary(fvn27_cups ${CMAKE_INSTALL_LIBDIR}/fvn27 procedure)
fvn27_install_binary(fvn27_cairo ${CMAKE_INSTALL_LIBDIR}/fvn27 procedure)
install(FILES ${PROJECT_SOURCE_DIR}/fonts/fonts.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fvn27/fonts COMPONENT procedure)
# The faces' licence is in the package's copyright file.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/fonts/vendor/eb-garamond/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fvn27/fonts/vendor/eb-garamond COMPONENT procedure
        FILES_MATCHING PATTERN "*.ttf")

# What a host's developer builds with: the host's header, its C++ view's text types, the
# pkg-config file, and the link libfvn27.so (the namelink of the library above).
install(FILES ${PROJECT_SOURCE_DIR}/host/fvn27_host.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fvn27/host COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/platform/text/fixed_text.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fvn27/platform/text COMPONENT dev)
# The prefix is told relative to the .pc file, so that a moved or packaged tree stays right.
file(RELATIVE_PATH FVN27_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_CURRENT_LIST_DIR}/fvn27-host.pc.in ${CMAKE_BINARY_DIR}/fvn27-host.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/fvn27-host.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)

# The desktop back end, a module the library loads from fvn27/ beside itself when a display is
# there: a package of its own, so that a server without GTK installs the procedure alone.
fvn27_install_binary(fvn27_gtk ${CMAKE_INSTALL_LIBDIR}/fvn27 gui)

# The reference host: the program, its three host libraries and their common part, the schema.
fvn27_install_binary(fvn27-host ${CMAKE_INSTALL_BINDIR} refhost)
foreach(lib kel55 rtkw dq55 refhost_common)
  fvn27_install_binary(${lib} ${FVN27_HOST_LIBDIR} refhost)
endforeach()
# The data library's engines other than SQLite, modules beside it that the first connection to
# each engine loads.
foreach(engine postgresql mysql odbc)
  set_target_properties(dq55_${engine} PROPERTIES INSTALL_RPATH "$ORIGIN")
  fvn27_install_binary(dq55_${engine} ${FVN27_HOST_LIBDIR} refhost)
endforeach()
# The host's deliver command and the demo's logo, modules it loads for those commands alone.
set_target_properties(fvn27_deliver_module PROPERTIES INSTALL_RPATH "$ORIGIN")
fvn27_install_binary(fvn27_deliver_module ${FVN27_HOST_LIBDIR} refhost)
fvn27_install_binary(fvn27_demo_logo ${FVN27_HOST_LIBDIR} refhost)
install(FILES ${PROJECT_SOURCE_DIR}/db/schema.sql ${PROJECT_SOURCE_DIR}/db/schema-mysql.sql
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fvn27/db
        COMPONENT refhost)
include(${CMAKE_CURRENT_LIST_DIR}/documents.cmake)

# Debian packages. All of them come from one source, fvn27; lintian takes the private folder
# lib/<triplet>/fvn27 as that source's own.
set(FVN27_MAINTAINER "FVN27 maintainers <fvn27@example.org>" CACHE STRING
    "The packages' Maintainer field")
set(CPACK_PACKAGE_NAME fvn27)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "FVN27")
set(CPACK_PACKAGE_CONTACT "${FVN27_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL procedure dev gui refhost procedure_debug gui_debug refhost_debug)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE fvn27)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libfvn27.so needs the host's libkel55.so, librtkw.so and libdq55.so, which any host provides
# itself: dpkg-shlibdeps finds ours in the build tree and, as they belong to no installed
# package, leaves them out of the procedure's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    $<TARGET_FILE_DIR:kel55> $<TARGET_FILE_DIR:rtkw> $<TARGET_FILE_DIR:dq55>
    $<TARGET_FILE_DIR:refhost_common> $<TARGET_FILE_DIR:fvn27>)
# Each description: the synopsis line, then the long text (lines of at most 80 characters).
set(CPACK_DEBIAN_PROCEDURE_PACKAGE_NAME fvn27)
set(CPACK_DEBIAN_PROCEDURE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PROCEDURE_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_PROCEDURE_PACKAGE_SUGGESTS "fvn27-gtk")
# A shlibs file for libfvn27.so.1 and the ldconfig trigger, as a public library needs. (Written
# here rather than by CPack, which would look for a version in the other packages' private
# libraries too.)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/shlibs.in ${CMAKE_BINARY_DIR}/packaging/shlibs @ONLY)
set(CPACK_DEBIAN_PROCEDURE_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers
    ${CMAKE_BINARY_DIR}/packaging/shlibs)
set(CPACK_DEBIAN_PROCEDURE_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PROCEDURE_DESCRIPTION "Sales invoice printing procedure for a host application
libfvn27.so.1 prints the sales invoices (FACTURA DE VENTA) that a host
accounting application selected into metafiles, a PDF or a CUPS printer. The
host provides its services through its own libkel55.so, librtkw.so and
libdq55.so.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME fvn27-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "fvn27 (= ${FVN27_DEB_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Header for writing a host of the FVN27 invoice procedure
The C header of the interface a host provides to libfvn27.so.1
(host/fvn27_host.h), its pkg-config file fvn27-host.pc and the link
libfvn27.so.")
set(CPACK_DEBIAN_GUI_PACKAGE_NAME fvn27-gtk)
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "fvn27 (= ${FVN27_DEB_VERSION})")
set(CPACK_DEBIAN_GUI_DESCRIPTION "Desktop windows of the FVN27 invoice procedure
The GTK 4 progress window, message boxes and print preview, loaded by
libfvn27.so.1 when a display is there. Without it the procedure runs in batch
or on a terminal.")
set(CPACK_DEBIAN_REFHOST_PACKAGE_NAME fvn27-host)
set(CPACK_DEBIAN_REFHOST_PACKAGE_DEPENDS "fvn27 (= ${FVN27_DEB_VERSION})")
set(CPACK_DEBIAN_REFHOST_DESCRIPTION "Reference host of the FVN27 invoice procedure
fvn27-host plays the host application over SQLite or PostgreSQL and loads
libfvn27.so.1 as a host does; fvn27-host demo prints a demo company's invoices.")
foreach(part PROCEDURE GUI REFHOST)
  set(CPACK_DEBIAN_${part}_DEBUG_PACKAGE_NAME ${CPACK_DEBIAN_${part}_PACKAGE_NAME}-dbg)
  set(CPACK_DEBIAN_${part}_DEBUG_PACKAGE_SECTION debug)
  set(CPACK_DEBIAN_${part}_DEBUG_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_${part}_DEBUG_PACKAGE_DEPENDS
      "${CPACK_DEBIAN_${part}_PACKAGE_NAME} (= ${FVN27_DEB_VERSION})")
  set(CPACK_DEBIAN_${part}_DEBUG_DESCRIPTION
      "Debug information of ${CPACK_DEBIAN_${part}_PACKAGE_NAME}
The debug information of its binaries, found by gdb through their debug links.")
endforeach()
include(CPack)
