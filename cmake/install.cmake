# Installing like a Debian tool: the programs in bin, each with its
# lower-case name beside it (a symbolic link: sendink runs SENDINK), every
# man page of man/ in its section, and `cpack -G DEB` for a package.
include(GNUInstallDirs)

set(lower_case_links)
foreach(program ${PLATEN_PROGRAMS})
  if(NOT TARGET ${program})
    continue()
  endif()
  string(TOLOWER ${program} lower)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The link is made in the build's bin too, so ./build/bin/sendink works.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/${lower}
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${program} ${CMAKE_BINARY_DIR}/bin/${lower}
    DEPENDS ${program} VERBATIM)
  list(APPEND lower_case_links ${CMAKE_BINARY_DIR}/bin/${lower})
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    message(STATUS \"Installing: \${bin}/${lower} -> ${program}\")
    file(CREATE_LINK ${program} \"\${bin}/${lower}\" SYMBOLIC)")
endforeach()

add_custom_target(lower_case_names ALL DEPENDS ${lower_case_links})

# Every page written for man/ is installed: a new page needs no edit here.
# As Debian packages do, the pages are installed compressed (gzip -9n: the
# same bytes on every build), where gzip is found.
file(GLOB platen_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
find_program(PLATEN_GZIP gzip)
set(compressed_pages)
foreach(page ${platen_man_pages})
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[1-9]$" section ${name})
  if(PLATEN_GZIP)
    set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${PLATEN_GZIP} -9nc ${page} > ${compressed}
      DEPENDS ${page})
    list(APPEND compressed_pages ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${compressed_pages})

# The package: `cpack -G DEB` in the build folder. Its run-time
# dependencies come from the programs' own libraries (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME platen)
set(CPACK_PACKAGE_VENDOR "The Platen project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drive old office printers from a terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "Console programs that print plain text on old office printers (Gabriele 8008\n"
    "daisy-wheel, Diconix 150 ink-jet, Daisy bubble-jet) and set up their modes\n"
    "(also the HP DeskJet 500) from pull-down menus, on an 80x25 terminal screen.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "The Platen project")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Platen project")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
