# Installation and the Debian package, included by the top CMakeLists.txt after the targets.
#
# The build that is installed and packaged is the optimised one of the `package` preset
# (`./run.sh package`). `cmake --install` puts the executable in bin/, the manual page
# (compressed when gzip is there) in share/man/man1/, the bash completion where bash-completion
# looks for it, and the user's references from docs/, the example sites, the copyright file and
# the changelog in share/doc/kelvoran/. `cpack -G DEB` in the build folder turns the same tree
# into a .deb whose Depends line dpkg-shlibdeps works out from the executable.
include(GNUInstallDirs)

install(TARGETS kelvoran RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (`cmake --install --strip`, and every package) also drops the .comment
# and .note sections, which only name the tools that built the program.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
        --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kelvoran\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()

# Texts installed compressed as Debian keeps them: -n leaves the name and time out of the
# header, so the compressed file is the same on every build. Without gzip they are installed
# as they are.
find_program(KELVORAN_GZIP gzip)
function(kelvoran_install_compressed source name destination)
  if(KELVORAN_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_BINARY_DIR}/${name}
      COMMAND ${KELVORAN_GZIP} -9nf ${CMAKE_BINARY_DIR}/${name}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    add_custom_target(kelvoran_compress_${name} ALL DEPENDS ${CMAKE_BINARY_DIR}/${name}.gz)
    install(FILES ${CMAKE_BINARY_DIR}/${name}.gz DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()

kelvoran_install_compressed(${PROJECT_BINARY_DIR}/man/kelvoran.1 kelvoran.1
  ${CMAKE_INSTALL_MANDIR}/man1)

# The package's version: the program's version and the packaging revision. The changelog's
# newest entry must name it.
set(KELVORAN_PACKAGE_RELEASE 2)
set(KELVORAN_PACKAGE_VERSION ${PROJECT_VERSION}-${KELVORAN_PACKAGE_RELEASE})
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog KELVORAN_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KELVORAN_CHANGELOG_TOP MATCHES "^kelvoran \\(${KELVORAN_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${KELVORAN_CHANGELOG_TOP}', "
    "not an entry for kelvoran ${KELVORAN_PACKAGE_VERSION}")
endif()
kelvoran_install_compressed(${CMAKE_SOURCE_DIR}/packaging/changelog changelog.Debian
  ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The user's references; the developers' pages stay in the source tree.
set(KELVORAN_DEVELOPER_DOCS fuzzing.md developing.md)
set(KELVORAN_DOC_EXCLUDES "")
foreach(page ${KELVORAN_DEVELOPER_DOCS})
  list(APPEND KELVORAN_DOC_EXCLUDES PATTERN ${page} EXCLUDE)
endforeach()
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md"
  ${KELVORAN_DOC_EXCLUDES})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples PATTERN .gitkeep EXCLUDE)

# The bash completion goes where bash-completion looks for completions: its completionsdir,
# taken relative to its own prefix so that `--prefix` and the package both place it.
set(KELVORAN_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(PkgConfig_FOUND)
  pkg_get_variable(KELVORAN_BASH_COMPLETIONS bash-completion completionsdir)
  pkg_get_variable(KELVORAN_BASH_COMPLETION_PREFIX bash-completion prefix)
  if(KELVORAN_BASH_COMPLETIONS AND KELVORAN_BASH_COMPLETION_PREFIX)
    file(RELATIVE_PATH KELVORAN_COMPLETIONS_DIR ${KELVORAN_BASH_COMPLETION_PREFIX}
      ${KELVORAN_BASH_COMPLETIONS})
  endif()
endif()
install(FILES completion/kelvoran DESTINATION ${KELVORAN_COMPLETIONS_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvoran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KELVORAN_PACKAGE_RELEASE})
set(KELVORAN_MAINTAINER "KELVORAN developers <kelvoran@example.org>" CACHE STRING
  "The Maintainer field of the Debian package: a name and a mail address")
set(CPACK_PACKAGE_CONTACT ${KELVORAN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KELVORAN_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tells you where else your file-server account is logged in")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "KELVORAN tells you whether your account is also logged in at other stations\n"
  "of the file server, where and since when, and sets its exit status for the\n"
  "script that ran it: 0 when there is no other login, 1 when there is at least\n"
  "one, or on request their number. It is meant to be run by hand or from a\n"
  "login script.\n"
  "\n"
  "On Linux the file server is the machine's own login sessions, or an emulated\n"
  "one described by a small TOML site file, with the DOS drives of the\n"
  "workstation mapped onto host folders.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# logind's sessions are read through sd-login, from libsystemd loaded when a run first needs
# them on a host where logind runs: a host without it reads utmp, so it is recommended only.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libsystemd0)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Directories in the package as Debian has them: rwxr-xr-x.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only an optimised build is packaged: `cpack` in the debugging build of the tests (the
# `default` preset) stops and says which build to package, rather than make a .deb of an
# unoptimised program without the checked C library calls under the same name.
if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  file(WRITE ${CMAKE_BINARY_DIR}/kelvoran_not_packaged.cmake
    "message(FATAL_ERROR \"kelvoran is packaged only from an optimised build, and this one is "
    "built as '${CMAKE_BUILD_TYPE}': run ./run.sh package (the package preset)\")\n")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/kelvoran_not_packaged.cmake)
endif()
include(CPack)
