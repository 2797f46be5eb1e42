# What `cmake --install` and the Debian package carry beside the programs: a manual page
# for each program, written at build time from the program's own help
# (scripts/man-page.sh), and the bash completion.

find_program(TEVRA_HELP2MAN help2man)
find_program(TEVRA_GZIP gzip)
set(TEVRA_MAN_PAGES)
if(NOT TEVRA_HELP2MAN OR NOT TEVRA_GZIP)
  message(WARNING "help2man or gzip not found: no manual pages (scripts/install-deps.sh installs help2man)")
else()
  # tevra_man_page(TARGET "DESCRIPTION"): TARGET.1.gz in man/, rewritten whenever the program is.
  function(tevra_man_page target description)
    set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/man-page.sh $<TARGET_FILE:${target}> ${description} ${page}
      COMMAND ${TEVRA_GZIP} -9nf ${page}
      DEPENDS ${target} ${PROJECT_SOURCE_DIR}/scripts/man-page.sh
      COMMENT "Manual page of ${target}" VERBATIM)
    set(TEVRA_MAN_PAGES ${TEVRA_MAN_PAGES} ${page}.gz PARENT_SCOPE)
  endfunction()
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  tevra_man_page(tevra "call data records from the exchanges to the month's CDR table")
  if(TARGET tevra-gui)
    tevra_man_page(tevra-gui "the Tevra desktop: CDR extraction and monthly CDR tables")
  endif()
  add_custom_target(man_pages ALL DEPENDS ${TEVRA_MAN_PAGES})
  install(FILES ${TEVRA_MAN_PAGES} DESTINATION share/man/man1)
endif()

# One completion file serves both programs; bash-completion loads it by the command's name.
install(FILES ${PROJECT_SOURCE_DIR}/resources/completion/tevra DESTINATION share/bash-completion/completions)
if(TARGET tevra-gui)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/completion/tevra DESTINATION share/bash-completion/completions
          RENAME tevra-gui)
endif()

# The Debian package: `cpack -G DEB` in the build folder writes tevra_VERSION_amd64.deb.
# Its dependencies are the Debian packages of the libraries the programs link
# (dpkg-shlibdeps), and the Qt platform plugins, which the desktop program loads at run
# time and so no linked library names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tevra)
set(CPACK_PACKAGE_VENDOR Tevra)
# The package's Maintainer field, and the author of its changelog entry: whoever builds
# the package names themselves (-DTEVRA_PACKAGE_MAINTAINER="Name <mail>"); without it
# the name and mail of the source tree's git configuration serve.
set(TEVRA_PACKAGE_MAINTAINER "" CACHE STRING "The Debian package's Maintainer field, \"Name <mail>\"")
if(NOT TEVRA_PACKAGE_MAINTAINER)
  find_program(TEVRA_GIT git)
  if(TEVRA_GIT)
    execute_process(COMMAND ${TEVRA_GIT} config user.name WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE maintainer_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${TEVRA_GIT} config user.email WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE maintainer_mail OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(maintainer_name AND maintainer_mail)
    set(TEVRA_PACKAGE_MAINTAINER "${maintainer_name} <${maintainer_mail}>")
  else()
    message(WARNING "No TEVRA_PACKAGE_MAINTAINER and no git user: the package names no real maintainer")
    set(TEVRA_PACKAGE_MAINTAINER "Tevra developers <tevra@invalid>")
  endif()
endif()
set(CPACK_PACKAGE_CONTACT "${TEVRA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CDR extraction and monthly CDR tables for MySQL")
# Lines of the long description stay under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tevra decodes the call data records of the exchanges (EWSD, E10B, OCB,\n"
  "C-DOT, AXE, 5ESS) into one file, loads them into a MySQL-compatible server,\n"
  "builds the month's CDR table and writes the month's reports: the desktop\n"
  "program tevra-gui and the command tevra.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET tevra-gui)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-server, mariadb-client, bash-completion")
set(CPACK_STRIP_FILES ON)
# What Debian asks of every package: its copyright file and its changelog, compressed
# (changelog.gz: the version has no Debian revision, so the package is a native one).
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright DESTINATION share/doc/tevra)
string(TIMESTAMP TEVRA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
if(TEVRA_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
    COMMAND ${TEVRA_GZIP} -9nkf ${PROJECT_BINARY_DIR}/debian/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION share/doc/tevra)
endif()
# The overrides of the programs that are built, so that none is left unused.
file(READ ${PROJECT_SOURCE_DIR}/resources/debian/lintian-overrides TEVRA_LINTIAN_OVERRIDES)
if(NOT TARGET tevra-gui)
  string(REGEX REPLACE "[^\n]*usr/bin/tevra-gui[^\n]*\n" "" TEVRA_LINTIAN_OVERRIDES "${TEVRA_LINTIAN_OVERRIDES}")
endif()
file(WRITE ${PROJECT_BINARY_DIR}/debian/tevra "${TEVRA_LINTIAN_OVERRIDES}")
install(FILES ${PROJECT_BINARY_DIR}/debian/tevra DESTINATION share/lintian/overrides)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
